/*
 * Writes the generic SQL text of a dialect: CASE expressions, date parts, quoted names, literals,
 * NULLs and isolation levels. The CASE writers take a flat argument list and either lay it out as
 * one CASE or nest an if-then-else formula, building text from strings that are already SQL. The
 * value formatter turns one data value into a literal and goes back to its dialect for NULLs,
 * truth values and string quoting, so those rules stay in one place. Requests that cannot be
 * written as SQL mostly end in a DataSourceException with the query-compile type.
 */
#include "platform/cordata/BaseDialect.h"

#include "platform/corcore/DateTime.h"
#include "platform/corcore/ICUDateFormatConverter.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <set>

namespace {

using DataSourceExceptionTypes::kQueryCompile;
using Expression::Type;

// The generic date-part keywords, by date part.
constexpr const char16_t *kDatePartKeywords[Expression::kDatePartCount] = {
    u"YEAR", u"QUARTER", u"MONTH", u"DAYOFYEAR", u"DAY", u"WEEKDAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
// The CASE of conditions and results paired, with the ELSE when the count is odd.
TString CaseOfPairs(const TString &head, const std::vector<TString> &arguments, size_t first)
{
    // The head is empty for a CASE of conditions, or a space and the subject for a simple CASE, in
    // which case first is 1 to step over the subject. With arguments x, 1, a, b and first 1 the
    // text is (CASE x WHEN 1 THEN a ELSE b END).
    TString result = TString(u"(CASE") + head;
    size_t index = first;
    for (; index + 1 < arguments.size(); index += 2)
        result += u" WHEN " + arguments[index] + u" THEN " + arguments[index + 1];
    if (index < arguments.size())
        result += u" ELSE " + arguments[index];
    return result + u" END)";
}

// The pairs [begin, end) of a simple CASE as nested if-then-else formulas, each level halving them:
// the first half's tests joined by OR choose between the halves, and a half of one pair is its
// result, its test already made.
TString BalancedCase(const TString &formula, const Expression::Function &equals, const std::vector<TString> &arguments,
    size_t begin, size_t end, const TString &otherwise)
{
    const TString &subject = arguments[0];
    // Argument 0 is the subject, so pair p has its value at 1 + 2p and its result at 2 + 2p.
    auto test = [&](size_t pair) { return equals.Format({subject, arguments[1 + 2 * pair]}, false); };
    auto result = [&](size_t pair) { return arguments[2 + 2 * pair]; };
    if (end - begin == 1)
        return Expression::TranslateFormula(formula, {test(begin), result(begin), otherwise});
    // Halving keeps the nesting depth logarithmic in the number of pairs, at the price of
    // repeating tests. Four pairs split at 2: the outer condition is (t0 OR t1), its THEN branch
    // nests pairs 0 and 1, and its ELSE branch nests pairs 2 and 3. Earlier pairs stay on the THEN
    // side, so the first match still wins.
    const size_t middle = begin + (end - begin) / 2;
    std::vector<TString> tests;
    for (size_t pair = begin; pair < middle; ++pair)
        tests.push_back(test(pair));
    const TString condition = tests.size() == 1 ? tests.front() : u"(" + JoinString(tests, TString(u" OR ")) + u")";
    const TString chosen =
        middle - begin == 1 ? result(begin) : BalancedCase(formula, equals, arguments, begin, middle, otherwise);
    return Expression::TranslateFormula(
        formula, {condition, chosen, BalancedCase(formula, equals, arguments, middle, end, otherwise)});
}

// The text of a double that reads back as the same double, marked approximate ("E") so that
// servers read it as a floating-point number.
TString ShortestReal(double value)
{
    char buffer[64];
    // to_chars ignores the locale and writes no terminating zero, so the string is cut at
    // written.ptr. The shortest form of a double fits easily in 64 characters.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, written.ptr);
    // The text 0.1 becomes 0.1E0, while 1e+30 already has its exponent and stays as it is.
    // Infinity and NaN would also get the suffix, so the caller has to sort them out first, as
    // InspectReal does.
    if (text.find_first_of("eE") == std::string::npos)
        text += "E0";
    return TString::fromUtf8(text);
}

} // namespace

void BaseDialect::RefuseNul(const TString &text, const char16_t *what)
{
    if (text.find(u'\0') != TString::npos)
        throw DataSourceException(
            TString(u"A ") + what + u" holds a NUL character and cannot be written into SQL.", kQueryCompile);
}

TString BaseDialect::FormatTypedNULL(const char16_t *const *typeNames, size_t count, DataType type) const
{
    // The table is indexed by the value type; a type past its end or with a null entry has no name
    // and falls through to the untyped NULL.
    if (type < count && typeNames[type])
        return TFormatString(u"CAST(NULL AS %1)").arg(typeNames[type]).str();
    // The set is shared by every dialect object in the process, hence the mutex. It holds pairs of
    // dialect class and type, so each pair is logged once rather than with each NULL written.
    static std::mutex loggedMutex;
    static std::set<std::pair<TString, int>> logged;
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(loggedMutex);
        first = logged.insert({GetClass(), static_cast<int>(type)}).second;
    }
    // Logging happens after the lock is released, so a slow log does not hold up other threads
    // here.
    if (first) {
        LogMessage(TLog::Warning,
            TFormatString(u"The dialect %1 has no NULL of the value type %2; it writes an untyped NULL.")
                .arg(GetClass())
                .arg(static_cast<int>(type))
                .str());
    }
    return TString(u"NULL");
}

