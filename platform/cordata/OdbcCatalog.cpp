/*
 * Asks an ODBC driver for its catalogue and turns the answers into names, table entries and
 * metadata records. The lower layer wraps the search texts in Arguments, runs one catalogue call
 * on a fresh statement through RunCatalogCall and returns a tuple source over the rows. The List
 * and Read methods drain such a source in one pass and build their own values from it. Result
 * columns are read by position, so the code rests on the column order that ODBC fixes for each
 * function.
 */
#include "platform/cordata/OdbcCatalog.h"

#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcStatement.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "platform/cordata/OdbcTypeMap.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordAttributes.h"

#include <algorithm>

namespace {

// Passed where ordinary queries pass their blockRows option. RunCatalogCall is the one place that
// builds these sources, so the value holds for each catalogue call.
constexpr std::size_t kCatalogBlockRows = 256;

// Result columns of the catalogue functions, 0-based, as ODBC 3 numbers them.
namespace TablesColumn {
constexpr std::size_t kCatalog = 0, kSchema = 1, kName = 2, kType = 3, kRemarks = 4;
}
namespace ColumnsColumn {
// Positions are one less than in the ODBC tables: ORDINAL_POSITION is result column 17 there and
// 16 here.
constexpr std::size_t kSchema = 1, kTable = 2, kName = 3, kDataType = 4, kTypeName = 5, kSize = 6, kDigits = 8,
                      kNullable = 10, kOrdinal = 16;
}
namespace ForeignKeysColumn {
// The primary side is the referenced table, the foreign side the referencing one. A key over two
// columns comes as two rows with the same name and key sequence 1 and 2.
constexpr std::size_t kPrimarySchema = 1, kPrimaryTable = 2, kPrimaryColumn = 3, kForeignSchema = 5, kForeignTable = 6,
                      kForeignColumn = 7, kKeySequence = 8, kName = 11;
}
namespace ProceduresColumn {
constexpr std::size_t kCatalog = 0, kSchema = 1, kName = 2;
}
namespace ProcedureColumnsColumn {
// SQLProcedureColumns puts the parameter kind before the data type, so the positions from there on
// are one higher than in SQLColumns (data type 5 against 4, ordinal 17 against 16). The two sets
// cannot be shared.
constexpr std::size_t kProcedure = 2, kName = 3, kKind = 4, kDataType = 5, kTypeName = 6, kSize = 7, kDigits = 9,
                      kNullable = 11, kOrdinal = 17;
}

// One argument of a catalogue function: NULL (no restriction) or a text.
class Argument
{
public:
    // NULL is a flag of its own because ODBC tells a NULL argument from an empty text;
    // ListCatalogs and ListSchemas depend on the difference.
    static Argument Null() { return Argument(TString(), true); }
    static Argument Text(const TString &text) { return Argument(text, false); }
    // An empty text places no restriction.
    static Argument Optional(const TString &text) { return text.empty() ? Null() : Text(text); }

    // The pointer is taken from m_text, so the Argument has to outlive the driver call. The
    // callers keep theirs as locals, which the call's lambda captures by reference.
    SQLWCHAR *Pointer() const { return m_null ? nullptr : OdbcText::In(m_text); }
    SQLSMALLINT Length() const { return m_null ? 0 : OdbcText::ShortLength(m_text); }

private:
    Argument(TString text, bool null) : m_text(std::move(text)), m_null(null) { }

