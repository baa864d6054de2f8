// The Vertica dialect's construction, its statements and the collation of a session locale.
#include "connectors/vertica/VerticaDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/vertica/VerticaFunctionTable.h"
#include "platform/corcore/CollationAdapter.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/ICUUtils.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace {

// The TO_CHAR patterns of DATENAME; the keywords of DATEPART, of DATEADD, and of DATEDIFF and
// DATETRUNC, by date part.
constexpr const char16_t *kDateNamePatterns[Expression::kDatePartCount] = {
    u"YYYY", u"Q", u"FMMonth", u"FMDDD", u"FMDD", u"FMDay", u"FMD", u"FMHH24", u"FMMI", u"FMSS"};
// DOY and DOW ask for the day's number within the year and the week, so DATEPART keeps these apart
// from DAY, while the two tables below fold them into DAY.
constexpr const char16_t *kDatePartKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DOY", u"DAY", u"DOW", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Moving by a day of the year or a weekday is moving by whole days, hence DAY three times. The
// position in the row is the date part, so all four tables must keep the same order.
constexpr const char16_t *kDateAddKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"MONTH", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// Unlike DATEADD, these functions take QUARTER itself, so no factor of 3 is involved here.
constexpr const char16_t *kIntervalKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// The table of each date function, DATENAME to DATETRUNC.
constexpr const char16_t *const (*kDateFunctionKeywords[Expression::kDateFunctionCount])[Expression::kDatePartCount] = {
    &kDateNamePatterns, &kDatePartKeywords, &kDateAddKeywords, &kIntervalKeywords, &kIntervalKeywords};

constexpr int32_t kMaxIdentifierLength = 63;
// OLE DB storage types the columns are written in: 8-byte integers and reals, narrow strings.
constexpr int32_t kBigInt = 20, kDouble = 5, kNarrowString = 129;
constexpr const char16_t *kBinaryLocale = u"collation=binary";

// A null clause drops its keyword too. An empty but non-null clause still writes the keyword, so
// callers pass null for a clause they do not want.
void AppendClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    if (clause)
        statement += TString(keyword) + clause;
}

// The range runs from the space (32) to the tilde (126). Tab, line feed and DEL (127) fall outside
// it and are escaped by InspectString.
bool IsPrintableAscii(char16_t character)
{
    return character >= 32 && character <= 126;
}

} // namespace

VerticaDialect::VerticaDialect() : SQLDialect(TString(VerticaConstants::valueClassAttr), VersionNumber(), true)
{
    m_maxIdentifierLength = kMaxIdentifierLength;
    AddFunctionTable(VerticaFunctionTable(), false);
    AddSupportedAggs(VerticaSupportedAggs());
}

VerticaDialect::~VerticaDialect() = default;

const VerticaDialect *VerticaDialect::Singleton()
{
    // The slot is static, so every call hands InitSingleton the same place for the instance.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<VerticaDialect>(&slot);
}

TString VerticaDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    // The function picks one of the five keyword tables and the part picks the entry in it.
    // DATEADD with a quarter, for example, gives MONTH.
    return TString(Expression::DateFunctionEntry(kDateFunctionKeywords, function, part));
}

TString VerticaDialect::QuoteStringLiteral(const TString &text) const
{
    return QuoteWithBackslashes(text, true);
}

TString VerticaDialect::MangleIdentifier(const TString &name) const
{
    // Lowering comes last, so the letters in the hexadecimal codes end up in lower case as well.
    return MangleIdentifierAsAscii(name).toLower();
}

TString VerticaDialect::FormatTrueFalse(bool value) const
{
    return TString(value ? u"TRUE" : u"FALSE");
}

BaseDialect::DataValueFormatter *VerticaDialect::MakeDataValueFormatter() const
{
    return new VerticaDataValueFormatter(*this);
}

TString VerticaDialect::FormatIsNotNull(const TString &expression) const
{
    return u"(NOT " + expression + u" IS NULL)";
}

std::vector<TString> VerticaDialect::FormatDropTable(const TString &table) const
{
    return {u"DROP TABLE " + table + u" CASCADE"};
}

TString VerticaDialect::FormatIsDistinct(const TString &left, const TString &right, DataType, bool notDistinct) const
{
    // Two nulls compare as true and a null with a value as false. The result is never null, so the
    // NOT below is a sound opposite, which NOT (a = b) would not be.
    const TString same = u"(" + left + u" <=> " + right + u")";
    return notDistinct ? same : u"(NOT " + same + u")";
}

std::vector<TString> VerticaDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    // Percentages and samples too are written as a number of rows.
    const SQL::SelectTop limit(top, units);
    // The text is asked for only when there is a limit; without one the string stays empty and the
    // LIMIT clause further down is skipped.
    const TString rows = limit.IsLimited() ? limit.Int32Text() : TString();
    TString statement;
    AppendClause(statement, u"SELECT ", selectList);
    // INTO must stand between the select list and FROM. With a null target the result is a plain
    // SELECT with the same clauses.
    if (target)
        statement += TFormatString(u"\nINTO LOCAL TEMPORARY TABLE %1 ON COMMIT PRESERVE ROWS").arg(target).str();
    AppendClause(statement, u"\nFROM ", from);
    AppendClause(statement, u"\nWHERE ", where);
    AppendClause(statement, u"\nGROUP BY ", groupBy);
    AppendClause(statement, u"\nHAVING ", having);
    AppendClause(statement, u"\nORDER BY ", orderBy);
    // LIMIT follows ORDER BY, so the rows kept are the first ones in the requested order.
    if (limit.IsLimited())
        statement += u"\nLIMIT " + rows;
    return {statement};
}