TString BaseDialect::GetIsolationLevelString(IsolationLevel level)
{
    switch (level) {
    case ReadUncommitted:
        return TString(u"READ UNCOMMITTED");
    case ReadCommitted:
        return TString(u"READ COMMITTED");
    case RepeatableRead:
        return TString(u"REPEATABLE READ");
    case Serializable:
        return TString(u"SERIALIZABLE");
    // Unspecified has no SQL name and goes on to the exception below, so callers must settle on a
    // real level first.
    case Unspecified:
        break;
    }
    ThrowLogicException(TString(__FILE__), __LINE__,
        TString(u"level == ReadUncommitted || level == ReadCommitted || level == RepeatableRead || "
                u"level == Serializable"));
}

TString BaseDialect::IndentLines(const TString &text)
{
    std::vector<TString> lines = SplitString(text, TString(u"\n"));
    for (TString &line : lines) {
        // Empty lines stay empty instead of gaining trailing blanks.
        if (!line.empty())
            line = u"  " + line;
    }
    return JoinString(lines, TString(u"\n"));
}

TString BaseDialect::FormatSimpleCase_BalancedIIF(
    const TString &formula, const Expression::Function &equals, const std::vector<TString> &arguments)
{
    // At least one pair is required: BalancedCase ends its recursion on a range of exactly one
    // pair and would never finish on an empty one.
    COR_CHECK(arguments.size() >= 3);
    const size_t pairs = (arguments.size() - 1) / 2;
    // After the subject, an odd number of arguments means the last one is the ELSE. Six arguments
    // give two pairs and an ELSE; five give two pairs and NULL.
    const TString otherwise = (arguments.size() - 1) % 2 == 1 ? arguments.back() : TString(u"NULL");
    return BalancedCase(formula, equals, arguments, 0, pairs, otherwise);
}

TString BaseDialect::FormatSimpleCaseOverEquality(
    Type resultType, Type caseType, const std::vector<TString> &arguments) const
{
    const TString formula = GetIfThenElseFormula(resultType);
    COR_CHECK(!formula.empty());
    // The dialect's own equality for the case type is preferred, since its text may differ from a
    // bare equals sign. The plain template below serves only when none resolves.
    const Expression::FunctionRef equals = TryResolveFunction(TString(Expression::OPFN_EQUALS), {caseType, caseType});
    if (equals)
        return FormatSimpleCase_BalancedIIF(formula, *equals, arguments);
    const Expression::TemplateFunction plainEquals(TString(Expression::OPFN_EQUALS), Expression::FC_OPERATOR,
        Type::Bool, TString(u"(%1 = %2)"), {caseType, caseType}, true);
    return FormatSimpleCase_BalancedIIF(formula, plainEquals, arguments);
}

TString BaseDialect::FormatIfThenElse_IIF(const TString &formula, const std::vector<TString> &arguments)
{
    COR_CHECK(arguments.size() >= 2);
    const bool hasElse = arguments.size() % 2 == 1;
    TString result = hasElse ? arguments.back() : TString(u"NULL");
    // Built from the inside out, so that the first condition ends up outermost and is tested
    // first. With five arguments the start is a4, then F(a2, a3, a4), then F(a0, a1, F(a2, a3,
    // a4)). The depth grows by one level for each pair.
    for (size_t pair = arguments.size() / 2; pair > 0; --pair)
        result = Expression::TranslateFormula(formula, {arguments[2 * pair - 2], arguments[2 * pair - 1], result});
    return result;
}

TString BaseDialect::GetIfThenElseFormula(Type type) const
{
    switch (type) {
    case Type::Bool:
    case Type::Real:
    case Type::Int:
    case Type::Str:
    case Type::DateTime:
    case Type::Date:
        return TString(u"(CASE WHEN %1 THEN %2 ELSE %3 END)");
    default:
        // The empty string tells the caller that the type has no formula;
        // FormatSimpleCaseOverEquality checks for it.
        return TString();
    }
}