    TString m_text;
    bool m_null;
};

// A NULL value and a row too short to hold the column both read as empty text, so callers cannot
// tell either from a text that is really empty.
TString TextOf(const Tuple &row, std::size_t column)
{
    if (column >= row.GetValueCount() || row.GetDataValue(column).IsNull())
        return TString();
    return row.GetDataValue(column).GetString();
}

// The fallback stands in for a missing column, a NULL and a text that is no number.
std::int64_t IntOf(const Tuple &row, std::size_t column, std::int64_t fallback = 0)
{
    if (column >= row.GetValueCount() || row.GetDataValue(column).IsNull())
        return fallback;
    const DataValue &value = row.GetDataValue(column);
    // Some drivers may give numeric columns as text: "12" is parsed to 12, while "n/a" leaves ok
    // false and yields the fallback.
    if (value.GetDataType() != DT_STRING)
        return value.GetInt();
    bool ok = false;
    const long long number = value.GetString().toLongLong(&ok);
    return ok ? number : fallback;
}

// Reads the source to its end, so it can be walked only once. The row is kept alive just for the
// one visit call; a visitor has to copy out what it wants to keep.
template<class Visit>
void ForEachRow(const RefCntPtr<OdbcTupleSource> &rows, Visit visit)
{
    while (rows->HasMoreTuples())
        visit(*rows->NextTuple());
}

// Drivers that cannot escape patterns still match wildcards; only names equal to the one asked
// for count (any case, as servers fold names differently).
bool NameMatches(const TString &asked, const TString &given)
{
    // An empty name put no restriction on the call, so it accepts each row here too. Otherwise
    // "T_1" accepts "t_1" and drops the "TX1" that an unescaped wildcard let in.
    return asked.empty() || given.EqualsNoCase(asked);
}

// The positions are parameters because SQLColumns and SQLProcedureColumns hold the same facts in
// different places.
OdbcColumnDescription DescriptionOf(const Tuple &row, std::size_t name, std::size_t dataType, std::size_t typeName,
    std::size_t size, std::size_t digits, std::size_t nullable)
{
    OdbcColumnDescription description;
    description.name = TextOf(row, name);
    description.sqlType = static_cast<SQLSMALLINT>(IntOf(row, dataType, SQL_UNKNOWN_TYPE));
    // A NULL size reads as 0, and a negative one is raised to 0: SQLULEN is unsigned, so -1 would
    // become the largest size there is.
    description.columnSize = static_cast<SQLULEN>(std::max<std::int64_t>(IntOf(row, size), 0));
    description.decimalDigits = static_cast<SQLSMALLINT>(IntOf(row, digits));
    // The fallback must be named here: the default of 0 is SQL_NO_NULLS and would claim that the
    // column refuses NULL.
    description.nullable = static_cast<SQLSMALLINT>(IntOf(row, nullable, SQL_NULLABLE_UNKNOWN));
    // Neither function has a column for the sign, so it is read from the type's name, as in
    // "bigint unsigned".
    description.isUnsigned = TextOf(row, typeName).contains(u"unsigned", TString::CaseInsensitive);
    return description;
}

// The sort is stable, so records with equal ordinals keep the order in which the driver gave them.
void SortByOrdinal(std::vector<MetadataRecord> &records)
{
    std::stable_sort(records.begin(), records.end(),
        [](const MetadataRecord &left, const MetadataRecord &right) { return left.GetOrdinal() < right.GetOrdinal(); });
}

} // namespace

OdbcCatalog::OdbcCatalog(RefCntPtr<OdbcConnection> connection) : m_connection(std::move(connection))
{ }

namespace {

// A pattern argument that matches only the name; an empty name places no restriction.
Argument PatternArgument(const TString &name, const TString &escape)
{
    // Without an escape the name goes out as it is and any '_' or '%' in it acts as a wildcard;
    // NameMatches then drops the extra rows.
    if (name.empty() || escape.empty())
        return Argument::Optional(name);
    TString pattern;
    for (const char16_t character : name) {
        // The escape character is itself escaped, or it would bind to the character after it. With
        // the escape "\", the name "a_b\c" becomes "a\_b\\c".
        if (character == u'_' || character == u'%' || TString(1, character) == escape)
            pattern += escape;
        pattern.push_back(character);
    }
    return Argument::Text(pattern);
}

} // namespace

// The first use may make the connection load its version details, and that throws when the driver
// withholds a required one. The methods therefore ask for the escape while building arguments,
// before RunCatalogCall opens a statement.
const TString &OdbcCatalog::SearchEscape()
{
    return m_connection->GetVersionDetails().searchPatternEscape;
}

