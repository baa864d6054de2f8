/*
 * Plays an OLE DB for OLAP provider in memory, serving schema rowsets and query results from a
 * cube read out of a JSON fixture. Registering a Provider installs a factory for sessions; a
 * session or one of its commands copies the matching table into a rowset, which the consumer reads
 * through accessors and row handles. Provider, sessions, commands and rowsets share one State,
 * guarded by its mutex, with the cube, the counters and the injected faults. A setting therefore
 * reaches sessions that are already open, but not rowsets already built. Latches let a test stop a
 * request midway and act while it waits.
 */
#include "tests/platform/cormixins/OdboTestProvider.h"

#include "platform/corcore/JsonParse.h"
#include "platform/cormixins/OleDbBinding.h"
#include "platform/corquery/MetadataRecord.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace Com;
using namespace OleDb;

namespace OdboTest {

namespace {

// SAP's variables schema rowset.
constexpr GUID kSapVariables = {0xCAFF2C30, 0x030D, 0x11D3, {0x87, 0x01, 0x00, 0x10, 0x5A, 0x18, 0x50, 0x2E}};

// The column each restriction position restricts, in the OLE DB for OLAP order.
const char16_t *const kRestrictionColumns[] = {u"CATALOG_NAME", u"SCHEMA_NAME", u"CUBE_NAME", u"DIMENSION_UNIQUE_NAME",
    u"HIERARCHY_UNIQUE_NAME", u"LEVEL_UNIQUE_NAME"};

// Ties a type name used in the fixture's column lists to its OLE DB type number.
struct NamedType
{
    const char *name;
    uint16_t type;
};
constexpr NamedType kTypes[] = {{"WSTR", OLEDBType::DBTYPE_WSTR}, {"I2", OLEDBType::DBTYPE_I2},
    {"UI2", OLEDBType::DBTYPE_UI2}, {"I4", OLEDBType::DBTYPE_I4}, {"UI4", OLEDBType::DBTYPE_UI4},
    {"R8", OLEDBType::DBTYPE_R8}, {"VARIANT", OLEDBType::DBTYPE_VARIANT}};

// The JSON kind picks the variant type, whatever type the column declares; conversion to the bound
// type happens later, when GetData writes the row. Kinds without a mapping, such as booleans and
// arrays, throw, so a mistake in the fixture shows at load time.
Variant FromJson(const boost::json::value &value)
{
    if (value.is_null())
        return Variant::Null();
    if (value.is_string())
        return Variant(TString::fromUtf8(std::string(value.as_string())));
    if (value.is_double())
        return Variant::Real(value.as_double());
    if (value.is_int64() || value.is_uint64()) {
        Variant result;
        result.get()->vt = VT_I8;
        result.get()->llVal = value.is_int64() ? value.as_int64() : static_cast<int64_t>(value.as_uint64());
        return result;
    }
    // JSON has no date kind, so a date is written as an object holding the OLE day number:
    // {"date": 45322} becomes 2024-01-31.
    if (value.is_object() && value.as_object().contains("date")) {
        Variant result;
        result.get()->vt = VT_DATE;
        result.get()->date = value.as_object().at("date").to_number<double>();
        return result;
    }
    throw std::runtime_error("fixture value of no known kind");
}

// Expects "columns" as pairs of name and type, and "rows" as arrays of cells in the same order. A
// missing key or a wrong JSON kind throws from the boost accessors.
Table TableFromJson(const boost::json::object &object)
{
    Table table;
    for (const boost::json::value &column : object.at("columns").as_array()) {
        const std::string name(column.as_array().at(0).as_string());
        const std::string typeName(column.as_array().at(1).as_string());
        uint16_t type = 0;
        for (const NamedType &known : kTypes) {
            if (typeName == known.name)
                type = known.type;
        }
        // Zero is left over when no known name matched.
        if (type == 0)
            throw std::runtime_error("fixture column type " + typeName);
        table.columns.emplace_back(TString::fromUtf8(name), type);
    }
    for (const boost::json::value &row : object.at("rows").as_array()) {
        std::vector<Variant> values;
        for (const boost::json::value &value : row.as_array())
            values.push_back(FromJson(value));
        // Keeps each row as wide as the column list. Matches, GetData and RemoveColumn index rows
        // by column position without a check of their own.
        if (values.size() != table.columns.size())
            throw std::runtime_error("fixture row of the wrong width");
        table.rows.push_back(std::move(values));
    }
    return table;
}

// Decides whether a row passes the restrictions, which are matched to columns by position. With
// [0CUSTOMER] at position 3, just the rows with that DIMENSION_UNIQUE_NAME remain. A restriction
// that is not a string, or whose column the table lacks, does not filter; a row whose restricted
// cell is not a string is dropped.
bool Matches(const Table &table, const std::vector<Variant> &row, size_t count, const VARIANT *restrictions)
{
    for (size_t position = 0; position < count && position < std::size(kRestrictionColumns); ++position) {
        if (restrictions[position].vt != VT_BSTR)
            continue;
        const int column = table.ColumnIndex(kRestrictionColumns[position]);
        if (column < 0)
            continue;
        const VARIANT &value = row[column].value();
        if (value.vt != VT_BSTR || BstrToString(value.bstrVal) != BstrToString(restrictions[position].bstrVal))
            return false;
    }
    return true;
}

// A forward-only cursor over its own copy of a table, so later edits to the cube do not reach it.
// Row handles are row numbers starting at 1.
class TestRowset : public IRowset, public IAccessor, public IColumnsInfo
{
public:
    TestRowset(std::shared_ptr<Provider::State> state, TString name, Table table, int failCall)
        : m_state(std::move(state)), m_name(std::move(name)), m_table(std::move(table)), m_failCall(failCall)
    { }

