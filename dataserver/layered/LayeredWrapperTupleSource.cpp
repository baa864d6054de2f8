#include "dataserver/layered/LayeredWrapperTupleSource.h"

LayeredWrapperTupleSource::LayeredWrapperTupleSource(
    const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> inner)
    : DelegatedTupleSource(std::move(inner))
{
    for (const MetadataRecord &column : columns)
        m_overrides[column.GetLocalName()] =
            ColumnOverride{column.GetLocalType(), column.IsLayered(), column.HasFamilyName(), column.GetFamilyName()};
}

MetadataRecord LayeredWrapperTupleSource::GetColumnMetadata(unsigned column) const
{
    MetadataRecord record = DelegatedTupleSource::GetColumnMetadata(column);
    const auto requested = m_overrides.find(record.GetLocalName());
    if (requested == m_overrides.end())
        return record;
    const ColumnOverride &wanted = requested->second;
    record.SetLocalType(wanted.localType);
    record.SetLayered(wanted.layered);
    if (wanted.hasFamilyName)
        record.SetFamilyName(wanted.familyName);
    else
        record.ClearFamilyName();
    return record;
}