namespace {

// The call gets the statement handle and returns the driver's result code to Run; the function
// name serves only the error message. Once the call has succeeded, the statement moves into the
// tuple source, which owns it from then on; if Run throws, it is destroyed here.
template<class Call>
RefCntPtr<OdbcTupleSource> RunCatalogCall(
    const RefCntPtr<OdbcConnection> &connection, const char16_t *function, Call call)
{
    // The second argument makes the statement cancellable; NewStatement fills the same parameter
    // from its options.
    auto statement = std::make_unique<OdbcStatement>(connection, true);
    statement->Run(call, TString(u"The ODBC catalogue call ") + function + u" failed.");
    return RefCntPtr<OdbcTupleSource>(new OdbcTupleSource(std::move(statement), kCatalogBlockRows));
}

} // namespace

// The false takes the table as a name. Only ListTables lets a caller have it read as a pattern.
RefCntPtr<OdbcTupleSource> OdbcCatalog::Tables(
    const TString &catalog, const TString &schema, const TString &table, const TString &tableTypes)
{
    return TablesCall(catalog, schema, table, false, tableTypes);
}

RefCntPtr<OdbcTupleSource> OdbcCatalog::TablesCall(
    const TString &catalog, const TString &schema, const TString &table, bool tableIsPattern, const TString &tableTypes)
{
    const Argument catalogArgument = Argument::Optional(catalog);
    const Argument tableArgument = tableIsPattern ? Argument::Optional(table) : PatternArgument(table, SearchEscape());
    // A table pattern counts as named too. Table "orders" without a schema is sent with schema
    // "%", while an empty schema and an empty table send NULL for both.
    const bool tableNamed = !table.empty();
    // A named table without a schema is looked for in every schema: some drivers read a missing
    // schema as the current one, which holds no session's temporary tables.
    const Argument schemaArgument =
        schema.empty() && tableNamed ? Argument::Text(TString(u"%")) : PatternArgument(schema, SearchEscape());
    // This is a list of values, not a pattern, so nothing in it is escaped.
    const Argument typesArgument = Argument::Optional(tableTypes);
    OdbcApi &api = m_connection->Api();
    return RunCatalogCall(m_connection, u"SQLTablesW", [&](SQLHSTMT handle) {
        return api.TablesW(handle, catalogArgument.Pointer(), catalogArgument.Length(), schemaArgument.Pointer(),
            schemaArgument.Length(), tableArgument.Pointer(), tableArgument.Length(), typesArgument.Pointer(),
            typesArgument.Length());
    });
}

RefCntPtr<OdbcTupleSource> OdbcCatalog::Columns(
    const TString &catalog, const TString &schema, const TString &table, const TString &column)
{
    // SQLColumns takes the catalogue as an ordinary argument; an escape put into it would become
    // part of the name.
    const Argument catalogArgument = Argument::Optional(catalog);
    const Argument schemaArgument = PatternArgument(schema, SearchEscape());
    const Argument tableArgument = PatternArgument(table, SearchEscape());
    // ReadColumns passes an empty column, which becomes NULL and asks for all columns of the
    // table.
    const Argument columnArgument = PatternArgument(column, SearchEscape());
    OdbcApi &api = m_connection->Api();
    return RunCatalogCall(m_connection, u"SQLColumnsW", [&](SQLHSTMT handle) {
        return api.ColumnsW(handle, catalogArgument.Pointer(), catalogArgument.Length(), schemaArgument.Pointer(),
            schemaArgument.Length(), tableArgument.Pointer(), tableArgument.Length(), columnArgument.Pointer(),
            columnArgument.Length());
    });
}