    HRESULT QueryInterface(const GUID &iid, RefCntPtr<IUnknown> &result) override
    {
        if (iid == IRowset::IID || iid == IAccessor::IID || iid == IColumnsInfo::IID) {
            result = static_cast<IRowset *>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT GetColumnInfo(std::vector<DBCOLUMNINFO> &columns) override
    {
        // Ordinals start at 1, since OLE DB keeps 0 for the bookmark column.
        for (size_t index = 0; index < m_table.columns.size(); ++index)
            columns.push_back(DBCOLUMNINFO{m_table.columns[index].first, index + 1, m_table.columns[index].second});
        return S_OK;
    }

    HRESULT CreateAccessor(const DBBINDING *bindings, size_t count, size_t rowSize, HACCESSOR *accessor) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checks the bindings before anything is stored, so one bad binding rejects the whole
        // accessor. GetData relies on this when it indexes a row with the ordinal minus 1.
        for (size_t index = 0; index < count; ++index) {
            if (bindings[index].iOrdinal < 1 || bindings[index].iOrdinal > m_table.columns.size() ||
                !OleDbBinding::Fits(bindings[index], rowSize))
                return DB_E_BADBINDINFO;
        }
        // Incrementing first makes 1 the first handle, so 0 is never given out. The bindings are
        // copied and the caller's array may go away.
        m_accessors[++m_lastAccessor] = {std::vector<DBBINDING>(bindings, bindings + count), rowSize};
        *accessor = m_lastAccessor;
        return S_OK;
    }

    HRESULT ReleaseAccessor(HACCESSOR accessor) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_accessors.erase(accessor) != 0 ? S_OK : DB_E_BADACCESSORHANDLE;
    }

    // With 3 rows and maxRows 2, the first call yields handles 1 and 2 with S_OK, and the second
    // yields 3 with DB_S_ENDOFROWSET. When the rows run out exactly at maxRows, the end is
    // reported by the next call, which obtains none.
    HRESULT GetNextRows(size_t maxRows, size_t *obtained, HROW *rows) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        *obtained = 0;
        // Calls count from 1, so a fail call of 0 never matches. The failing call hands out no
        // rows and leaves the cursor where it was.
        if (++m_calls == m_failCall)
            return E_FAIL;
        while (*obtained < maxRows && m_next < m_table.rows.size())
            rows[(*obtained)++] = ++m_next;
        // Taken while the rowset's own mutex is held. The methods here never take the two in the
        // opposite order, and keeping it so prevents a deadlock.
        std::lock_guard<std::mutex> stateLock(m_state->mutex);
        m_state->outstandingRows += static_cast<int>(*obtained);
        return *obtained < maxRows ? DB_S_ENDOFROWSET : S_OK;
    }

