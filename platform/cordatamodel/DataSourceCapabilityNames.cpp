/*
 * Translates capability numbers to names and back out of one constant table. The private
 * constructor copies the table into two maps, one for each direction, when Singleton is first
 * called; after that the const lookups only read them. A capability added as a row is therefore
 * known in both directions.
 */
#include "platform/cordatamodel/DataSourceCapabilityNames.h"

namespace {

struct CapabilityNameRow
{
    int capability;
    const char16_t *name;
};

// The two layered options have no stated name of their own; theirs only has to stay stable.
const CapabilityNameRow kCapabilityNameRows[] = {
    {0, u"CAP_AUTH_DB_IMPERSONATE"},
    {11, u"CAP_64BIT_CALCULATIONS"},
    {14, u"CAP_CREATE_TEMP_TABLES"},
    {44, u"CAP_QUERY_EXTRACT_RANGES"},
    {49, u"CAP_QUERY_COLLATION_RETURNED"},
    {63, u"CAP_QUERY_SORT_BY"},
    {290, u"CAP_EXTRACT_PRESERVE_STAR_SCHEMA"},
    {321, u"CAP_LAYERED_OPTION_321"},
    {322, u"CAP_LAYERED_OPTION_322"},
    {325, u"CAP_QUERY_BLENDING_REMOTE_MAPPING_TABLES"},
    {326, u"CAP_QUERY_BLENDING_PREFER_LOCAL_MAPPING_TABLES"},
    {327, u"CAP_QUERY_BLENDING_ALWAYS_USE_LOCAL_MAPPING_TABLES"},
    {351, u"CAP_BIGQUERY_FORCE_SPOOL_JOB"},
    {363, u"CAP_QUERY_FORCE_SINGLE_NODE"},
    {366, u"CAP_QUERY_SUPPORTS_LODJOINS"},
    {367, u"CAP_SUPPORTS_SPLIT_FROM_LEFT"},
    {368, u"CAP_SUPPORTS_SPLIT_FROM_RIGHT"},
    {369, u"CAP_QUERY_USE_QUERY_FUSION"},
    {370, u"CAP_QUERY_SUPPRESS_CHECK_DOMAIN_LITERALS_THRESHOLD"},
    {371, u"CAP_QUERY_EMPTY_DOMAIN_TOP"},
};

} // namespace

const DataSourceCapabilityNames *DataSourceCapabilityNames::Singleton()
{
    // Built on the first call; the language guarantees that this happens once even if several
    // threads arrive together.
    static const DataSourceCapabilityNames names;
    return &names;
}

DataSourceCapabilityNames::DataSourceCapabilityNames()
{
    for (const CapabilityNameRow &row : kCapabilityNameRows) {
        // An emplace keeps the entry already there, so a number or name repeated in the table
        // would resolve to its first row.
        m_names.emplace(row.capability, TString(row.name));
        m_capabilities.emplace(TString(row.name), row.capability);
    }
}

bool DataSourceCapabilityNames::HasName(int capability) const
{
    return m_names.count(capability) != 0;
}

TString DataSourceCapabilityNames::GetName(int capability) const
{
    const auto found = m_names.find(capability);
    return found == m_names.end() ? TString() : found->second;
}

int DataSourceCapabilityNames::GetCapability(const TString &name) const
{
    // The lookup takes the whole name: "CAP_QUERY_SORT_BY" gives 63, while "QUERY_SORT_BY" gives
    // -1.
    const auto found = m_capabilities.find(name);
    return found == m_capabilities.end() ? -1 : found->second;
}
