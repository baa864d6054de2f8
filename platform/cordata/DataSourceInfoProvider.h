#pragma once

// What a connection configuration may ask of the data source it belongs to beyond its definition.
// Nothing asks yet; configurations keep the pointer they were given.
class DataSourceInfoProvider
{
public:
    virtual ~DataSourceInfoProvider() = default;
};