    // Fills the caller's row buffer with one value per binding. A null, a truncation or a failed
    // conversion is left to the status from WriteValue and does not fail the call; a binding that
    // does not fit does.
    HRESULT GetData(HROW row, HACCESSOR accessor, void *data) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_accessors.find(accessor);
        if (found == m_accessors.end())
            return DB_E_BADACCESSORHANDLE;
        if (row < 1 || row > m_table.rows.size())
            return DB_E_BADROWHANDLE;
        const std::vector<Variant> &values = m_table.rows[row - 1];
        bool errors = false;
        for (const DBBINDING &binding : found->second.bindings) {
            const DBSTATUS status = OleDbBinding::WriteValue(
                values[binding.iOrdinal - 1].value(), binding, static_cast<uint8_t *>(data), found->second.rowSize);
            errors = errors || status == DBSTATUS_E_BADACCESSOR;
        }
        return errors ? DB_E_ERRORSOCCURRED : S_OK;
    }

    // Just counts and ignores the handles: what the tests check is that as many rows are given
    // back as were obtained.
    HRESULT ReleaseRows(size_t count, const HROW *) override
    {
        std::lock_guard<std::mutex> stateLock(m_state->mutex);
        m_state->outstandingRows -= static_cast<int>(count);
        return S_OK;
    }

private:
    struct AccessorInfo
    {
        std::vector<DBBINDING> bindings;
        size_t rowSize;
    };

    std::shared_ptr<Provider::State> m_state;
    TString m_name;
    Table m_table;
    // Number of the GetNextRows call that fails, fixed when the rowset is created; 0 for none.
    int m_failCall;
    // Guards the accessors, the cursor and the call count.
    std::mutex m_mutex;
    std::map<HACCESSOR, AccessorInfo> m_accessors;
    HACCESSOR m_lastAccessor = 0;
    size_t m_next = 0;
    int m_calls = 0;
};

class TestCommand : public ICommandText
{
public:
    explicit TestCommand(std::shared_ptr<Provider::State> state) : m_state(std::move(state)) { }

    HRESULT QueryInterface(const GUID &iid, RefCntPtr<IUnknown> &result) override
    {
        if (iid != ICommandText::IID)
            return E_NOINTERFACE;
        result = static_cast<ICommandText *>(this);
        return S_OK;
    }
    HRESULT SetCommandText(const TString &text) override
    {
        m_text = text;
        return S_OK;
    }
    // Looks the result up by the exact command text. An unknown text is still counted, but it
    // fails at once and does not wait at the latch.
    HRESULT Execute(const GUID &, RefCntPtr<IUnknown> &rowset) override
    {
        std::shared_ptr<Latch> latch;
        Table table;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            ++m_state->commands;
            latch = m_state->heldCommands;
            auto found = m_state->cube.queries.find(m_text);
            if (found == m_state->cube.queries.end())
                return DB_E_NOTABLE;
            table = found->second;
        }
        // Waits after the state's mutex is released. Otherwise a held command would block other
        // requests and the Provider methods a test calls in the meantime.
        if (latch)
            latch->Pass();
        // The result of a command is created with fail call 0, so FailGetNextRows affects schema
        // rowsets alone.
        rowset = static_cast<IRowset *>(new TestRowset(m_state, m_text, std::move(table), 0));
        return S_OK;
    }

private:
    std::shared_ptr<Provider::State> m_state;
    TString m_text;
};

class TestSession : public IDBSchemaRowset, public IDBCreateCommand
{
public:
    explicit TestSession(std::shared_ptr<Provider::State> state) : m_state(std::move(state)) { }

