/*
 * Writes the SQL text for SAP HANA: literals, type conversions, column definitions, SELECT and
 * CREATE TABLE statements, and the placeholder list that passes variable values to a view. Two
 * dialects share the code. The analytic one derives from the plain one but has a properties
 * record, a singleton slot and an extra function table of its own. Variables travel from the
 * relation check to a list of value items, then to one 'PLACEHOLDER' clause per variable, then to
 * a parenthesized list meant to stand between table and alias. Text is quoted once per level of
 * nesting, so the order of these steps matters.
 */
#include "connectors/hana/HanaDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "connectors/hana/HanaFunctionTable.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/TLocale.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/SelectTop.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <charconv>
#include <initializer_list>
#include <string>
#include <utility>

namespace HanaText {

using Expression::Type;

// OLE DB storage types of the column definitions.
constexpr int32_t kOleDbSingle = 4;
constexpr int32_t kOleDbDouble = 5;
constexpr int32_t kOleDbNarrowString = 129;

// A literal that begins and ends with three quotes holds a value in quotes of its own; the view's
// parameter reads those as quotes escaped with a backslash.
constexpr std::u16string_view kThreeQuotes = u"'''";
constexpr const char16_t *kEscapedOpeningQuote = u"'\\''";
constexpr const char16_t *kEscapedClosingQuote = u"\\'''";

// Packs each {from, to} pair into one 16-bit key. Direction counts, so {1, 4} and {4, 1} are
// separate entries, while a pair listed twice leaves a single key in the set.
std::set<uint16_t> TypePairs(std::initializer_list<std::pair<int, int>> pairs)
{
    std::set<uint16_t> set;
    for (const auto &[from, to] : pairs)
        set.insert(GenericODBC::TypeConversionPair(static_cast<Type>(from), static_cast<Type>(to)));
    return set;
}

// The record's members that both dialects set alike.
void SetCommonProperties(GenericODBC::DialectProperties &properties)
{
    properties.leadCode = 1;
    properties.maxIdentifierLength = 63;
    properties.identifierQuote = TString(u"\"");
    properties.identifierChars = TString(u"_#ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    properties.flag1 = true;
    properties.flag4 = false;
    properties.smallSetA = {0, 1, 2, 3};
    properties.smallSetB = {0, 1, 2, 3, 4};
    properties.topStyle = GenericODBC::TS_TOP;
}

// The format code selects a pattern, and the fixed ISO locale keeps the text the same whatever
// locale the user works in.
TString FormatIsoDateTime(const DateTime &value, int format)
{
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

// Works on a copy, so the caller's text is unchanged, and adds no enclosing quotes: O'Brien
// becomes O''Brien. QuoteStringLiteral puts the outer pair around the result.
TString DoubleQuotes(const TString &text)
{
    return TString(text).replace(u"'", u"''");
}

// An unsigned decimal number of at most 64 bits, digits only: the one form of a session id that
// can stand in the statement as given.
bool IsSessionId(const TString &session)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so anything longer cannot
    // fit. A text of exactly 20 digits may still be too large, which the parse below finds out.
    if (session.empty() || session.size() > 20)
        return false;
    // std::from_chars reads char, not char16_t. Characters are checked to be digits before the
    // cast, so narrowing loses nothing.
    std::string digits;
    for (const char16_t character : session) {
        if (character < u'0' || character > u'9')
            return false;
        digits.push_back(static_cast<char>(character));
    }
    uint64_t value = 0;
    const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflow such as 99999999999999999999 shows up in the error code, and the pointer test
    // requires that the whole text was consumed. Leading zeros pass, and the session is later
    // written as given, not as the parsed number.
    return read.ec == std::errc() && read.ptr == digits.data() + digits.size();
}

// The alias between its double quotes, when it has them.
TString StripIdentifierQuotes(const TString &alias)
{
    // The size test comes first: a lone quote would otherwise count as both opening and closing,
    // and size() - 2 would wrap around.
    if (alias.size() >= 2 && alias.front() == u'"' && alias.back() == u'"')
        return TString(alias.substr(1, alias.size() - 2));
    return alias;
}

// A table written as "a"."b" as the name of its parts, one quote removed at either end of each.
QualifiedName QualifiedNameFromQuotedIdentifier(const TString &table)
{
    QualifiedName name;
    // Splitting on the three characters "." leaves a quote only at the outer ends: "a"."b" gives
    // "a and b", which the two tests below trim. A dot inside a quoted part does not split it, so
    // "x.y"."z" yields x.y and z.
    for (TString part : SplitString(table, TString(u"\".\""))) {
        if (part.startsWith(u"\""))
            part.erase(0, 1);
        if (part.endsWith(u"\""))
            part.pop_back();
        name.PushValue(part);
    }
    return name;
}

// A missing attribute reads as empty text, so callers cannot tell it from one that is present but
// empty.
TString AttributeText(const Database_Variable_DataModel &variable, const char16_t *attribute)
{
    const TString name(attribute);
    return variable.HasAttribute(name) ? variable.GetAttribute(name).GetString() : TString();
}

TString TypeName(DataType type)
{
    return LookupEnumName(DataValueFormatter::sDataTypeEncodings, static_cast<int8_t>(type));
}

} // namespace HanaText

// InitDialect is called here and not in the constructor that takes the properties, which
// HanaAnalyticDialect also uses. Virtual calls made during construction reach only the class whose
// constructor is running, so each dialect has to initialize from its own constructor body.
HanaDialect::HanaDialect() : HanaDialect(GetProperties())
{
    InitDialect();
}

// Leaves the dialect uninitialized: a constructor that delegates to this one, or a derived class
// that builds on it, must call InitDialect itself.
HanaDialect::HanaDialect(const GenericODBC::DialectProperties &properties)
    : GenericODBCDetectedDialect(TString(HanaConstants::valueClassAttr), VersionNumber(), properties)
{ }

const HanaDialect *HanaDialect::Singleton()
{
    // The slot is static so that it outlives the call, and local so that
    // HanaAnalyticDialect::Singleton, with a slot of its own, cannot pick up an object of this
    // class.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<HanaDialect>(&slot);
}

// Evaluated as a constructor argument, before any part of the dialect exists, so neither this nor
// BuildProperties may depend on instance state.
const GenericODBC::DialectProperties &HanaDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &HanaDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> HanaDialect::BuildProperties()
{
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    HanaText::SetCommonProperties(*properties);
    properties->leadFlag = true;
    properties->supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41};
    properties->capabilities = {28241181, 91922622, 196429201, 245420800, 495250335, 518872006, 556628422, 668273753,
        767024100, 845082322, 862665345, 981948050, 1044427931, 1079811207, 1117358723, 1156474453, 1402415088,
        1406951231, 1455028237, 1527459550, 1621516105, 1667510472, 1712423702, 1887349449, 1911598980, 2095811703};
    properties->secondaryCapabilities = {
        196429201, 245420800, 767024100, 1156474453, 1667510472, 1712423702, 1818300289, 2095811703};
    properties->codeSet = {0, 1, 2, 4, 5, 6, 7, 8, 11, 13, 14, 15, 17, 18, 19, 24};
    properties->datePartSet = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    // Fills only the element at index 2; the others keep what a new record starts with.
    properties->datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    // Pairs are {from, to} in the numeric values of Expression::Type. Conversions of a type to
    // itself are listed as well, and a pair left out, such as {1, 2}, is simply absent from the
    // set.
    properties->typeConversions = HanaText::TypePairs({{1, 1}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4},
        {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}});
    return properties;
}

