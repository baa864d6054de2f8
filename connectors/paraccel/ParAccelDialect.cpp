/*
 * Writes SQL in the ParAccel dialect: literals, identifiers, column definitions, batched inserts,
 * limited and sampled selects, and temporary tables made from a query. A base dialect holds the
 * shared properties and most of the formatting, and the version dialects set their version and add
 * function rows or replace a method. Values reach SQL text through formatter objects that visit
 * them, with a special formatter for inserts. Each dialect is reached through a Singleton backed
 * by a slot of its own.
 */
#include "connectors/paraccel/ParAccelDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/paraccel/ParAccelFunctionTable.h"
#include "platform/corcore/CollationAdapter.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/ICUUtils.h"
#include "platform/corcore/TLocale.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/SelectClauses.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <iterator>

namespace ParAccelText {

constexpr int32_t kOleDbNarrowString = 129;
constexpr int32_t kOleDbTime = 134;
constexpr int32_t kOleDbTimestamp = 135;

// The longest text FormatInsert hands the server.
constexpr uint64_t kInsertTextLength = 32768;

// A NULL of each value type, by DataType; strings (and values of no type) are the base's NULL.
constexpr const char16_t *kInsertNullTypes[] = {
    u"INTEGER", u"DOUBLE PRECISION", nullptr, u"TIMESTAMP", u"BOOLEAN", u"DATE"};

// The ISO locale keeps the text independent of the user's regional settings, so the server reads
// the same literal everywhere.
TString FormatIsoDate(const DateTime &value, int format)
{
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

} // namespace ParAccelText

// The values of an INSERT: NULLs typed by their value type, so that the server need not guess.
class ParAccelInsertDataFormatter : public ParAccelDialect::ParAccelDataValueFormatter
{
public:
    explicit ParAccelInsertDataFormatter(const ParAccelDialect &dialect) : ParAccelDataValueFormatter(dialect) { }

    // Strings and values without a type take the inherited path. For other types the kind is not
    // looked at: each special value is written as the typed NULL of its column type.
    void InspectSpecial(DataValueTypes::Special kind, DataType type) override
    {
        if (type == DT_STRING || type == DT_UNKNOWN) {
            ParAccelDataValueFormatter::InspectSpecial(kind, type);
            return;
        }
        // The cast holds because the constructor accepts nothing but a ParAccelDialect.
        SetResult(static_cast<const ParAccelDialect &>(GetDialect()).FormatInsertNull(type));
    }
};

ParAccelDialect::ParAccelDialect()
    : GenericODBCDetectedDialect(TString(ParAccelConstants::valueClassAttr), VersionNumber(), GetProperties())
{
    InitDialect();
}

const ParAccelDialect *ParAccelDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ParAccelDialect>(&slot);
}

// Static because the constructor passes the result to its base class, before the object itself
// exists.
const GenericODBC::DialectProperties &ParAccelDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &ParAccelDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> ParAccelDialect::BuildProperties()
{
    using Expression::Type;
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 126;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    properties->flag1 = true;
    properties->flag4 = false;
    properties->supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41};
    properties->capabilities = {28241181, 196429201, 245420800, 495250335, 518872006, 556628422, 668273753, 767024100,
        819410668, 845082322, 862665345, 981948050, 1044427931, 1079811207, 1117358723, 1156474453, 1402415088,
        1406951231, 1430333930, 1455028237, 1527459550, 1621516105, 1667510472, 1712423702, 1887349449, 1903654490,
        1920502042, 2095811703};
    properties->secondaryCapabilities = {
        196429201, 245420800, 767024100, 1156474453, 1667510472, 1712423702, 1818300289, 2095811703};
    properties->codeSet = {0, 1, 2, 4, 5, 6, 7, 8, 11, 13, 14, 15, 17, 18, 19, 24};
    properties->datePartSet = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    properties->datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    // The pairs list each allowed conversion as from and to, and a direction must be listed to
    // count. Bool converts only to itself and Str, and Int has no pair to Bool; Str reaches all
    // six types.
    for (const auto &[from, to] :
        std::initializer_list<std::pair<Type, Type>>{{b, b}, {b, s}, {r, r}, {r, i}, {r, s}, {i, r}, {i, i}, {i, s},
            {s, b}, {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}})
        properties->typeConversions.insert(GenericODBC::TypeConversionPair(from, to));
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3, 4};
    properties->topStyle = GenericODBC::TS_TOP;
    return properties;
}

