/*
 * Turns query pieces into the SQL text a Hive server reads: identifiers, literals, casts, joins,
 * limits, samples and column definitions. A dialect is built from one shared property record, and
 * its function table is filled only by InitDialect, which must run after the constructor that
 * installs the record. Type conversions try an ordered rule table first and fall back to the base
 * class. Limited selects go from FormatSelectInto through ComposeLimitedSelect, which rewrites
 * FROM for a percentage and adds LIMIT for a row count. Values are written by a formatter that
 * calls back into the dialect for quoting.
 */
#include "connectors/hive/HiveDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/hive/HiveFunctionTable.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TCType.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace HiveText {

using Expression::Type;

// The characters Hive's regular expressions (Java's) read as their own.
constexpr std::u16string_view kRegexCharacters = u"$()*+-.;?[\\]^{|}";

// Order matters, because ApplyConversionRules stops at the first match: the rows with listed
// source types must stand before the open row for the same target. Text to Int goes through
// DOUBLE, so '3.7' becomes 3, and the open Int row below it would otherwise take text as well.
// Date and DateTime have no open row, so a pair such as Int to Date finds nothing here and goes to
// the base class. Slots left out of a source list must read as Type::Unknown, which Takes skips.
const HiveDialect::ConversionRule kConversionRules[] = {
    {Type::Date, {Type::Str, Type::DateTime, Type::Date}, u"CAST (%1 AS DATE)"},
    {Type::DateTime, {Type::Str, Type::Date}, u"CAST(%1 AS TIMESTAMP)"},
    {Type::DateTime, {Type::DateTime}, nullptr},
    {Type::Real, {Type::Date}, u"CAST(UNIX_TIMESTAMP(%1) AS DOUBLE)"},
    {Type::Int, {Type::Date}, u"CAST(UNIX_TIMESTAMP(%1) AS INT)"},
    {Type::Int, {Type::Str}, u"CAST(CAST(%1 AS DOUBLE) AS BIGINT)"},
    {Type::Int, {}, u"CAST(%1 AS BIGINT)"},
    {Type::Str, {}, u"CAST(%1 AS STRING)"},
    {Type::Real, {}, u"CAST(%1 AS DOUBLE)"},
    {Type::Bool, {}, u"CAST(%1 AS BOOLEAN)"},
};

// ASCII only: any other letter ends a plain name, so SingleTableNameEnd finds an unquoted name
// with an accent in it unusable, while the same name in quotes passes.
bool IsPlainNameCharacter(char16_t character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z') ||
        (character >= u'0' && character <= u'9') || character == u'_';
}

// Both the control characters below 32 and DEL (127) fall outside, as does every byte of a
// multi-byte UTF-8 character, since those start at 128.
bool IsPrintableAscii(char16_t character)
{
    return character >= 32 && character <= 126;
}

// A text made only of an optional sign and digits: an integer to Hive.
bool IsIntegerText(std::u16string_view text)
{
    // One sign at most is dropped, so "-12" passes and "+-12" fails on its second sign.
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-'))
        text.remove_prefix(1);
    // Catches the empty text and a lone sign, which the loop below would otherwise accept for
    // having no wrong character.
    if (text.empty())
        return false;
    for (const char16_t character : text) {
        if (character < u'0' || character > u'9')
            return false;
    }
    return true;
}

TString HexOf(const std::string &bytes)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    TString hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // Without the unsigned step a byte above 0x7f could be negative where char is signed, and
        // the shifted value would index before the digit table. The byte 0xc3 gives "c3".
        const auto value = static_cast<unsigned char>(byte);
        hex.push_back(kDigits[value >> 4]);
        hex.push_back(kDigits[value & 0x0f]);
    }
    return hex;
}

} // namespace HiveText

// InitDialect runs in the body, once the delegated constructor has finished. Virtual calls made
// during it resolve to HiveDialect's overrides and not to those of a class derived from it, which
// is why derived dialects start from the protected constructor instead.
HiveDialect::HiveDialect() : HiveDialect(GetProperties())
{
    InitDialect();
}

// Leaves InitDialect to the deriving class: calling it here would run before that class's
// overrides are in place.
HiveDialect::HiveDialect(const GenericODBC::DialectProperties &properties)
    : GenericODBCDetectedDialect(TString(HiveConstants::valueClassAttr), VersionNumber(), properties)
{ }

const HiveDialect *HiveDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<HiveDialect>(&slot);
}