RefCntPtr<OdbcTupleSource> OdbcCatalog::ForeignKeys(const TString &catalog, const TString &schema, const TString &table)
{
    // Ordinary arguments, not patterns: no escapes.
    const Argument catalogArgument = Argument::Optional(catalog);
    const Argument schemaArgument = Argument::Optional(schema);
    // Text rather than Optional, so that the table is never sent as NULL: SQLForeignKeys needs at
    // least one of its two table names.
    const Argument tableArgument = Argument::Text(table);
    const Argument none = Argument::Null();
    OdbcApi &api = m_connection->Api();
    return RunCatalogCall(m_connection, u"SQLForeignKeysW", [&](SQLHSTMT handle) {
        // The first three pairs describe the referenced table and stay NULL; the table goes into
        // the referencing side. The result is the keys the table holds, not the keys of other
        // tables that point to it.
        return api.ForeignKeysW(handle, none.Pointer(), none.Length(), none.Pointer(), none.Length(), none.Pointer(),
            none.Length(), catalogArgument.Pointer(), catalogArgument.Length(), schemaArgument.Pointer(),
            schemaArgument.Length(), tableArgument.Pointer(), tableArgument.Length());
    });
}

// Arguments are split as in Columns: the catalogue goes as it is, schema and routine are patterns
// and get escaped.
RefCntPtr<OdbcTupleSource> OdbcCatalog::Procedures(
    const TString &catalog, const TString &schema, const TString &procedure)
{
    const Argument catalogArgument = Argument::Optional(catalog);
    const Argument schemaArgument = PatternArgument(schema, SearchEscape());
    const Argument procedureArgument = PatternArgument(procedure, SearchEscape());
    OdbcApi &api = m_connection->Api();
    return RunCatalogCall(m_connection, u"SQLProceduresW", [&](SQLHSTMT handle) {
        return api.ProceduresW(handle, catalogArgument.Pointer(), catalogArgument.Length(), schemaArgument.Pointer(),
            schemaArgument.Length(), procedureArgument.Pointer(), procedureArgument.Length());
    });
}

RefCntPtr<OdbcTupleSource> OdbcCatalog::ProcedureColumns(
    const TString &catalog, const TString &schema, const TString &procedure)
{
    const Argument catalogArgument = Argument::Optional(catalog);
    const Argument schemaArgument = PatternArgument(schema, SearchEscape());
    const Argument procedureArgument = PatternArgument(procedure, SearchEscape());
    // With a NULL column name the driver lists parameters, return value and result columns alike;
    // ReadProcedureColumns tells them apart by their kind.
    const Argument none = Argument::Null();
    OdbcApi &api = m_connection->Api();
    return RunCatalogCall(m_connection, u"SQLProcedureColumnsW", [&](SQLHSTMT handle) {
        return api.ProcedureColumnsW(handle, catalogArgument.Pointer(), catalogArgument.Length(),
            schemaArgument.Pointer(), schemaArgument.Length(), procedureArgument.Pointer(), procedureArgument.Length(),
            none.Pointer(), none.Length());
    });
}

std::vector<TString> OdbcCatalog::ListCatalogs()
{
    // SQL_ALL_CATALOGS with empty (not NULL) schema and table lists the catalogues.
    const Argument all = Argument::Text(TString(u"" SQL_ALL_CATALOGS));
    // Optional would turn the empty text into NULL, and the call would then search for tables
    // instead of listing catalogues.
    const Argument empty = Argument::Text(TString());
    const Argument none = Argument::Null();
    OdbcApi &api = m_connection->Api();
    const RefCntPtr<OdbcTupleSource> rows = RunCatalogCall(m_connection, u"SQLTablesW", [&](SQLHSTMT handle) {
        return api.TablesW(handle, all.Pointer(), all.Length(), empty.Pointer(), empty.Length(), empty.Pointer(),
            empty.Length(), none.Pointer(), none.Length());
    });
    std::vector<TString> names;
    // Names are kept in the driver's order and are neither sorted nor stripped of duplicates.
    ForEachRow(rows, [&](const Tuple &row) { names.push_back(TextOf(row, TablesColumn::kCatalog)); });
    return names;
}

