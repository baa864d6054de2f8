/*
 * Turns the parts of a query, a table definition or a literal value into SQL text for MySQL
 * servers. The dialect classes are layered: the 4.0 dialect holds nearly all the statement
 * formatting, the 4.1 dialect adds functions, collations and date patterns, and the Unicode-driver
 * dialect changes how names and strings are written. Statement methods return text, or a list of
 * statements, and run nothing. Literals take a second path: MakeDataValueFormatter creates the
 * formatter that belongs to the dialect, and its Inspect methods write one value each. Singleton
 * gives the shared instance of each class, and the date token table is shared in the same way.
 */
#include "connectors/mysql/MySQLBaseDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/mysql/MySQLFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/HexEncode.h"
#include "platform/corcore/ICUDateFormatConverter.h"
#include "platform/corcore/InitOnce.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <boost/any.hpp>

#include <algorithm>
#include <charconv>

namespace {

using DataSourceExceptionTypes::kQueryCompile;

// The keywords FormatDatepart writes, by date function and part.
constexpr const char16_t *kDateNameKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTHNAME", u"DAYOFYEAR", u"DAYOFMONTH", u"DAYNAME", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Serves both DATEPART and DATEDIFF. It differs from the name table in two places, where a number
// is wanted instead of a name: MONTH gives 5 where MONTHNAME gives May, and DAYOFWEEK replaces
// DAYNAME.
constexpr const char16_t *kDatePartKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAYOFYEAR", u"DAYOFMONTH", u"DAYOFWEEK", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Quarters and weeks are added as 3 months and 7 days (the DATEADD formulas multiply).
constexpr const char16_t *kDateAddUnits[Expression::kDatePartCount] = {
    u"YEAR", u"MONTH", u"MONTH", u"DAY", u"DAY", u"DAY", u"DAY", u"HOUR", u"MINUTE", u"SECOND"};
// DATE_FORMAT patterns that keep the larger fields and write the smaller ones as constants: under
// the month entry 2024-05-17 13:45:10 becomes 2024-05-01 00:00:00. The three day parts share one
// pattern, since each cuts to midnight. Quarter and week are not whole patterns: "%Y-" is just the
// year prefix and "WEEK" a bare word, so a formula using them has to supply the rest.
constexpr const char16_t *kDateTruncPatterns[Expression::kDatePartCount] = {u"%Y-01-01 00:00:00", u"%Y-",
    u"%Y-%m-01 00:00:00", u"%Y-%m-%d 00:00:00", u"%Y-%m-%d 00:00:00", u"%Y-%m-%d 00:00:00", u"WEEK",
    u"%Y-%m-%d %H:00:00", u"%Y-%m-%d %H:%i:00", u"%Y-%m-%d %H:%i:%s"};

const std::vector<int> kSupportedAggs = {
    8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28, 30, 29, 31, 32, 33};

// Becomes the dialect's longest identifier. MySQL itself takes 64 characters in a table or column
// name, so raising this beyond that would let through names the server refuses.
constexpr int32_t kIdentifierLength = 62;
constexpr uint64_t kInsertStatementLength = 32768;
constexpr uint64_t kIndexPrefixLength = 63;

// A null pointer and an empty text both mean that the clause is absent. The pointer is tested
// first because the second test reads through it.
bool IsClause(const char16_t *clause)
{
    return clause && *clause;
}

// Keyword and clause are added together or not at all, so an absent condition never leaves a bare
// WHERE behind.
void AppendClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    if (IsClause(clause))
        statement += TString(keyword) + clause;
}