const GenericODBC::DialectProperties &HiveDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &HiveDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> HiveDialect::BuildProperties()
{
    using Expression::Type;
    using GenericODBC::TypeConversionPair;
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 63;
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    properties->flag1 = true;
    properties->flag4 = false;
    properties->supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44};
    properties->datePartSet = {6, 7, 8, 9};
    properties->datePartSetsA[1] = {0, 2, 4, 6, 7, 8, 9};
    // The list is symmetric. Str pairs with each of the six types, Bool with no number, and
    // numbers with no date type. ApplyConversionRules doesn't consult it, so kConversionRules can
    // hold templates for pairs that are not listed, such as Date to Int.
    properties->typeConversions = {TypeConversionPair(Type::Bool, Type::Bool),
        TypeConversionPair(Type::Bool, Type::Str), TypeConversionPair(Type::Real, Type::Real),
        TypeConversionPair(Type::Real, Type::Int), TypeConversionPair(Type::Real, Type::Str),
        TypeConversionPair(Type::Int, Type::Real), TypeConversionPair(Type::Int, Type::Int),
        TypeConversionPair(Type::Int, Type::Str), TypeConversionPair(Type::Str, Type::Bool),
        TypeConversionPair(Type::Str, Type::Real), TypeConversionPair(Type::Str, Type::Int),
        TypeConversionPair(Type::Str, Type::Str), TypeConversionPair(Type::Str, Type::DateTime),
        TypeConversionPair(Type::Str, Type::Date), TypeConversionPair(Type::DateTime, Type::Str),
        TypeConversionPair(Type::DateTime, Type::DateTime), TypeConversionPair(Type::DateTime, Type::Date),
        TypeConversionPair(Type::Date, Type::Str), TypeConversionPair(Type::Date, Type::DateTime),
        TypeConversionPair(Type::Date, Type::Date)};
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3};
    properties->topStyle = GenericODBC::TS_LIMIT;
    // Adjusted here, inside the one build, so that no dialect ever sees the record unadjusted.
    AdjustFamilyProperties(*properties);
    // Drops the value 0 from one set only: smallSetA ends as {1, 2, 3} while smallSetB keeps all
    // four.
    properties->smallSetA.erase(0);
    return properties;
}

// Has to run after a record's own values are filled in, because it overwrites them: whatever
// identifier characters were set before, the record ends with lower-case letters, digits and '_'.
void HiveDialect::AdjustFamilyProperties(GenericODBC::DialectProperties &properties)
{
    properties.identifierChars = TString(u"_abcdefghijklmnopqrstuvwxyz0123456789");
    properties.flag1 = false;
}

// Unknown marks an unused slot and never matches as a type. A rule listing Str, DateTime and Date
// refuses Int, and a rule with no listed type takes everything, even a source type that is itself
// Unknown.
bool HiveDialect::ConversionRule::Takes(Expression::Type type) const
{
    bool listed = false;
    for (const Expression::Type candidate : from) {
        if (candidate == type && candidate != Expression::Type::Unknown)
            return true;
        listed = listed || candidate != Expression::Type::Unknown;
    }
    return !listed;
}

// An empty result means that no rule applied and the caller must find another way, whereas a rule
// without a template does apply and returns the expression as it came. For x from Str to Int, the
// Date to Int row is passed over and the next one gives CAST(CAST(x AS DOUBLE) AS BIGINT).
std::optional<TString> HiveDialect::ApplyConversionRules(
    const ConversionRule *rules, size_t count, const TString &formula, Expression::Type from, Expression::Type to)
{
    for (size_t index = 0; index < count; ++index) {
        const ConversionRule &rule = rules[index];
        if (rule.to != to || !rule.Takes(from))
            continue;
        return rule.formula ? Expression::TranslateFormula(TString(rule.formula), {formula}) : formula;
    }
    return std::nullopt;
}

// Does not check the name: a type without one would give "CAST(x AS )", so callers test
// FormatTypeName first.
TString HiveDialect::CastToTypeName(const TString &formula, Expression::Type to) const
{
    return u"CAST(" + formula + u" AS " + FormatTypeName(to) + u")";
}