TString ParAccelDialect::FormatInsertNull(DataType type) const
{
    return FormatTypedNULL(ParAccelText::kInsertNullTypes, std::size(ParAccelText::kInsertNullTypes), type);
}

TString ParAccelDialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    // The invalid marker is refused before the arithmetic. The server's number is the enumerator's
    // value plus one, so value 0 is written as 1 and value 6 as 7.
    COR_CHECK(sow != Expression::DSW_INVALID);
    return TString::number(static_cast<long long>(sow) + 1);
}

TString ParAccelDialect::QuoteStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    return QuoteWithBackslashes(text, false);
}

TString ParAccelDialect::MangleIdentifier(const TString &name) const
{
    // Lower-casing comes after the base's mangling, so names that differ only in case end up the
    // same.
    TString mangled = GenericODBCDetectedDialect::MangleIdentifier(name);
    mangled.MakeLower();
    return mangled;
}

BaseDialect::DataValueFormatter *ParAccelDialect::MakeDataValueFormatter() const
{
    return new ParAccelDataValueFormatter(*this);
}

std::vector<TString> ParAccelDialect::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return FormatBulkInsert(table, columns, tuples, ParAccelText::kInsertTextLength);
}

// Writes one INSERT per tuple and packs them into texts for the server, in the order of the
// tuples. A maxLength of 0 means no limit, so everything lands in one text. The tuple list must
// not be empty, and each tuple needs exactly one value per column, in column order. Column names
// are quoted here, but the table name goes in as given.
std::vector<TString> ParAccelDialect::FormatBulkInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples,
    uint64_t maxLength) const
{
    COR_CHECK(!tuples.empty());
    std::vector<TString> names;
    for (const SQL::ColumnDefinition &column : columns)
        names.push_back(QuoteIdentifier(column.name));
    const size_t nCols = names.size();
    const TString columnList = JoinString(names, TString(u", "));

    std::vector<TString> batches;
    TString batch;
    batch.reserve(65536);
    // Reused for each row; the size check below guarantees that every slot is overwritten, so no
    // value of an earlier row is left behind.
    std::vector<TString> texts(nCols);
    // Lengths compared as they are (64 bits): a maximum above 2^31 - 1 stays a maximum.
    auto reaches = [maxLength](size_t length) { return maxLength != 0 && length >= maxLength; };
    for (const RefCntPtr<Tuple> &tuple : tuples) {
        const Tuple::Values values = tuple->GetValues();
        COR_CHECK(values.size() == nCols);
        for (size_t column = 0; column < nCols; ++column) {
            // A fresh formatter for each value keeps one value's result from carrying over to the
            // next.
            ParAccelInsertDataFormatter formatter(*this);
            values[column].Accept(formatter);
            texts[column] = formatter.GetResult();
        }
        const TString statement = TFormatString(u"INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table)
                                      .arg(columnList)
                                      .arg(JoinString(texts, TString(u", ")))
                                      .str();
        // The statement joins the batch while the batch stays below the maximum; else the batch
        // is a text and the statement starts the next one, a text of its own when it alone
        // reaches the maximum.
        if (!batch.empty() && reaches(batch.size() + 2 + statement.size())) {
            // The 2 in the test counts the separator, a semicolon and a line break. With a maximum
            // of 100 and statements of 40, the second gives 40 + 2 + 40 = 82 and joins; the third
            // would give 124, so the 82 characters go out and it starts a new batch.
            batches.push_back(batch);
            batch.clear();
        }
        if (!batch.empty())
            batch += u";\n";
        batch += statement;
        // True only for a single statement that reaches the maximum alone, since a joined batch
        // was tested above to stay below it. Such a statement is sent whole, never cut, so a text
        // can be longer than the maximum.
        if (reaches(batch.size())) {
            batches.push_back(batch);
            batch.clear();
        }
    }
    if (!batch.empty())
        batches.push_back(batch);
    return batches;
}

// Builds one SELECT, or with a target a temporary table filled from it, and returns it as a list
// of one statement. The clause arguments may be null, and a percentage sample is handled by
// wrapping the query and calling this method again.
std::vector<TString> ParAccelDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    const SQL::SelectTop limit(top, units);
    if (limit.IsLimited() && units == ST_SAMPLE_PERCENT) {
        // Each row of the query kept with the chance of the share: TOP has no random form.
        constexpr double kNoLimit = SQL::SelectTop::kNoLimit;
        // The inner query carries all clauses but no limit. The call below also passes no limit,
        // so the recursion stops after one level. A top of 10 keeps each row with a chance of 0.1,
        // which makes the number of rows vary from run to run.
        const TString inner = FormatSelect(selectList, from, where, groupBy, having, orderBy, kNoLimit, ST_RECORDS);
        const TString sampleFrom = u"(" + inner + u") AS \"CorvaneSamplePercent\"";
        const TString sampleWhere = TFormatString(u"random() < (%1 / 100.0)").arg(limit.RealText()).str();
        return FormatSelectInto(u"*", columns, sampleFrom.c_str(), sampleWhere.c_str(), nullptr, nullptr, nullptr,
            kNoLimit, ST_RECORDS, target);
    }
    // A copy, because a sample of records replaces the caller's order.
    TString order = orderBy ? TString(orderBy) : TString();
    TString statement;
    // Without a select list only the clauses are written, and the limit has no effect on the TOP
    // text.
    if (selectList) {
        statement += u"SELECT ";
        if (limit.IsLimited()) {
            switch (limit.GetUnits()) {
            case ST_PERCENT:
                statement += u"TOP " + limit.RealText() + u" PERCENT ";
                break;
            case ST_RECORDS:
                statement += u"TOP " + limit.Int32Text() + u" ";
                break;
            case ST_SAMPLE_RECORDS:
                statement += u"TOP " + limit.Int32Text() + u" ";
                // TOP over a random order picks random rows. The caller's own order is given up
                // for this, so the sample comes back unordered.
                order = TString(u"random()");
                break;
            default:
                break;
            }
        }
        statement += selectList;
    }
    SQL::AppendPresentClause(statement, u"\nFROM ", from);
    SQL::AppendPresentClause(statement, u"\nWHERE ", where);
    SQL::AppendPresentClause(statement, u"\nGROUP BY ", groupBy);
    SQL::AppendPresentClause(statement, u"\nHAVING ", having);
    if (!order.empty())
        statement += u"\nORDER BY " + order;
    // The table is made from the finished statement, so the limit and order above apply to the
    // rows it stores.
    if (target)
        statement = TFormatString(u"CREATE TEMPORARY TABLE %1 AS %2").arg(target).arg(statement).str();
    return {statement};
}

