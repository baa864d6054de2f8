/*
 * Writes the SQL text sent to Kognitio servers: literals, table creation, limited selections,
 * conversions and rounding. The constructor hands a shared property set to the generic ODBC
 * dialect and then runs InitDialect. Formatting methods fill templates and return text without
 * running it, and several pass cases that need no special form to the base class. FormatSelectInto
 * builds a plain query first and, when a target is named, wraps it through FormatCreateTableAs.
 * The dialect object and its properties sit in static slots, so callers share one of each.
 */
#include "connectors/kognitio/KognitioDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/kognitio/KognitioFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordata/SelectClauses.h"
#include "platform/cordata/SelectTop.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <initializer_list>
#include <utility>

namespace KognitioText {

using Expression::Type;

// OLE DB storage types of the column definitions.
constexpr int32_t kOleDbSingle = 4;
constexpr int32_t kOleDbDouble = 5;

// The longest INSERT statement FormatInsert writes.
constexpr uint64_t kInsertStatementLength = 32768;

// A sample of more than all rows is the whole table.
constexpr double kWholeTablePercent = 100.0;

// The text ends in a blank because the CREATE templates put it directly before TABLE. Without the
// temporary flag the global flag has no effect.
const char16_t *TablePrefix(bool temporary, bool global)
{
    return !temporary ? u"" : global ? u"GLOBAL TEMPORARY " : u"LOCAL TEMPORARY ";
}

// The fixed ISO locale keeps a literal the same whatever the user's regional settings are.
TString FormatIsoDateTime(const DateTime &value, int format)
{
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

// Pairs are directional, source first, so Real to Int and Int to Real are listed separately. A
// pair given twice is kept once.
std::set<uint16_t> TypePairs(std::initializer_list<std::pair<Type, Type>> pairs)
{
    std::set<uint16_t> set;
    for (const auto &[from, to] : pairs)
        set.insert(GenericODBC::TypeConversionPair(from, to));
    return set;
}

} // namespace KognitioText

KognitioDialect::KognitioDialect()
    : GenericODBCDetectedDialect(TString(KognitioConstants::valueClassAttr), VersionNumber(), GetProperties())
{
    // Called from this constructor's body and not left to the base's, because virtual calls made
    // during base construction would not yet reach the overrides of this class, such as
    // DefineIndependentFunctions.
    InitDialect();
}

const KognitioDialect *KognitioDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<KognitioDialect>(&slot);
}

const GenericODBC::DialectProperties &KognitioDialect::GetProperties()
{
    // This slot must stay separate from the one in Singleton: each holds a pointer to a different
    // type of object behind void *.
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &KognitioDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> KognitioDialect::BuildProperties()
{
    using Expression::Type;
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 127;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    properties->flag1 = true;
    properties->flag4 = true;
    properties->supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 41};
    properties->capabilities = {1406951231, 1079811207, 1887349449, 518872006, 1402415088, 28241181, 819410668,
        556628422, 710379188, 1903654490, 1156474453, 245420800, 1712423702, 1667510472, 1920502042, 862665345,
        845082322, 1430333930, 2142530211, 196429201, 668273753, 495250335, 1117358723, 767024100};
    properties->secondaryCapabilities = {1156474453, 1712423702, 1667510472, 2095811703, 767024100};
    properties->codeSet = {0, 1, 2, 6, 7, 14, 16, 17, 18, 19};
    properties->datePartSet = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    properties->datePartSetsA[1] = {0, 2, 4, 7, 8, 9};
    properties->datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    properties->datePartSetC = {0, 2, 4, 7, 8, 9};
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    // Numbers have no direct pair with Bool, Date or DateTime here; Str is the only type paired
    // with all the others in both directions.
    properties->typeConversions = KognitioText::TypePairs({{b, b}, {b, s}, {r, r}, {r, i}, {r, s}, {i, r}, {i, i},
        {i, s}, {s, b}, {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}});
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3, 4};
    properties->topStyle = GenericODBC::TS_TOP;
    return properties;
}

TString KognitioDialect::MangleIdentifier(const TString &name) const
{
    TString mangled = SQLDialect::MangleIdentifier(name);
    // Trimming comes after the mangling so that a blank left at the end by the mangling goes too.
    mangled.TrimRight();
    return mangled;
}