std::vector<TString> VerticaDialect::FormatExplainPlan(const TString &query) const
{
    return {u"EXPLAIN VERBOSE " + query};
}

std::vector<TString> VerticaDialect::FormatCreateTable(
    const QualifiedName &table, bool temporary, bool global, const std::vector<SQL::ColumnDefinition> &columns) const
{
    // The global flag counts only for a temporary table; a permanent one gets no prefix whatever
    // the flag says.
    TString statement = ComposeCreateTable(!temporary ? u""
            : global                                  ? u"GLOBAL TEMPORARY "
                                                      : u"LOCAL TEMPORARY ",
        table, columns, true);
    // The server's default for temporary tables is to delete the rows at commit, which would empty
    // the table before later statements could read it.
    if (temporary)
        statement += u" ON COMMIT PRESERVE ROWS";
    // The segmentation clause goes after ON COMMIT in the statement, so the order of these two
    // appends matters.
    statement += u" UNSEGMENTED ALL NODES";
    return {statement};
}

TString VerticaDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    // WithType replaces the remote type before the base class writes the definition, so a column
    // declared with a smaller integer type is still created with type 20. Other data types pass
    // through with their own storage type.
    switch (column.dataType) {
    case DT_INTEGER:
        return SQLDialect::FormatColumnDefinition(column.WithType(DT_INTEGER, kBigInt));
    case DT_REAL:
        return SQLDialect::FormatColumnDefinition(column.WithType(DT_REAL, kDouble));
    case DT_STRING:
        return SQLDialect::FormatColumnDefinition(column.WithType(DT_STRING, kNarrowString));
    default:
        return SQLDialect::FormatColumnDefinition(column);
    }
}

TString VerticaDialect::FormatKillSession(const TString &session) const
{
    // An empty answer means that there is no statement to run.
    if (session.empty())
        return TString();
    return u"SELECT CLOSE_SESSION(" + QuoteStringLiteral(session) + u")";
}

Collation VerticaDialect::GetCollationForLocale(const TString &locale) const
{
    // A locale such as "en_US@collation=binary" splits into "en_US" and "collation=binary". The
    // second part must equal that text exactly; with anything else after the '@', the name in
    // front decides.
    const std::vector<TString> parts = SplitString(locale, TString(u"@"), TString());
    if (parts.size() >= 2 && parts[1] == kBinaryLocale)
        return Collation(TString(Collation::s_binary), Collation::CaseDefault);
    // English has two sources: the platform's own lookup of "en-US", and behind it the ICU
    // identifier for "en_US" if that lookup fails.
    const uint32_t fallback = CollationAdapter::LCIDFromLocale(TString(u"en-US"), ICUUtils::GetLCID(TString(u"en_US")));
    // The check for an empty list protects front(), which must not be called on an empty vector.
    const uint32_t lcid = parts.empty() ? fallback : CollationAdapter::LCIDFromLocale(parts.front(), fallback);
    return CollationAdapter::GetCollation(lcid, Collation::CaseDefault, 0);
}

void VerticaDialect::VerticaDataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"TRUE" : u"FALSE"));
}

void VerticaDialect::VerticaDataValueFormatter::InspectDate(const DateTime &value)
{
    SetParenthesizedLiteral(u"DATE", value, DTPF_DATE);
}

void VerticaDialect::VerticaDataValueFormatter::InspectDatetime(const DateTime &value)
{
    SetParenthesizedLiteral(u"TIMESTAMP", value, DTPF_DATETIME_FRACTION);
}

void VerticaDialect::VerticaDataValueFormatter::InspectString(const Collation &, const TString &text)
{
    // Empty text passes this test too and becomes an ordinary literal. A single character outside
    // the range, even a tab, sends the whole text to the escaped form below.
    if (std::all_of(text.begin(), text.end(), IsPrintableAscii)) {
        SetResult(GetDialect().QuoteStringLiteral(text));
        return;
    }
    TString literal;
    // The widest output for one code unit is five characters, a backslash and four digits. The
    // other 4 cover the opening U&' and the closing quote, so the string does not have to grow in
    // the loop.
    literal.reserve(text.size() * 5 + 4);
    literal += u"U&'";
    for (const char16_t character : text) {
        // A lone quote would end the literal and a lone backslash would start an escape, so both
        // are doubled.
        if (character == u'\'' || character == u'\\') {
            literal.push_back(character);
            literal.push_back(character);
        } else if (IsPrintableAscii(character)) {
            literal.push_back(character);
        } else {
            // The code is padded to four digits: é (E9) becomes \00E9. A character outside the
            // basic plane is two code units and so gives two escapes, as in \D83D\DE00.
            literal += u"\\" + TString::number(static_cast<unsigned>(character), 16, 4, u'0').toUpper();
        }
    }
    literal.push_back(u'\'');
    SetResult(literal);
}