std::vector<TString> ParAccelDialect::FormatExplainPlan(const TString &query) const
{
    return {u"EXPLAIN " + query};
}

TString ParAccelDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    // String columns are declared with the narrow type whatever remote type they came with, so a
    // national text column (130) becomes 129.
    if (column.dataType == DT_STRING)
        return GenericODBCDetectedDialect::FormatColumnDefinition(
            column.WithType(DT_STRING, ParAccelText::kOleDbNarrowString));
    // A time-only column is declared as a timestamp. Both replacements work on a changed
    // definition and leave the rest of the formatting to the base.
    if (column.dataType == DT_DATETIME && column.oleDbType == ParAccelText::kOleDbTime)
        return GenericODBCDetectedDialect::FormatColumnDefinition(
            column.WithType(DT_DATETIME, ParAccelText::kOleDbTimestamp));
    return GenericODBCDetectedDialect::FormatColumnDefinition(column);
}

// TRUNC cuts toward zero, so -2.7 gives -2. FormatFractionalPart uses the same cut and gives -0.7,
// which keeps the two parts adding up to the value.
TString ParAccelDialect::FormatIntegerPart(const TString &expression) const
{
    return Expression::TranslateFormula(TString(u"CAST(TRUNC(%1) AS INTEGER)"), {expression});
}