TString KognitioDialect::FormatNULL(DataType type) const
{
    // The cast gives the NULL a definite type, which a bare NULL lacks.
    if (type == DT_UNKNOWN)
        return TString(u"CAST(NULL AS INT)");
    return GenericODBCDetectedDialect::FormatNULL(type);
}

BaseDialect::DataValueFormatter *KognitioDialect::MakeDataValueFormatter() const
{
    // Nothing here keeps the new formatter, so releasing it is up to the caller.
    return new KognitioDataValueFormatter(*this);
}

std::vector<TString> KognitioDialect::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return FormatBulkInsert(table, columns, tuples, KognitioText::kInsertStatementLength);
}

std::vector<TString> KognitioDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    using SQL::AppendClause;
    const SQL::SelectTop limit(top, units);
    // Only a row limit and a sample percentage have a clause; dropping any other limit would
    // answer with rows the caller did not ask for.
    if (limit.IsLimited() && units != ST_RECORDS && units != ST_SAMPLE_PERCENT) {
        // Thrown before any text is built, so the caller gets either a complete statement or none.
        throw DataSourceException(
            TFormatString(u"The server takes no row limit of units %1.").arg(static_cast<int>(units)).str(),
            DataSourceExceptionTypes::kQueryCompile);
    }
    TString statement;
    AppendClause(statement, u"SELECT ", selectList);
    AppendClause(statement, u"\nFROM ", from);
    // Exactly 100 percent still gets the clause; 150 percent gets none and reads the whole table.
    // The sample belongs to the FROM clause, so it must be written before WHERE.
    if (limit.IsLimited() && units == ST_SAMPLE_PERCENT && top <= KognitioText::kWholeTablePercent)
        statement += u"\n TABLESAMPLE(" + limit.RealText() + u")";
    AppendClause(statement, u"\nWHERE ", where);
    AppendClause(statement, u"\nGROUP BY ", groupBy);
    AppendClause(statement, u"\nHAVING ", having);
    AppendClause(statement, u"\nORDER BY ", orderBy);
    // LIMIT follows ORDER BY so that it cuts the sorted rows: a top of 10 keeps the first ten in
    // that order.
    if (limit.IsLimited() && units == ST_RECORDS)
        statement += u"\nLIMIT " + limit.Int32Text();
    // The flags ask for data, temporary and not global. The limit is already inside the query, so
    // the new table holds just the limited rows.
    if (SQL::IsClause(target))
        return FormatCreateTableAs(target, columns, statement.c_str(), true, true, false);
    return {statement};
}

std::vector<TString> KognitioDialect::FormatExplainPlan(const TString &query) const
{
    return {u"EXPLAIN " + query};
}

std::vector<TString> KognitioDialect::FormatCreateTableAs(const char16_t *table, const std::vector<TString> &,
    const char16_t *query, bool withData, bool temporary, bool global) const
{
    // A missing name would leave CREATE TABLE without its object; a null query, by contrast, is
    // replaced by empty text below.
    COR_CHECK(SQL::IsClause(table));
    TString statement = TFormatString(u"CREATE %1TABLE %2 AS \n\t%3\n\t\n%4")
                            .arg(KognitioText::TablePrefix(temporary, global))
                            .arg(table)
                            .arg(query ? query : u"")
                            .arg(withData ? u"WITH DATA" : u"WITH NO DATA")
                            .str();
    // By the SQL standard's default a temporary table is emptied at commit, so without this clause
    // the rows would be gone for later statements.
    if (temporary)
        statement += u"\nON COMMIT PRESERVE ROWS";
    return {statement};
}

std::vector<TString> KognitioDialect::FormatCreateTable(
    const QualifiedName &table, bool temporary, bool global, const std::vector<SQL::ColumnDefinition> &columns) const
{
    // A second check follows the loop, because a list with columns can still yield no definition,
    // and empty parentheses are not valid SQL.
    COR_CHECK(!columns.empty());
    std::vector<TString> definitions;
    for (const SQL::ColumnDefinition &column : columns) {
        TString definition = FormatColumnDefinition(column);
        // Skipping an empty definition keeps a stray comma out of the joined list.
        if (!definition.empty())
            definitions.push_back(std::move(definition));
    }
    COR_CHECK(!definitions.empty());
    // The name is quoted here, unlike in FormatCreateTableAs, which takes it already quoted.
    TString statement = TFormatString(u"CREATE %1TABLE %2 (\n\t%3\n\t)")
                            .arg(KognitioText::TablePrefix(temporary, global))
                            .arg(QuoteQualifiedName(table))
                            .arg(JoinString(definitions, TString(u",\n\t")))
                            .str();
    if (temporary)
        statement += u" ON COMMIT PRESERVE ROWS";
    return {statement};
}