std::vector<TString> OdbcCatalog::ListSchemas(const TString &catalog)
{
    // SQL_ALL_SCHEMAS with empty catalogue and table lists the schemas of every catalogue.
    const Argument all = Argument::Text(TString(u"" SQL_ALL_SCHEMAS));
    const Argument empty = Argument::Text(TString());
    const Argument none = Argument::Null();
    OdbcApi &api = m_connection->Api();
    const RefCntPtr<OdbcTupleSource> rows = RunCatalogCall(m_connection, u"SQLTablesW", [&](SQLHSTMT handle) {
        return api.TablesW(handle, empty.Pointer(), empty.Length(), all.Pointer(), all.Length(), empty.Pointer(),
            empty.Length(), none.Pointer(), none.Length());
    });
    std::vector<TString> names;
    ForEachRow(rows, [&](const Tuple &row) {
        const TString rowCatalog = TextOf(row, TablesColumn::kCatalog);
        // The call itself cannot be limited to one catalogue, so the rows are filtered here. A row
        // that names no catalogue cannot be judged and is kept: asked for "sales", rows from
        // "Sales" and from NULL stay, and one from "hr" goes.
        if (catalog.empty() || rowCatalog.empty() || rowCatalog.EqualsNoCase(catalog))
            names.push_back(TextOf(row, TablesColumn::kSchema));
    });
    return names;
}

std::vector<OdbcTableEntry> OdbcCatalog::ListTables(const TString &catalog, const TString &schema,
    const TString &table, const TString &tableTypes, bool tableIsPattern)
{
    std::vector<OdbcTableEntry> tables;
    ForEachRow(TablesCall(catalog, schema, table, tableIsPattern, tableTypes), [&](const Tuple &row) {
        OdbcTableEntry entry{TextOf(row, TablesColumn::kCatalog), TextOf(row, TablesColumn::kSchema),
            TextOf(row, TablesColumn::kName), TextOf(row, TablesColumn::kType), TextOf(row, TablesColumn::kRemarks)};
        // A pattern such as "ord%" equals none of the names it finds, so only the schema is
        // compared then. When a schema is asked for, a row without one is dropped.
        if (NameMatches(schema, entry.schema) && (tableIsPattern || NameMatches(table, entry.name)))
            tables.push_back(std::move(entry));
    });
    return tables;
}

// The schema should be given when the table's name is not unique: with an empty one, same-named
// tables of several schemas end up in one list, mixed by ordinal.
std::vector<MetadataRecord> OdbcCatalog::ReadColumns(
    const TString &catalog, const TString &schema, const TString &table)
{
    using namespace ColumnsColumn;
    std::vector<MetadataRecord> records;
    ForEachRow(Columns(catalog, schema, table, TString()), [&](const Tuple &row) {
        if (!NameMatches(schema, TextOf(row, kSchema)) || !NameMatches(table, TextOf(row, kTable)))
            return;
        const OdbcColumnDescription description =
            DescriptionOf(row, kName, kDataType, kTypeName, kSize, kDigits, kNullable);
        // If the driver gives no ordinal, the place among the kept rows is used: after two records
        // the next one gets 3. Rows dropped above do not count.
        const std::int64_t ordinal = IntOf(row, kOrdinal, static_cast<std::int64_t>(records.size() + 1));
        MetadataRecord record = OdbcTypeMap::MakeRecord(description, static_cast<std::int32_t>(ordinal));
        // The description carries only whether the type's name says unsigned, so the driver's full
        // name is kept as an attribute.
        record.SetAttribute(kAttrTypeName, DataValue(GetUnknownCollation(), TextOf(row, kTypeName)));
        records.push_back(std::move(record));
    });
    SortByOrdinal(records);
    return records;
}

// Appends without clearing or sorting, so records already in the vector stay in front. The ordinal
// is the column's place within its key, not within the table; a reader puts a key together by name
// and ordinal.
void OdbcCatalog::ReadForeignKeys(
    const TString &catalog, const TString &schema, const TString &table, std::vector<MetadataRecord> &records)
{
    using namespace ForeignKeysColumn;
    ForEachRow(ForeignKeys(catalog, schema, table), [&](const Tuple &row) {
        MetadataRecord record(MetadataRecordClass::ForeignKey, TextOf(row, kName), OLEDBType::DBTYPE_EMPTY, DT_UNKNOWN);
        // A missing schema is handed on as an empty part here, while ListProcedures leaves empty
        // parts out.
        record.SetLocalName(
            QualifiedName({TextOf(row, kForeignSchema), TextOf(row, kForeignTable), TextOf(row, kForeignColumn)}));
        record.SetParentName(
            QualifiedName({TextOf(row, kPrimarySchema), TextOf(row, kPrimaryTable), TextOf(row, kPrimaryColumn)}));
        record.SetOrdinal(static_cast<std::int32_t>(IntOf(row, kKeySequence)));
        records.push_back(std::move(record));
    });
}

