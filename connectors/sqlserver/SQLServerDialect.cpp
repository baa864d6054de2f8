/*
 * Writes the SQL in which SQL Server versions and the parallel data warehouse differ: typed nulls,
 * date literals, inserts, column types, session statements and table creation. Constructors run
 * from base to derived, so the rows, version and flags a class sets go over what its base has
 * left, and the most derived class has the last word. The flag m_useDatetime2 is set in the
 * constructors and read later, when a column definition is written. Value formatters come from a
 * virtual method, so the literals follow the dialect's actual class.
 */
#include "connectors/sqlserver/SQLServerDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/SQLServerCollations.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>
#include <iterator>

namespace {

// The value types 0 to 5 by DataType.
constexpr const char16_t *kNullTypes[] = {u"BIGINT", u"FLOAT", u"NVARCHAR", u"DATETIME", u"BIT", u"DATETIME"};

// The T-SQL aggregations again, 41 aside: the set stays the T-SQL one.
constexpr int kSQLServerAggTypes[] = {
    8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28, 30, 29, 31, 32, 33};

constexpr uint64_t kMaxInsertLength = 16384;
constexpr int32_t kMaxIdentifierLength = 116;

// The ISO locale stands in for the user's, since the server must be able to parse the text
// whatever locale the client runs in.
TString FormatValue(const DateTime &value, int format)
{
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

// Only the ASCII digits pass: "55" does, while "-1", "5 5" and digits of other scripts do not. The
// empty check is needed because all_of is true of an empty range.
bool IsDecimalNumber(const TString &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

SQLServerDialect::SQLServerDialect() : TSQLDialect(TString(SQLServerConstants::valueClassAttr), VersionNumber())
{
    // Set in the body, after the T-SQL constructor has run, so this limit replaces whatever that
    // one left.
    m_maxIdentifierLength = kMaxIdentifierLength;
    BuildFunctionTable();
    AddSupportedAggs(std::vector<int>(std::begin(kSQLServerAggTypes), std::end(kSQLServerAggTypes)));
}

SQLServerDialect::~SQLServerDialect() = default;

const SQLServerDialect *SQLServerDialect::Singleton()
{
    // The slot is local to this function, so each dialect class has its own. A derived class needs
    // a Singleton of its own as well: without one, the inherited function would be called and hand
    // out the base dialect.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<SQLServerDialect>(&slot);
}

// Not virtual in this class and called from its constructor, so it registers this class's rows
// even while a SQLServer10Dialect is being built; that class then adds its own rows with its own
// method.
void SQLServerDialect::BuildFunctionTable()
{
    AddFunctionTable(SQLServerFunctionTable(), true);
}

TString SQLServerDialect::FormatNULL(DataType type) const
{
    // The table is indexed by the type's number, so its order must follow DataType; its size is
    // passed along as the bound.
    return FormatTypedNULL(kNullTypes, std::size(kNullTypes), type);
}

BaseDialect::DataValueFormatter *SQLServerDialect::MakeDataValueFormatter() const
{
    // Nothing here keeps the pointer, so the new formatter belongs to the caller. It is built on
    // this dialect.
    return new SQLServerDataValueFormatter(*this);
}

std::vector<TString> SQLServerDialect::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return FormatBulkInsert(table, columns, tuples, kMaxInsertLength);
}

Collation SQLServerDialect::GetCollationForName(const TString &name) const
{
    return Collation(SQLServerCollations::GetInstance().TranslateCollationName(name));
}

void SQLServerDialect::SQLServerDataValueFormatter::InspectDate(const DateTime &value)
{
    // The ODBC escape for a date, for example {d '2024-03-15'}, which does not depend on the
    // session's date order.
    SetResult(u"{d '" + FormatValue(value, DTPF_DATE) + u"'}");
}

void SQLServerDialect::SQLServerDataValueFormatter::InspectDatetime(const DateTime &value)
{
    // Milliseconds are written only when above zero: a value at 10:20:30 exactly takes the shorter
    // format, one with 5 milliseconds takes the longer.
    SetResult(
        u"{ts '" + FormatValue(value, value.GetMilliseconds() > 0 ? DTPF_DATETIME_MILLIS : DTPF_DATETIME) + u"'}");
}

SQLServer9Dialect::SQLServer9Dialect()
{
    // The base constructor has started with an empty version, which this replaces.
    SetVersion(SQLServerConstants::sVersion2005);
}

const SQLServer9Dialect *SQLServer9Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<SQLServer9Dialect>(&slot);
}

TString SQLServer9Dialect::FormatKillSession(const TString &session) const
{
    if (session.empty())
        return TString();
    // This check is what keeps other SQL out of the statement, as the id is joined on without
    // quotes: "55" gives "KILL 55", and "55; x" throws.
    if (!IsDecimalNumber(session))
        throw DataSourceException(TString(u"The session to end is given by its number; the id given is none."),
            DataSourceExceptionTypes::kQueryCompile);
    return u"KILL " + session;
}

TString SQLServer9Dialect::FormatExecuteAsUser(const TString &user, const TString &) const
{
    // The user name goes in as a quoted literal. With NO REVERT the session cannot return to its
    // former user, so the connection stays with this one. The second argument is not used.
    return TFormatString(u"EXECUTE AS USER = %1 WITH NO REVERT").arg(QuoteStringLiteral(user)).str();
}

SQLServer10Dialect::SQLServer10Dialect()
{
    m_useDatetime2 = false;
    SetVersion(SQLServerConstants::sVersion2008);
    BuildFunctionTable();
}

const SQLServer10Dialect *SQLServer10Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<SQLServer10Dialect>(&slot);
}