TString KognitioDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    const char16_t *type = nullptr;
    // A real with another storage type matches neither branch and is left to the platform's
    // definition.
    if (column.dataType == DT_REAL && column.oleDbType == KognitioText::kOleDbSingle)
        type = u"FLOAT";
    else if (column.dataType == DT_REAL && column.oleDbType == KognitioText::kOleDbDouble)
        type = u"DOUBLE";
    else if (column.dataType == DT_BOOLEAN)
        type = u"TINYINT";
    if (!type)
        return SQLDialect::FormatColumnDefinition(column);
    // A column Price, real, of storage type 5 and not nullable, becomes "Price" DOUBLE NOT NULL.
    return QuoteIdentifier(column.name) + u" " + type + (column.nullable ? u"" : u" NOT NULL");
}

void KognitioDialect::DefineIndependentFunctions()
{
    // The base's functions are defined first, so the Kognitio rows are added to a set that already
    // holds them.
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(KognitioFunctionTable(), true);
}

TString KognitioDialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    using Expression::Type;
    const char16_t *conversion = nullptr;
    // The target type picks the conversion; the source matters for Int and Str only. Pairs that
    // leave the pointer null, such as Bool to Str, go to the base class.
    switch (to) {
    case Type::Date:
        conversion = u"CAST(%1 AS DATE)";
        break;
    case Type::DateTime:
        conversion = u"CAST(%1 AS TIMESTAMP)";
        break;
    case Type::Int:
        // Text is read as FLOAT first so that a string with a decimal point, such as '12.0', can
        // be converted as well.
        conversion = from == Type::Real ? u"CAST(%1 AS BIGINT)"
            : from == Type::Str         ? u"CAST(CAST(%1 AS FLOAT) AS BIGINT)"
                                        : nullptr;
        break;
    case Type::Str:
        conversion = from == Type::Real || from == Type::Int ? u"TO_CHAR( %1 )" : nullptr;
        break;
    default:
        break;
    }
    if (!conversion)
        return GenericODBCDetectedDialect::AddCorvaneTypeConversion(formula, from, to);
    return Expression::TranslateFormula(TString(conversion), {formula});
}

TString KognitioDialect::FormatIntegerPart(const TString &expression) const
{
    // Rounds toward zero: 2.7 takes FLOOR and gives 2, -2.7 takes CEIL and gives -2. The
    // expression is repeated in the text for every %1, so a long one grows the statement.
    return Expression::TranslateFormula(
        TString(u"CAST(CASE WHEN %1 >=0 THEN FLOOR(%1) ELSE CEIL(%1) END AS INT)"), {expression});
}

TString KognitioDialect::FormatFractionalPart(const TString &expression) const
{
    // Keeps the sign of the number: 2.7 gives 0.7 and -2.7 gives -0.7. There is no cast to INT
    // here, so the whole part need not fit that type.
    return Expression::TranslateFormula(
        TString(u"(%1 - CASE WHEN %1 >=0 THEN FLOOR(%1) ELSE CEIL(%1) END)"), {expression});
}

void KognitioDialect::KognitioDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"DATE'" + KognitioText::FormatIsoDateTime(value, DTPF_DATE) + u"'");
}

void KognitioDialect::KognitioDataValueFormatter::InspectDatetime(const DateTime &value)
{
    // At zero milliseconds the shorter format is used, so 12:30:05 is written without a fraction,
    // while 250 milliseconds select the format with one.
    const int format = value.GetMilliseconds() > 0 ? DTPF_DATETIME_FRACTION : DTPF_DATETIME;
    SetResult(u"TIMESTAMP'" + KognitioText::FormatIsoDateTime(value, format) + u"'");
}