TString HiveDialect::ComposeLimitedSelect(const char16_t *selectList, const char16_t *target, const char16_t *from,
    const char16_t *where, const char16_t *groupBy, const char16_t *having, const char16_t *orderBy,
    const SQL::SelectTop &limit) const
{
    // Both percentage units sample inside FROM and write no LIMIT; the given order then applies to
    // the rows the sample kept. Every unit not named here is treated as a plain row count.
    switch (limit.GetUnits()) {
    case ST_PERCENT:
    case ST_SAMPLE_PERCENT: {
        // Held in a local so that the pointer passed to ComposeSelect stays valid for the whole
        // call.
        const TString sampled = FormatTableSample(from, limit.GetValue());
        return ComposeSelect(selectList, target, sampled.c_str(), where, groupBy, having, orderBy);
    }
    case ST_SAMPLE_RECORDS:
        // The random order takes the place of the given one: no engine takes two ORDER BY clauses.
        return ComposeSelect(selectList, target, from, where, groupBy, having, u"rand()") + u"\nLIMIT " +
            limit.Int32Text();
    default:
        return ComposeSelect(selectList, target, from, where, groupBy, having, orderBy) + u"\nLIMIT " +
            limit.Int32Text();
    }
}

// The percentage is a divisor, so it must be above zero.
TString HiveDialect::FormatTableSample(const char16_t *from, double percent) const
{
    if (percent > 100.0)
        return TString(from ? from : u"");
    const TString table(from ? from : u"");
    const std::optional<size_t> nameEnd = SingleTableNameEnd(table, u'`');
    // A null or empty FROM has no name to find and is refused here too, though above 100 percent
    // it has already been returned as empty text.
    if (!nameEnd)
        RefuseTableSample(u"TABLESAMPLE samples one table only");
    // The bucket count is cut to a whole number, so the share is never smaller than the one asked
    // for: 10 percent gives 1 bucket of 10, 30 percent gives 100 / 30 = 3.33, hence 1 of 3, and 60
    // percent gives 1 of 1, which is every row.
    const SQL::SelectTop buckets(std::trunc(100.0 / percent), ST_RECORDS);
    // The clause goes between name and alias: at 10 percent "`db`.`t` `a`" becomes "`db`.`t`
    // TABLESAMPLE (BUCKET 1 OUT OF 10 on rand()) `a`".
    return table.left(*nameEnd) + u" TABLESAMPLE (BUCKET 1 OUT OF " + buckets.Int32Text() + u" on rand())" +
        table.mid(*nameEnd);
}

// A small left-to-right scanner: the two lambdas share and advance position, and the text is
// accepted only if the scan reaches its end. "t1, t2" fails at the comma, where a blank is
// required. "t1 JOIN t2" reads JOIN as an alias and then fails because t2 is left over. A subquery
// fails on its opening parenthesis. "`a``b`.t AS x" succeeds with 8, the offset just after t.
std::optional<size_t> HiveDialect::SingleTableNameEnd(const TString &from, char16_t quote)
{
    size_t position = 0;
    // One name: quoted (a doubled quote inside), or plain.
    const auto name = [&]() -> bool {
        if (position < from.size() && from[position] == quote) {
            for (++position; position < from.size(); ++position) {
                if (from[position] != quote)
                    continue;
                // A doubled quote belongs to the name, as QuoteIdentifier writes it, so both
                // characters are stepped over and the scan goes on.
                if (position + 1 < from.size() && from[position + 1] == quote) {
                    ++position;
                    continue;
                }
                ++position;
                return true;
            }
            // The closing quote is missing.
            return false;
        }
        const size_t start = position;
        while (position < from.size() && HiveText::IsPlainNameCharacter(from[position]))
            ++position;
        return position > start;
    };
    // Tells whether it moved: a blank is required before an alias but optional after one, where
    // the result is ignored.
    const auto blanks = [&] {
        const size_t start = position;
        while (position < from.size() && TCType::isSpace(from[position]))
            ++position;
        return position > start;
    };
    // The name's components, joined by '.'.
    for (;;) {
        if (!name())
            return std::nullopt;
        // The end test comes first so that the character is read only inside the text.
        if (position == from.size() || from[position] != u'.')
            break;
        ++position;
    }
    // Kept before the alias is scanned, since the caller inserts its clause at this point.
    const size_t nameEnd = position;
    if (position == from.size())
        return nameEnd;
    if (!blanks())
        return std::nullopt;
    // AS counts as the keyword only with a blank after it, so in "t assets" the whole word is the
    // alias, and in "t as" the alias is as.
    const bool as =
        from.mid(position, 2).toUpper() == u"AS" && position + 2 < from.size() && TCType::isSpace(from[position + 2]);
    if (as) {
        position += 2;
        blanks();
    }
    if (!name())
        return std::nullopt;
    blanks();
    if (position != from.size())
        return std::nullopt;
    return nameEnd;
}