void SQLServer10Dialect::BuildFunctionTable()
{
    AddFunctionTable(SQLServer10FunctionTable(), true);
}

// Only date and date-time columns are written here. A DT_DATE column that is not nullable becomes
// its quoted name followed by DATE NOT NULL, or DATETIME2 NOT NULL when the flag is set.
TString SQLServer10Dialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    if (column.dataType != DT_DATETIME && column.dataType != DT_DATE)
        return TSQLDialect::FormatColumnDefinition(column);
    const char16_t *type = u"DATETIME2";
    if (!m_useDatetime2)
        type = column.dataType == DT_DATE ? u"DATE" : u"DATETIME";
    return QuoteIdentifier(column.name) + u" " + type + (column.nullable ? u"" : u" NOT NULL");
}

SQLServer10Dialect_Datetime2::SQLServer10Dialect_Datetime2()
{
    m_useDatetime2 = true;
    SetVersion(SQLServerConstants::sVersion2008);
    // Registered last, so these rows also replace the week truncation that the 2008 rows brought
    // in.
    AddFunctionTable(SQLServerDatetime2FunctionTable(), true);
}

const SQLServer10Dialect_Datetime2 *SQLServer10Dialect_Datetime2::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<SQLServer10Dialect_Datetime2>(&slot);
}

SQLServerPDWDialect::SQLServerPDWDialect()
{
    SetVersion(SQLServerConstants::sVersion2008);
    // The T-SQL, base and 2008 rows are already in place through the base constructors; these go
    // on top.
    AddFunctionTable(SQLServerPDWFunctionTable(), true);
}

const SQLServerPDWDialect *SQLServerPDWDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<SQLServerPDWDialect>(&slot);
}

BaseDialect::DataValueFormatter *SQLServerPDWDialect::MakeDataValueFormatter() const
{
    return new SQLServerPDWDataValueFormatter(*this);
}

std::vector<TString> SQLServerPDWDialect::FormatDropTable(const TString &table) const
{
    // The qualified call goes past the T-SQL classes to the general SQL form and is not dispatched
    // virtually.
    return SQLDialect::FormatDropTable(table);
}

std::vector<TString> SQLServerPDWDialect::FormatCreateTable(
    const QualifiedName &name, bool temporary, bool global, const std::vector<SQL::ColumnDefinition> &columns) const
{
    std::vector<TString> table = TSQLDialect::FormatCreateTable(name, temporary, global, columns);
    // front() on an empty vector is undefined, so there must be a first statement to extend.
    COR_CHECK(table.size() > 0);
    // The clause is added to the first statement alone, so that one has to be the CREATE TABLE;
    // any statements after it stay as they are.
    table.front() += u"\nWITH (LOCATION = USER_DB)";
    return table;
}

void SQLServerPDWDialect::SQLServerPDWDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"'" + FormatValue(value, DTPF_DATE) + u"'");
}

// Plain quotes in place of the ODBC escape, and one format with a fraction whether or not the
// value has milliseconds.
void SQLServerPDWDialect::SQLServerPDWDataValueFormatter::InspectDatetime(const DateTime &value)
{
    SetResult(u"'" + FormatValue(value, DTPF_DATETIME_FRACTION) + u"'");
}

SQLServerPDWDialect_Datetime2::SQLServerPDWDialect_Datetime2()
{
    m_useDatetime2 = true;
    SetVersion(SQLServerConstants::sVersion2008);
    // Goes over the warehouse rows. The two tables share no signature, so the warehouse's NOW,
    // TODAY and ATAN2 stay in force.
    AddFunctionTable(SQLServerDatetime2FunctionTable(), true);
}

const SQLServerPDWDialect_Datetime2 *SQLServerPDWDialect_Datetime2::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<SQLServerPDWDialect_Datetime2>(&slot);
}