// Inner quotes are doubled before the outer pair is added, since an undoubled one would end the
// literal early: it's becomes 'it''s'. Applying this to text that is already a literal nests it
// one level deeper, which FormatPlaceholderClause relies on.
TString HanaDialect::QuoteStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    return u"'" + HanaText::DoubleQuotes(text) + u"'";
}

// Yields a complete condition that can stand where SQL expects a predicate. As a data value a
// boolean is written 1 or 0 instead; see InspectBool.
TString HanaDialect::FormatTrueFalse(bool value) const
{
    return TString(value ? u"(NULL IS NULL)" : u"(NULL IS NOT NULL)");
}

// The formatter comes from a plain new, so whoever receives the pointer has to delete it.
BaseDialect::DataValueFormatter *HanaDialect::MakeDataValueFormatter() const
{
    return new HanaDataValueFormatter(*this);
}

std::vector<TString> HanaDialect::FormatInitialSQL(const TString &text) const
{
    std::vector<TString> statements;
    for (const TString &piece : SplitString(text, TString(u";"))) {
        TString statement = piece.trim();
        // Blank pieces are dropped, so a trailing semicolon or two in a row produce no empty
        // statement: "a; ;b;" gives a and b.
        if (!statement.empty())
            statements.push_back(std::move(statement));
    }
    return statements;
}