// The text ends up inside SQL literals that the server parses, so it is written in the ISO default
// locale and not in a locale passed by the caller.
TString FormatMoment(const DateTime &value, int format)
{
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

// The ICU pattern fields that have a DATE_FORMAT specifier. The fields listed with an empty
// specifier are ICU's too, but MySQL has no form of them: they stay out, as any unknown field.
using DateFormatTokens = std::unordered_map<TString, TString>;

struct DateFormatToken
{
    const char16_t *icu;
    const char16_t *mysql;
};

// Keys are whole runs of a pattern letter, so "MMM" is looked up as such and not as three times
// "M". Several runs share a specifier where MySQL has a single form: "h" and "hh" both give two
// digits, and one to six "S" all give the six digits of %f. When the map is built the first row
// for a key wins, so a later row with another specifier for the same key would have no effect.
constexpr DateFormatToken kDateFormatTokens[] = {
    {u"y", u"%Y"},
    {u"yyyy", u"%Y"},
    {u"yy", u"%y"},
    {u"Y", u"%X"},
    {u"YYYY", u"%X"},
    {u"M", u"%c"},
    {u"L", u"%c"},
    {u"MM", u"%m"},
    {u"LL", u"%m"},
    {u"MMM", u"%b"},
    {u"MMMMM", u"%b"},
    {u"LLL", u"%b"},
    {u"LLLLL", u"%b"},
    {u"MMMM", u"%M"},
    {u"LLLL", u"%M"},
    {u"w", u"%V"},
    {u"ww", u"%V"},
    {u"d", u"%e"},
    {u"dd", u"%d"},
    {u"D", u"%j"},
    {u"E", u"%a"},
    {u"EE", u"%a"},
    {u"EEE", u"%a"},
    {u"EEEEE", u"%a"},
    {u"eee", u"%a"},
    {u"eeeee", u"%a"},
    {u"ccc", u"%a"},
    {u"ccccc", u"%a"},
    {u"EEEE", u"%W"},
    {u"eeee", u"%W"},
    {u"cccc", u"%W"},
    {u"e", u"%w"},
    {u"ee", u"%w"},
    {u"c", u"%w"},
    {u"cc", u"%w"},
    {u"a", u"%p"},
    {u"h", u"%h"},
    {u"hh", u"%h"},
    {u"H", u"%H"},
    {u"HH", u"%H"},
    {u"m", u"%i"},
    {u"mm", u"%i"},
    {u"s", u"%s"},
    {u"ss", u"%s"},
    {u"S", u"%f"},
    {u"SS", u"%f"},
    {u"SSS", u"%f"},
    {u"SSSS", u"%f"},
    {u"SSSSS", u"%f"},
    {u"SSSSSS", u"%f"},
    {u"G", u""},
    {u"u", u""},
    {u"U", u""},
    {u"Q", u""},
    {u"QQ", u""},
    {u"QQQ", u""},
    {u"QQQQ", u""},
    {u"q", u""},
    {u"qq", u""},
    {u"qqq", u""},
    {u"qqqq", u""},
    {u"W", u""},
    {u"F", u""},
    {u"g", u""},
    {u"k", u""},
    {u"kk", u""},
    {u"K", u""},
    {u"KK", u""},
    {u"A", u""},
    {u"z", u""},
    {u"zz", u""},
    {u"zzz", u""},
    {u"zzzz", u""},
    {u"Z", u""},
    {u"ZZ", u""},
    {u"ZZZ", u""},
    {u"ZZZZ", u""},
    {u"ZZZZZ", u""},
    {u"v", u""},
    {u"vvvv", u""},
    {u"V", u""},
    {u"VVVV", u""},
    {u"W", u""},
};

boost::any *CreateDateFormatTokens(void *)
{
    auto tokens = std::make_shared<DateFormatTokens>();
    for (const DateFormatToken &token : kDateFormatTokens) {
        if (*token.mysql)
            tokens->emplace(TString(token.icu), TString(token.mysql));
    }
    return new boost::any(std::move(tokens));
}

// Hands out a plain pointer without sharing ownership, so it is valid only while the boost::any
// keeps its shared_ptr. The type in the cast must stay exactly the one CreateDateFormatTokens
// stores; otherwise any_cast throws.
void *ExtractDateFormatTokens(boost::any *tokens)
{
    return boost::any_cast<std::shared_ptr<DateFormatTokens> &>(*tokens).get();
}

// InitOnce has to run before the slot is loaded, so both calls stay together here and callers get
// the table only through this function.
const DateFormatTokens &MySQLDateFormatTokens()
{
    static void *slot = nullptr;
    InitOnce(&slot, &CreateDateFormatTokens, nullptr, &ExtractDateFormatTokens);
    return *static_cast<const DateFormatTokens *>(InitOnceLoad(&slot));
}

// ICU date patterns as DATE_FORMAT and STR_TO_DATE formats: fields through the token table, literal
// text as it is with each '%' doubled. A field without a specifier fails the whole conversion.
class MySQLBaseDateFormatConverter : public ICUDateFormatConverter
{
public:
    // True reports failure and false lets the conversion go on. "yyyy-MM-dd" arrives as three
    // fields with literals between them and becomes "%Y-%m-%d", while "QQQ yyyy" fails at its
    // first field because rows with an empty specifier never entered the map.
    bool InspectField(const TString &field) override
    {
        const DateFormatTokens &tokens = MySQLDateFormatTokens();
        const auto found = tokens.find(field);
        if (found == tokens.end())
            return true;
        Append(found->second);
        return false;
    }

    bool InspectLiteral(const TString &literal) override
    {
        TString written;
        written.reserve(literal.size() + 2);
        for (const char16_t character : literal) {
            // A lone '%' would start a specifier in the MySQL format, so the literal "5% " is
            // written as "5%% ".
            if (character == u'%')
                written.push_back(u'%');
            written.push_back(character);
        }
        Append(written);
        return false;
    }
};

} // namespace