TString ParAccelDialect::FormatFractionalPart(const TString &expression) const
{
    // The expression's text appears twice, so one that changes between evaluations, such as
    // random(), would not give a true fraction.
    return Expression::TranslateFormula(TString(u"(%1 - TRUNC(%1))"), {expression});
}

TString ParAccelDialect::FormatIntervalLiteral(int32_t count, Expression::DatePart part) const
{
    return FormatUnitInIntervalLiteral(count, part);
}

Collation ParAccelDialect::GetCollationForLocale(const TString &locale) const
{
    const uint32_t fallback = CollationAdapter::LCIDFromLocale(TString(u"en-US"), ICUUtils::GetLCID(TString(u"en_US")));
    // Server locales carry an encoding after a dot: de_DE.UTF-8 is looked up as de_DE. US English
    // is the fallback passed to the lookup, and it is used directly when the split gives no parts.
    const std::vector<TString> parts = SplitString(locale, TString(u"."), TString());
    const uint32_t lcid = parts.empty() ? fallback : CollationAdapter::LCIDFromLocale(parts.front(), fallback);
    return CollationAdapter::GetCollation(lcid, Collation::CaseDefault, 0);
}

void ParAccelDialect::DefineIndependentFunctions()
{
    // The base's functions are defined first and the ParAccel rows added after them.
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(ParAccelFunctionTable(), true);
}

void ParAccelDialect::ParAccelDataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"TRUE" : u"FALSE"));
}

void ParAccelDialect::ParAccelDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"(DATE '" + ParAccelText::FormatIsoDate(value, DTPF_DATE) + u"')");
}

void ParAccelDialect::ParAccelDataValueFormatter::InspectDatetime(const DateTime &value)
{
    // The fraction when there is one: a filter on a stored fraction must match it.
    const int format = value.GetMicroseconds() != 0 ? DTPF_DATETIME_FRACTION : DTPF_DATETIME;
    // A value with microseconds is written with its fraction, one without in the shorter form. The
    // keyword makes the literal a timestamp rather than a string the server must convert.
    SetResult(u"(TIMESTAMP '" + ParAccelText::FormatIsoDate(value, format) + u"')");
}

ParAccel30Dialect::ParAccel30Dialect()
{
    SetVersion(ParAccelConstants::sVersion30);
}

const ParAccel30Dialect *ParAccel30Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ParAccel30Dialect>(&slot);
}

std::vector<TString> ParAccel30Dialect::FormatBulkInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples,
    uint64_t maxLength) const
{
    // Names SQLDialect's method directly, so the batching written above is bypassed for this
    // dialect.
    return SQLDialect::FormatBulkInsert(table, columns, tuples, maxLength);
}

ParAccel35Dialect::ParAccel35Dialect()
{
    SetVersion(ParAccelConstants::sVersion35);
    // While a base constructor runs, a virtual call cannot reach this class's override, so the 3.5
    // rows are added here. The override adds just those rows and does not call its parent, which
    // avoids adding the parent's twice.
    ParAccel35Dialect::DefineIndependentFunctions();
}

const ParAccel35Dialect *ParAccel35Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ParAccel35Dialect>(&slot);
}

void ParAccel35Dialect::DefineIndependentFunctions()
{
    AddFunctionTable(ParAccel35FunctionTable(), true);
}

ParAccel40Dialect::ParAccel40Dialect()
{
    SetVersion(ParAccelConstants::sVersion40);
    // The same step as in the 3.5 dialect: the 4.0 rows can be added only once construction has
    // reached this class.
    ParAccel40Dialect::DefineIndependentFunctions();
}

const ParAccel40Dialect *ParAccel40Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ParAccel40Dialect>(&slot);
}

void ParAccel40Dialect::DefineIndependentFunctions()
{
    AddFunctionTable(ParAccel40FunctionTable(), true);
}
