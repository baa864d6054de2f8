/*
 * Writes SQL for servers reached through a generic ODBC driver, steered by a DialectProperties
 * record that says what the server can do. Statement building passes through ApplyTop, which puts
 * the row limit where the server's style wants it or refuses with a query-compile exception.
 * Literals, NULL ordering, conversions and intervals are formatted from the same record or from
 * fixed SQL-92 and ODBC tables. GenericODBCDetectedDialect holds its own record and, when built
 * with a text, registers the functions and table rows that the record supports in its constructor.
 */
#include "platform/cordata/GenericODBCDialect.h"

#include "platform/cordata/GenericODBCFunctionTable.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace {

using DataSourceExceptionTypes::kQueryCompile;
using Expression::Type;

// SQL_NC_LOW of SQL_NULL_COLLATION: NULLs sort below every value, first ascending, last descending.
constexpr int32_t kNullsSortLow = 1;

// ODBC drivers report a blank as the quote when the server has no identifier quoting, so a blank
// becomes an empty quote. Any other text comes back untrimmed.
TString QuoteOf(const TString &identifierQuote)
{
    return identifierQuote.trimmed().empty() ? TString() : identifierQuote;
}

struct OdbcTypeName
{
    int32_t code;
    const char16_t *name;
};

// The type names of the ODBC CONVERT escape, by SQL type code.
constexpr OdbcTypeName kOdbcTypeNames[] = {{1, u"SQL_CHAR"}, {2, u"SQL_NUMERIC"}, {3, u"SQL_DECIMAL"},
    {4, u"SQL_INTEGER"}, {5, u"SQL_SMALLINT"}, {6, u"SQL_FLOAT"}, {7, u"SQL_REAL"}, {8, u"SQL_DOUBLE"},
    {9, u"SQL_DATE"}, {11, u"SQL_TIMESTAMP"}, {12, u"SQL_VARCHAR"}, {91, u"SQL_DATE"}, {93, u"SQL_TIMESTAMP"},
    {-1, u"SQL_LONGVARCHAR"}, {-2, u"SQL_BINARY"}, {-3, u"SQL_VARBINARY"}, {-4, u"SQL_LONGVARBINARY"},
    {-5, u"SQL_BIGINT"}, {-6, u"SQL_TINYINT"}, {-7, u"SQL_BIT"}, {-8, u"SQL_WCHAR"}, {-9, u"SQL_WVARCHAR"},
    {-10, u"SQL_WLONGVARCHAR"}};

// The SQL-92 name of an expression type; null for a type without one.
const char16_t *SQL92TypeName(Type type)
{
    switch (type) {
    case Type::Bool:
        return u"BOOLEAN";
    case Type::Real:
        return u"DOUBLE PRECISION";
    case Type::Int:
        return u"INTEGER";
    case Type::Str:
        return u"VARCHAR(255)";
    case Type::DateTime:
        return u"TIMESTAMP";
    case Type::Date:
        return u"DATE";
    // Types that end here give null: FormatNULLExpression then writes a bare NULL, while
    // AddSQL92TypeConversion stops at its check.
    default:
        return nullptr;
    }
}

[[noreturn]] void RefuseLimit(const char16_t *what)
{
    throw DataSourceException(TFormatString(u"The server takes no %1.").arg(what).str(), kQueryCompile);
}

} // namespace

namespace GenericODBC {

bool DialectProperties::operator==(const DialectProperties &other) const
{
    // One lambda builds the tuple for both sides, so the field order agrees. A field missing from
    // it would not count in the comparison, and two differing records would pass as equal.
    auto fields = [](const DialectProperties &p) {
        return std::tie(p.leadCode, p.leadFlag, p.maxIdentifierLength, p.identifierQuote, p.spareText,
            p.identifierChars, p.flag1, p.flag2, p.flag3, p.flag4, p.supportedAggregations, p.capabilities,
            p.secondaryCapabilities, p.codeSet, p.datePartSet, p.datePartSetsA, p.extraSetA, p.datePartSetB,
            p.extraSetB, p.datePartSetC, p.typeConversions, p.secondaryTypeConversions, p.odbcConversions, p.odbcTypeOf,
            p.smallSetA, p.smallSetB, p.topStyle, p.dbmsName, p.dbmsVersion, p.driverName, p.driverVersion,
            p.supportsSchemas, p.supportsCatalogs, p.functions, p.nullCollation, p.takesNullsOrdering,
            p.backslashEscapes);
    };
    return fields(*this) == fields(other);
}

} // namespace GenericODBC

