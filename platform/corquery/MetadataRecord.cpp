/*
 * Implements the parts of a metadata record that need more than a plain accessor: construction
 * from a name, lookups in the map of named attributes, and comparison. The lookups leave the
 * record unchanged and do not insert a missing name.
 */
#include "platform/corquery/MetadataRecord.h"

MetadataRecord::MetadataRecord(
    MetadataRecordClass recordClass, const TString &name, int32_t remoteType, DataType localType)
    : m_class(recordClass)
    , m_localName(QualifiedName::ParseUnquoted(name))
    , m_remoteName(name)
    , m_remoteAlias(name)
    , m_remoteType(remoteType)
    , m_localType(localType)
{ }

const Collation &MetadataRecord::GetCollation() const
{
    // The reference may point into this record, so it should not be kept past a change to the
    // collation or the end of the record.
    return m_collation ? *m_collation : GetUnknownCollation();
}

DataValue MetadataRecord::GetAttribute(const TString &name) const
{
    const auto found = m_attributes.find(name);
    return found == m_attributes.end() ? DataValue() : found->second;
}

TString MetadataRecord::GetStringAttribute(const TString &name, const TString &fallback) const
{
    const auto found = m_attributes.find(name);
    // The fallback stands in only for a missing attribute; one that is present is converted by
    // GetString, whatever its type.
    return found == m_attributes.end() ? fallback : found->second.GetString();
}

bool MetadataRecord::GetBoolAttribute(const TString &name, bool fallback) const
{
    const auto found = m_attributes.find(name);
    if (found == m_attributes.end())
        return fallback;
    const DataValue &value = found->second;
    // Ordinary strings are judged by their text: "TRUE" and "1" give true, while "yes" gives false
    // and not the fallback. Special string values go to GetBool with the other types.
    if (value.GetDataType() == DT_STRING && !value.IsSpecial())
        return value.GetString().EqualsNoCase(u"true") || value.GetString() == u"1";
    return value.GetBool();
}

int64_t MetadataRecord::GetIntAttribute(const TString &name, int64_t fallback) const
{
    const auto found = m_attributes.find(name);
    return found == m_attributes.end() ? fallback : found->second.GetInt();
}

// Optional facts compare with their presence: an absent width differs from a stated 0, although
// GetWidth returns 0 for both. A new member has to be added here by hand.
bool MetadataRecord::operator==(const MetadataRecord &other) const
{
    return m_class == other.m_class && m_localName == other.m_localName && m_remoteName == other.m_remoteName &&
        m_remoteAlias == other.m_remoteAlias && m_parentName == other.m_parentName &&
        m_remoteType == other.m_remoteType && m_localType == other.m_localType &&
        m_castToLocalType == other.m_castToLocalType && m_aggType == other.m_aggType && m_ordinal == other.m_ordinal &&
        m_width == other.m_width && m_precision == other.m_precision && m_scale == other.m_scale &&
        m_containsNull == other.m_containsNull && m_paddedSemantics == other.m_paddedSemantics &&
        m_collation == other.m_collation && m_serverCaption == other.m_serverCaption &&
        m_familyName == other.m_familyName && m_hidden == other.m_hidden && m_layered == other.m_layered &&
        m_aliasTypesDefined == other.m_aliasTypesDefined && m_approxCnt == other.m_approxCnt &&
        m_isDefault == other.m_isDefault && m_levelNumber == other.m_levelNumber && m_attributes == other.m_attributes;
}
