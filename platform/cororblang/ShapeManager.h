#pragma once

// The session's manager of custom mark shapes. The engine draws nothing; a session holds an empty
// one because the platform expects every session to have one.
class ShapeManager
{
public:
    ShapeManager() = default;
};