GenericODBCDialect::GenericODBCDialect(TString connectionClass, VersionNumber version, const TString &identifierQuote)
    : SQLDialect(std::move(connectionClass), std::move(version), QuoteOf(identifierQuote), QuoteOf(identifierQuote))
{ }

GenericODBCDialect::GenericODBCDialect(const GenericODBCDialect &other) = default;

// Adds the row limit to a finished SELECT. With a top of 10, "SELECT a FROM t" becomes "SELECT TOP
// 10 a FROM t" for TS_TOP, while TS_LIMIT appends "LIMIT 10" on a new line. A limit the style
// cannot express throws instead of being dropped, since dropping it would return more rows than
// asked for.
TString GenericODBCDialect::ApplyTop(TString statement, double top, SortUnits units) const
{
    const SQL::SelectTop limit(top, units);
    if (!limit.IsLimited())
        return statement;
    const GenericODBC::TopStyle style = GetDialectLimitations().topStyle;
    if (limit.IsSample())
        RefuseLimit(u"sample of rows");
    const TString select(u"SELECT ");
    // The prefix is cut off by length below, so the text has to begin with exactly "SELECT ".
    COR_CHECK(statement.startsWith(select));
    const TString rest = statement.mid(select.size());
    if (units == ST_PERCENT) {
        if (style != GenericODBC::TS_TOP)
            RefuseLimit(u"percentage of rows");
        return u"SELECT TOP " + limit.RealText() + u" PERCENT " + rest;
    }
    switch (style) {
    case GenericODBC::TS_TOP:
        return u"SELECT TOP " + limit.Int32Text() + u" " + rest;
    case GenericODBC::TS_LIMIT:
        return statement + u"\nLIMIT " + limit.Int32Text();
    case GenericODBC::TS_FETCH_FIRST:
        return statement + u"\nFETCH FIRST " + limit.Int32Text() + u" ROWS ONLY";
    case GenericODBC::TS_SELECT_FIRST:
        return u"SELECT FIRST " + limit.Int32Text() + u" " + rest;
    case GenericODBC::TS_NONE:
        break;
    }
    RefuseLimit(u"row limit");
}

TString GenericODBCDialect::FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
    const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top, SortUnits units) const
{
    return ApplyTop(ComposeSelect(selectList, nullptr, from, where, groupBy, having, orderBy), top, units);
}

// Returns a single statement and does not use the unnamed list of texts. The target must be given,
// because a null target is how FormatSelect asks ComposeSelect for a plain SELECT.
std::vector<TString> GenericODBCDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    COR_CHECK(target && *target);
    return {ApplyTop(ComposeSelect(selectList, target, from, where, groupBy, having, orderBy), top, units)};
}

BaseDialect::DataValueFormatter *GenericODBCDialect::MakeDataValueFormatter() const
{
    return new GenericODBCDataValueFormatter(*this);
}

TString GenericODBCDialect::QuoteStringLiteral(const TString &text) const
{
    // A server that reads escapes would turn "C:\new" into a text with a line break, so such text
    // is refused instead of being stored or compared wrongly. Without the flag the base class
    // quotes it as usual.
    if (GetDialectProperties().backslashEscapes && text.find(u'\\') != TString::npos)
        throw DataSourceException(
            TString(u"The server reads a backslash in a literal as an escape: the text cannot be written."),
            kQueryCompile);
    return SQLDialect::QuoteStringLiteral(text);
}

