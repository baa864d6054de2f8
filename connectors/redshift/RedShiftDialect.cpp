// The RedShift dialect's construction and its statements.
#include "connectors/redshift/RedShiftDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/redshift/RedShiftFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TCType.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace {

// The TO_CHAR patterns of DATENAME; the keywords of DATEPART and DATEDIFF; those of DATEADD and
// DATETRUNC, by date part.
constexpr const char16_t *kDateNamePatterns[Expression::kDatePartCount] = {
    u"YYYY", u"Q", u"FMMonth", u"FMDDD", u"FMDD", u"FMDay", u"FMD", u"FMHH24", u"FMMI", u"FMSS"};
// The entries of the three keyword tables are positional: one index has to mean the same date part
// in each. DATEPART needs DOY and DOW here, where the table below has DAY for both.
constexpr const char16_t *kExtractKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DOY", u"DAY", u"DOW", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// A step of one day of the year or one weekday is a step of one day, so those two entries repeat
// DAY.
constexpr const char16_t *kIntervalKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// The table of each date function, DATENAME to DATETRUNC.
constexpr const char16_t *const (*kDateFunctionKeywords[Expression::kDateFunctionCount])[Expression::kDatePartCount] = {
    &kDateNamePatterns, &kExtractKeywords, &kIntervalKeywords, &kExtractKeywords, &kIntervalKeywords};

// The base constructor is handed an empty version; the dialect's constructor sets this one
// afterwards.
const VersionNumber kVersion(8, 0, 2);
constexpr int32_t kMaxIdentifierLength = 63;
// The longest INSERT statement the server is sent.
constexpr uint64_t kMaxInsertLength = 32767;

// OLE DB storage types the column types tell apart.
constexpr int32_t kSingle = 4, kCurrency = 6, kDecimal = 14, kNumeric = 131, kNarrowString = 129;
// The currency type's precision is cut to the largest decimal the server stores.
constexpr uint8_t kMaxCurrencyPrecision = 18;
// Taken when a string column carries no length: a wide, variable one becomes NVARCHAR(255).
constexpr uint64_t kDefaultStringLength = 255;

// Null alone means "no clause". An empty but non-null text still counts as one and gets its
// keyword written, so a caller leaves a clause out by passing null.
bool IsClause(const char16_t *clause)
{
    return clause != nullptr;
}

// Nothing is put between keyword and clause: each keyword brings its own line break and, where one
// is wanted, its trailing blank.
void AppendClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    if (IsClause(clause))
        statement += TString(keyword) + clause;
}

} // namespace

RedShiftDialect::RedShiftDialect() : SQLDialect(TString(RedShiftConstants::valueClassAttr), VersionNumber(), true)
{
    m_maxIdentifierLength = kMaxIdentifierLength;
    SetVersion(kVersion);
    AddFunctionTable(RedShiftFunctionTable(), false);
    AddSupportedAggs(RedShiftSupportedAggs());
}

RedShiftDialect::~RedShiftDialect() = default;

// The slot is a plain pointer initialised to a constant, so it is null before code of any other
// file can run, and a call from a static initialiser finds it ready.
const RedShiftDialect *RedShiftDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<RedShiftDialect>(&slot);
}

TString RedShiftDialect::FormatIfThenElse(Expression::Type type, const std::vector<TString> &arguments) const
{
    const TString formula = GetIfThenElseFormula(type);
    // An empty formula means the type has no if-then-else form. It is stopped here, before the
    // arguments are put into a template that has no places for them.
    COR_CHECK(!formula.empty());
    return FormatIfThenElse_IIF(formula, arguments);
}

// The function picks the table and the part picks the entry: DATENAME with the month gives
// FMMonth, DATEPART with the weekday gives DOW, DATEADD with the weekday gives DAY. The function
// table's date-part rows take this text as their %1.
TString RedShiftDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    return TString(Expression::DateFunctionEntry(kDateFunctionKeywords, function, part));
}

TString RedShiftDialect::QuoteStringLiteral(const TString &text) const
{
    return QuoteWithBackslashes(text, false);
}

TString RedShiftDialect::MangleIdentifier(const TString &name) const
{
    // Lower-casing comes last, so the letters within the hexadecimal codes are lowered along with
    // the name.
    return MangleIdentifierAsAscii(name).toLower();
}

// These are conditions, usable where SQL expects a test. FormatBoolAsValue is the way from a
// condition to a number.
TString RedShiftDialect::FormatTrueFalse(bool value) const
{
    return TString(value ? u"(1=1)" : u"(0=1)");
}