// The <=> operator yields true or false even for NULL operands, so NOT can negate it without the
// result becoming NULL: for NULL and 1 it is false, and the negation true.
TString HiveDialect::NullSafeEquality(const TString &left, const TString &right, bool notDistinct)
{
    const TString same = u"(" + left + u" <=> " + right + u")";
    return notDistinct ? same : u"(NOT " + same + u")";
}

// The reason is set between a fixed opening and a full stop, so callers pass it without end
// punctuation.
void HiveDialect::RefuseTableSample(const char16_t *why)
{
    throw DataSourceException(
        u"The sample cannot be written: " + TString(why) + u".", DataSourceExceptionTypes::kQueryCompile);
}

// Works in a single pass, so the backslashes it adds are not escaped again: "a|b" becomes "a\|b".
TString HiveDialect::EscapeRegexCharacters(const TString &text)
{
    TString escaped;
    escaped.reserve(text.size());
    for (const char16_t character : text) {
        if (HiveText::kRegexCharacters.find(character) != std::u16string_view::npos)
            escaped.push_back(u'\\');
        escaped.push_back(character);
    }
    return escaped;
}

// Two layers of escaping, in this order: the pattern first, then the literal. For "|" the pattern
// is \| and a literal that doubles backslashes, as QuoteStringLiteral does, is '\\|'. The server's
// literal parsing takes one layer off and the regular expression the other.
TString HiveDialect::EscapeSplitDelimiter(const TString &delimiter, const BaseDialect &dialect)
{
    return dialect.FormatDataValue(DataValue(GetUnknownCollation(), EscapeRegexCharacters(delimiter)));
}

TString HiveDialect::GetIfThenElseFormula(Expression::Type type) const
{
    switch (type) {
    case Expression::Type::Bool:
    case Expression::Type::Real:
    case Expression::Type::Int:
    case Expression::Type::Str:
    case Expression::Type::DateTime:
    case Expression::Type::Date:
        return TString(u"IF(%1,%2,%3)");
    default:
        return TString();
    }
}

TString HiveDialect::FormatSimpleCase(
    Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &arguments) const
{
    // Hive compares every type it has with "=": a table without an equality row of its own for
    // the type writes that.
    return FormatSimpleCaseOverEquality(resultType, caseType, arguments);
}

// For example, a`b is written `a``b`. SingleTableNameEnd relies on this doubling when it looks for
// the end of a name.
TString HiveDialect::QuoteIdentifier(const TString &name) const
{
    RefuseNul(name, u"name");
    return u"`" + TString(name).replace(u"`", u"``") + u"`";
}

// Escaping the backslash is as necessary as escaping the quote: a text ending in a backslash would
// otherwise swallow the closing quote. it's becomes 'it\'s'. The formatter sends only printable
// ASCII here, so the control character cases serve callers that quote a text directly.
TString HiveDialect::QuoteStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    TString quoted(u"'");
    // Room for the two quotes and a few escapes; a text with more of them just makes the string
    // grow.
    quoted.reserve(text.size() + 8);
    for (const char16_t character : text) {
        switch (character) {
        case 8:
            quoted += u"\\b";
            break;
        case 9:
            quoted += u"\\t";
            break;
        case 10:
            quoted += u"\\n";
            break;
        case 13:
            quoted += u"\\r";
            break;
        case 26:
            quoted += u"\\Z";
            break;
        case u'\'':
            quoted += u"\\'";
            break;
        case u'\\':
            quoted += u"\\\\";
            break;
        default:
            quoted.push_back(character);
        }
    }
    quoted.push_back(u'\'');
    return quoted;
}

TString HiveDialect::MangleIdentifier(const TString &name) const
{
    // Lowered before the base sees it, because the family's identifier characters include no
    // upper-case letters.
    TString mangled = GenericODBCDetectedDialect::MangleIdentifier(name.toLower());
    // The first character is replaced and not prefixed, so the length the base settled on stays:
    // "_tmp" from the base becomes "ztmp".
    if (!mangled.empty() && mangled.front() == u'_')
        mangled.front() = u'z';
    return mangled;
}

TString HiveDialect::FormatTrueFalse(bool value) const
{
    return TString(value ? u"true" : u"false");
}

// The formatter quotes through the dialect it is given, so a derived dialect that overrides
// QuoteStringLiteral also changes how its string values are written.
BaseDialect::DataValueFormatter *HiveDialect::MakeDataValueFormatter() const
{
    return new HiveDataValueFormatter(*this);
}