TString GenericODBCDialect::FormatOrderBy(
    const TString &alias, const TString &expression, SortDirection direction) const
{
    const TString order = SQLDialect::FormatOrderBy(alias, expression, direction);
    if (!GetDialectProperties().takesNullsOrdering)
        return order;
    // Spelled out so that NULLs are lowest: first ascending, last descending. This agrees with
    // OrderByPutsNullsFirst, which returns true for such servers.
    return order + (direction == SD_DESCENDING ? u" NULLS LAST" : u" NULLS FIRST");
}

bool GenericODBCDialect::OrderByPutsNullsFirst() const
{
    const GenericODBC::DialectProperties &properties = GetDialectProperties();
    return properties.takesNullsOrdering || properties.nullCollation == kNullsSortLow;
}

// Overrides the record's style from now on. The separate m_topStyleSet flag lets an explicit
// TS_NONE win over the record as well.
void GenericODBCDialect::SetTopStyle(GenericODBC::TopStyle style)
{
    COR_CHECK(style >= GenericODBC::TS_NONE && style <= GenericODBC::TS_SELECT_FIRST);
    m_topStyle = style;
    m_topStyleSet = true;
}

GenericODBCLimitations GenericODBCDialect::GetDialectLimitations() const
{
    const GenericODBC::DialectProperties &properties = GetDialectProperties();
    GenericODBCLimitations limitations;
    limitations.maxIdentifierLength = properties.maxIdentifierLength;
    limitations.quotesIdentifiers = !QuoteOf(properties.identifierQuote).empty();
    limitations.supportsSchemas = properties.supportsSchemas;
    limitations.supportsCatalogs = properties.supportsCatalogs;
    // Kept as a plain integer until the range test below; a 99 in the record ends as TS_NONE, so
    // ApplyTop refuses row limits.
    const int32_t style = m_topStyleSet ? m_topStyle : properties.topStyle;
    // A record read from a definition may carry any number: a style not known writes no limit.
    limitations.topStyle = style >= GenericODBC::TS_NONE && style <= GenericODBC::TS_SELECT_FIRST
        ? static_cast<GenericODBC::TopStyle>(style)
        : GenericODBC::TS_NONE;
    return limitations;
}

Expression::FunctionRef GenericODBCDialect::ResolveCheckFunction(
    const Expression::FunctionReference &reference, bool allowPromotion) const
{
    return ResolveDependentFunction(reference, allowPromotion);
}

void GenericODBCDialect::InitDialect()
{
    for (const int32_t aggType : GetDialectProperties().supportedAggregations)
        AddSupportedAgg(aggType);
    DefineIndependentFunctions();
}

void GenericODBCDialect::DefineIndependentFunctions()
{
    AddFunctionTable(GenericODBCFunctionTable(), true);
}

bool GenericODBCDialect::HasCorvaneTypeConversion(Type from, Type to) const
{
    // The pair has a direction: a recorded Int to Str says nothing about Str to Int. Equal types
    // need no entry.
    return from == to || GetDialectProperties().typeConversions.count(GenericODBC::TypeConversionPair(from, to)) > 0;
}

// The target type alone picks the form. If odbcTypeOf maps Int to 4, the result is "{fn CONVERT(x,
// SQL_INTEGER)}"; without an entry it is "CAST(x AS INTEGER)". Whether the server has the
// conversion is not asked here; HasCorvaneTypeConversion answers that.
TString GenericODBCDialect::AddCorvaneTypeConversion(const TString &formula, Type from, Type to) const
{
    if (from == to)
        return formula;
    const std::map<uint8_t, int32_t> &odbcTypeOf = GetDialectProperties().odbcTypeOf;
    const auto odbcType = odbcTypeOf.find(static_cast<uint8_t>(to));
    if (odbcType != odbcTypeOf.end())
        return AddODBCTypeConversion(formula, odbcType->second);
    return AddSQL92TypeConversion(formula, to);
}