// Both the condition and its negation are tested, because a NULL satisfies neither and must reach
// ELSE NULL; a plain ELSE 0 would turn unknown into false. The expression's text appears twice in
// the result.
TString RedShiftDialect::FormatBoolAsValue(const TString &expression) const
{
    return Expression::TranslateFormula(
        TString(u"(CASE WHEN NOT %1 THEN 0 WHEN %1 THEN 1 ELSE NULL END)"), {expression});
}

// Each call makes a new object and the dialect keeps no pointer to it, so releasing it falls to
// the caller.
BaseDialect::DataValueFormatter *RedShiftDialect::MakeDataValueFormatter() const
{
    return new RedShiftDataValueFormatter(*this);
}

std::vector<TString> RedShiftDialect::FormatDropTable(const TString &table) const
{
    // The name comes quoted: doubling a quote inside it would name another table.
    return {u"DROP TABLE " + table};
}

std::vector<TString> RedShiftDialect::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return FormatBulkInsert(table, columns, tuples, kMaxInsertLength);
}

// Builds a comparison that yields true or false even for NULL operands. For integers, 0 against
// NULL passes the NVL test (0 = 0) but fails the NVL2 test (0 = 1), so the two are distinct; NULL
// against NULL passes both (0 = 0, 1 = 1). The sentinel's value therefore never decides the
// result, but its type has to suit the operands.
TString RedShiftDialect::FormatIsDistinct(
    const TString &left, const TString &right, DataType type, bool notDistinct) const
{
    const char16_t *sentinel = nullptr;
    switch (type) {
    case DT_INTEGER:
    case DT_REAL:
        sentinel = u"0";
        break;
    case DT_STRING:
        sentinel = u"''";
        break;
    case DT_DATETIME:
    case DT_DATE:
        sentinel = u"(DATE '1900-01-01')";
        break;
    case DT_BOOLEAN:
        sentinel = u"TRUE";
        break;
    default:
        return SQLDialect::FormatIsDistinct(left, right, type, notDistinct);
    }
    const TString same = TFormatString(u"(NVL(%1, %3) = NVL(%2, %3)) AND (NVL2(%1, 0, 1) = NVL2(%2, 0, 1))")
                             .arg(left)
                             .arg(right)
                             .arg(sentinel)
                             .str();
    // NOT takes both tests: before the first alone it would call a value and a NULL the same.
    return notDistinct ? same : u"(NOT (" + same + u"))";
}

// A sample is built in two levels: the full query becomes a subquery, and this method calls itself
// once on it. The second call carries ST_RECORDS, so it cannot enter the sampling branch again and
// falls through to the plain statement below.
std::vector<TString> RedShiftDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    // A percentage sample of 0 or less is written as it is (no row passes); every other amount is a
    // row count.
    const SQL::SelectTop limit(top, units,
        units == ST_SAMPLE_PERCENT ? SQL::SelectTop::NonPositiveSample::Keep
                                   : SQL::SelectTop::NonPositiveSample::Refuse);
    constexpr double kNoLimit = SQL::SelectTop::kNoLimit;
    if (limit.IsLimited() && (units == ST_SAMPLE_PERCENT || units == ST_SAMPLE_RECORDS)) {
        // The inner query gets no limit and no target: filtering, grouping and ordering are
        // finished before rows are sampled, and the outer statement alone fills the table.
        const TString inner = FormatSelect(selectList, from, where, groupBy, having, orderBy, kNoLimit, ST_RECORDS);
        if (units == ST_SAMPLE_PERCENT) {
            const TString sampleFrom = u"(" + inner + u") AS \"CorvaneSamplePercent\"";
            // Each row is drawn on its own, so the share is approximate: 10 percent tests random()
            // against 10 / 100.0 and keeps about one row in ten. The decimal 100.0 keeps the
            // division from being done in integers.
            const TString sampleWhere = TFormatString(u"random() < (%1 / 100.0)").arg(limit.RealText()).str();
            return FormatSelectInto(u"*", columns, sampleFrom.c_str(), sampleWhere.c_str(), nullptr, nullptr, nullptr,
                kNoLimit, ST_RECORDS, target);
        }
        const TString sampleFrom = u"(" + inner + u") AS \"CorvaneSampleRecords\"";
        // Shuffling and then cutting gives an exact count when enough rows exist: 100 becomes TOP
        // 100 over the subquery ordered by random(). The caller's own order stays inside the
        // subquery and does not order the sample.
        return FormatSelectInto(
            u"*", columns, sampleFrom.c_str(), nullptr, nullptr, nullptr, u"random()", top, ST_RECORDS, target);
    }

    // The select list is the one clause that must be present. The others may be null, and without
    // a target the result is an ordinary SELECT. The appends below follow the order SQL demands of
    // the clauses.
    COR_CHECK(IsClause(selectList));
    TString statement(u"SELECT ");
    if (limit.IsLimited())
        statement += u"TOP " + limit.Int32Text() + u" ";
    statement += selectList;
    // The name follows the word directly: it comes quoted ("TEMP\"x\"").
    AppendClause(statement, u"\nINTO TEMP", target);
    AppendClause(statement, u"\nFROM ", from);
    AppendClause(statement, u"\nWHERE ", where);
    AppendClause(statement, u"\nGROUP BY ", groupBy);
    AppendClause(statement, u"\nHAVING ", having);
    AppendClause(statement, u"\nORDER BY ", orderBy);
    return {statement};
}

