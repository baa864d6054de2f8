/*
 * Talks to SAP BW through its OLE DB for OLAP provider: it checks the installed provider in the
 * registry, reads cube metadata, lists variables and members, and fetches cell properties under a
 * time limit. ReadMetadataImpl runs the base class's reader inside a task. ReadHierarchies and
 * ReadLevels each load the whole cube on their first call, keep the records in maps on the
 * protocol and serve later calls from there, or fall back to the base class when the cube-wide
 * read fails. Those maps, their status fields and the set of used hierarchy names belong to one
 * metadata read and are cleared when it ends.
 */
#include "connectors/sapbw/SapBWProtocol.h"

#include "connectors/sapbw/SapBWDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/BackgroundTask.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/ClientVersion.h"
#include "platform/corcore/ComputeTask.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TElapsedTimer.h"
#include "platform/corcore/TSystem.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/OleDbBinding.h"
#include "platform/cormixins/SapBWConnectionHelpers.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corsys/TFormatString.h"
#include "platform/os/RegistryReader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

using namespace Com;
using namespace OleDb;

namespace {

constexpr const char16_t *kCellPropertiesTimeoutOption = u"FormatStringQueryTimeout";
// In seconds; GetCellProperties turns it into milliseconds for the wait.
constexpr int kDefaultCellPropertiesTimeoutSeconds = 60;
constexpr const char16_t *kReconnectOption = u"DataRefreshReconnect";
constexpr uint32_t kProgressCaption = 56960494;
constexpr uint32_t kProviderTooOld = 344109059;
// Together with kMinimumMinor this makes 7.20 the lowest version CheckProviderVersion accepts once
// it could read one.
constexpr uint32_t kMinimumMajor = 7;
constexpr uint32_t kMinimumMinor = 20;
// The number GetClientVersionFromPath reads the provider's library with.
constexpr int kProviderProduct = 7200;
// Relative to HKEY_CLASSES_ROOT. DetectDriverBitness only tests whether this key opens in a given
// registry view.
constexpr const char16_t *kProviderClassKey = u"CLSID\\{B01952B0-AF66-11D1-B10D-0060086F6D97}";
// Relative to HKEY_LOCAL_MACHINE. %1 takes the class identifier just as ReadProviderVersion found
// it in the registry.
constexpr const char16_t *kProviderLibraryKey = u"SOFTWARE\\Classes\\CLSID\\%1\\InprocServer32";
// The query buffer holds 260 UTF-16 units and a spare terminator the query never writes.
constexpr uint32_t kRegistryBufferBytes = 522;
constexpr uint32_t kRegistryOfferedBytes = 520;

// SAP's variables schema rowset.
constexpr GUID kSapVariablesRowset = {0xCAFF2C30, 0x030D, 0x11D3, {0x87, 0x01, 0x00, 0x10, 0x5A, 0x18, 0x50, 0x2E}};

// Describes one column for EnumerateVariablesBuilderInternal, which passes the entries to
// AddColumn in table order and later finds the row values by the same positions.
struct VariableColumn
{
    const char16_t *rowsetName;
    uint16_t oledbType;
    // DT_UNKNOWN marks a column whose type differs from row to row; MakeTuple settles it after the
    // other columns are converted.
    DataType type;
    // Null except for the text reading of DATA_TYPE. The builder's constructor relies on that to
    // tell the two DATA_TYPE columns apart.
    const char16_t *outputName;
};

// The variables rowset's columns in output order; STRING_DATA_TYPE is DATA_TYPE read as text.
constexpr VariableColumn kVariableColumns[] = {
    {u"CATALOG_NAME", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
    {u"CUBE_NAME", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
    {u"VARIABLE_NAME", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
    {u"VARIABLE_CAPTION", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
    {u"VARIABLE_UID", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
    {u"VARIABLE_ORDINAL", OLEDBType::DBTYPE_I2, DT_INTEGER, nullptr},
    {u"VARIABLE_TYPE", OLEDBType::DBTYPE_I2, DT_INTEGER, nullptr},
    {u"DATA_TYPE", OLEDBType::DBTYPE_UI2, DT_INTEGER, nullptr},
    {u"DATA_TYPE", OLEDBType::DBTYPE_WSTR, DT_STRING, u"STRING_DATA_TYPE"},
    {u"REFERENCE_DIMENSION", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
    {u"REFERENCE_HIERARCHY", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
    {u"CHARACTER_MAXIMUM_LENGTH", OLEDBType::DBTYPE_UI4, DT_INTEGER, nullptr},
    {u"VARIABLE_PROCESSING_TYPE", OLEDBType::DBTYPE_UI2, DT_INTEGER, nullptr},
    {u"VARIABLE_SELECTION_TYPE", OLEDBType::DBTYPE_UI2, DT_INTEGER, nullptr},
    {u"VARIABLE_ENTRY_TYPE", OLEDBType::DBTYPE_UI2, DT_INTEGER, nullptr},
    {u"DEFAULT_LOW_CAP", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
    {u"DEFAULT_HIGH_CAP", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
    {u"DEFAULT_LOW", OLEDBType::DBTYPE_VARIANT, DT_UNKNOWN, nullptr},
    {u"DEFAULT_HIGH", OLEDBType::DBTYPE_VARIANT, DT_UNKNOWN, nullptr},
    {u"DESCRIPTION", OLEDBType::DBTYPE_WSTR, DT_STRING, nullptr},
};

// The alias type a property's first character marks.
uint32_t AliasFlag(char16_t marker)
{
    // The values are separate bits, so ReadProperties can combine several properties of one
    // dimension: markers '2' and '1' together give 3. Any other character adds nothing.
    switch (marker) {
    case u'2':
        return 1;
    case u'1':
        return 2;
    case u'5':
        return 4;
    case u'4':
        return 8;
    default:
        return 0;
    }
}

TString ValueLabel(const TString *valueName)
{
    // "(Default)" is how the Windows registry editor shows a key's unnamed value, so log lines
    // match what a user sees there.
    return valueName && !valueName->empty() ? *valueName : TString(u"(Default)");
}

// The attribute of the call, or the protocol's own when the call has none.
TString CallOrConnection(const AttributeMap &arguments, const ProtocolBase &protocol, const char16_t *key)
{
    // An attribute that is present but empty counts as missing and also falls back to the
    // connection.
    const TString value = LookupString(arguments, key);
    return value.empty() ? protocol.GetConnectionAttribute(TString(key)) : value;
}

// Runs a metadata read as a task that ReadMetadataImpl can show progress for. It holds its own
// copy of the attributes and a counted reference to the protocol, so both last as long as the task
// does.
class ReadMetadataTask : public ComputeTask
{
public:
    using ReadFunction = void (*)(
        ODBOProtocol &protocol, const AttributeMap &attributes, std::vector<MetadataRecord> &records);

    ReadMetadataTask(RefCntPtr<SapBWProtocol> protocol, ReadFunction read, AttributeMap attributes)
        : m_protocol(std::move(protocol)), m_read(read), m_attributes(std::move(attributes))
    { }
    ~ReadMetadataTask() override = default;
    TaskCancelResult Cancel() override { return ComputeTask::Cancel(); }
    // Hands out the task's own vector so that the caller can swap the records out without copying.
    // There is no lock, so it may be used only after the task has ended.
    std::vector<MetadataRecord> &GetResult() { return m_result; }

protected:
    void ExecuteImpl() override { m_read(*m_protocol, m_attributes, m_result); }

private:
    RefCntPtr<SapBWProtocol> m_protocol;
    ReadFunction m_read;
    AttributeMap m_attributes;
    std::vector<MetadataRecord> m_result;
};

// Runs one cell property query in the background. The caller stops waiting at the time limit while
// the body may still be running, so the task owns copies of the query, names and attributes and
// never refers to the caller's variables.
class GetCellPropertiesTask : public BackgroundTask
{
public:
    GetCellPropertiesTask(RefCntPtr<SapBWProtocol> protocol, TString query, DataType valueType,
        std::vector<TString> propertyNames, AttributeMap attributes)
        : m_protocol(std::move(protocol))
        , m_query(std::move(query))
        , m_valueType(valueType)
        , m_propertyNames(std::move(propertyNames))
        , m_attributes(std::move(attributes))
    { }
    ~GetCellPropertiesTask() override = default;

    // The values once the body has ended without a failure; false (nothing taken) before that,
    // so that a task still running is never read.
    bool TakeValues(std::vector<DataValue> &values)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_done)
            return false;
        // The values are moved out, so the task is meant to be asked once after it has finished.
        values = std::move(m_values);
        return true;
    }

protected:
    void ExecuteImpl() override
    {
        // The attributes carry the timeout marker, so this call takes the direct path to the base
        // class and does not start another task. It runs outside the lock, so TakeValues never has
        // to wait for the server. If it throws, m_done stays false.
        std::vector<DataValue> values =
            m_protocol->GetCellProperties(m_attributes, m_query, m_valueType, m_propertyNames);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values = std::move(values);
        // Set under the same lock as the values, so whoever sees true also sees the complete
        // vector.
        m_done = true;
    }

private:
    RefCntPtr<SapBWProtocol> m_protocol;
    TString m_query;
    DataType m_valueType;
    std::vector<TString> m_propertyNames;
    AttributeMap m_attributes;
    std::mutex m_mutex;
    std::vector<DataValue> m_values;
    bool m_done = false;
};

} // namespace

// Each row's DEFAULT_LOW and DEFAULT_HIGH are converted with that row's own variable type, so a
// row never takes the type of the row before it.
class SapBWProtocol::EnumerateVariablesBuilderInternal : public OLEDBProtocol::TupleSourceBuilder
{
public:
    EnumerateVariablesBuilderInternal(OLEDBProtocol &protocol, std::vector<Variant> restrictions)
        : TupleSourceBuilder(protocol, kSapVariablesRowset, std::move(restrictions))
    {
        for (const VariableColumn &column : kVariableColumns) {
            // The returned index is used in MakeTuple as the position in the row, so it must
            // follow the order of kVariableColumns.
            const uint32_t index = AddColumn(TString(column.rowsetName), column.oledbType, column.type,
                column.outputName ? TString(column.outputName) : TString());
            // This test has to come first: the text column has the rowset name DATA_TYPE too and
            // would otherwise overwrite m_dataTypeColumn.
            if (column.outputName)
                m_stringDataTypeColumn = index;
            else if (TString(column.rowsetName) == u"DATA_TYPE")
                m_dataTypeColumn = index;
        }
    }
    ~EnumerateVariablesBuilderInternal() override = default;

protected:
    // Converts a row in two passes. The first handles the columns of fixed type, the second the
    // default values, because their type comes from the two DATA_TYPE values the first pass
    // produced.
    TupleRef MakeTuple(const std::vector<Variant> &row) override
    {
        const std::vector<Column> &columns = GetColumns();
        std::vector<DataValue> values(row.size());
        for (size_t index = 0; index < row.size(); ++index) {
            if (columns[index].type != DT_UNKNOWN)
                values[index] = DataValueFromVariant(row[index].value(), columns[index].type);
        }
        const DataValue &dataType = values[m_dataTypeColumn];
        // A special value has no integer to read, so it counts as 0 and leaves the decision to the
        // text.
        const int64_t code = dataType.IsSpecial() ? 0 : dataType.GetInt();
        DataType variableType = DT_UNKNOWN;
        const DataValue &typeText = values[m_stringDataTypeColumn];
        // A code of 2 or more decides alone, whatever the text says. With code 0 or 1 a non-empty
        // text is used, and without one the type stays DT_UNKNOWN for the second pass.
        if (code >= 2)
            variableType = GetEquivalentLocalDataType(static_cast<int>(code));
        else if (!typeText.IsSpecial() && !typeText.GetString().empty())
            variableType = GetEquivalentVariableDataType(typeText.GetString());
        for (size_t index = 0; index < row.size(); ++index) {
            if (columns[index].type == DT_UNKNOWN)
                values[index] = DataValueFromVariant(row[index].value(), variableType);
        }
        return new Tuple(std::move(values));
    }

private:
    uint32_t m_dataTypeColumn = 0;
    uint32_t m_stringDataTypeColumn = 0;
};

SapBWProtocol::SapBWProtocol(const AttributeMap &attributes)
    : ODBOProtocol(attributes, TString(SapBWConstants::valueProviderName))
{
    SetSessionID(TString(u"xxx"));
    SetGUIDPrefix(TString(u"xxx_"));
}

SapBWProtocol::~SapBWProtocol() = default;

const AnalysisServicesDialect *SapBWProtocol::GetDialect() const
{
    return SapBWDialect::Singleton();
}

void SapBWProtocol::EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names)
{
    ODBOProtocol::EnumerateDatabases(attributes, names);
}

Collation SapBWProtocol::GetCollation()
{
    return Collation(GetBinaryCollation());
}

DataValue SapBWProtocol::GetLastModifiedDateTime()
{
    // The option is off by default, and the base class then supplies the time. When it is on, the
    // current UTC time is returned, so every call looks like a fresh change to a caller comparing
    // it with an earlier one.
    if (!AppConfig::GetInstance().GetAppOptions().GetOptionValueBool(TString(kReconnectOption), false))
        return OLEDBProtocol::GetLastModifiedDateTime();
    LogMessage(TLog::Information,
        TString(u"SAP BW protocol reconnection is being forced by the DataRefreshReconnect option value."));
    return DataValue(DateTime::GetUniversalTime(), DT_DATETIME);
}

// Handles variable and member queries here and passes every other query type to the base class.
// Database and table may come from the connection when the call leaves them out.
RefCntPtr<TupleSource> SapBWProtocol::ExtendedQuery(const AttributeMap &arguments)
{
    const TString queryType = LookupString(arguments, ProtocolQueryAttributes::attrQueryType);
    const bool variables = queryType == ProtocolQueryAttributes::valueQT_Variables;
    if (!variables && queryType != ProtocolQueryAttributes::valueQT_Members)
        return ODBOProtocol::ExtendedQuery(arguments);
    // Restrictions go by position: 0 is the catalog, 2 the cube and 3 the dimension. Positions
    // left as empty variants do not restrict the rowset.
    std::vector<Variant> restrictions(6);
    restrictions[0] = Variant(CallOrConnection(arguments, *this, DataConnectionAttrs::attrDatabase));
    restrictions[2] = Variant(CallOrConnection(arguments, *this, DataConnectionAttrs::attrTablename));
    if (variables)
        return EnumerateVariablesBuilderInternal(*this, std::move(restrictions)).Apply();
    // Unlike database and table, the dimension is taken from the call alone.
    restrictions[3] = Variant(LookupString(arguments, ProtocolQueryAttributes::attrDimensionUniqueName));
    TupleSourceBuilder members(*this, MDSCHEMA_MEMBERS, std::move(restrictions));
    members.AddColumn(TString(u"DESCRIPTION"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    members.AddColumn(TString(u"MEMBER_UNIQUE_NAME"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    return members.Apply();
}

// Maps and status fields must be reset together. With a status left at MD_Available over an empty
// map, the next read would find no hierarchies or levels and not ask the server. The used names go
// too, or a second read would number hierarchies that have no duplicate.
void SapBWProtocol::ClearCaches()
{
    m_uniqueHierarchyNames.clear();
    m_hierarchies.clear();
    m_levels.clear();
    m_hierarchiesStatus = MD_NotRead;
    m_levelsStatus = MD_NotRead;
}

void SapBWProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    // Clears the caches on every way out, exceptions included, so that no later read is served
    // from this one's records. It is declared before the task, so it runs after the local task
    // reference is released.
    struct CacheGuard
    {
        SapBWProtocol &protocol;
        ~CacheGuard() { protocol.ClearCaches(); }
    } guard{*this};
    const TString caption = LookupTStr(kProgressCaption);
    RefCntPtr<ReadMetadataTask> task = new ReadMetadataTask(
        this,
        [](ODBOProtocol &protocol, const AttributeMap &copy, std::vector<MetadataRecord> &result) {
            // The qualified call is essential: a virtual one would come back to this override and
            // start task after task. The lambda captures nothing, which lets it convert to the
            // plain function pointer the task stores.
            protocol.ODBOProtocol::ReadMetadataImpl(copy, result);
        },
        attributes);
    AsyncTaskSvc::ExecuteTaskWithProgress(caption, task, 0);
    // Must stay ahead of the swap, so that the caller's records are replaced only when the task
    // reports no failure.
    task->CheckExceptions();
    records.swap(task->GetResult());
}

// Runs twice for one request. The outer call adds kTimeoutMarker to a copy of the attributes,
// starts a task and waits; the task calls this method again, and the marker sends that inner call
// to the base class.
std::vector<DataValue> SapBWProtocol::GetCellProperties(
    const AttributeMap &attributes, const TString &query, DataType valueType, const std::vector<TString> &propertyNames)
{
    const int timeoutSeconds = AppConfig::GetInstance().GetAppOptions().GetOptionValueInt(
        TString(kCellPropertiesTimeoutOption), kDefaultCellPropertiesTimeoutSeconds);
    AttributeMap copy = attributes;
    // The erase both tests for the marker and removes it, so the base class does not see it among
    // the attributes.
    if (copy.erase(TString(kTimeoutMarker)) != 0)
        return ODBOProtocol::GetCellProperties(copy, query, valueType, propertyNames);
    // Only the presence of the marker is tested above; the seconds stored in it are not read back
    // here.
    copy[TString(kTimeoutMarker)] = TString::number(timeoutSeconds);
    RefCntPtr<GetCellPropertiesTask> task = new GetCellPropertiesTask(this, query, valueType, propertyNames, copy);
    TElapsedTimer timer;
    task->ScheduleExecution(false);
    // Widened before the multiplication so that a large option value cannot overflow an int: 60
    // gives 60000, and 3000000 gives 3000000000, which needs 64 bits.
    task->WaitForCompletion(false, static_cast<std::int64_t>(timeoutSeconds) * 1000);
    std::vector<DataValue> values;
    // A late or failed task is left to end on its own references; its values are never read.
    if (task->TakeValues(values))
        LogMessage(TLog::Information,
            TString(u"GetCellPropertiesTask: got ") + TString::number(static_cast<unsigned long long>(values.size())) +
                u" properties");
    LogMessage(TLog::Information,
        TString(u"   [Time] Getting cell properties took ") + TString::number(timer.GetElapsedSeconds(), 'f', 4) +
            u" sec.");
    // Empty after a timeout or a failure as well as when there are no properties; the caller
    // cannot tell these apart.
    return values;
}

// Reads the hierarchies of the whole cube and files them by dimension unique name. The dimension
// passed in is the one that happened to trigger the read and only names the log element.
void SapBWProtocol::ReadCubeHierarchies(const AttributeMap &attributes, const MetadataRecord &dimension)
{
    const std::vector<Variant> restrictions = CubeRestrictions(attributes, 4);
    const auto store = [this](const TString &dimensionUniqueName, MetadataRecord &&hierarchy) {
        m_hierarchies[dimensionUniqueName].push_back(std::move(hierarchy));
    };
    HRESULT read = S_OK;
    if (m_bLogMetadata) {
        XMLLogFormatter log{TString()};
        // Writes the closing tag when it leaves this block, so the read has to stay inside its
        // scope for the rows to appear within the element.
        XMLFormatter::Indenter element(log, TString(XMLTokens::tagDimension),
            {{TString(XMLTokens::attrName), dimension.GetLocalName().GetFullValue()}});
        read = ReadHierarchyRowset(restrictions, store, &log);
    } else {
        read = ReadHierarchyRowset(restrictions, store);
    }
    // A failure is remembered too, so the cube-wide read is not tried again for each dimension.
    // Rows stored before the failure stay in the map, but ReadHierarchies does not use them in
    // that state.
    m_hierarchiesStatus = Succeeded(read) ? MD_Available : MD_Unavailable;
}

// Appends the hierarchies of one dimension, from the cache or, if the cube-wide read failed, from
// the base class's own read. Both ways end in the same sort.
void SapBWProtocol::ReadHierarchies(
    const AttributeMap &attributes, const MetadataRecord &dimension, std::vector<MetadataRecord> &hierarchies)
{
    CancelMgr::ThrowIfCancelled();
    if (m_hierarchiesStatus == MD_NotRead)
        ReadCubeHierarchies(attributes, dimension);
    if (m_hierarchiesStatus == MD_Unavailable) {
        ODBOProtocol::ReadHierarchies(attributes, dimension, hierarchies);
    } else {
        // The dimension's remote name has to equal the unique name the rows were filed under. A
        // dimension without an entry simply has no hierarchies to add.
        auto found = m_hierarchies.find(dimension.GetRemoteName());
        if (found != m_hierarchies.end()) {
            for (MetadataRecord &hierarchy : found->second) {
                // Works on the cached record itself; the copy is taken afterwards so that it
                // includes what was filled in.
                FinishHierarchy(dimension, hierarchy);
                hierarchies.push_back(hierarchy);
            }
        }
    }
    // Orders by server caption, and equal captions keep the order they arrived in. The whole
    // vector is sorted, including records it held before the call.
    std::stable_sort(
        hierarchies.begin(), hierarchies.end(), [](const MetadataRecord &left, const MetadataRecord &right) {
            return left.GetServerCaption() < right.GetServerCaption();
        });
}

// Loads the levels of the whole cube into a map from dimension to hierarchy to list. As with
// hierarchies, a failed read is recorded so that it is not repeated.
void SapBWProtocol::ReadCubeLevels(const AttributeMap &attributes)
{
    const HRESULT read = ReadLevelRowset(CubeRestrictions(attributes, 5),
        [this](const TString &dimensionUniqueName, const TString &hierarchyUniqueName, MetadataRecord &&level) {
            m_levels[dimensionUniqueName][hierarchyUniqueName].push_back(std::move(level));
        });
    m_levelsStatus = Succeeded(read) ? MD_Available : MD_Unavailable;
}

// Appends the levels of one hierarchy in the order the rowset gave them; unlike hierarchies they
// are not sorted here.
void SapBWProtocol::ReadLevels(const AttributeMap &attributes, const MetadataRecord &dimension,
    MetadataRecord &hierarchy, std::vector<MetadataRecord> &levels)
{
    CancelMgr::ThrowIfCancelled();
    if (hierarchy.GetClass() != MetadataRecordClass::Hierarchy)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"hier.GetClass() == MetadataRecordClass::Hierarchy"));
    if (m_levelsStatus == MD_NotRead)
        ReadCubeLevels(attributes);
    if (m_levelsStatus == MD_Unavailable) {
        ODBOProtocol::ReadLevels(attributes, dimension, hierarchy, levels);
        return;
    }
    // ReadCubeLevels leaves one of two states and the other has returned above, so this guards
    // against a new status value being added without a branch for it.
    if (m_levelsStatus != MD_Available)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"m_levelsStatus == MD_Available"));
    // Stays null when the dimension or the hierarchy has no levels. Looking up with find keeps the
    // maps from gaining empty entries.
    std::list<MetadataRecord> *cached = nullptr;
    if (auto dimensionLevels = m_levels.find(dimension.GetRemoteName()); dimensionLevels != m_levels.end()) {
        if (auto found = dimensionLevels->second.find(hierarchy.GetRemoteName());
            found != dimensionLevels->second.end())
            cached = &found->second;
    }
    // Declared before the element that writes to it, so that on an early exit the element closes
    // its tag while the formatter still exists.
    std::unique_ptr<XMLLogFormatter> log;
    std::unique_ptr<XMLFormatter::Indenter> element;
    if (m_bLogMetadata) {
        log = std::make_unique<XMLLogFormatter>(TString());
        element = std::make_unique<XMLFormatter::Indenter>(*log, TString(XMLTokens::tagHierarchy),
            XMLFormatter::AttributeList{{TString(XMLTokens::attrName), hierarchy.GetLocalName().GetFullValue()},
                {TString(u"remote-name"), hierarchy.GetRemoteName()}});
    }
    if (cached) {
        for (MetadataRecord &level : *cached) {
            // Logged before FinishLevel, so the entry shows the level as it was read from the
            // rowset.
            if (log)
                log->OutputTag(TString(XMLTokens::tagColumn),
                    {{TString(XMLTokens::attrName), level.GetLocalName().GetFullValue()},
                        {TString(XMLTokens::attrCaption), level.GetServerCaption()},
                        {TString(u"uniquename"), level.GetRemoteName()},
                        {TString(XMLTokens::attrLevelFlags), TString::number(level.GetRemoteType())},
                        {TString(XMLTokens::attrLevel), TString::number(level.GetLevelNumber())},
                        {TString(XMLTokens::attrCount),
                            TString::number(static_cast<unsigned long long>(level.GetApproxCnt()))}});
            FinishLevel(attributes, hierarchy, level);
            levels.push_back(level);
        }
    }
    // Closes the hierarchy's tag; with logging off the pointer is null and nothing happens.
    element.reset();
}

// Overrides the reader to add nothing: no sets are reported for a SAP BW cube.
void SapBWProtocol::ReadRemoteSets(const AttributeMap &, std::vector<MetadataRecord> &)
{ }

void SapBWProtocol::ReadGranularities(const AttributeMap &, std::vector<MetadataRecord> &)
{ }

// Adds no records. It scans the cube's properties for those that mark an alias type and stores the
// combined flags on the dimension records already in the vector, so the dimensions must have been
// read before.
void SapBWProtocol::ReadProperties(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    const AttributeMap connection = GetConnectionInfo(false);
    RefCntPtr<IRowset> rowset = OpenSchemaRowset(MDSCHEMA_PROPERTIES, CubeRestrictions(attributes, 3));
    const Ordinals ordinals = GetColumnOrdinals(rowset.get(), connection);
    // Each row holds three string fields side by side, at 0, 1 and 2 times kStringFieldBytes.
    // Another column needs a larger row, a further binding and a matching read below.
    constexpr size_t kRowSize = 12288;
    const char16_t *const columns[] = {u"DIMENSION_UNIQUE_NAME", u"PROPERTY_NAME", u"PROPERTY_CAPTION"};
    std::vector<DBBINDING> bindings = CreateBindingArray(3);
    for (size_t index = 0; index < 3; ++index)
        SetBinding(bindings[index], ordinals.Get(columns[index]), index * kStringFieldBytes, OLEDBType::DBTYPE_WSTR,
            kStringFieldBytes);
    const std::unique_ptr<Accessor> accessor = CreateAccessor(rowset.get(), bindings, kRowSize, connection);
    std::map<TString, uint32_t> aliasTypes;
    // Taken once, so the opening tag, the entries and the closing tag agree with each other.
    const bool logging = m_bLogMetadata;
    if (logging)
        LogMessage(TLog::Information, TString(u"<Properties>"));
    ForEachRow(rowset.get(), *accessor, kRowSize, connection, false, [&](uint8_t *row) {
        const TString dimension = OleDbBinding::ReadWString(row, kRowSize, 0, kStringFieldBytes);
        const TString property = OleDbBinding::ReadWString(row, kRowSize, kStringFieldBytes, kStringFieldBytes);
        if (logging)
            LogMessage(TLog::Information,
                TString(u"  <Property>\n    <Name>") + property + u"</Name>\n    <Caption>" +
                    OleDbBinding::ReadWString(row, kRowSize, 2 * kStringFieldBytes, kStringFieldBytes) +
                    u"</Caption>\n    <Dimension>" + dimension + u"</Dimension>\n  </Property>");
        // A property counts when it is one marker character followed by the dimension's name
        // without its brackets. For dimension [0MATERIAL], property 20MATERIAL leaves 0MATERIAL on
        // both sides, and the marker '2' sets flag 1. The size checks keep the length given to mid
        // from going below zero and rule out a property that is only a marker.
        if (property.size() > 1 && dimension.size() >= 2 && property.mid(1) == dimension.mid(1, dimension.size() - 2))
            aliasTypes[dimension] |= AliasFlag(property[0]);
    });
    if (logging)
        LogMessage(TLog::Information, TString(u"</Properties>"));
    for (MetadataRecord &record : records) {
        if (record.GetClass() != MetadataRecordClass::Dimension)
            continue;
        auto found = aliasTypes.find(record.GetRemoteName());
        // Dimensions without a marked property are set to 0 explicitly, so no earlier value
        // survives.
        record.SetAliasTypesDefined(found == aliasTypes.end() ? 0 : found->second);
    }
}

void SapBWProtocol::GetLevelType(AttributeMap &, const MetadataRecord &hierarchy, const char16_t *, LevelType &type)
{
    // The all member is kept under the platform's key (see ReadHierarchyRowset).
    const TString allMember(MetadataRecordAttributes::attrAllMember);
    // A level reported as the all level is kept as such only if its hierarchy names an all member;
    // otherwise it becomes a regular level. Other types pass through unchanged.
    if (type == LevelType_All &&
        (!hierarchy.HasAttribute(allMember) || hierarchy.GetStringAttribute(allMember).empty()))
        type = LevelType_Regular;
}

// Gives hierarchies distinct names within one metadata read by numbering repeats. Names of other
// classes, or with unique false, are returned as they are and not recorded.
QualifiedName SapBWProtocol::MakeUniqueName(MetadataRecordClass recordClass, QualifiedName name, bool unique)
{
    if (!unique || recordClass != MetadataRecordClass::Hierarchy)
        return name;
    const TString base = name.GetLeafValue();
    // The number always goes on the original leaf: if Region and Region1 are taken, the next one
    // becomes Region2, not Region11. The whole qualified name is compared, so equal leaves under
    // different parents do not collide.
    for (unsigned long long counter = 1; m_uniqueHierarchyNames.count(name) != 0; ++counter) {
        name.PopValue();
        name.PushValue(base + TString::number(counter));
    }
    // Reserves the name, so the next hierarchy asking for it gets a number.
    m_uniqueHierarchyNames.insert(name);
    return name;
}

bool SapBWProtocol::CheckPrerequisites(const AttributeMap &attributes)
{
    // Reports an outdated provider by throwing, so the logon file is looked for only after the
    // version has passed, and true is the only value returned.
    CheckProviderVersion(attributes);
    SapBWConnectionHelpers::LocateSapLogonIniFile();
    return true;
}

void SapBWProtocol::CheckProviderVersion(const AttributeMap &attributes)
{
    // Shared by all connections and read once per process; a provider installed or updated later
    // is noticed only after a restart.
    static VersionNumber s_version;
    static std::once_flag s_read;
    std::call_once(s_read, [] { ReadProviderVersion(s_version); });
    // Fewer than two parts means the version could not be determined. That is let through, so an
    // unreadable registry does not block a connection; 0.0 below is treated the same way.
    if (s_version.GetCount() < 2)
        return;
    const uint32_t major = s_version.GetNumber(0);
    const uint32_t minor = s_version.GetNumber(1);
    if (major == 0 && minor == 0)
        return;
    // The minor number matters only when the major one is exactly 7: 7.10 is refused, 7.20 and 8.0
    // are accepted.
    if (major > kMinimumMajor || (major == kMinimumMajor && minor >= kMinimumMinor))
        return;
    DataSourceException failure(LookupTFmtStr(kProviderTooOld)
                                    .arg(static_cast<long long>(major))
                                    .arg(static_cast<long long>(minor))
                                    .arg(static_cast<long long>(kMinimumMajor))
                                    .arg(static_cast<long long>(kMinimumMinor)),
        2);
    // Secrets stay out of an exception that travels and is logged.
    for (const auto &[key, value] : Protocol::GetConnectionPropertiesWithoutPassword(attributes))
        failure.SetAttribute(key, value);
    throw failure;
}

// Follows the registry from the provider's name to its class identifier, from there to its
// library, and reads the version from the library's folder. If a step finds nothing, the version
// stays empty, which CheckProviderVersion accepts. The reference returned is the argument itself.
VersionNumber &SapBWProtocol::ReadProviderVersion(VersionNumber &version)
{
    version = VersionNumber();
    const std::shared_ptr<Os::RegistryReader> registry = Os::RegistryReader::Current();
    // The key's default value; empty (logged) when the key cannot be opened.
    const auto readDefault = [&registry](Os::HKEY root, const TString &path) {
        Os::HKEY key = nullptr;
        const Os::LSTATUS result = registry->Open(root, path, Os::KEY_READ, &key);
        if (result != Os::ERROR_SUCCESS) {
            LogMessage(TLog::Warning, TString(u"Could not open key ") + path + u", error=" + TString::number(result));
            return TString();
        }
        // A null name asks for the key's default value. The text is copied out before the key is
        // closed.
        const TString value = ReadRegistryString(key, nullptr);
        registry->Close(key);
        return value;
    };
    const TString classId = readDefault(Os::HKEY_CLASSES_ROOT, TString(SapBWConstants::valueProviderName) + u"\\CLSID");
    if (classId.empty())
        return version;
    const TString library = readDefault(Os::HKEY_LOCAL_MACHINE, TFormatString(kProviderLibraryKey).arg(classId));
    // The registry names the library file, but the version lookup is given the folder that holds
    // it.
    if (!library.empty())
        GetClientVersionFromPath(TPath(library).Parent(), version, kProviderProduct);
    return version;
}

// Returns the text up to the first NUL, at most 260 UTF-16 units. A failed query or a value of
// another type is logged and gives empty text, so callers only have to test for that.
TString SapBWProtocol::ReadRegistryString(Os::HKEY key, const TString *valueName)
{
    uint8_t buffer[kRegistryBufferBytes] = {};
    uint32_t size = kRegistryOfferedBytes;
    uint32_t type = 0;
    const Os::LSTATUS result =
        Os::RegistryReader::Current()->Query(key, valueName ? *valueName : TString(), &type, buffer, &size);
    if (result != Os::ERROR_SUCCESS) {
        LogMessage(TLog::Warning,
            TFormatString(u"Could not read value %1 from registry, error=%2")
                .arg(ValueLabel(valueName))
                .arg(static_cast<long long>(result)));
        return TString();
    }
    // Both string types are accepted. Environment variables in a REG_EXPAND_SZ value are returned
    // as written, not expanded.
    if (type != Os::REG_SZ && type != Os::REG_EXPAND_SZ) {
        LogMessage(TLog::Warning,
            TFormatString(u"Value %1 in registry is not a string (type %2)")
                .arg(ValueLabel(valueName))
                .arg(static_cast<long long>(type)));
        return TString();
    }
    // The reported size is capped at what was offered, so the loop stays within the buffer. The
    // division drops an odd last byte: 11 bytes give 5 units.
    const size_t units = std::min(size, kRegistryOfferedBytes) / sizeof(char16_t);
    TString text;
    bool terminated = false;
    for (size_t index = 0; index < units; ++index) {
        char16_t unit = 0;
        // Copied bytewise because the buffer is an array of bytes and promises no alignment for
        // char16_t.
        std::memcpy(&unit, buffer + index * sizeof(char16_t), sizeof(unit));
        if (unit == u'\0') {
            terminated = true;
            break;
        }
        text.push_back(unit);
    }
    // Registry strings need not be stored with a terminator, so this is only a warning and the
    // characters read are still returned.
    if (!terminated || size % sizeof(char16_t) != 0)
        LogMessage(TLog::Warning,
            TFormatString(u"Value %1 in registry is not a terminated string of whole characters; "
                          u"%2 characters are used")
                .arg(ValueLabel(valueName))
                .arg(static_cast<long long>(text.size())));
    return text;
}

// Looks for the provider's class key first in the registry view of the preferred bitness, then in
// the other, and returns the bitness of the view where it was found.
DriverBitness SapBWProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    // Integrated authentication prefers the 32-bit provider, but only while its feature flag is
    // on; otherwise the general driver preference decides.
    const bool integrated =
        LookupString(attributes, DataConnectionAttrs::attrAuthentication) == SapBWConstants::valueAuthIntegrated &&
        FeatureFlags::Get().IsOn(FeatureIds::kSapBWIntegratedAuth);
    const bool prefer32 = integrated || ProtocolBase::Prefer32BitDrivers();
    const DriverBitness preferred = prefer32 ? DriverBitness32 : DriverBitness64;
    const DriverBitness other = prefer32 ? DriverBitness64 : DriverBitness32;
    uint32_t firstView = Os::KEY_READ;
    uint32_t secondView = Os::KEY_READ;
    // On a 32-bit system both views stay KEY_READ and therefore equal, which makes the second
    // search below drop out as a repeat of the first.
    if (TSystem::OSIs64Bit()) {
        firstView |= prefer32 ? Os::KEY_WOW64_32KEY : Os::KEY_WOW64_64KEY;
        secondView |= prefer32 ? Os::KEY_WOW64_64KEY : Os::KEY_WOW64_32KEY;
    }
    const std::shared_ptr<Os::RegistryReader> registry = Os::RegistryReader::Current();
    const TString keyPath(kProviderClassKey);
    // Being able to open the key is the whole test; it is closed at once and no value is read.
    const auto found = [&](uint32_t view) {
        Os::HKEY key = nullptr;
        if (registry->Open(Os::HKEY_CLASSES_ROOT, keyPath, view, &key) != Os::ERROR_SUCCESS)
            return false;
        registry->Close(key);
        return true;
    };
    const auto logFound = [&](bool x86) {
        LogMessage(TLog::Information,
            TFormatString(u"Detected %1 SAP ODBO provider (reg key %2).").arg(x86 ? u"x86" : u"x64").arg(keyPath));
    };
    if (found(firstView)) {
        logFound(prefer32);
        return preferred;
    }
    if (secondView != firstView && found(secondView)) {
        logFound(!prefer32);
        return other;
    }
    LogMessage(TLog::Warning, TString(u"Failed to detect SAP ODBO provider!"));
    // With nothing found the preferred bitness is still returned, so only the warning in the log
    // tells this from a successful search.
    return preferred;
}