TString GenericODBCDialect::AddSQL92TypeConversion(const TString &formula, Type to, uint32_t length) const
{
    if (to == Type::Str)
        return TFormatString(u"CAST(%1 AS VARCHAR(%2))").arg(formula).arg(length).str();
    return AddSQL92TypeConversion(formula, to);
}

TString GenericODBCDialect::AddSQL92TypeConversion(const TString &formula, Type to) const
{
    const char16_t *name = SQL92TypeName(to);
    COR_CHECK(name);
    return TFormatString(u"CAST(%1 AS %2)").arg(formula).arg(name).str();
}

TString GenericODBCDialect::AddODBCTypeConversion(const TString &formula, int32_t odbcType) const
{
    for (const OdbcTypeName &type : kOdbcTypeNames) {
        if (type.code == odbcType)
            return TFormatString(u"{fn CONVERT(%1, %2)}").arg(formula).arg(type.name).str();
    }
    // Reached when the code is not in kOdbcTypeNames, so an unlisted code in the record ends in a
    // logic exception and no SQL is written.
    ThrowLogicException(TString(__FILE__), __LINE__, TFormatString(u"ODBC type %1 has a name").arg(odbcType).str());
}

// Cuts toward zero, so -2.7 gives -2 and 2.7 gives 2; FLOOR alone would give -3 for the first. The
// expression is written into the text three times.
TString GenericODBCDialect::FormatIntegerPart(const TString &expression) const
{
    return TFormatString(u"(CASE WHEN %1 < 0 THEN CEILING(%1) ELSE FLOOR(%1) END)").arg(expression).str();
}

TString GenericODBCDialect::FormatFractionalPart(const TString &expression) const
{
    return u"(" + expression + u" - " + FormatIntegerPart(expression) + u")";
}

namespace {

// The unit of each date part and how many of it one part is.
struct IntervalUnit
{
    const char16_t *keyword;
    int64_t factor;
};
// Looked up by date part, so the rows must stay in the order of Expression::DatePart. If
// kDatePartCount grew without a new row here, the code would still compile, with a null keyword
// and a factor of 0.
constexpr IntervalUnit kIntervalUnits[Expression::kDatePartCount] = {{u"YEAR", 1}, {u"MONTH", 3}, {u"MONTH", 1},
    {u"DAY", 1}, {u"DAY", 1}, {u"DAY", 1}, {u"DAY", 7}, {u"HOUR", 1}, {u"MINUTE", 1}, {u"SECOND", 1}};

} // namespace

// Two quarters come out as "INTERVAL '6' MONTH", with the unit outside the quotes. The product is
// formed in 64 bits because the factor is an int64_t.
TString GenericODBCDialect::FormatIntervalLiteral(int32_t count, Expression::DatePart part) const
{
    const IntervalUnit &unit = Expression::DatePartEntry(kIntervalUnits, part);
    return TFormatString(u"INTERVAL '%1' %2").arg(static_cast<long long>(count * unit.factor)).arg(unit.keyword).str();
}

// Puts the unit inside the quotes: two quarters give "INTERVAL '6 MONTH'".
TString GenericODBCDialect::FormatUnitInIntervalLiteral(int32_t count, Expression::DatePart part)
{
    const IntervalUnit &unit = Expression::DatePartEntry(kIntervalUnits, part);
    // In 64 bits: 2147483647 quarters are more months than 32 bits hold.
    return TFormatString(u"INTERVAL '%1 %2'").arg(static_cast<long long>(count) * unit.factor).arg(unit.keyword).str();
}

TString GenericODBCDialect::FormatNULLExpression(Type type) const
{
    const char16_t *name = SQL92TypeName(type);
    return name ? TFormatString(u"CAST(NULL AS %1)").arg(name).str() : TString(u"NULL");
}

void GenericODBCDialect::GenericODBCDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"{d '" + value.Format(TString(u"%Y-%m-%d")) + u"'}");
}

