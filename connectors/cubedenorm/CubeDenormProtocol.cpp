/*
 * Maps a denormalisation connection onto the cube connector's attributes and keeps the plan of its
 * cache table. The cube connector's class is swapped in to test and to normalise the attributes,
 * and connections are compared only in normalised form. The plan's partition levels are kept
 * sorted as they are inserted, and its column records are served as the cache's metadata.
 */
#include "connectors/cubedenorm/CubeDenormProtocol.h"

#include "platform/corcore/DataValue.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/Field.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"

#include <algorithm>
#include <cmath>

namespace {

const TString kClass(DataConnectionAttrs::attrClass);
const TString kCubeClass(CubeDenormConstants::attrCubeConnClass);

// The attributes of the cube connection: the same with the cube connector's class. A missing class
// names the attribute, so that the user sees which part of the connection is lost.
AttributeMap CubeConnectionAttributes(const AttributeMap &attributes)
{
    const auto cubeClass = attributes.find(kCubeClass);
    if (cubeClass == attributes.end())
        throw DataSourceException(TString(u"The cube denormalisation connection has no attribute \"") + kCubeClass +
            u"\" naming the cube connection class.");
    AttributeMap cube = attributes;
    cube[kClass] = cubeClass->second;
    return cube;
}

void CopyAttribute(const AttributeMap &from, AttributeMap &to, const TString &key)
{
    const auto found = from.find(key);
    if (found != from.end())
        to[key] = found->second;
}

} // namespace

CubeDenormProtocol::CubeDenormProtocol(const AttributeMap &attributes) : CopyingProtocol(attributes)
{
    // Made only to prove that the cube connector serves these attributes; the scheduler makes the
    // protocols that run queries.
    Protocol::NewProtocol(CubeConnectionAttributes(attributes));
}

CubeDenormProtocol::~CubeDenormProtocol() = default;

void CubeDenormProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    AttributeMap copy = attributes;
    const auto cubeClass = copy.find(kCubeClass);
    if (cubeClass != copy.end()) {
        // The cube connector's class stands in during normalisation; the class that comes out of
        // it becomes the cube class, and this connection's own is put back.
        copy[kClass] = cubeClass->second;
        Protocol::NormalizeConnectionAttributes(copy);
        copy[kCubeClass] = LookupString(copy, kClass);
        copy[kClass] = TString(CubeDenormConstants::valueClassAttr);
    }
    // Taken from the untouched input, so that the normalisation cannot change or drop these two.
    // Without a cube class the attributes come out as they went in.
    CopyAttribute(attributes, copy, TString(CubeDenormConstants::attrCubeFilters));
    CopyAttribute(attributes, copy, TString(DataConnectionAttrs::attrTablename));
    attributes = std::move(copy);
}

bool CubeDenormProtocol::MatchesConnectionAttr(const AttributeMap &a, const AttributeMap &b)
{
    // Compared before normalising, which writes the same class into both when they name a cube
    // class and would hide a difference. A missing class in b is no match.
    const auto bClass = b.find(kClass);
    if (bClass == b.end() || bClass->second != LookupString(a, kClass))
        return false;
    AttributeMap aCopy = a;
    AttributeMap bCopy = b;
    NormalizeConnectionInfo(aCopy);
    NormalizeConnectionInfo(bCopy);
    return ProtocolBase::MatchesConnectionAttr(aCopy, bCopy);
}

void CubeDenormProtocol::ResetDenormSpec()
{
    // Acts on the table name as it stands now, so a new name must be set before the call.
    InvalidateCache(m_tableName);
    m_partitionLevels.clear();
}

std::uint64_t CubeDenormProtocol::DecodeMemberCount(TupleSource &rows)
{
    if (!rows.HasMoreTuples())
        return Field::UNKNOWN_COUNT;
    const RefCntPtr<Tuple> tuple = rows.NextTuple();
    const DataValue &value = tuple->GetDataValue(0);
    // Tested before the general check, which would turn NULL into an unknown count instead of 0.
    if (value.IsSpecial(DataValueTypes::SPECIAL_NULL))
        return 0;
    if (value.IsSpecial())
        return Field::UNKNOWN_COUNT;
    if (value.GetDataType() == DT_REAL) {
        // Converting a real outside [0, 2^64) to an unsigned integer is undefined.
        const double real = value.GetReal();
        if (!std::isfinite(real) || real < 0 || real >= 18446744073709551616.0)
            return Field::UNKNOWN_COUNT;
        return static_cast<std::uint64_t>(real);
    }
    if (value.GetDataType() == DT_INTEGER) {
        const std::int64_t count = value.GetInt();
        return count < 0 ? Field::UNKNOWN_COUNT : static_cast<std::uint64_t>(count);
    }
    return Field::UNKNOWN_COUNT;
}

void CubeDenormProtocol::InsertPartitionLevel(const TString &remoteName, std::uint64_t cardinality)
{
    // Taken in unsigned arithmetic: a signed difference would put counts of 2^63 and more near 100.
    const auto distance = [](std::uint64_t count) { return count >= 100 ? count - 100 : 100 - count; };
    const std::uint64_t own = distance(cardinality);
    // Strictly greater, so that ties keep their arrival order: with 90 and 150 present (distances
    // 10 and 50), 110 at distance 10 goes between them. The list must already be in this order.
    const auto before = std::find_if(m_partitionLevels.begin(), m_partitionLevels.end(),
        [&](const auto &level) { return distance(level.second) > own; });
    m_partitionLevels.insert(before, {remoteName, cardinality});
}

// Tables that differ only in the leading parts of their names therefore share a key.
TString CubeDenormProtocol::CompileCacheKey(const QualifiedName &name) const
{
    return name.GetLeafValue();
}

// Answers from m_metadata alone, without the delegatee or the cache name. The records are copies,
// so the specification stays as it was, and they are appended to what the list holds.
void CubeDenormProtocol::ReadCacheMetadataImpl(
    const RefCntPtr<IProtocol> &, const QualifiedName &, std::list<MetadataRecord> &records)
{
    for (const MetadataRecord &column : m_metadata) {
        MetadataRecord copy = column;
        copy.SetRemoteAlias(copy.GetRemoteName());
        copy.SetParentName(m_tableName);
        records.push_back(std::move(copy));
    }
}