// MySQLBase4Dialect.

MySQLBase4Dialect::MySQLBase4Dialect(const TString &className) : SQLDialect(className, MySQLConstants::sVersion40, true)
{
    m_maxIdentifierLength = kIdentifierLength;
    AddFunctionTable(MySQLBase4FunctionTable(), false);
    AddSupportedAggs(kSupportedAggs);
    FillCharsetTable();
}

MySQLBase4Dialect::~MySQLBase4Dialect() = default;

// The slot is local to this function, so each dialect class needs a Singleton of its own: a
// derived class without one would inherit this function and hand out the 4.0 dialect.
const MySQLBase4Dialect *MySQLBase4Dialect::Singleton(const TString &className)
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MySQLBase4Dialect>(&slot, className);
}

// Without a database attribute the result is an empty text and not an error; callers have to check
// for it before running the statement.
TString MySQLBase4Dialect::FormatCreateDatabase(const AttributeMap &attributes) const
{
    const auto database = attributes.find(TString(DataConnectionAttrs::attrDatabase));
    return database == attributes.end() ? TString() : u"CREATE DATABASE " + QuoteIdentifier(database->second);
}

// There is no IF EXISTS here, unlike in FormatDropTable, so the server reports an error when the
// database does not exist.
TString MySQLBase4Dialect::FormatDropDatabase(const AttributeMap &attributes) const
{
    const auto database = attributes.find(TString(DataConnectionAttrs::attrDatabase));
    return database == attributes.end() ? TString() : u"DROP DATABASE " + QuoteIdentifier(database->second);
}

// The kind of text depends on the function: DATENAME, DATEPART and DATEDIFF get a keyword used as
// a function name, DATEADD an INTERVAL unit, and DATETRUNC mostly a format pattern. A quarter is
// therefore QUARTER for DATEPART but MONTH for DATEADD.
TString MySQLBase4Dialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    switch (function) {
    case Expression::DATENAME:
        return TString(Expression::DatePartEntry(kDateNameKeywords, part));
    case Expression::DATEPART:
    case Expression::DATEDIFF:
        return TString(Expression::DatePartEntry(kDatePartKeywords, part));
    case Expression::DATEADD:
        return TString(Expression::DatePartEntry(kDateAddUnits, part));
    case Expression::DATETRUNC:
        return TString(Expression::DatePartEntry(kDateTruncPatterns, part));
    }
    // Every case above returns, so this is reached only by a value outside the listed functions.
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
}

// The checked enum value is moved up by one, so 0 is written as "1". This fits MySQL's DAYOFWEEK,
// which counts days from 1.
TString MySQLBase4Dialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    return TString::number(static_cast<int>(Expression::CheckStartOfWeek(sow)) + 1);
}