    HRESULT QueryInterface(const GUID &iid, RefCntPtr<IUnknown> &result) override
    {
        if (iid == IDBSchemaRowset::IID) {
            result = static_cast<IDBSchemaRowset *>(this);
            return S_OK;
        }
        if (iid == IDBCreateCommand::IID) {
            result = static_cast<IDBCreateCommand *>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT CreateCommand(const GUID &, RefCntPtr<IUnknown> &command) override
    {
        command = static_cast<ICommandText *>(new TestCommand(m_state));
        return S_OK;
    }

    // Counts the request, applies the refusals, then copies the rows that pass the restrictions.
    // Refused requests are counted too, but return before the latch.
    HRESULT GetRowset(const GUID &schema, size_t restrictionCount, const VARIANT *restrictions, const GUID &,
        RefCntPtr<IUnknown> &rowset) override
    {
        const TString name = SchemaName(schema);
        std::shared_ptr<Latch> latch;
        Table table;
        int failCall = 0;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            ++m_state->requests[name];
            latch = m_state->heldRowsets.count(name) != 0 ? m_state->heldRowsets[name] : nullptr;
            if (m_state->refused[name])
                return E_FAIL;
            // Refuses a request that leaves a required restriction open. With position 3, a
            // request carrying 3 restrictions, or one whose restriction 3 is not a string, gets
            // E_FAIL. The count is compared first so that the array is not read past its end; a
            // negative position turns the rule off.
            if (auto unrestricted = m_state->refusedUnrestricted.find(name);
                unrestricted != m_state->refusedUnrestricted.end() && unrestricted->second >= 0 &&
                (static_cast<size_t>(unrestricted->second) >= restrictionCount ||
                    restrictions[unrestricted->second].vt != VT_BSTR))
                return E_FAIL;
            auto found = m_state->cube.rowsets.find(name);
            if (found == m_state->cube.rowsets.end())
                return E_INVALIDARG;
            // Copied even when no row matches, so an empty rowset still describes its columns.
            table.columns = found->second.columns;
            for (const std::vector<Variant> &row : found->second.rows) {
                if (Matches(found->second, row, restrictionCount, restrictions))
                    table.rows.push_back(row);
            }
            // Read once here, so a later FailGetNextRows does not change rowsets that are already
            // open.
            failCall = m_state->failGetNextRows[name];
        }
        // As in Execute, the wait happens outside the lock. The rows were copied before it, so a
        // cube edit made during the wait does not show in this rowset.
        if (latch)
            latch->Pass();
        rowset = static_cast<IRowset *>(new TestRowset(m_state, name, std::move(table), failCall));
        return S_OK;
    }

private:
    std::shared_ptr<Provider::State> m_state;
};

} // namespace

// Turns a schema GUID into the name under which the fixture, the counters and the injected faults
// are keyed. An unknown GUID gives an empty name.
TString SchemaName(const GUID &schema)
{
    const std::pair<const GUID *, const char16_t *> names[] = {{&DBSCHEMA_CATALOGS, u"DBSCHEMA_CATALOGS"},
        {&MDSCHEMA_CUBES, u"MDSCHEMA_CUBES"}, {&MDSCHEMA_DIMENSIONS, u"MDSCHEMA_DIMENSIONS"},
        {&MDSCHEMA_HIERARCHIES, u"MDSCHEMA_HIERARCHIES"}, {&MDSCHEMA_LEVELS, u"MDSCHEMA_LEVELS"},
        {&MDSCHEMA_MEASURES, u"MDSCHEMA_MEASURES"}, {&MDSCHEMA_PROPERTIES, u"MDSCHEMA_PROPERTIES"},
        {&MDSCHEMA_MEMBERS, u"MDSCHEMA_MEMBERS"}, {&MDSCHEMA_SETS, u"MDSCHEMA_SETS"},
        {&kSapVariables, u"SAP_VARIABLES"}};
    for (const auto &[guid, name] : names) {
        if (*guid == schema)
            return TString(name);
    }
    return TString();
}

int Table::ColumnIndex(const TString &name) const
{
    for (size_t index = 0; index < columns.size(); ++index) {
        if (columns[index].first == name)
            return static_cast<int>(index);
    }
    return -1;
}