// Takes one of three routes: without a target it returns a plain SELECT, with a top of zero it
// creates an empty table, and otherwise it creates the table filled from the query. Every route
// returns exactly one statement.
std::vector<TString> HanaDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    if (!target || !*target) {
        // A select without FROM is not HANA's: it reads the one row of DUMMY.
        const char16_t *source = from && *from ? from : u"DUMMY";
        return {
            GenericODBCDetectedDialect::FormatSelect(selectList, source, where, groupBy, having, orderBy, top, units)};
    }
    if (top == 0.0) {
        // No rows are wanted, only the columns, so the filters, the sort order and the limit are
        // dropped. GROUP BY stays because the select list may depend on it. The null target sends
        // this call down the first branch, so the recursion is one level deep and front() has an
        // element to return.
        const std::vector<TString> shape = FormatSelectInto(selectList, columns, from, nullptr, groupBy, nullptr,
            nullptr, SQL::SelectTop::kNoLimit, ST_RECORDS, nullptr);
        return FormatCreateTableAs(target, columns, shape.front().c_str(), false, true, false);
    }
    const TString query =
        GenericODBCDetectedDialect::FormatSelect(selectList, from, where, groupBy, having, orderBy, top, units);
    // The flags ask for data in a temporary table that is not global, which comes out as LOCAL
    // TEMPORARY COLUMN.
    return FormatCreateTableAs(target, columns, query.c_str(), true, true, false);
}

std::vector<TString> HanaDialect::FormatExplainPlan(const TString &query) const
{
    return {u"EXPLAIN " + query};
}

TString HanaDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    // Only these two storage types are spelled out here, to keep single and double precision
    // apart. A DT_REAL column with another storage type falls through to the base definition.
    if (column.dataType == DT_REAL &&
        (column.oleDbType == HanaText::kOleDbSingle || column.oleDbType == HanaText::kOleDbDouble)) {
        const char16_t *type = column.oleDbType == HanaText::kOleDbSingle ? u"REAL" : u"DOUBLE";
        return QuoteIdentifier(column.name) + type + (column.nullable ? u"" : u" NOT NULL");
    }
    // Strings are defined with the narrow storage type whatever type the column came with; the
    // base class still writes the definition.
    if (column.dataType == DT_STRING)
        return SQLDialect::FormatColumnDefinition(column.WithType(DT_STRING, HanaText::kOleDbNarrowString));
    return SQLDialect::FormatColumnDefinition(column);
}

// The session stands in the statement without quotes, so it is checked to be a plain number before
// any text is built. The user name goes in as a quoted literal and needs no such restriction.
TString HanaDialect::FormatExecuteAsUser(const TString &user, const TString &session) const
{
    if (!HanaText::IsSessionId(session))
        throw DataSourceException(TString(u"The session to impersonate a user in is not named by an unsigned decimal "
                                          u"number of at most 64 bits."),
            DataSourceExceptionTypes::kQueryCompile);
    return u"ALTER SYSTEM ALTER SESSION " + session + u" SET 'IMPERSONATE-AS' = " + QuoteStringLiteral(user);
}

// Inherited functions are defined first and HANA's table after them. HanaAnalyticDialect calls
// this method before adding its own table, so its functions come last.
void HanaDialect::DefineIndependentFunctions()
{
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(HanaFunctionTable(), true);
}