TString MySQLBase4Dialect::QuoteIdentifier(const TString &name) const
{
    // Inside backticks MySQL has no backslash escapes, so a NUL could not be spelled out as it is
    // in a string literal; it is refused before any text is built.
    RefuseNul(name, u"name");
    // A backtick within the name is doubled so that it does not end the identifier: a`b becomes
    // `a``b`. The replacement works on a copy, as name is const.
    return u"`" + TString(name).replace(u"`", u"``") + u"`";
}

// Builds the literal character by character, escaping those that would end it or change its
// meaning. The backslash forms count on the server reading backslash as an escape, which is its
// default SQL mode.
TString MySQLBase4Dialect::QuoteStringLiteral(const TString &text) const
{
    TString literal;
    literal.reserve(text.size() + 8);
    literal.push_back(u'\'');
    for (const char16_t character : text) {
        switch (character) {
        // The driver ends the statement at a raw NUL; \0 is the same character to the server.
        case u'\0':
            literal += u"\\0";
            break;
        case u'\b':
            literal += u"\\b";
            break;
        case u'\t':
            literal += u"\\t";
            break;
        case u'\n':
            literal += u"\\n";
            break;
        case u'\r':
            literal += u"\\r";
            break;
        // Control-Z marks the end of a file in Windows text streams; \Z is MySQL's spelling of it.
        case u'\x1a':
            literal += u"\\Z";
            break;
        case u'\'':
            literal += u"''";
            break;
        case u'\\':
            literal += u"\\\\";
            break;
        default:
            literal.push_back(character);
            break;
        }
    }
    literal.push_back(u'\'');
    return literal;
}

// Applies the general mangling first, then turns each character that a file name cannot hold, and
// the backtick, into an underscore. The replacement is one for one, so it leaves the length alone,
// but different names can come out equal: a`b and a_b both end as a_b if the general mangling
// leaves them as they are.
TString MySQLBase4Dialect::MangleKeepingText(const TString &name) const
{
    TString mangled = SQLDialect::MangleIdentifier(name);
    const TString invalid = GetInvalidFilenameChars(false) + u"`";
    std::replace_if(
        mangled.begin(), mangled.end(), [&](char16_t character) { return invalid.contains(character); }, u'_');
    return mangled;
}

// Sends the mangled name through its byte form and reads those bytes back as local 8-bit text.
// ASCII names are unchanged; under a single-byte local encoding an é, two bytes in UTF-8, comes
// back as two characters. The Unicode-driver dialect overrides this to skip the round trip.
TString MySQLBase4Dialect::MangleIdentifier(const TString &name) const
{
    return TString::fromLocal(MangleKeepingText(name).toStdString());
}

// A bare NULL has no character type of its own, so for strings it is cast to give the expression
// one.
TString MySQLBase4Dialect::FormatNULL(DataType type) const
{
    return TString(type == DT_STRING ? u"CAST(NULL AS CHAR(1))" : u"NULL");
}

TString MySQLBase4Dialect::FormatTrueFalse(bool value) const
{
    return TString(value ? u"1" : u"0");
}

TString MySQLBase4Dialect::FormatSetIsolationLevel(IsolationLevel level) const
{
    // Unspecified names no level that could be set, so it is refused along with values beyond
    // Serializable. With SESSION the statement affects the later transactions of the connection,
    // not one already under way.
    if (!(level > Unspecified && level <= Serializable))
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"il > Unspecified && il <= Serializable"));
    return TFormatString(u"SET SESSION TRANSACTION ISOLATION LEVEL %1").arg(GetIsolationLevelString(level)).str();
}

BaseDialect::DataValueFormatter *MySQLBase4Dialect::MakeDataValueFormatter() const
{
    return new MySQLBase4DataValueFormatter(*this);
}

// The table text goes in as given, so the caller must have quoted it already.
std::vector<TString> MySQLBase4Dialect::FormatDropTable(const TString &table) const
{
    return {u"DROP TABLE IF EXISTS " + table};
}

