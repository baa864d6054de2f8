/*
 * Reads the metadata of an OLAP cube through OLE DB schema rowsets and runs raw commands against
 * the same session. ReadMetadataImpl drives the import, appending dimensions, their hierarchies
 * and levels, and then the measures to one list, parents before children. ReadHierarchyRowset and
 * ReadLevelRowset turn provider rows into records and hand them to a callback, where
 * FinishHierarchy and FinishLevel add the local names and parents. A hierarchy must be finished
 * before its levels are read, since they build their names on its local name. RunQueryImpl and
 * GetCellProperties wrap the rowset of a command as tuples.
 */
#include "platform/cormixins/ODBOProtocol.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/AnalysisServicesDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cormixins/OleDbBinding.h"
#include "platform/corquery/MetadataRecordAttributes.h"

#include <set>

using namespace Com;
using namespace OleDb;

std::atomic<bool> ODBOProtocol::m_bLogMetadata{false};

namespace {

constexpr size_t kField = OLEDBProtocol::kStringFieldBytes;

// The provider's flags of LEVEL_TYPE (MDLEVEL_TYPE_*).
constexpr int32_t kLevelAll = 0x0001;
constexpr int32_t kLevelCalculated = 0x0002;
constexpr int32_t kLevelTime = 0x0004;
// DIMENSION_TYPE of the measures dimension (MD_DIMTYPE_MEASURE), read as measures instead.
constexpr int16_t kMeasureDimension = 2;

// Evaluated as the argument of the base constructor, so a provider that gives no session is
// refused before any part of the protocol object is built.
RefCntPtr<IUnknown> OpenOrRefuse(const AttributeMap &attributes, const TString &providerName)
{
    RefCntPtr<IUnknown> session = Providers::OpenSession(providerName, attributes);
    if (!session)
        UnavailableProtocol::ThrowUnavailable(ProtocolFamily::OLEDBForOLAP, attributes);
    return session;
}

// A wide string column bound at the offset when the rowset has it (or always, when required).
struct StringField
{
    // Also the key looked up among the rowset's ordinals, so it must match the provider's column
    // name.
    const char16_t *column;
    // Byte position in the row buffer. It doubles as the field's identity in the set
    // BindStringFields returns.
    size_t offset;
    bool required;
};

// Binds the fields the rowset has (a required one it lacks is a typed error naming it); the
// offsets bound.
template<size_t count>
std::set<size_t> BindStringFields(
    const OLEDBProtocol::Ordinals &ordinals, const StringField (&fields)[count], std::vector<DBBINDING> &bindings)
{
    // Optional fields the rowset lacks are left out, and callers test this set before they store
    // such a field. For example bound.count(8192) is 0 when there is no caption column.
    std::set<size_t> bound;
    for (const StringField &field : fields) {
        if (!field.required && !ordinals.Has(field.column))
            continue;
        // The entry is added first and filled in place through back(), so bindings and ordinals
        // stay in step even when optional fields are skipped.
        bindings.emplace_back();
        OLEDBProtocol::SetBinding(
            bindings.back(), ordinals.Get(field.column), field.offset, OLEDBType::DBTYPE_WSTR, kField);
        bound.insert(field.offset);
    }
    return bound;
}

TString RowText(const uint8_t *row, size_t rowSize, size_t offset)
{
    return OleDbBinding::ReadWString(row, rowSize, offset, kField);
}

} // namespace

ODBOProtocol::ODBOProtocol(const AttributeMap &attributes)
    : ODBOProtocol(attributes, LookupString(attributes, attrProvider))
{ }

ODBOProtocol::ODBOProtocol(const AttributeMap &attributes, const TString &providerName)
    : OLEDBProtocol(attributes, OpenOrRefuse(attributes, providerName))
{ }

// The answer is 64-bit whatever the attributes say.
DriverBitness ODBOProtocol::DetectDriverBitness(const AttributeMap &)
{
    return DriverBitness64;
}

