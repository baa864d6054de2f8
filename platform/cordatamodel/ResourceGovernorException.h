#pragma once

#include "platform/cordatamodel/DataSourceException.h"

#include <cstdint>

// Work stopped because it outran a limit of the resource governor. A data-source failure of type
// ResourceLimitExceeded (11), so that a remote client decodes it as one.
class ResourceGovernorException : public DataSourceException
{
public:
    enum Resource : std::uint32_t {
        // The time a task may take; the limit is in milliseconds.
        QueryTime = 0,
        // The memory a task may take; the limit is in megabytes.
        Memory = 1,
    };

    ResourceGovernorException(std::uint32_t resource, std::uint32_t limit);

    CorvaneException *Clone() const override { return new ResourceGovernorException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    std::uint32_t GetResource() const { return m_resource; }
    std::uint32_t GetLimit() const { return m_limit; }

private:
    std::uint32_t m_resource;
    std::uint32_t m_limit;
};