std::vector<TString> MySQLBase4Dialect::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return FormatBulkInsert(table, columns, tuples, kInsertStatementLength);
}

// <=> is MySQL's equality that treats NULL as a value: NULL <=> NULL is 1 and NULL <=> 5 is 0,
// where plain = would give NULL in both cases. The distinct form is its negation and so never
// yields NULL either.
TString MySQLBase4Dialect::FormatIsDistinct(const TString &left, const TString &right, DataType, bool notDistinct) const
{
    return TFormatString(notDistinct ? u"(%1 <=> %2)" : u"(NOT (%1 <=> %2))").arg(left).arg(right).str();
}

// MySQL has no FULL OUTER JOIN; the empty text tells the caller that this join cannot be written.
TString MySQLBase4Dialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    if (type == JT_FULL_OUTER)
        return TString();
    return SQLDialect::FormatJoin(left, right, type, condition);
}

TString MySQLBase4Dialect::FormatOrderBy(const TString &, const TString &expression, SortDirection direction) const
{
    return expression + (direction == SD_ASCENDING ? u" ASC" : u" DESC");
}

// Writes a plain SELECT, or a CREATE TABLE from that SELECT when a target is given. Samples are
// handled first by wrapping the complete query and calling this method again without a sample
// unit, so only the inner call's result reaches the target. For 10 records and the target `t` the
// text is CREATE TABLE `t`, then the SELECT, then LIMIT 10.
std::vector<TString> MySQLBase4Dialect::FormatSelectInto(const char16_t *selectList,
    const std::vector<TString> &columns, const char16_t *from, const char16_t *where, const char16_t *groupBy,
    const char16_t *having, const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    const SQL::SelectTop limit(top, units);
    if (limit.IsLimited() && limit.IsSample()) {
        // The inner query carries the grouping, HAVING and ordering but no limit and no target, so
        // sampling works on finished result rows and not on the source rows. Both uses below give
        // it an alias because MySQL demands one for a derived table.
        const TString inner =
            FormatSelect(selectList, from, where, groupBy, having, orderBy, SQL::SelectTop::kNoLimit, ST_RECORDS);
        if (units == ST_SAMPLE_PERCENT) {
            const TString source = TFormatString(u"(%1) AS `CorvaneSamplePercent`").arg(inner).str();
            // Each row is kept or dropped on its own: for 10 percent, rows whose rand() falls
            // below 0.1 stay. The number of rows returned therefore varies from run to run around
            // the share asked for.
            const TString condition = TFormatString(u"rand() < (%1 / 100)").arg(limit.RealText()).str();
            return FormatSelectInto(u"*", columns, source.c_str(), condition.c_str(), nullptr, nullptr, nullptr,
                SQL::SelectTop::kNoLimit, ST_RECORDS, target);
        }
        // Here the count is exact: the rows are put in random order and the first top of them are
        // taken, or all of them if there are fewer. The server has to order the whole inner result
        // to do so.
        const TString source = TFormatString(u"(%1) AS `CorvaneSampleRecords`").arg(inner).str();
        return FormatSelectInto(
            u"*", columns, source.c_str(), nullptr, nullptr, nullptr, u"rand()", top, ST_RECORDS, target);
    }
    // The first rows as a share of all rows cannot be written as a LIMIT.
    if (limit.IsLimited() && units == ST_PERCENT)
        throw DataSourceException(TString(u"The server takes no percentage of rows."), kQueryCompile);

    TString statement;
    // This branch needs an actual limit. With ST_QUERY_LIMIT but no limit, the ordinary clauses
    // below are written and the FROM text is treated as a source again.
    if (limit.IsLimited() && units == ST_QUERY_LIMIT) {
        // The FROM text is the whole query: only its limit is added.
        COR_CHECK(IsClause(from));
        statement = from;
    } else {
        AppendClause(statement, u"SELECT ", selectList);
        AppendClause(statement, u"\nFROM ", from);
        AppendClause(statement, u"\nWHERE ", where);
        AppendClause(statement, u"\nGROUP BY ", groupBy);
        AppendClause(statement, u"\nHAVING ", having);
        AppendClause(statement, u"\nORDER BY ", orderBy);
    }
    // LIMIT has to follow ORDER BY in MySQL's grammar, so it is added after all the other clauses.
    if (limit.IsLimited())
        statement += u"\nLIMIT " + limit.Int32Text();
    // A limited whole query is returned as it is even when a target is given; in the other cases a
    // non-empty target turns the SELECT into a table creation.
    if (IsClause(target) && !(limit.IsLimited() && units == ST_QUERY_LIMIT))
        return FormatCreateTableAs(TString(target), statement);
    return {statement};
}

