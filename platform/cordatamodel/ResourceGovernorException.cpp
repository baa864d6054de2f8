/*
 * Builds the message of a data-source exception from a resource number and its limit, and keeps
 * both numbers for callers to read.
 */
#include "platform/cordatamodel/ResourceGovernorException.h"

#include "platform/corsys/TFormatString.h"

namespace {

TString DescribeLimit(std::uint32_t resource, std::uint32_t limit)
{
    switch (resource) {
    case ResourceGovernorException::QueryTime:
        return TFormatString(u"The operation was stopped because it ran longer than its limit of %1 ms.").arg(limit);
    case ResourceGovernorException::Memory:
        return TFormatString(u"The operation was stopped because it needed more than its limit of %1 MB.").arg(limit);
    default:
        // The resource is a plain number, so values outside the enum end up here. The markers are
        // numbered, not positional: resource 7 with limit 50 reads "limit 50 of resource 7".
        return TFormatString(u"The operation was stopped because it exceeded the limit %2 of resource %1.")
            .arg(resource)
            .arg(limit);
    }
}

} // namespace

ResourceGovernorException::ResourceGovernorException(std::uint32_t resource, std::uint32_t limit)
    : DataSourceException(DescribeLimit(resource, limit), DataSourceExceptionTypes::kResourceLimitExceeded)
    , m_resource(resource)
    , m_limit(limit)
{ }