TString HanaDialect::AddCorvaneTypeConversion(const TString &formula, Expression::Type from, Expression::Type to) const
{
    using Expression::Type;
    if (from == to)
        return formula;
    const char16_t *conversion = nullptr;
    switch (to) {
    case Type::Date:
        conversion = u"TO_DATE(%1)";
        break;
    case Type::DateTime:
        conversion = u"TO_TIMESTAMP(%1)";
        break;
    // Reals go to BIGINT, which holds a wider range than INTEGER. Strings pass through DOUBLE
    // first, so that text with a fraction or an exponent, such as '1e3', is read as a number
    // before it becomes whole. Other sources use TO_INTEGER.
    case Type::Int:
        conversion = from == Type::Real ? u"TO_BIGINT(%1)"
            : from == Type::Str         ? u"TO_BIGINT(TO_DOUBLE(%1))"
                                        : u"TO_INTEGER(%1)";
        break;
    case Type::Str:
        conversion = u"TO_CHAR(%1)";
        break;
    case Type::Real:
        conversion = u"TO_DOUBLE(%1)";
        break;
    // A boolean is held as a small number here, in line with the 1 and 0 that InspectBool writes.
    case Type::Bool:
        conversion = u"TO_TINYINT(%1)";
        break;
    default:
        return GenericODBCDetectedDialect::AddCorvaneTypeConversion(formula, from, to);
    }
    // The formula takes the place of %1: a string x converted to Int becomes
    // TO_BIGINT(TO_DOUBLE(x)).
    return Expression::TranslateFormula(TString(conversion), {formula});
}

TString HanaDialect::FormatIntegerPart(const TString &expression) const
{
    return Expression::TranslateFormula(TString(u"CAST(%1 AS INTEGER)"), {expression});
}

TString HanaDialect::FormatFractionalPart(const TString &expression) const
{
    // For x this gives (x - CAST(x AS INTEGER)). Building on FormatIntegerPart keeps the two
    // halves consistent: they add up to x however the cast rounds. The expression's text appears
    // twice in the result.
    return Expression::TranslateFormula(TString(u"(%1 - %2)"), {expression, FormatIntegerPart(expression)});
}

TString HanaDialect::FormatFromClauseWithInputParameters(
    const char16_t *table, const char16_t *inputParameters, const char16_t *alias) const
{
    // Null pointers are accepted and count as empty text.
    auto text = [](const char16_t *value) { return value ? TString(value) : TString(); };
    return JoinFromClause(text(table), text(inputParameters), text(alias));
}

TString HanaDialect::JoinFromClause(const TString &table, const TString &inputParameters, const TString &alias) const
{
    // The input parameters belong to the view, so they must follow its name directly and come
    // before the alias. An empty part leaves only an extra space.
    return TFormatString(u"%1 %2 %3").arg(table).arg(inputParameters).arg(alias);
}

// The column list is ignored: the new table takes its column names from the query's select list.
std::vector<TString> HanaDialect::FormatCreateTableAs(const char16_t *table, const std::vector<TString> &,
    const char16_t *query, bool withData, bool temporary, bool global) const
{
    // The global flag counts only for a temporary table; without temporary the result is a plain
    // COLUMN table either way.
    const char16_t *kind = !temporary ? u"COLUMN " : global ? u"GLOBAL TEMPORARY COLUMN " : u"LOCAL TEMPORARY COLUMN ";
    // The query sits on lines of its own, so a line comment at its end cannot swallow the closing
    // parenthesis.
    return {TFormatString(u"CREATE %1TABLE %2 AS (\n%3\n) %4")
                .arg(kind)
                .arg(table ? table : u"")
                .arg(query ? query : u"")
                .arg(withData ? u"WITH DATA" : u"WITH NO DATA")
                .str()};
}

TString HanaDialect::GetVariableRelationName(
    const TString &alias, const TString &table, RefCntPtr<const Database_VariablesCollection_DataModel> variables) const
{
    const TString unquoted = HanaText::StripIdentifierQuotes(alias);
    const TString fullTable = HanaText::QualifiedNameFromQuotedIdentifier(table).GetFullValue();
    const TString checked = DatabaseVariableHelpers::DataServerAliasCheck(unquoted, fullTable, *variables);
    // When the check leaves the name alone, the alias goes back exactly as it was passed, quotes
    // included. A replaced name is quoted here, because the caller compares the result with quoted
    // relation names.
    return checked == unquoted ? alias : QuoteIdentifier(checked);
}