std::vector<TString> MySQLBase4Dialect::FormatExplainPlan(const TString &query) const
{
    return {u"EXPLAIN " + query};
}

std::vector<TString> MySQLBase4Dialect::FormatCreateTable(
    const QualifiedName &table, bool, bool, const std::vector<SQL::ColumnDefinition> &columns) const
{
    std::vector<TString> definitions;
    for (const SQL::ColumnDefinition &column : columns) {
        TString definition = FormatColumnDefinition(column);
        // A column whose definition comes back empty is left out of the table. At least one must
        // remain, because MySQL does not accept an empty column list.
        if (!definition.empty())
            definitions.push_back(std::move(definition));
    }
    COR_CHECK(!definitions.empty());
    return {TFormatString(u"CREATE TABLE %1 (\n\t%2\n\t)")
                .arg(QuoteQualifiedName(table))
                .arg(JoinString(definitions, TString(u",\n\t")))
                .str()};
}

TString MySQLBase4Dialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    const char16_t *type = nullptr;
    switch (column.dataType) {
    case DT_STRING:
        // A 4.0 server stores 8-bit text.
        return SQLDialect::FormatColumnDefinition(column.WithType(DT_STRING, OLEDBType::DBTYPE_STR));
    case DT_DATETIME:
        // DATETIME is the default; only the pure date and pure time remote types get the narrower
        // column.
        type = column.oleDbType == OLEDBType::DBTYPE_DBDATE ? u"DATE"
            : column.oleDbType == OLEDBType::DBTYPE_DBTIME  ? u"TIME"
                                                            : u"DATETIME";
        break;
    case DT_BOOLEAN:
        // Matches the 1 and 0 that FormatTrueFalse and the formatter's InspectBool write for
        // booleans.
        type = u"TINYINT";
        break;
    case DT_DATE:
        // Despite its name DBTYPE_DATE holds a time of day as well, so it gets a DATETIME column
        // like a timestamp; a DATE column would drop the time.
        type = column.oleDbType == OLEDBType::DBTYPE_DATE || column.oleDbType == OLEDBType::DBTYPE_DBTIMESTAMP
            ? u"DATETIME"
            : u"DATE";
        break;
    default:
        return SQLDialect::FormatColumnDefinition(column);
    }
    return QuoteIdentifier(column.name) + u" " + type + (column.nullable ? u"" : u" NOT NULL");
}