TString BaseDialect::FormatInCase(Type, Type, const std::vector<TString> &arguments, InCaseFormat format) const
{
    COR_CHECK(arguments.size() >= 2);
    const std::vector<TString> values(arguments.begin() + 1, arguments.end());
    // The chain repeats the tested expression for each value: x, 1, 2 gives (x = 1 OR x = 2)
    // instead of (x IN (1, 2)). The operands get no parentheses of their own, so they must arrive
    // as self-contained text.
    if (format == IN_CASE_EQUALITY_CHAIN) {
        std::vector<TString> tests;
        for (const TString &value : values)
            tests.push_back(arguments[0] + u" = " + value);
        return u"(" + JoinString(tests, TString(u" OR ")) + u")";
    }
    return u"(" + arguments[0] + u" IN (" + JoinString(values, TString(u", ")) + u"))";
}

TString BaseDialect::FormatSimpleCase(Type, Type, const std::vector<TString> &arguments) const
{
    COR_CHECK(arguments.size() >= 3);
    return CaseOfPairs(u" " + arguments[0], arguments, 1);
}

TString BaseDialect::FormatIfThenElse(Type, const std::vector<TString> &arguments) const
{
    COR_CHECK(arguments.size() >= 2);
    return CaseOfPairs(TString(), arguments, 0);
}

TString BaseDialect::FormatCollationCast(const TString &expression, const Collation &, const Collation &) const
{
    // The base knows no collations of the server: the expression keeps its own.
    return expression;
}

TString BaseDialect::GetCollationNameAsString(const Collation &collation) const
{
    return collation.GetName();
}

TString BaseDialect::FormatCreateDatabase(const AttributeMap &) const
{
    return TString();
}

TString BaseDialect::FormatDropDatabase(const AttributeMap &) const
{
    return TString();
}

TString BaseDialect::FormatDatepartString(Expression::DateFunction function, const TString &part) const
{
    if (const std::optional<Expression::DatePart> known = Expression::DatePartOf(part))
        return FormatDatepart(function, *known);
    throw DataSourceException(TFormatString(u"\"%1\" is not a date part.").arg(part), kQueryCompile);
}

TString BaseDialect::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    Expression::CheckDateFunction(function);
    // The keyword is the same for every date function; the function is only validated. The lookup
    // goes by date part, so the keyword table must keep the order of the DatePart values.
    return TString(Expression::DatePartEntry(kDatePartKeywords, part));
}

TString BaseDialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    return TString::number(static_cast<int>(Expression::CheckStartOfWeek(sow)));
}

TString BaseDialect::GetDatepartFormula(
    Expression::DateFunction function, Expression::DatePart part, bool customStartOfWeek) const
{
    const uint8_t functionCode = Expression::CheckDateFunction(function);
    const uint8_t partCode = Expression::CheckDatePart(part);
    // A formula registered for a custom start of week wins, and the plain one is the fallback, so
    // parts that do not depend on the week need only one entry. An empty result means that neither
    // is registered.
    if (customStartOfWeek) {
        const auto custom = m_formulas.find(FormulaKey{functionCode, partCode, true});
        if (custom != m_formulas.end())
            return custom->second;
    }
    const auto plain = m_formulas.find(FormulaKey{functionCode, partCode, false});
    return plain != m_formulas.end() ? plain->second : TString();
}

TString BaseDialect::FormatICUDateFormat(const TString &pattern) const
{
    // The factory hands over ownership, and a null converter means the dialect has no date
    // formats.
    const std::unique_ptr<ICUDateFormatConverter> converter(MakeDateFormatConverter());
    if (!converter)
        throw DataSourceException(TString(u"The server writes no date formats."), kQueryCompile);
    TString converted;
    try {
        converted = converter->Convert(pattern);
    } catch (const LogicException &) {
        throw;
    } catch (const CorvaneException &error) {
        throw DataSourceException(error.GetMessage(), kQueryCompile);
    }
    return QuoteStringLiteral(converted);
}

ICUDateFormatConverter *BaseDialect::MakeDateFormatConverter() const
{
    return new ICUDateFormatConverter();
}

TString BaseDialect::QuoteQualifiedName(const QualifiedName &name) const
{
    std::vector<TString> components;
    // Each component is quoted by itself, so a dot inside a name stays part of it: the components
    // a.b and c give "a.b"."c".
    for (const TString &component : name.GetComponents())
        components.push_back(QuoteIdentifier(component));
    return JoinString(components, TString(u"."));
}