// Returns only the parenthesized parameter list, not a whole FROM clause. The collection is
// dereferenced without a test, so it must not be null.
TString HanaDialect::FormatFromClauseWithVariables(
    const TString &alias, const TString &table, RefCntPtr<const Database_VariablesCollection_DataModel> variables) const
{
    const TString relation = GetVariableRelationName(alias, table, variables);
    std::vector<TString> clauses;
    for (const DBVariableRef &variable : variables->GetVariables()) {
        const TString relationName = HanaText::AttributeText(*variable, XMLTokens::attrDBVarRelationName);
        // Both sides are compared in quoted form, so an alias has to arrive quoted the way
        // QuoteIdentifier writes it for its variables to match.
        if (QuoteIdentifier(relationName) != relation)
            continue;
        TString clause = FormatDBVarPlaceholder(variable);
        // A variable without a placeholder name or a usable value gives an empty clause. Joining
        // it in would leave a stray comma in the list.
        if (!clause.empty())
            clauses.push_back(std::move(clause));
    }
    return FormatInputParameterList(clauses);
}

TString HanaDialect::FormatDBVarPlaceholder(RefCntPtr<const Database_Variable_DataModel> variable) const
{
    const TString placeholderName = HanaText::AttributeText(*variable, XMLTokens::attrDBVarPlaceholderName);
    if (placeholderName.empty())
        return TString();
    const bool multiple = variable->GetMultipleValues();
    const DataType type = variable->GetDataType();
    const std::vector<TString> items = FormatDBVarPlaceholderValues(
        variable->GetVariableName().GetFullValue(), multiple, type, variable->GetCurrentValues());
    return FormatPlaceholderClause(placeholderName, multiple, type, items);
}

std::vector<TString> HanaDialect::FormatDBVarPlaceholderValues(
    const TString &name, bool multiple, DataType type, const DBVariableValues &values) const
{
    // Leaves before the consistency check, so a variable without values logs nothing.
    if (values.empty())
        return {};
    std::vector<TString> items;
    TString mismatch;
    for (const RefCntPtr<const DBVariableValueDataModel> &valueModel : values) {
        const DataValue value = valueModel->GetValue();
        // Special values produce no item. If all values are special the list stays empty, and
        // FormatPlaceholderClause then drops the whole clause.
        if (value.IsSpecial())
            continue;
        // A differing type is only noted for the warning, and a later mismatch overwrites an
        // earlier one. The value is still formatted by its own type, not the configured one.
        if (value.GetDataType() != type)
            mismatch = HanaText::TypeName(value.GetDataType());
        switch (value.GetDataType()) {
        case DT_STRING: {
            TString literal = FormatDataValue(value);
            // Six characters are the least that hold separate opening and closing triples. The
            // literal '''' has four, starts and ends with three quotes, and would make size() - 6
            // wrap around. With '''abc''' the middle is substr(3, 3), abc, and the item becomes
            // '\''abc\'''.
            if (literal.size() >= 6 && literal.startsWith(HanaText::kThreeQuotes) &&
                literal.endsWith(HanaText::kThreeQuotes)) {
                literal = HanaText::kEscapedOpeningQuote + TString(literal.substr(3, literal.size() - 6)) +
                    HanaText::kEscapedClosingQuote;
            }
            items.push_back(std::move(literal));
            break;
        }
        case DT_DATE:
            // Writes a bare quoted date, not the TO_DATE(...) call of InspectDate: the item has to
            // be a literal the view can read, not an expression.
            items.push_back(u"'" + HanaText::FormatIsoDateTime(value.GetDate(), DTPF_DATE) + u"'");
            break;
        case DT_DATETIME:
            items.push_back(u"'" + HanaText::FormatIsoDateTime(value.GetDatetime(), DTPF_DATETIME) + u"'");
            break;
        default:
            items.push_back(FormatDataValue(value));
        }
    }
    // The count passed on includes the special values skipped above, so it can be higher than the
    // number of items.
    LogDBVarPlaceholderInconsistency(name, multiple, type, values.size(), mismatch);
    return items;
}