// String columns may be indexed by a prefix of their text, which MySQL requires for BLOB and TEXT.
// With the cap of 63, a length of 255 gives (63), a length of 20 gives (20), and a BLOB of unknown
// length gives (63). A string column that is neither marked as a BLOB nor given a length is
// indexed whole, as are all other types.
TString MySQLBase4Dialect::FormatCreateIndex(
    const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const
{
    TString prefix;
    if (column.dataType == DT_STRING) {
        const auto blob = column.attributes.find(TString(MySQLConstants::attrMySQLBlobText));
        // The attribute counts only as a real boolean that is true. The order matters: a missing,
        // special or differently typed value is ruled out before GetBool reads it.
        const bool isBlob = blob != column.attributes.end() && !blob->second.IsSpecial() &&
            blob->second.GetDataType() == DT_BOOLEAN && blob->second.GetBool();
        if (isBlob || column.length) {
            const uint64_t length = std::min(column.length.value_or(kIndexPrefixLength), kIndexPrefixLength);
            prefix = TFormatString(u"(%1)").arg(static_cast<unsigned long long>(length)).str();
        }
    }
    return TFormatString(u"CREATE INDEX %1 ON %2 (%3%4)")
        .arg(QuoteQualifiedName(index))
        .arg(QuoteQualifiedName(table))
        .arg(QuoteIdentifier(column.name))
        .arg(prefix)
        .str();
}

TString MySQLBase4Dialect::FormatKillSession(const TString &session) const
{
    // An empty id yields an empty text, but an id made only of blanks passes this test and is
    // refused below, since nothing is left after trimming.
    if (session.empty())
        return TString();
    // The id reaches the statement unquoted: only a number may.
    const std::string digits = session.trimmed().toUtf8();
    uint64_t id = 0;
    const char *end = digits.data() + digits.size();
    const std::from_chars_result read = std::from_chars(digits.data(), end, id);
    // The number must use up the whole text: "12abc" stops before the end, "+5" does not parse,
    // and a value beyond 64 bits sets an error code. The statement is then written from the parsed
    // number and not from the input, so " 0042 " gives KILL 42.
    const bool decimal = !digits.empty() && digits.front() != '-' && read.ec == std::errc() && read.ptr == end;
    if (!decimal)
        throw DataSourceException(TString(u"A session to end must be a number; the session id given is not one."),
            DataSourceExceptionTypes::kQueryCompile);
    return u"KILL " + TString::number(static_cast<unsigned long long>(id));
}

// Both texts go in unchanged, so the table name must already be quoted. No column list is written:
// names and types come from the query.
std::vector<TString> MySQLBase4Dialect::FormatCreateTableAs(const TString &table, const TString &query) const
{
    return {TFormatString(u"CREATE TABLE %1\n%2").arg(table).arg(query).str()};
}

// MySQLBase41Dialect.

MySQLBase41Dialect::MySQLBase41Dialect(const TString &className) : MySQLBase4Dialect(className)
{
    // The 4.0 constructor has already run, so this replaces its version, and the 4.1 functions are
    // added on top of the 4.0 table.
    SetVersion(MySQLConstants::sVersion41);
    AddFunctionTable(MySQLBase41FunctionTable(), true);
    FillCollationTables();
}

MySQLBase41Dialect::~MySQLBase41Dialect() = default;

const MySQLBase41Dialect *MySQLBase41Dialect::Singleton(const TString &className)
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MySQLBase41Dialect>(&slot, className);
}

BaseDialect::DataValueFormatter *MySQLBase41Dialect::MakeDataValueFormatter() const
{
    return new MySQLBase41DataValueFormatter(*this);
}

ICUDateFormatConverter *MySQLBase41Dialect::MakeDateFormatConverter() const
{
    return new MySQLBaseDateFormatConverter();
}

// MySQLBase41UnicodeDriverDialect.

MySQLBase41UnicodeDriverDialect::MySQLBase41UnicodeDriverDialect(const TString &className)
    : MySQLBase41Dialect(className)
{ }

MySQLBase41UnicodeDriverDialect::~MySQLBase41UnicodeDriverDialect() = default;

const MySQLBase41UnicodeDriverDialect *MySQLBase41UnicodeDriverDialect::Singleton(const TString &className)
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MySQLBase41UnicodeDriverDialect>(&slot, className);
}

BaseDialect::DataValueFormatter *MySQLBase41UnicodeDriverDialect::MakeDataValueFormatter() const
{
    return new MySQLBase41UnicodeDriverDataValueFormatter(*this);
}

// Skips the 8-bit round trip of the 4.0 dialect, so characters outside ASCII stay as they are.
TString MySQLBase41UnicodeDriverDialect::MangleIdentifier(const TString &name) const
{
    return MangleKeepingText(name);
}

// The literal formatters.

void MySQLBase4Dialect::MySQLBase4DataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"1" : u"0"));
}