// Creating and deleting databases are both refused through ThrowUnavailable, with the OLAP
// protocol family and the caller's attributes.
void ODBOProtocol::CreateDatabase(const AttributeMap &attributes, const Collation &)
{
    ThrowUnavailable(ProtocolFamily::OLEDBForOLAP, attributes);
}

void ODBOProtocol::DeleteDatabase(const AttributeMap &attributes)
{
    ThrowUnavailable(ProtocolFamily::OLEDBForOLAP, attributes);
}

// Builds the positional restrictions shared by the cube's schema rowsets: catalog at 0, schema at
// 1, cube at 2. The schema stays an empty Variant, which leaves it unrestricted. The count must be
// at least 1, because slot 0 is written unconditionally; callers fill the slots from 3 on
// themselves.
std::vector<Variant> ODBOProtocol::CubeRestrictions(const AttributeMap &attributes, size_t count)
{
    std::vector<Variant> restrictions(count);
    restrictions[0] = Variant(LookupString(attributes, DataConnectionAttrs::attrDatabase));
    if (count > 2)
        restrictions[2] = Variant(LookupString(attributes, DataConnectionAttrs::attrTablename));
    return restrictions;
}

// Asks for the catalogs schema rowset without restrictions and appends each name, so entries
// already in the vector stay.
void ODBOProtocol::EnumerateDatabases(const AttributeMap &, std::vector<TString> &names)
{
    TupleSourceBuilder builder(*this, DBSCHEMA_CATALOGS, {});
    builder.AddColumn(TString(u"CATALOG_NAME"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    RefCntPtr<TupleSource> rows = builder.Apply();
    while (rows->HasMoreTuples())
        names.push_back(rows->NextTuple()->GetDataValue(0).GetString());
}

// The value is a bit mask, so several flags can be set at once and the order of the tests decides:
// all, then calculated, then time. For example 3 gives LevelType_All, 6 gives LevelType_Calculated
// and 4 gives LevelType_Time. With none of the three bits set the level is regular.
LevelType ODBOProtocol::LevelTypeFromODBO(int32_t odboLevelType)
{
    if ((odboLevelType & kLevelAll) != 0)
        return LevelType_All;
    if ((odboLevelType & kLevelCalculated) != 0)
        return LevelType_Calculated;
    if ((odboLevelType & kLevelTime) != 0)
        return LevelType_Time;
    return LevelType_Regular;
}

QualifiedName ODBOProtocol::MakeUniqueLocalName(MetadataRecordClass recordClass, const QualifiedName &name)
{
    return MakeUniqueName(recordClass, name, true);
}

// Returns the name unchanged, so names built here are as unique as the provider's own.
QualifiedName ODBOProtocol::MakeUniqueName(MetadataRecordClass, QualifiedName name, bool)
{
    return name;
}

// Leaves the type as it was passed in, so FinishLevel writes back the value LevelTypeFromODBO
// chose.
void ODBOProtocol::GetLevelType(AttributeMap &, const MetadataRecord &, const char16_t *, LevelType &)
{ }

void ODBOProtocol::ReadRemoteSets(const AttributeMap &, std::vector<MetadataRecord> &)
{ }

void ODBOProtocol::ReadGranularities(const AttributeMap &, std::vector<MetadataRecord> &)
{ }

void ODBOProtocol::ReadProperties(const AttributeMap &, std::vector<MetadataRecord> &)
{ }

// Returns the provider's refusal instead of throwing, so the caller decides whether a refused
// rowset is an error. Rows go to onRow one by one, together with the unique name of the dimension
// they belong to. The log may be null.
HRESULT ODBOProtocol::ReadHierarchyRowset(
    const std::vector<Variant> &restrictions, const HierarchyRowFn &onRow, XMLFormatter *log)
{
    const AttributeMap attributes = GetConnectionInfo(false);
    HRESULT refusal = S_OK;
    RefCntPtr<IRowset> rowset = OpenSchemaRowset(MDSCHEMA_HIERARCHIES, restrictions, &refusal);
    if (!rowset)
        return refusal;
    const Ordinals ordinals = GetColumnOrdinals(rowset.get(), attributes);
    // The row holds six string slots spaced 4096 bytes apart, from 0 to 20480, and then 4 bytes
    // for the origin: 6 * 4096 = 24576, plus 4 gives 24580. A new field needs its own offset and a
    // larger row size, or it would overlap another.
    constexpr size_t kRowSize = 24580;
    constexpr size_t kOriginOffset = 24576;
    // The folder and the origin are used only as a pair; a rowset with just one of them is read as
    // having neither. This flag plays the part that the bound set plays for the other optional
    // fields.
    const bool hasFolder = ordinals.Has(u"HIERARCHY_ORIGIN") && ordinals.Has(u"HIERARCHY_DISPLAY_FOLDER");
    const StringField fields[] = {
        {u"DIMENSION_UNIQUE_NAME", 0, true},
        {u"HIERARCHY_NAME", 4096, false},
        {u"HIERARCHY_CAPTION", 8192, false},
        {u"HIERARCHY_UNIQUE_NAME", 12288, false},
        {u"ALL_MEMBER", 16384, false},
    };
    std::vector<DBBINDING> bindings;
    const std::set<size_t> bound = BindStringFields(ordinals, fields, bindings);
    if (hasFolder) {
        bindings.emplace_back();
        SetBinding(bindings.back(), ordinals.Get(u"HIERARCHY_DISPLAY_FOLDER"), 20480, OLEDBType::DBTYPE_WSTR, kField);
        bindings.emplace_back();
        SetBinding(bindings.back(), ordinals.Get(u"HIERARCHY_ORIGIN"), kOriginOffset, OLEDBType::DBTYPE_UI2, 4);
    }
    const std::unique_ptr<Accessor> accessor = CreateAccessor(rowset.get(), bindings, kRowSize, attributes);
    ForEachRow(rowset.get(), *accessor, kRowSize, attributes, true, [&](uint8_t *row) {
        const TString name = RowText(row, kRowSize, 4096);
        MetadataRecord record(MetadataRecordClass::Hierarchy, RowText(row, kRowSize, 12288), 3, DT_UNKNOWN);
        // Only the provider's bare name for now; FinishHierarchy reads its leaf and puts the
        // dimension's name in front.
        record.SetLocalName(QualifiedName({name}));
        XMLFormatter::AttributeList logged;
        logged.emplace_back(TString(XMLTokens::attrName), name);
        logged.emplace_back(TString(XMLTokens::attrCaption), RowText(row, kRowSize, 8192));
        logged.emplace_back(TString(u"uniquename"), record.GetRemoteName());
        if (bound.count(8192) != 0)
            record.SetServerCaption(RowText(row, kRowSize, 8192));
        if (bound.count(16384) != 0) {
            record.SetAttribute(TString(MetadataRecordAttributes::attrAllMember),
                DataValue(GetBinaryCollation(), RowText(row, kRowSize, 16384)));
            logged.emplace_back(TString(u"allmember"), RowText(row, kRowSize, 16384));
        }
        if (hasFolder) {
            const uint16_t origin = OleDbBinding::ReadFixed<uint16_t>(row, kRowSize, kOriginOffset);
            record.SetAttribute(TString(MetadataRecordAttributes::attrHierarchyDisplayFolder),
                DataValue(GetBinaryCollation(), RowText(row, kRowSize, 20480)));
            // Only the lowest bit counts: an origin of 1 or 3 gives true, 2 gives false.
            record.SetAttribute(TString(MetadataRecordAttributes::attrHierarchyUser), DataValue((origin & 1) != 0));
            logged.emplace_back(TString(u"defaultfolder"), RowText(row, kRowSize, 20480));
            logged.emplace_back(TString(u"hierarchyOrigin"), TString::number(static_cast<int>(origin)));
        }
        if (log)
            log->OutputTag(TString(XMLTokens::tagHierarchy), logged);
        // The record is moved away here, so everything that reads it, such as the log entry above,
        // has to come first.
        onRow(RowText(row, kRowSize, 0), std::move(record));
    });
    return S_OK;
}

// Works as ReadHierarchyRowset does, but passes the callback both the dimension's and the
// hierarchy's unique name, so a caller can match levels to their parents even when the
// restrictions cover several hierarchies.
HRESULT ODBOProtocol::ReadLevelRowset(const std::vector<Variant> &restrictions, const LevelRowFn &onRow)
{
    const AttributeMap attributes = GetConnectionInfo(false);
    HRESULT refusal = S_OK;
    RefCntPtr<IRowset> rowset = OpenSchemaRowset(MDSCHEMA_LEVELS, restrictions, &refusal);
    if (!rowset)
        return refusal;
    const Ordinals ordinals = GetColumnOrdinals(rowset.get(), attributes);
    // Five string slots of 4096 bytes end at 20480, three 4-byte numbers follow at 20480, 20484
    // and 20488, and the last string starts at 20492: 20492 + 4096 = 24588.
    constexpr size_t kRowSize = 24588;
    const StringField fields[] = {
        {u"LEVEL_NAME", 0, true},
        {u"LEVEL_UNIQUE_NAME", 4096, true},
        {u"LEVEL_CAPTION", 8192, false},
        {u"DIMENSION_UNIQUE_NAME", 12288, true},
        {u"HIERARCHY_UNIQUE_NAME", 16384, true},
        {u"LEVEL_NAME_SQL_COLUMN_NAME", 20492, false},
    };
    std::vector<DBBINDING> bindings;
    const std::set<size_t> bound = BindStringFields(ordinals, fields, bindings);
    bindings.emplace_back();
    // The three numeric columns are bound without a Has test, so they are treated as required,
    // like the fields marked true above.
    SetBinding(bindings.back(), ordinals.Get(u"LEVEL_TYPE"), 20480, OLEDBType::DBTYPE_I4, 4);
    bindings.emplace_back();
    SetBinding(bindings.back(), ordinals.Get(u"LEVEL_NUMBER"), 20484, OLEDBType::DBTYPE_UI4, 4);
    bindings.emplace_back();
    SetBinding(bindings.back(), ordinals.Get(u"LEVEL_CARDINALITY"), 20488, OLEDBType::DBTYPE_UI4, 4);
    const std::unique_ptr<Accessor> accessor = CreateAccessor(rowset.get(), bindings, kRowSize, attributes);
    const AnalysisServicesDialect *dialect = GetDialect();
    ForEachRow(rowset.get(), *accessor, kRowSize, attributes, true, [&](uint8_t *row) {
        const TString uniqueName = RowText(row, kRowSize, 4096);
        const LevelType type = LevelTypeFromODBO(OleDbBinding::ReadFixed<int32_t>(row, kRowSize, 20480));
        // The level type travels in the record's remote type, where FinishLevel picks it up again.
        MetadataRecord record(MetadataRecordClass::Level, uniqueName, type, DT_STRING);
        if (bound.count(8192) != 0)
            record.SetServerCaption(RowText(row, kRowSize, 8192));
        // An empty column name is treated like a missing one, so the attribute is present only
        // when it has text.
        if (bound.count(20492) != 0 && !RowText(row, kRowSize, 20492).empty())
            record.SetAttribute(TString(AnalysisServicesConstants::attrSQLColumnName),
                DataValue(GetBinaryCollation(), RowText(row, kRowSize, 20492)));
        record.SetLocalName(QualifiedName({RowText(row, kRowSize, 0)}));
        // The alias is the level's unique name with the dialect's unique-name property as one more
        // part. Without a dialect the record gets no alias.
        if (dialect) {
            QualifiedName alias = QualifiedName::ParseLocal(uniqueName);
            alias.PushValue(dialect->FormatProperty(MDX_PROPERTY_UNIQUE_NAME));
            record.SetRemoteAlias(alias.GetFullValue());
        }
        const uint32_t cardinality = OleDbBinding::ReadFixed<uint32_t>(row, kRowSize, 20488);
        // A cardinality of 0 is taken as unknown and not stored, so it cannot overwrite a
        // hierarchy's count in FinishLevel.
        if (cardinality != 0)
            record.SetApproxCnt(cardinality);
        record.SetLevelNumber(OleDbBinding::ReadFixed<uint32_t>(row, kRowSize, 20484));
        onRow(RowText(row, kRowSize, 12288), RowText(row, kRowSize, 16384), std::move(record));
    });
    return S_OK;
}

// Expects the local name to be the bare name from the rowset and replaces it with the dimension's
// name plus that leaf. A second call on the same hierarchy would find the leaf again and give the
// same result.
void ODBOProtocol::FinishHierarchy(const MetadataRecord &dimension, MetadataRecord &hierarchy)
{
    TString leaf = hierarchy.GetLocalName().GetLeafValue();
    // A hierarchy without a name takes its dimension's: under the dimension Product it becomes
    // Product, Product.
    if (leaf.empty())
        leaf = dimension.GetLocalName().GetLeafValue();
    QualifiedName name = dimension.GetLocalName();
    name.PushValue(leaf);
    hierarchy.SetLocalName(MakeUniqueLocalName(MetadataRecordClass::Hierarchy, name));
    hierarchy.SetParentName(dimension.GetLocalName());
    // Compares unique names, not captions or local names: the dimension's DEFAULT_HIERARCHY
    // against the hierarchy's remote name. ReadMetadataImpl must therefore set that attribute on
    // the dimension before it reads the hierarchies.
    hierarchy.SetIsDefault(dimension.GetStringAttribute(TString(MetadataRecordAttributes::attrDefaultHierarchy)) ==
        hierarchy.GetRemoteName());
}

// Changes the hierarchy as well as the level, so the caller has to pass the hierarchy record it
// will go on to use, not a copy.
void ODBOProtocol::FinishLevel(const AttributeMap &attributes, MetadataRecord &hierarchy, MetadataRecord &level)
{
    LevelType type = static_cast<LevelType>(level.GetRemoteType());
    // GetLevelType takes its attributes by mutable reference; the copy keeps any change to them
    // from reaching the caller or the next level.
    AttributeMap working = attributes;
    GetLevelType(working, hierarchy, level.GetRemoteName().c_str(), type);
    level.SetRemoteType(type);
    level.SetParentName(hierarchy.GetLocalName());
    // With the hierarchy Date, Calendar and a level Month the name becomes Date, Calendar, Month.
    QualifiedName name = hierarchy.GetLocalName();
    name.PushValue(level.GetLocalName().GetLeafValue());
    level.SetLocalName(name);
    // The count moves from the level to its hierarchy, and each later level with a count
    // overwrites the one before. Levels of 1, 12 and 365 members, read in that order, leave 365 on
    // the hierarchy and no count on the levels.
    if (level.HasApproxCnt()) {
        hierarchy.SetApproxCnt(level.GetApproxCnt());
        level.ClearApproxCnt();
    }
}

void ODBOProtocol::ReadHierarchies(
    const AttributeMap &attributes, const MetadataRecord &dimension, std::vector<MetadataRecord> &hierarchies)
{
    std::vector<Variant> restrictions = CubeRestrictions(attributes, 4);
    // Slot 3 is the dimension's unique name, which is why four restrictions are requested.
    restrictions[3] = Variant(dimension.GetRemoteName());
    const HRESULT result = ReadHierarchyRowset(restrictions, [&](const TString &, MetadataRecord &&hierarchy) {
        FinishHierarchy(dimension, hierarchy);
        hierarchies.push_back(std::move(hierarchy));
    });
    // The row callback has already run for each row by now; a refused rowset delivers none, so the
    // vector is unchanged when this throws.
    if (Failed(result))
        ThrowOLEDBException(result, u"GetRowset", GetConnectionInfo(false), __FILE__, __LINE__);
}

void ODBOProtocol::ReadLevels(const AttributeMap &attributes, const MetadataRecord &, MetadataRecord &hierarchy,
    std::vector<MetadataRecord> &levels)
{
    std::vector<Variant> restrictions = CubeRestrictions(attributes, 5);
    // Slot 4 is the hierarchy's unique name. Slot 3, the dimension, stays empty because the
    // hierarchy already narrows the rows.
    restrictions[4] = Variant(hierarchy.GetRemoteName());
    const HRESULT result = ReadLevelRowset(restrictions, [&](const TString &, const TString &, MetadataRecord &&level) {
        FinishLevel(attributes, hierarchy, level);
        levels.push_back(std::move(level));
    });
    if (Failed(result))
        ThrowOLEDBException(result, u"GetRowset", GetConnectionInfo(false), __FILE__, __LINE__);
}

// Appends to records. Each dimension costs one hierarchies request and one levels request per
// hierarchy, so a dimension with three hierarchies opens four more rowsets.
void ODBOProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    TupleSourceBuilder dimensionsBuilder(*this, MDSCHEMA_DIMENSIONS, CubeRestrictions(attributes, 3));
    dimensionsBuilder.AddColumn(TString(u"DIMENSION_NAME"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    dimensionsBuilder.AddColumn(TString(u"DIMENSION_UNIQUE_NAME"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    dimensionsBuilder.AddColumn(TString(u"DIMENSION_CAPTION"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    dimensionsBuilder.AddColumn(TString(u"DEFAULT_HIERARCHY"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    dimensionsBuilder.AddColumn(TString(u"DIMENSION_TYPE"), OLEDBType::DBTYPE_I2, DT_INTEGER);
    RefCntPtr<TupleSource> dimensions = dimensionsBuilder.Apply();
    while (dimensions->HasMoreTuples()) {
        // Checked before each dimension, so a cancelled import stops before it sends that
        // dimension's further requests.
        CancelMgr::ThrowIfCancelled();
        const RefCntPtr<Tuple> row = dimensions->NextTuple();
        // The columns are numbered in the order of the AddColumn calls above, so 4 is
        // DIMENSION_TYPE. The null test has to precede GetInt; a dimension without a type is kept
        // as an ordinary one.
        if (!row->GetDataValue(4).IsSpecial() && row->GetDataValue(4).GetInt() == kMeasureDimension)
            continue;
        MetadataRecord dimension(
            MetadataRecordClass::Dimension, row->GetDataValue(1).GetString(), OLEDBType::DBTYPE_EMPTY, DT_UNKNOWN);
        dimension.SetLocalName(QualifiedName({row->GetDataValue(0).GetString()}));
        if (!row->GetDataValue(2).IsSpecial())
            dimension.SetServerCaption(row->GetDataValue(2).GetString());
        dimension.SetAttribute(TString(MetadataRecordAttributes::attrDefaultHierarchy), row->GetDataValue(3));
        records.push_back(dimension);
        std::vector<MetadataRecord> hierarchies;
        ReadHierarchies(attributes, dimension, hierarchies);
        for (MetadataRecord &hierarchy : hierarchies) {
            std::vector<MetadataRecord> levels;
            ReadLevels(attributes, dimension, hierarchy, levels);
            // Added only after ReadLevels, because push_back copies the record and FinishLevel
            // puts the member count on the hierarchy while the levels are read. The levels follow
            // it, which keeps parents before children.
            records.push_back(hierarchy);
            records.insert(records.end(), levels.begin(), levels.end());
        }
    }
    TupleSourceBuilder measuresBuilder(*this, MDSCHEMA_MEASURES, CubeRestrictions(attributes, 3));
    measuresBuilder.AddColumn(TString(u"MEASURE_NAME"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    measuresBuilder.AddColumn(TString(u"MEASURE_UNIQUE_NAME"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    measuresBuilder.AddColumn(TString(u"MEASURE_CAPTION"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    measuresBuilder.AddColumn(TString(u"DATA_TYPE"), OLEDBType::DBTYPE_UI2, DT_INTEGER);
    RefCntPtr<TupleSource> measures = measuresBuilder.Apply();
    while (measures->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = measures->NextTuple();
        // A measure without a data type is taken as a double, and the local type is derived from
        // that same value.
        const int remoteType =
            row->GetDataValue(3).IsSpecial() ? OLEDBType::DBTYPE_R8 : static_cast<int>(row->GetDataValue(3).GetInt());
        MetadataRecord measure(MetadataRecordClass::Measure, row->GetDataValue(1).GetString(), remoteType,
            GetEquivalentLocalDataType(remoteType));
        measure.SetLocalName(QualifiedName({row->GetDataValue(0).GetString()}));
        if (!row->GetDataValue(2).IsSpecial())
            measure.SetServerCaption(row->GetDataValue(2).GetString());
        records.push_back(measure);
    }
    // These run last, when records already holds the dimensions, hierarchies, levels and measures.
    // The versions in this class add nothing.
    ReadRemoteSets(attributes, records);
    ReadGranularities(attributes, records);
    ReadProperties(attributes, records);
}

// Describes the result from the rowset itself: each column the command returns is added by name,
// in the provider's order, as a variant of unknown local type.
RefCntPtr<TupleSource> ODBOProtocol::RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &)
{
    RefCntPtr<IRowset> rowset = ExecuteCommand(query.GetQueryString());
    RefCntPtr<IColumnsInfo> info = QueryInterfaceAs<IColumnsInfo>(rowset.get());
    std::vector<DBCOLUMNINFO> columns;
    if (!info || Failed(info->GetColumnInfo(columns)))
        ThrowOLEDBException(E_FAIL, u"GetColumnInfo", GetConnectionInfo(false), __FILE__, __LINE__);
    TupleSourceBuilder builder(*this, MDSCHEMA_CUBES, {});
    for (const DBCOLUMNINFO &column : columns)
        builder.AddColumn(column.name, OLEDBType::DBTYPE_VARIANT, DT_UNKNOWN);
    // ApplyTo receives the rowset the command produced, whereas the metadata reads call Apply and
    // let the builder work from its schema and restrictions.
    return builder.ApplyTo(rowset.get());
}

// Returns one value per requested name, in the order requested, taken from the first row only.
// Properties the rowset lacks come back as null, and so does every property when there is no row.
std::vector<DataValue> ODBOProtocol::GetCellProperties(
    const AttributeMap &, const TString &query, DataType valueType, const std::vector<TString> &propertyNames)
{
    RefCntPtr<IRowset> rowset = ExecuteCommand(query);
    const AttributeMap attributes = GetConnectionInfo(false);
    const Ordinals ordinals = GetColumnOrdinals(rowset.get(), attributes);
    TupleSourceBuilder builder(*this, MDSCHEMA_CUBES, {});
    std::vector<bool> present;
    for (const TString &name : propertyNames) {
        present.push_back(ordinals.Has(name));
        // Only VALUE is read with the caller's type; the other properties have no type known
        // beforehand.
        if (present.back())
            builder.AddColumn(name, OLEDBType::DBTYPE_VARIANT, name == u"VALUE" ? valueType : DT_UNKNOWN);
    }
    RefCntPtr<TupleSource> rows = builder.ApplyTo(rowset.get());
    RefCntPtr<Tuple> first = rows->HasMoreTuples() ? rows->NextTuple() : nullptr;
    std::vector<DataValue> values;
    // Counts tuple columns, which exist only for the properties present, and so can lag behind
    // index. If the second of three names is missing, the results are tuple column 0, null and
    // tuple column 1.
    size_t column = 0;
    for (size_t index = 0; index < propertyNames.size(); ++index) {
        if (!present[index] || !first) {
            values.push_back(DataValue::MakeNull(DT_UNKNOWN));
            column += present[index] ? 1 : 0;
            continue;
        }
        values.push_back(first->GetDataValue(column++));
    }
    return values;
}