TString HanaDialect::FormatPlaceholderClause(
    const TString &placeholderName, bool multiple, DataType type, const std::vector<TString> &items) const
{
    if (items.empty())
        return TString();
    const TString list = JoinString(items, TString(u","));
    // A single string or date item is already a quoted literal and is used as it stands.
    // Everything else is wrapped: the number 5 becomes '5', and the items 'a','b' become
    // '''a'',''b'''. The configured type decides this, not the type of the values.
    const bool standsAsLiteral = !multiple && (type == DT_STRING || type == DT_DATETIME || type == DT_DATE);
    // The items are literals of the list the view reads; put inside one literal of the statement,
    // their quotes are doubled once more, so that no value ends either.
    const TString values = standsAsLiteral ? list : QuoteStringLiteral(list);
    // For a placeholder P with the single string a, the clause reads 'PLACEHOLDER' = ('P', 'a').
    return u"'PLACEHOLDER' = (" + QuoteStringLiteral(placeholderName) + u", " + values + u")";
}

// No clauses give empty text rather than "( )", so a table without parameters gets no empty
// parentheses.
TString HanaDialect::FormatInputParameterList(const std::vector<TString> &clauses)
{
    if (clauses.empty())
        return TString();
    return u"( " + JoinString(clauses, TString(u", ")) + u" )";
}

// Only reports; the items are used as they are. Both problems can occur together and are then
// joined into one message, while a consistent variable logs nothing.
void HanaDialect::LogDBVarPlaceholderInconsistency(
    const TString &name, bool multiple, DataType type, size_t count, const TString &mismatch)
{
    TString text;
    if (!multiple && count >= 2)
        text = TFormatString(u"configured as single-valued but found %1 values")
                   .arg(static_cast<unsigned long long>(count))
                   .str();
    if (!mismatch.empty()) {
        if (!text.empty())
            text += u", and ";
        text += TFormatString(u"configured as %1 but found value of type %2")
                    .arg(HanaText::TypeName(type))
                    .arg(mismatch)
                    .str();
    }
    if (text.empty())
        return;
    LogMessage(TLog::Warning,
        TFormatString(u"FormatDBVarPlaceholder: Inconsistent configuration encountered for variable '%1': %2. "
                      u"Continuing anyway.")
            .arg(name)
            .arg(text)
            .str());
}

// Passes its own properties to the constructor that skips InitDialect, so initialization runs
// once, here, with the analytic overrides in place.
HanaAnalyticDialect::HanaAnalyticDialect() : HanaDialect(GetProperties())
{
    InitDialect();
}

const HanaAnalyticDialect *HanaAnalyticDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<HanaAnalyticDialect>(&slot);
}

const GenericODBC::DialectProperties &HanaAnalyticDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &HanaAnalyticDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> HanaAnalyticDialect::BuildProperties()
{
    // A record of its own, not a copy of the plain one: an analytic view answers far less.
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    HanaText::SetCommonProperties(*properties);
    properties->leadFlag = false;
    // The aggregations, codes and date parts are subsets of the plain dialect's. The two
    // capability sets are not assigned and keep their initial state.
    properties->supportedAggregations = {0, 1, 2, 3, 8, 9};
    properties->codeSet = {17, 18, 19, 24};
    properties->datePartSet = {0, 1, 2, 6, 7, 8, 9};
    // Type 4 is on one side of every pair, so a conversion such as {2, 3}, which the plain dialect
    // lists, is absent here.
    properties->typeConversions =
        HanaText::TypePairs({{1, 4}, {2, 4}, {3, 4}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {5, 4}, {6, 4}});
    return properties;
}

void HanaAnalyticDialect::DefineIndependentFunctions()
{
    HanaDialect::DefineIndependentFunctions();
    AddFunctionTable(HanaAnalyticFunctionTable(), true);
}

// Writes a number, not the condition from FormatTrueFalse, because a data value must be able to
// stand where a condition cannot.
void HanaDialect::HanaDataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"1" : u"0"));
}

// The conversion call gives the value the DATE type in the statement, so it is not left as a
// string to be converted implicitly. InspectDatetime does the same with TO_TIMESTAMP.
void HanaDialect::HanaDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"TO_DATE('" + HanaText::FormatIsoDateTime(value, DTPF_DATE) + u"')");
}

void HanaDialect::HanaDataValueFormatter::InspectDatetime(const DateTime &value)
{
    SetResult(u"TO_TIMESTAMP('" + HanaText::FormatIsoDateTime(value, DTPF_DATETIME) + u"')");
}