void MySQLBase4Dialect::MySQLBase4DataValueFormatter::InspectDate(const DateTime &value)
{
    // Adding zero days leaves the value unchanged but makes the server read the text as a date.
    // The 4.1 formatter uses DATE() instead.
    SetResult(u"ADDDATE('" + FormatMoment(value, DTPF_DATE) + u"', INTERVAL 0 DAY)");
}

void MySQLBase4Dialect::MySQLBase4DataValueFormatter::InspectDatetime(const DateTime &value)
{
    // The zero interval is in seconds so that the expression keeps its time of day. The format
    // with a fraction is used even for whole seconds, unlike in the 4.1 formatter.
    SetResult(u"ADDDATE('" + FormatMoment(value, DTPF_DATETIME_FRACTION) + u"', INTERVAL 0 SECOND)");
}

void MySQLBase4Dialect::MySQLBase4DataValueFormatter::InspectString(const Collation &, const TString &text)
{
    // An empty text passes this test too, as all_of holds for no characters, and so is written as
    // ''.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t character) { return character <= 126; });
    if (ascii) {
        SetResult(GetDialect().QuoteStringLiteral(text));
        return;
    }
    // What an 8-bit driver sends: each byte of the UTF-8 form as one character.
    const std::string bytes = text.toStdString();
    TString eightBit;
    eightBit.reserve(bytes.size());
    // The cast keeps bytes above 127 in the range 128 to 255; a signed char would be extended to
    // something like 0xFFC3. An é becomes the bytes C3 A9 and so the two characters U+00C3 and
    // U+00A9.
    for (const char byte : bytes)
        eightBit.push_back(static_cast<unsigned char>(byte));
    SetResult(eightBit.empty() ? TString() : GetDialect().QuoteStringLiteral(eightBit));
}

void MySQLBase41Dialect::MySQLBase41DataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"DATE('" + FormatMoment(value, DTPF_DATE) + u"')");
}

void MySQLBase41Dialect::MySQLBase41DataValueFormatter::InspectDatetime(const DateTime &value)
{
    // The fraction is written only when there is one, so a whole second gets the shorter literal.
    const int format = value.GetFraction() > 0.0 ? DTPF_DATETIME_FRACTION : DTPF_DATETIME;
    SetResult(u"TIMESTAMP('" + FormatMoment(value, format) + u"')");
}

// Chooses between a quoted literal and hexadecimal. Printable ASCII is always quoted. Other text,
// control characters included, goes out in hexadecimal when the introducer is _utf8 or missing,
// because the bytes encoded are UTF-8. Under any other character set those bytes would be misread,
// so the text stays quoted behind its introducer.
void MySQLBase41Dialect::MySQLBase41DataValueFormatter::InspectString(const Collation &collation, const TString &text)
{
    const bool printable =
        std::all_of(text.begin(), text.end(), [](char16_t character) { return character >= 32 && character <= 126; });
    const TString introducer = m_dialect->GetCharsetIntroducer(collation);
    if (printable || !(introducer.empty() || introducer == u"_utf8")) {
        SetResult(introducer + m_dialect->QuoteStringLiteral(text));
        return;
    }
    if (!introducer.empty()) {
        // The space keeps the introducer from running into the hexadecimal digits and being read
        // as one name; in the quoted form the quote itself separates them.
        SetResult(introducer + u" " + HexEncode(text));
        return;
    }
    // Bare hexadecimal is a binary string to the server: the bytes are UTF-8, so say so, in the
    // four-byte set only where the three-byte one cannot hold the text (older servers lack it).
    const bool beyondBmp =
        std::any_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; });
    SetResult(TString(beyondBmp ? u"_utf8mb4 " : u"_utf8 ") + HexEncode(text));
}

void MySQLBase41UnicodeDriverDialect::MySQLBase41UnicodeDriverDataValueFormatter::InspectString(
    const Collation &collation, const TString &text)
{
    // The qualified call goes straight to the general formatter, so the introducer and hexadecimal
    // choices of the 4.1 formatter do not apply with a Unicode driver.
    BaseDialect::DataValueFormatter::InspectString(collation, text);
}