std::vector<QualifiedName> OdbcCatalog::ListProcedures(
    const TString &catalog, const TString &schema, const TString &procedure)
{
    using namespace ProceduresColumn;
    std::vector<QualifiedName> names;
    ForEachRow(Procedures(catalog, schema, procedure), [&](const Tuple &row) {
        if (!NameMatches(schema, TextOf(row, kSchema)) || !NameMatches(procedure, TextOf(row, kName)))
            return;
        std::vector<TString> parts;
        // Parts run from catalogue to name and empty ones are skipped: NULL, "dbo", "GetOrders"
        // gives a name of two parts. From two parts alone a reader cannot tell whether the
        // catalogue or the schema was missing.
        for (const std::size_t column : {kCatalog, kSchema, kName}) {
            const TString part = TextOf(row, column);
            if (!part.empty())
                parts.push_back(part);
        }
        names.emplace_back(std::move(parts));
    });
    return names;
}

namespace {

// Returns nullptr for a result column, an unknown kind or any other number, so the caller has to
// test the result before making a text of it.
const char16_t *ProcedureColumnType(std::int64_t kind)
{
    switch (kind) {
    case SQL_PARAM_INPUT:
        return SQLStoredProcedureConstants::sParamTypeInput;
    case SQL_PARAM_INPUT_OUTPUT:
        return SQLStoredProcedureConstants::sParamTypeInputOutput;
    case SQL_PARAM_OUTPUT:
        return SQLStoredProcedureConstants::sParamTypeOutput;
    case SQL_RETURN_VALUE:
        return SQLStoredProcedureConstants::sReturnValue;
    default:
        return nullptr;
    }
}

} // namespace

std::vector<MetadataRecord> OdbcCatalog::ReadProcedureColumns(
    const TString &catalog, const TString &schema, const TString &procedure)
{
    using namespace ProcedureColumnsColumn;
    std::vector<MetadataRecord> records;
    ForEachRow(ProcedureColumns(catalog, schema, procedure), [&](const Tuple &row) {
        if (!NameMatches(procedure, TextOf(row, kProcedure)))
            return;
        const OdbcColumnDescription description =
            DescriptionOf(row, kName, kDataType, kTypeName, kSize, kDigits, kNullable);
        const std::int64_t ordinal = IntOf(row, kOrdinal, static_cast<std::int64_t>(records.size() + 1));
        MetadataRecord record = OdbcTypeMap::MakeRecord(description, static_cast<std::int32_t>(ordinal));
        // A missing kind reads as 0, which is SQL_PARAM_TYPE_UNKNOWN. The number is stored for
        // each row, so result columns and unknown kinds can still be told apart although neither
        // gets a column type.
        const std::int64_t kind = IntOf(row, kKind);
        record.SetAttribute(kAttrParameterKind, DataValue(kind));
        // Parameters say which way they pass; result columns (and unknown kinds) have no type.
        if (const char16_t *type = ProcedureColumnType(kind))
            record.SetAttribute(
                MetadataRecordAttributes::attrColumnType, DataValue(GetUnknownCollation(), TString(type)));
        record.SetAttribute(kAttrTypeName, DataValue(GetUnknownCollation(), TextOf(row, kTypeName)));
        records.push_back(std::move(record));
    });
    // ODBC gives a return value ordinal 0, so it comes first. Parameters and result columns are
    // each numbered from 1, and where they tie the stable sort keeps the driver's order.
    SortByOrdinal(records);
    return records;
}