TString BaseDialect::QuoteIdentifier(const TString &name) const
{
    RefuseNul(name, u"name");
    // An embedded quote is doubled so that it cannot end the identifier: a"b becomes "a""b". The
    // replacement works on a copy because the name is const.
    return u"\"" + TString(name).replace(u"\"", u"\"\"") + u"\"";
}

TString BaseDialect::QuoteStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    // Only the single quote is doubled, so it's becomes 'it''s'; backslashes go through untouched.
    return u"'" + TString(text).replace(u"'", u"''") + u"'";
}

TString BaseDialect::MangleIdentifier(const TString &name) const
{
    return name;
}

TString BaseDialect::FormatNULL(DataType) const
{
    return TString(u"NULL");
}

TString BaseDialect::FormatTrueFalse(bool value) const
{
    // Written as comparisons, so the result is a condition and not a value; FormatBoolAsValue
    // makes a value of a condition.
    return TString(value ? u"(1=1)" : u"(1=0)");
}

TString BaseDialect::FormatBoolAsValue(const TString &expression) const
{
    // Two tests are needed because a condition can also be unknown: then neither it nor its NOT
    // holds, and the result is NULL instead of 0. NOT binds tighter than AND and OR, so a compound
    // condition must come with its own parentheses.
    return u"(CASE WHEN " + expression + u" THEN 1 WHEN NOT " + expression + u" THEN 0 ELSE NULL END)";
}

TString BaseDialect::FormatStringLiteralColumn(const TString &literal) const
{
    return literal;
}

TString BaseDialect::FormatSetIsolationLevel(IsolationLevel level) const
{
    return u"SET TRANSACTION ISOLATION LEVEL " + GetIsolationLevelString(level);
}

void BaseDialect::ApplyCustomizations(const AttributeMap &)
{ }

DialectCustomizations *BaseDialect::GetCustomizations() const
{
    return nullptr;
}

BaseDialect::DataValueFormatter *BaseDialect::MakeDataValueFormatter() const
{
    // The caller owns the formatter, which works through this dialect and so must not outlive it.
    return new DataValueFormatter(*this);
}

void BaseDialect::DataValueFormatter::InspectSpecial(DataValueTypes::Special, DataType type)
{
    SetResult(m_dialect.FormatNULL(type));
}

void BaseDialect::DataValueFormatter::InspectBool(bool value)
{
    SetResult(m_dialect.FormatTrueFalse(value));
}

void BaseDialect::DataValueFormatter::InspectInt(int64_t value)
{
    SetResult(TString::number(static_cast<long long>(value)));
}

void BaseDialect::DataValueFormatter::InspectReal(double value, int8_t, int8_t scale)
{
    // Infinity and NaN have no numeric literal here and become a NULL of the real type.
    if (!std::isfinite(value)) {
        SetResult(m_dialect.FormatNULL(DT_REAL));
        return;
    }
    // A scale of zero or more fixes the number of decimals, so 2.5 with scale 2 is 2.50. A
    // negative scale means none was given, and the text is 2.5E0, which reads back exactly.
    SetResult(scale >= 0 ? TString::number(value, 'f', scale) : ShortestReal(value));
}

void BaseDialect::DataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"DATE '" + value.Format(TString(u"%Y-%m-%d")) + u"'");
}

void BaseDialect::DataValueFormatter::InspectDatetime(const DateTime &value)
{
    // The fraction is written only when there are microseconds, so whole seconds give the shorter
    // literal.
    const TString pattern(value.GetMicroseconds() != 0 ? u"%Y-%m-%d %H:%M:%S.%f" : u"%Y-%m-%d %H:%M:%S");
    SetResult(u"TIMESTAMP '" + value.Format(pattern) + u"'");
}

void BaseDialect::DataValueFormatter::SetParenthesizedLiteral(
    const char16_t *keyword, const DateTime &value, int format)
{
    // The ISO locale is passed explicitly so that the literal does not vary with the user's locale
    // settings.
    SetResult(TString(u"(") + keyword + u" '" +
        value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale()) + u"')");
}

void BaseDialect::DataValueFormatter::InspectString(const Collation &, const TString &text)
{
    SetResult(m_dialect.QuoteStringLiteral(text));
}

void BaseDialect::DataValueFormatter::InspectReferenced(RefCntPtr<RefCntObject>)
{ }

void BaseDialect::DataValueFormatter::InspectSpatial(std::shared_ptr<const Spatial> value)
{
    // A null pointer is a missing value and can still be written as NULL; only an actual shape is
    // refused.
    if (!value) {
        SetResult(m_dialect.FormatNULL(DT_UNKNOWN));
        return;
    }
    throw DataSourceException(TString(u"The server takes no spatial literals."), kQueryCompile);
}
