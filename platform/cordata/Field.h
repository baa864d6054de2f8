#pragma once

#include <cstdint>

// A field of a data source, as far as the cube model reads it.
class Field
{
public:
    // A member count that the cube could not tell.
    static constexpr std::uint32_t UNKNOWN_COUNT = 0xFFFFFFFFu;
};