void GenericODBCDialect::GenericODBCDataValueFormatter::InspectDatetime(const DateTime &value)
{
    const TString pattern(value.GetMicroseconds() != 0 ? u"%Y-%m-%d %H:%M:%S.%f" : u"%Y-%m-%d %H:%M:%S");
    SetResult(u"{ts '" + value.Format(pattern) + u"'}");
}

// The base class reads identifierQuote before the record is moved into m_properties, as bases are
// initialised before members.
GenericODBCDetectedDialect::GenericODBCDetectedDialect(
    TString connectionClass, VersionNumber version, TString text, GenericODBC::DialectProperties properties)
    : GenericODBCDialect(std::move(connectionClass), std::move(version), properties.identifierQuote)
    , m_text(std::move(text))
    , m_properties(std::move(properties))
{
    if (m_properties.maxIdentifierLength > 0)
        m_maxIdentifierLength = m_properties.maxIdentifierLength;
    // Reported names are registered first, as entries with a name only; DefineReportedRows then
    // adds the typed rows.
    for (const TString &name : m_properties.functions) {
        auto function = std::make_shared<Expression::Function>();
        function->name = name;
        AddFunction(function, true);
    }
    DefineReportedRows();
}

void GenericODBCDetectedDialect::DefineReportedRows()
{
    AddSupportedAggs(
        std::vector<int>(m_properties.supportedAggregations.begin(), m_properties.supportedAggregations.end()));
    const auto reported = [this](const char16_t *name) {
        return std::any_of(m_properties.functions.begin(), m_properties.functions.end(),
            [name](const TString &function) { return function.EqualsNoCase(name); });
    };
    // Operators, NULL tests, conversions and aggregations are SQL-92's; a scalar function is the
    // server's only when its driver reports it (or the server is known to have it).
    constexpr uint32_t kScalar = Expression::FC_NUMBER | Expression::FC_STRING | Expression::FC_DATE;
    constexpr uint32_t kLanguage =
        Expression::FC_OPERATOR | Expression::FC_LOGICAL | Expression::FC_TYPE_CONVERSION | Expression::FC_AGGREGATE;
    const FunctionTable::Table &table = GenericODBCFunctionTable();
    std::vector<FunctionTable::Row> rows;
    for (size_t index = 0; index < table.count; ++index) {
        const FunctionTable::Row &row = table.rows[index];
        // A row with both kinds of bit counts as language and is taken without asking. Date-part
        // formula and object rows have category 0, so they are taken too, and reported is not
        // called with their null name.
        const bool scalar = (row.category & kScalar) != 0 && (row.category & kLanguage) == 0;
        if (!scalar || reported(row.name))
            rows.push_back(row);
    }
    AddFunctionTable(rows.data(), rows.size(), true);
}

GenericODBCDetectedDialect::GenericODBCDetectedDialect(
    TString connectionClass, VersionNumber version, const GenericODBC::DialectProperties &properties)
    : GenericODBCDialect(std::move(connectionClass), std::move(version), properties.identifierQuote)
    , m_properties(properties)
{
    if (m_properties.maxIdentifierLength > 0)
        m_maxIdentifierLength = m_properties.maxIdentifierLength;
}

// Observers of the original are not carried over: Observable starts fresh, while the text, the
// record and the typed NULL setting are copied.
GenericODBCDetectedDialect::GenericODBCDetectedDialect(const GenericODBCDetectedDialect &other)
    : GenericODBCDialect(other)
    , Observable()
    , m_text(other.m_text)
    , m_properties(other.m_properties)
    , m_typedNullText(other.m_typedNullText)
{ }

TString GenericODBCDetectedDialect::FormatNullText(Expression::Type type) const
{
    // A typed NULL for Int is "CAST(NULL AS INTEGER)"; a type without an SQL-92 name gets a bare
    // NULL either way.
    return m_typedNullText ? FormatNULLExpression(type) : TString(u"NULL");
}

GenericODBCDetectedDialect::~GenericODBCDetectedDialect() = default;