TString HiveDialect::FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const
{
    // "=" and "!=" are NULL when a side is: the portable form treats two NULLs as equal.
    return GenericODBCDetectedDialect::FormatIsDistinct(left, right, type, notDistinct);
}

TString HiveDialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    const char16_t *separator = nullptr;
    switch (type) {
    case JT_INNER:
        separator = u"\n  JOIN ";
        break;
    case JT_LEFT_OUTER:
        separator = u"\n  LEFT OUTER JOIN ";
        break;
    case JT_RIGHT_OUTER:
        separator = u"\n  RIGHT OUTER JOIN ";
        break;
    case JT_FULL_OUTER:
        separator = u"\n  FULL OUTER JOIN ";
        break;
    }
    // Join types without a keyword above are left to the base class.
    if (!separator)
        return GenericODBCDetectedDialect::FormatJoin(left, right, type, condition);
    TString join = left + separator + right;
    if (!condition.empty())
        join += u" ON " + condition;
    return join;
}

TString HiveDialect::FormatOrderBy(const TString &, const TString &expression, SortDirection direction) const
{
    // The direction is always written out, and anything other than SD_ASCENDING sorts descending.
    return expression + (direction != SD_ASCENDING ? u" DESC" : u" ASC");
}

std::vector<TString> HiveDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    const SQL::SelectTop limit(top, units, SQL::SelectTop::NonPositiveSample::NoClause);
    if (!limit.IsLimited())
        return {ComposeSelect(selectList, target, from, where, groupBy, having, orderBy)};
    return {ComposeLimitedSelect(selectList, target, from, where, groupBy, having, orderBy, limit)};
}

// The storage type only narrows the choice: an integer or real whose code is not listed gets the
// widest type, BIGINT or DOUBLE, so its values still fit. Callers must be ready for the empty text
// that an unknown value type returns.
TString HiveDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    const char16_t *type = nullptr;
    switch (column.dataType) {
    case DT_INTEGER:
        switch (column.oleDbType) {
        case 16:
            type = u"TINYINT";
            break;
        case 2:
            type = u"SMALLINT";
            break;
        case 3:
            type = u"INT";
            break;
        default:
            type = u"BIGINT";
        }
        break;
    case DT_REAL:
        type = column.oleDbType == 4 ? u"FLOAT" : u"DOUBLE";
        break;
    case DT_STRING:
        type = u"STRING";
        break;
    case DT_DATETIME:
        type = u"TIMESTAMP";
        break;
    case DT_BOOLEAN:
        type = u"BOOLEAN";
        break;
    case DT_DATE:
        type = u"DATE";
        break;
    case DT_UNKNOWN:
        return TString();
    default:
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
    }
    return QuoteIdentifier(column.name) + u" " + type;
}

void HiveDialect::DefineIndependentFunctions()
{
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(HiveFunctionTable(), true);
}

// The base class is asked only when no rule takes the pair, as for Int to Date. DateTime to
// DateTime is settled by its rule without a template and never gets that far.
TString HiveDialect::AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const
{
    if (std::optional<TString> converted = ApplyConversionRules(HiveText::kConversionRules, formula, from, to))
        return *std::move(converted);
    return GenericODBCDetectedDialect::AddCorvaneTypeConversion(formula, from, to);
}

TString HiveDialect::AddSQL92TypeConversion(const TString &formula, Expression::Type to) const
{
    const TString name = FormatTypeName(to);
    // Stops a type without a name before an incomplete CAST can be written.
    COR_CHECK(!name.empty());
    return CastToTypeName(formula, to);
}

// A cast to BIGINT drops the fraction toward zero, so -2.7 gives -2, where rounding down would
// give -3.
TString HiveDialect::FormatIntegerPart(const TString &expression) const
{
    return u"CAST(" + expression + u" AS BIGINT)";
}

TString HiveDialect::FormatNULLExpression(Expression::Type type) const
{
    // Has to come before the cast, because AddSQL92TypeConversion raises an exception for a type
    // without a name.
    if (FormatTypeName(type).empty())
        return TString(u"NULL");
    return AddSQL92TypeConversion(TString(u"NULL"), type);
}