// Drops the heading and the matching cell of each row together, so the rows stay as wide as the
// column list. An unknown name is ignored, whereas Set throws for one.
void Table::RemoveColumn(const TString &name)
{
    const int index = ColumnIndex(name);
    if (index < 0)
        return;
    columns.erase(columns.begin() + index);
    for (std::vector<Variant> &row : rows)
        row.erase(row.begin() + index);
}

void Table::Set(size_t row, const TString &column, const Variant &value)
{
    const int index = ColumnIndex(column);
    if (index < 0 || row >= rows.size())
        throw std::out_of_range("no such cell in the fixture table");
    rows[row][index] = value;
}

// Builds the cube from a JSON object with a required "rowsets" and an optional "queries" member,
// each mapping a name or query text to a table.
Cube Cube::Load(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    boost::json::object root;
    // A file that could not be opened leaves the stream in a failed state, so it is reported with
    // the path just like text that does not parse.
    if (!file || !CorJson::TryParseBoundedObject(text.str(), root))
        throw std::runtime_error("cannot read the cube fixture " + path);
    Cube cube;
    for (const auto &entry : root.at("rowsets").as_object())
        cube.rowsets[TString::fromUtf8(std::string(entry.key()))] = TableFromJson(entry.value().as_object());
    if (root.contains("queries")) {
        for (const auto &entry : root.at("queries").as_object())
            cube.queries[TString::fromUtf8(std::string(entry.key()))] = TableFromJson(entry.value().as_object());
    }
    return cube;
}

// Opening is permanent: present waiters are released and later calls to Pass go straight through.
void Latch::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

// Announces its arrival before blocking, which is what wakes WaitForWaiter. If the latch is
// already open, it does not block.
void Latch::Pass()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiters;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
}

// Returns once something has reached Pass. The count is never lowered, so it also returns at once
// when that caller has long moved on. A test calls this first, does its work while the request is
// held, and then calls Open.
void Latch::WaitForWaiter()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiters > 0; });
}

Provider::Provider(Cube cube) : m_state(std::make_shared<State>())
{
    m_state->cube = std::move(cube);
}

// Ends new openings by name. Sessions handed out earlier keep working, as they share ownership of
// the state.
Provider::~Provider()
{
    for (const TString &name : m_registered)
        Providers::Unregister(name);
}

void Provider::Register(const TString &name)
{
    std::shared_ptr<State> state = m_state;
    // The factory captures the shared state and not the Provider itself, so it does not depend on
    // that object's lifetime. Each opening gets a new session over the same state, whatever
    // attributes are passed.
    Providers::Register(name, [state](const AttributeMap &) -> RefCntPtr<IUnknown> {
        return static_cast<IDBSchemaRowset *>(new TestSession(state));
    });
    m_registered.push_back(name);
}

void Provider::RefuseRowset(const TString &schema, bool refuse)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->refused[schema] = refuse;
}

// The position is an index into kRestrictionColumns, so 3 demands a dimension name. A negative
// value lifts the demand.
void Provider::RefuseUnrestricted(const TString &schema, int position)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->refusedUnrestricted[schema] = position;
}

// The call number is counted separately in each rowset, from 1; 0 removes the failure.
void Provider::FailGetNextRows(const TString &schema, int callNumber)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->failGetNextRows[schema] = callNumber;
}

// Holds later requests for this schema until the latch opens. A null latch ends the hold for new
// requests.
void Provider::HoldRowset(const TString &schema, std::shared_ptr<Latch> latch)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->heldRowsets[schema] = std::move(latch);
}

void Provider::HoldCommands(std::shared_ptr<Latch> latch)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->heldCommands = std::move(latch);
}

// Includes refused requests; a schema that was never asked for gives 0.
int Provider::RequestCount(const TString &schema) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    auto found = m_state->requests.find(schema);
    return found == m_state->requests.end() ? 0 : found->second;
}

// Counts executions, including those of unknown queries, and not the commands created.
int Provider::CommandCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->commands;
}

// Rows obtained minus rows released, summed over the rowsets of this provider. Zero after a read
// means the reader gave back as many as it took.
int Provider::OutstandingRows() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->outstandingRows;
}

} // namespace OdboTest