std::vector<TString> RedShiftDialect::FormatCreateTable(
    const QualifiedName &table, bool temporary, bool global, const std::vector<SQL::ColumnDefinition> &columns) const
{
    // The global flag counts only for a temporary table: with temporary false the prefix is empty
    // whatever global says.
    return {ComposeCreateTable(!temporary ? u"" : global ? u"TEMP " : u"LOCAL TEMP ", table, columns, true)};
}

TString RedShiftDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    return column.dataType == DT_UNKNOWN ? TString() : SQLDialect::FormatColumnDefinition(column);
}

TString RedShiftDialect::FormatColumnType(const SQL::ColumnDefinition &column) const
{
    const int32_t storage = column.oleDbType;
    switch (column.dataType) {
    case DT_INTEGER:
    case DT_BOOLEAN:
    case DT_DATE:
        return SQLDialect::FormatColumnType(column);
    case DT_REAL: {
        const bool decimal = storage == kCurrency || storage == kDecimal || storage == kNumeric;
        // FLOAT(24) goes to single storage alone. A currency or decimal column without a precision
        // falls back to FLOAT(53), as does any other storage.
        if (storage == kSingle || !decimal || !column.precision)
            return TString(storage == kSingle ? u"FLOAT(24)" : u"FLOAT(53)");
        // Only currency is cut: precision 19 with scale 4 becomes DECIMAL(18,4), while a decimal
        // or numeric column keeps the precision it came with.
        const uint8_t precision =
            storage == kCurrency ? std::min(*column.precision, kMaxCurrencyPrecision) : *column.precision;
        // The template has a third place only when a scale exists, matching the optional third
        // argument below: numeric storage of precision 10 without a scale gives NUMERIC(10). The
        // casts to int keep an 8-bit value from being taken for a character.
        TFormatString format(column.scale ? u"%1(%2,%3)" : u"%1(%2)");
        format.arg(storage == kNumeric ? u"NUMERIC" : u"DECIMAL").arg(static_cast<int>(precision));
        if (column.scale)
            format.arg(static_cast<int>(*column.scale));
        return format.str();
    }
    case DT_STRING:
        // Storage decides the N and fixedLength decides CHAR or VARCHAR, independently: a narrow
        // fixed column of length 10 is CHAR(10).
        return TFormatString(u"%1%2(%3)")
            .arg(storage == kNarrowString ? u"" : u"N")
            .arg(column.fixedLength ? u"CHAR" : u"VARCHAR")
            .arg(static_cast<unsigned long long>(column.length.value_or(kDefaultStringLength)))
            .str();
    case DT_DATETIME:
        return TString(u"DATETIME");
    default:
        // FormatColumnDefinition returns an empty text for DT_UNKNOWN before a type is needed;
        // asking for the type of such a column directly ends here.
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
    }
}

bool RedShiftDialect::IsValidIdentifierChar(char16_t character) const
{
    return TCType::isSpace(character) || SQLDialect::IsValidIdentifierChar(character);
}

std::vector<TString> RedShiftDialect::FormatTempTableCheck(
    const QualifiedName &table, const std::vector<SQL::ColumnDefinition> &columns) const
{
    // The create and its rollback travel in one text, so the probe leaves no table behind when it
    // succeeds. The loop puts no separator between statements, which holds because
    // FormatCreateTable returns exactly one; the semicolon after the loop closes it.
    TString check(u"BEGIN; ");
    for (const TString &statement : FormatCreateTable(table, true, false, columns))
        check += statement;
    check += u"; ROLLBACK; ";
    return {check};
}

void RedShiftDialect::RedShiftDataValueFormatter::InspectBool(bool value)
{
    // The same 1 and 0 that FormatBoolAsValue yields, so a literal and a converted condition
    // compare equal.
    SetResult(TString(value ? u"1" : u"0"));
}

void RedShiftDialect::RedShiftDataValueFormatter::InspectDate(const DateTime &value)
{
    SetParenthesizedLiteral(u"DATE", value, DTPF_DATE);
}

void RedShiftDialect::RedShiftDataValueFormatter::InspectDatetime(const DateTime &value)
{
    SetParenthesizedLiteral(u"TIMESTAMP", value, DTPF_DATETIME_FRACTION);
}