// The empty text is a signal that callers handle differently: AddSQL92TypeConversion refuses it,
// and FormatNULLExpression falls back to an untyped NULL. An override that names more types widens
// both.
TString HiveDialect::FormatTypeName(Expression::Type type) const
{
    switch (type) {
    case Expression::Type::Bool:
        return TString(u"BOOLEAN");
    case Expression::Type::Real:
        return TString(u"DOUBLE");
    case Expression::Type::Int:
        return TString(u"INT");
    case Expression::Type::Str:
        return TString(u"STRING");
    case Expression::Type::DateTime:
        return TString(u"TIMESTAMP");
    case Expression::Type::Date:
        return TString(u"DATE");
    default:
        return TString();
    }
}

void HiveDialect::HiveDataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"true" : u"false"));
}

void HiveDialect::HiveDataValueFormatter::InspectReal(double value, int8_t precision, int8_t scale)
{
    DataValueFormatter::InspectReal(value, precision, scale);
    // Hive reads a number without a point or exponent as an integer. The base marks a real it
    // writes without an exponent with "E0"; Hive's mark for a whole number is the point.
    std::u16string_view text = GetResult();
    // "5E0" becomes "5." and a bare "42" becomes "42.", while "1.5E0" and "1E20" stay as they are,
    // since each already reads as a real.
    if (text.size() > 2 && text.substr(text.size() - 2) == u"E0" &&
        HiveText::IsIntegerText(text.substr(0, text.size() - 2)))
        SetResult(TString(text.substr(0, text.size() - 2)) + u".");
    else if (HiveText::IsIntegerText(text))
        SetResult(GetResult() + u".");
}

void HiveDialect::HiveDataValueFormatter::InspectDate(const DateTime &value)
{
    SetCastResult(value, DTPF_DATE, u"DATE");
}

void HiveDialect::HiveDataValueFormatter::InspectDatetime(const DateTime &value)
{
    // Any fraction of a second is kept: a timestamp cut to the second would name another instant.
    SetCastResult(value, value.GetMicroseconds() != 0 ? DTPF_DATETIME_FRACTION : DTPF_DATETIME, u"TIMESTAMP");
}

void HiveDialect::HiveDataValueFormatter::InspectString(const Collation &, const TString &text)
{
    // The empty text passes this test and becomes '', so ConcatOfRuns never receives it and never
    // writes a CONCAT without arguments.
    if (std::all_of(text.begin(), text.end(), &HiveText::IsPrintableAscii)) {
        SetResult(GetDialect().QuoteStringLiteral(text));
        return;
    }
    SetResult(ConcatOfRuns(text));
}

TString HiveDialect::HiveDataValueFormatter::FormatIsoDateTime(const DateTime &value, int format)
{
    // The locale is fixed because a server parses this text: a user's own date order or separators
    // must not reach it.
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

void HiveDialect::HiveDataValueFormatter::SetCastResult(const DateTime &value, int format, const char16_t *type)
{
    SetResult(u"CAST('" + FormatIsoDateTime(value, format) + u"' AS " + type + u")");
}

// UNHEX returns binary, hence the cast back to a string. Being virtual, this is the place for a
// server that builds strings from bytes in another way.
TString HiveDialect::HiveDataValueFormatter::FormatHexString(const TString &hex) const
{
    return u"CAST(UNHEX('" + hex + u"') AS string)";
}

// Cutting by bytes never splits a character, since all bytes of a multi-byte UTF-8 character are
// outside printable ASCII and so fall in the same run. "aé" is the bytes 61 c3 a9 and becomes
// CONCAT('a', CAST(UNHEX('c3a9') AS string)).
TString HiveDialect::HiveDataValueFormatter::ConcatOfRuns(const TString &text) const
{
    // The server's strings are UTF-8: these bytes rebuild the text there (a lone surrogate
    // becomes U+FFFD, as the conversion writes it).
    const std::string bytes = text.toStdString();
    std::vector<TString> parts;
    size_t start = 0;
    while (start < bytes.size()) {
        const bool printable = HiveText::IsPrintableAscii(static_cast<unsigned char>(bytes[start]));
        // Each run takes at least one byte, so the outer loop always moves on.
        size_t end = start + 1;
        while (end < bytes.size() && HiveText::IsPrintableAscii(static_cast<unsigned char>(bytes[end])) == printable)
            ++end;
        const std::string run = bytes.substr(start, end - start);
        // A printable run holds none of the control characters a dialect's literal escapes.
        parts.push_back(printable ? GetDialect().QuoteStringLiteral(TString(run.data(), run.size()))
                                  : FormatHexString(HiveText::HexOf(run)));
        start = end;
    }
    return u"CONCAT(" + JoinString(parts, TString(u", ")) + u")";
}
