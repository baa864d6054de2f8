/*
 * Writes SQL text for BigQuery's two languages from one shared base: legacy SQL with bracketed
 * names, and standard SQL with back-quoted names. Each dialect is reached through a singleton
 * whose constructor sets its quotes and flags, adjusts the property record where needed, and calls
 * InitDialect last. The base turns names and literals into quoted text through one character
 * escaper, while the derived classes supply joins, casts, NULLs, date literals and their own
 * function table. Values of the property record steer several of these methods, so changing a set
 * there changes the SQL written here.
 */
#include "connectors/bigquery/BigQueryDialect.h"

#include "connectors/bigquery/BigQueryFunctionTables.h"
#include "connectors/dialects/DialectInstance.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <string_view>

namespace BigQueryText {

using DataSourceExceptionTypes::kQueryCompile;
using Expression::Type;

// Alias of the constant 1 that FormatUnion selects when the caller gives no select list, so that
// each member of the union still has a named column.
constexpr const char16_t *kUnionFlagColumn = u"_Corvane_union_flag";
// The characters a regular expression reads as its own, which a delimiter must escape.
constexpr std::u16string_view kRegexCharacters = u"$()*+-.;?[]^{|}";

// A null pointer and an empty string both mean an absent clause, so callers may pass either one
// and no keyword is written without its text.
bool IsClause(const char16_t *clause)
{
    return clause && *clause;
}

// Limited to ASCII on purpose of the test's ranges: a letter such as é fails it, and
// MangleIdentifier then replaces it.
bool IsAsciiLetter(char16_t character)
{
    return (character >= u'A' && character <= u'Z') || (character >= u'a' && character <= u'z');
}

// Only the ASCII digits pass, which MangleIdentifier relies on when it subtracts u'0' and expects
// a value from 0 to 9.
bool IsDigit(char16_t character)
{
    return character >= u'0' && character <= u'9';
}

// One character as it stands inside the dialect's string literals.
void AppendLiteralCharacter(TString &out, char16_t character)
{
    // A raw quote would end the literal early, and a raw backslash would join with the next
    // character into an escape. Each is therefore written behind a backslash, and line breaks
    // become escapes because they cannot stand inside a single-quoted literal.
    switch (character) {
    case u'\n':
        out += u"\\n";
        return;
    case u'\r':
        out += u"\\r";
        return;
    case u'\'':
        out += u"\\'";
        return;
    case u'\\':
        out += u"\\\\";
        return;
    default:
        break;
    }
    // Everything from the space upwards goes through unchanged. That includes both halves of a
    // surrogate pair, which arrive one at a time and end up adjacent again.
    if (character >= 32) {
        out.push_back(character);
        return;
    }
    // Other control characters become a backslash and exactly three octal digits: a tab, 9, is
    // written \011. The fixed width matters, because a digit that follows in the text would
    // otherwise be read as part of the escape; a tab and then 1 give \0111, which reads back
    // correctly.
    out.push_back(u'\\');
    out.push_back(static_cast<char16_t>(u'0' + (character >> 6)));
    out.push_back(static_cast<char16_t>(u'0' + ((character >> 3) & 7)));
    out.push_back(static_cast<char16_t>(u'0' + (character & 7)));
}

// Formats with the ISO locale rather than the user's, because the text is read by the server and
// must not vary with regional settings. The callers add the quotes and the type around it.
TString DateText(const DateTime &value)
{
    return value.Format(LookupDateTimeParsingFormatString(DTPF_DATE), TLocale::GetISODefaultLocale());
}

// Both dialects write date-times in this same form, so their formatters share it. The locale is
// fixed for the same reason as in DateText.
TString TimestampLiteral(const DateTime &value)
{
    return u"TIMESTAMP('" +
        value.Format(LookupDateTimeParsingFormatString(DTPF_DATETIME_MILLIS), TLocale::GetISODefaultLocale()) + u"')";
}

// Both ends are included, so 14 to 24 gives eleven codes, and a first above last gives an empty
// set. The last code must be below the largest int32_t, since the loop steps one past it before
// stopping.
std::set<int32_t> Range(int32_t first, int32_t last)
{
    std::set<int32_t> codes;
    for (int32_t code = first; code <= last; ++code)
        codes.insert(code);
    return codes;
}

// The ODBC conversions the driver makes, as groups of source types sharing their targets.
struct OdbcConversionGroup
{
    // An initializer_list does not own its elements. The arrays behind these lists live as long as
    // the group they were written into, which for kOdbcConversions is the whole run; a copy of a
    // temporary group would be left pointing at nothing.
    std::initializer_list<int32_t> from;
    std::initializer_list<int32_t> to;
};

// Each source type stands in one group only, and BuildProperties expands a group into all its
// source and target pairs. The group of 11, for instance, yields 11 to 1, 12, -3 and -2.
const OdbcConversionGroup kOdbcConversions[] = {
    {{1, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, -7, -6, -5, -4, -3, -2}},
    {{2, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 12, -6, -5}},
    {{4, 5, 6, 7, 8, -6, -5}, {1, 2, 3, 4, 5, 6, 7, 8, 12, -7, -6, -5, -3, -2}},
    {{-7}, {1, 2, 3, 4, 5, 6, 7, 8, 12, -7, -6, -5, -4, -3, -2}},
    {{11}, {1, 12, -3, -2}},
    {{-4, -3, -2}, {1, 12, -4, -3, -2}},
};

} // namespace BigQueryText

// Delegates first, so that the quotes and the separator are in place before InitDialect runs.
// Virtual calls made from a constructor reach the overrides of the class under construction and no
// further, which is why InitDialect belongs in the constructor of the concrete dialect.
BigQueryDialect::BigQueryDialect() : BigQueryDialect(GetProperties(), TString(u"["), TString(u"]"), TString(u":"))
{
    InitDialect();
}

// For the concrete dialects' constructors. It does not call InitDialect, so each of them must do
// so at the end of its own body. Whether the two quotes are equal also selects the escaping rule
// in NameInQuotes.
BigQueryDialect::BigQueryDialect(const GenericODBC::DialectProperties &properties, const TString &openQuote,
    const TString &closeQuote, const TString &projectSeparator)
    : GenericODBCDetectedDialect(TString(BigQueryConstants::valueClassAttr), VersionNumber(), properties)
    , m_openQuote(openQuote)
    , m_closeQuote(closeQuote)
    , m_projectSeparator(projectSeparator)
{ }

BigQueryDialect::~BigQueryDialect() = default;

// The slot is local to this function, so this class's instance stays separate from those of the
// derived dialects, each of which has a slot of its own.
const BigQueryDialect *BigQueryDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<BigQueryDialect>(&slot);
}

// Has to be usable without an object: the constructors pass its result to the base class before
// any part of the dialect exists. The legacy and the standard dialect both start from this record.
const GenericODBC::DialectProperties &BigQueryDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &BigQueryDialect::BuildProperties);
}

// Hands the finished record over to the caller by unique_ptr. What is set here also reaches
// standard SQL, unless the BigQuerySQLDialect constructor changes it, so an edit meant for legacy
// SQL alone needs a matching line there.
std::unique_ptr<GenericODBC::DialectProperties> BigQueryDialect::BuildProperties()
{
    using BigQueryText::Range;
    using Expression::Type;
    using GenericODBC::TypeConversionPair;
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 254;
    // Not the quote that names get from this class: QuoteIdentifier and QuoteQualifiedName write
    // m_openQuote and m_closeQuote.
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    properties->flag1 = true;
    properties->flag4 = true;
    // The three ranges add up to 10 + 11 + 4 = 25 codes. The gaps, 10 to 13 and 25 to 40, are left
    // out, so the ranges cannot be joined into one.
    properties->supportedAggregations = Range(0, 9);
    properties->supportedAggregations.merge(Range(14, 24));
    properties->supportedAggregations.merge(Range(41, 44));
    // The standard SQL constructor erases 819410668 and 1430333930 from its own record, so those
    // two entries hold for the other dialects only.
    properties->capabilities = {1406951231, 1079811207, 1887349449, 518872006, 1044427931, 28241181, 819410668,
        556628422, 1455028237, 1903654490, 1156474453, 245420800, 1712423702, 1667510472, 1920502042, 845082322,
        1430333930, 1621516105, 196429201, 668273753, 495250335, 1191535708, 862665345, 1117358723, 767024100,
        1911598980};
    // Not a subset of the capabilities above: only 1156474453 and 767024100 stand in both sets, so
    // the two have to be maintained separately.
    properties->secondaryCapabilities = {1156474453, 2095811703, 767024100, 2142530211, 710379188};
    // Of these, standard SQL keeps just 20 and 21.
    properties->codeSet = {0, 1, 2, 8, 11, 12, 20, 21, 23, 24};
    // Standard SQL adds 6 to this, giving 6 and 7.
    properties->datePartSet = {7};
    properties->datePartSetsA[1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    properties->datePartSetsA[3] = {0, 1, 2, 4, 6, 7, 8, 9};
    properties->datePartSetB = {4};
    // Pairs of source and target type numbers. Type 5 is reached only from 4 and from itself. Of
    // the fifteen pairs, the three that involve 1 are left out of the secondary set, which gets
    // the other twelve.
    const std::pair<int, int> conversions[] = {{1, 1}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 1},
        {4, 2}, {4, 3}, {4, 4}, {4, 5}, {5, 4}, {5, 5}};
    for (const auto &[from, to] : conversions) {
        // Packs both types into one 16-bit key whose order matters: 1 to 4 and 4 to 1 are separate
        // entries.
        const uint16_t pair = TypeConversionPair(static_cast<Type>(from), static_cast<Type>(to));
        properties->typeConversions.insert(pair);
        // The secondary conversions are the same but for those of booleans.
        if (from != 1 && to != 1)
            properties->secondaryTypeConversions.insert(pair);
    }
    // Takes every source of a group with every target of the same group, never across groups.
    for (const BigQueryText::OdbcConversionGroup &group : BigQueryText::kOdbcConversions) {
        for (const int32_t from : group.from) {
            for (const int32_t to : group.to)
                properties->odbcConversions.insert({from, to});
        }
    }
    // Read by the legacy AddCorvaneTypeConversion to choose a cast: Int leads to -5 and so to
    // INTEGER(...). A type without an entry, such as Bool or Date, is left uncast there, so adding
    // one here changes the SQL of its conversions.
    properties->odbcTypeOf = {{static_cast<uint8_t>(Type::Real), 8}, {static_cast<uint8_t>(Type::Int), -5},
        {static_cast<uint8_t>(Type::Str), 12}, {static_cast<uint8_t>(Type::DateTime), 11}};
    properties->smallSetA = {0, 1, 2};
    // The join types that the legacy FormatJoin accepts. For a type outside this set it returns an
    // empty text.
    properties->smallSetB = {0, 1};
    properties->topStyle = GenericODBC::TS_LIMIT;
    return properties;
}

// Escapes on two levels, since the delimiter ends up in a regular expression that is itself
// written as a string literal. A dot becomes \\. in the SQL, which the literal reads as \. and the
// expression as a plain dot; a comma stays as it is. The result has no quotes around it, so the
// caller can build a larger pattern from it.
TString BigQueryDialect::EscapeRegexDelimiter(const TString &delimiter)
{
    TString escaped;
    // Only a first guess at the size: a backslash takes four characters, two for its escape and
    // two for itself, and the text then grows as needed.
    escaped.reserve(delimiter.size() * 2);
    for (const char16_t character : delimiter) {
        // The backslash is tested on its own because kRegexCharacters does not list it. The added
        // backslash goes through the literal escaper as well, or the literal would consume it
        // before the expression saw it.
        if (character == u'\\' || BigQueryText::kRegexCharacters.find(character) != std::u16string_view::npos)
            BigQueryText::AppendLiteralCharacter(escaped, u'\\');
        BigQueryText::AppendLiteralCharacter(escaped, character);
    }
    return escaped;
}

TString BigQueryDialect::FormatSimpleCase(
    Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &arguments) const
{
    // Neither table has an equality row for most types: BigQuery compares them with "=".
    return FormatSimpleCaseOverEquality(resultType, caseType, arguments);
}

// Gives the inside of a quoted name without the quotes, which QuoteIdentifier and
// QuoteQualifiedName add. Unequal quotes mean brackets, where a name is either written as it is or
// refused; equal ones mean back quotes, where it is escaped.
TString BigQueryDialect::NameInQuotes(const TString &name) const
{
    // Stands ahead of the branch so that bracketed and back-quoted names are held to the same
    // rule.
    RefuseNul(name, u"name");
    // Back quotes read backslash escapes; brackets read none, so a closing bracket cannot be written.
    if (m_openQuote != m_closeQuote) {
        // Only the closing quote is refused, as it alone would end the name: a[b passes, while a]b
        // throws a query compile error instead of yielding SQL that names something else.
        if (name.contains(m_closeQuote)) {
            throw DataSourceException(TFormatString(u"The name %1 holds \"%2\", which legacy SQL cannot quote.")
                                          .arg(name)
                                          .arg(m_closeQuote)
                                          .str(),
                BigQueryText::kQueryCompile);
        }
        // Backslashes stay single here, because doubling them inside brackets would change the
        // name.
        return name;
    }
    // A line break cannot stand raw between them either: control characters take the literals'
    // escapes, which back-quoted names read too.
    TString escaped;
    escaped.reserve(name.size() + 2);
    for (const char16_t character : name) {
        // A line feed becomes \n and a tab \011, in the form AppendLiteralCharacter gives them.
        if (character < 32) {
            BigQueryText::AppendLiteralCharacter(escaped, character);
            continue;
        }
        // The backslash needs the same treatment as the quote. Left single, it would form an
        // escape with the next character, or cancel the closing quote when it comes last.
        if (character == u'\\' || m_closeQuote.contains(character))
            escaped.push_back(u'\\');
        escaped.push_back(character);
    }
    return escaped;
}

// Puts one pair of quotes around the whole path, as legacy SQL expects: dataset and table give
// [dataset.table], not [dataset].[table]. Each component is still checked or escaped on its own
// before the dots go in. BigQuerySQLDialect replaces this form.
TString BigQueryDialect::QuoteQualifiedName(const QualifiedName &name) const
{
    std::vector<TString> components;
    for (const TString &component : name.GetComponents())
        components.push_back(NameInQuotes(component));
    return m_openQuote + JoinString(components, TString(u".")) + m_closeQuote;
}

TString BigQueryDialect::QuoteIdentifier(const TString &name) const
{
    return m_openQuote + NameInQuotes(name) + m_closeQuote;
}

// Quotes are escaped with a backslash rather than doubled, so it's becomes 'it\'s'. Empty text
// gives the empty literal ''.
TString BigQueryDialect::QuoteStringLiteral(const TString &text) const
{
    TString quoted(u"'");
    quoted.reserve(text.size() + 8);
    for (const char16_t character : text)
        BigQueryText::AppendLiteralCharacter(quoted, character);
    quoted.push_back(u'\'');
    return quoted;
}

// Reduces a name to ASCII letters, digits and underscores with a letter in front, keeping the
// length the base class gave it. If the base leaves 1st-col alone, the result is Bst_col.
// Different names can end up equal, as a-b and a_b do, so callers cannot count on uniqueness. An
// empty name stays empty.
TString BigQueryDialect::MangleIdentifier(const TString &name) const
{
    using BigQueryText::IsDigit;
    TString mangled = SQLDialect::MangleIdentifier(name);
    for (size_t index = 0; index < mangled.size(); ++index) {
        char16_t &character = mangled[index];
        if (BigQueryText::IsAsciiLetter(character))
            continue;
        // Past the first position digits and underscores may stay, and anything else that is not
        // an ASCII letter becomes an underscore.
        if (index > 0) {
            if (!IsDigit(character) && character != u'_')
                character = u'_';
            continue;
        }
        // The first character must be a letter, so 0 to 9 map to A to J, which keeps names
        // differing only in a leading digit apart. Anything else, an underscore included, becomes
        // X.
        character = IsDigit(character) ? static_cast<char16_t>(u'A' + (character - u'0')) : u'X';
    }
    return mangled;
}

// Any direction other than SD_ASCENDING sorts downwards, and the direction is written out even
// when it is the default one.
TString BigQueryDialect::FormatOrderBy(const TString &, const TString &expression, SortDirection direction) const
{
    return expression + (direction != SD_ASCENDING ? u" DESC" : u" ASC");
}

// Leaves the work to the virtual conversion, so each dialect cuts off the fraction in its own way:
// legacy SQL writes INTEGER(x), standard SQL CAST(TRUNC(x) AS INT64).
TString BigQueryDialect::FormatIntegerPart(const TString &expression) const
{
    return AddCorvaneTypeConversion(expression, Expression::Type::Real, Expression::Type::Int);
}

// The project is joined to the root component before quoting, so it is escaped and quoted together
// with it. Project p and a name whose root is ds, followed by t, give [p:ds.t] in legacy SQL; in
// standard SQL the root becomes p.ds and the virtual QuoteQualifiedName decides on the quotes.
TString BigQueryDialect::QuoteIdentifierWithProject(const TString &project, const QualifiedName &name) const
{
    if (project.empty())
        return QuoteQualifiedName(name);
    // Works on a copy, because taking the root off changes the name.
    QualifiedName qualified = name;
    const TString root = qualified.PopRoot();
    qualified.PushRoot(QualifyWithProject(project, root));
    return QuoteQualifiedName(qualified);
}

// Joins plain text without quoting or escaping, so the result still has to pass through one of the
// quoting methods. An empty name is allowed and gives just the prefix, as RemoveProjectQualifier
// needs it.
TString BigQueryDialect::QualifyWithProject(const TString &project, const TString &name) const
{
    return project + m_projectSeparator + name;
}

// The reverse of QualifyWithProject on free text: with project p in legacy SQL, p:ds.t becomes
// ds.t. Upper and lower case must match exactly.
TString BigQueryDialect::RemoveProjectQualifier(const TString &project, const TString &text) const
{
    // Without a project the prefix would be the separator alone, and every '.' or ':' would go.
    if (project.empty())
        return text;
    // The separator is part of what is searched for, so project p does not match the start of
    // p2:ds.
    const TString prefix = QualifyWithProject(project, TString());
    if (!text.contains(prefix, TString::CaseSensitive))
        return text;
    TString removed = text;
    removed.replace(prefix, std::u16string_view(), TString::CaseSensitive);
    return removed;
}

// The two flags are only stored here: joinEach adds EACH in FormatJoin, and groupEach does so in
// FormatSelectInto. Both are set before InitDialect runs.
BigQueryBQLDialect::BigQueryBQLDialect(bool joinEach, bool groupEach)
    : BigQueryDialect(GetProperties(), TString(u"["), TString(u"]"), TString(u":"))
    , m_joinEach(joinEach)
    , m_groupEach(groupEach)
{
    InitDialect();
}

const BigQueryBQLDialect *BigQueryBQLDialect::Singleton(bool joinEach, bool groupEach)
{
    // One slot per pair: each instance is built with its own pair, whatever was asked before.
    static void *slots[2][2] = {};
    // The booleans serve as indexes, false being 0, so join without group uses slots[1][0]. The
    // index and the constructor arguments must name the same pair, or an instance would be filed
    // under the wrong flags.
    return DialectInstance::InitSingleton<BigQueryBQLDialect>(&slots[joinEach][groupEach], joinEach, groupEach);
}

// The class name is looked up inside BigQueryBQLDialect, so this is the legacy formatter, which
// writes dates as timestamps, and not the standard one of the same name.
BaseDialect::DataValueFormatter *BigQueryBQLDialect::MakeDataValueFormatter() const
{
    return new BigQueryDataValueFormatter(*this);
}

// A plain comparison whatever the data type, so a NULL on either side makes the result NULL,
// unlike the standard SQL version.
TString BigQueryBQLDialect::FormatIsDistinct(
    const TString &left, const TString &right, DataType, bool notDistinct) const
{
    return u"(" + left + (notDistinct ? u" = " : u" != ") + right + u")";
}

// Builds a FROM fragment out of two table texts. An empty result means that the join type is not
// supported, not that the join is empty, so callers have to tell the two apart.
TString BigQueryBQLDialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    // The record lists 0 and 1, so other types reach the switch only if BuildProperties is made to
    // list them.
    if (GetDialectProperties().smallSetB.count(type) == 0)
        return TString();
    // Without a condition the ON goes too, since the keyword cannot stand alone.
    TString on = condition.empty() ? TString() : u" ON " + condition;
    TString keyword;
    switch (static_cast<int32_t>(type)) {
    case JT_INNER:
        // An inner join without a condition pairs all rows, which has to be written as CROSS JOIN
        // because INNER JOIN requires an ON.
        keyword = condition.empty() ? u"\n  CROSS JOIN " : u"\n  INNER JOIN ";
        break;
    case JT_LEFT_OUTER:
        keyword = u"\n  LEFT JOIN ";
        break;
    case JT_RIGHT_OUTER:
        keyword = u"\n  RIGHT JOIN ";
        break;
    case JT_FULL_OUTER:
        keyword = u"\n  FULL JOIN ";
        break;
    default:
        // A comma join (4 and any other) has no condition of its own.
        keyword = u",\n  ";
        if (type == 4)
            on.clear();
        break;
    }
    // The join keywords above end in a space, so this gives INNER JOIN EACH followed by the
    // right-hand table.
    if (m_joinEach)
        keyword += u"EACH ";
    return left + keyword + right + on;
}

// Legacy SQL has no UNION keyword in this form: a comma between subqueries in FROM appends their
// rows and keeps duplicates. The result is therefore a list to put after FROM, not a statement.
// The flag and the last text are ignored.
TString BigQueryBQLDialect::FormatUnion(
    const std::vector<TString> &queries, const TString &selectList, bool, const TString &) const
{
    // With no columns asked for, each member selects the constant 1, which keeps its number of
    // rows and gives all members the same single column.
    const TString member =
        selectList.empty() ? FormatSelectMember(TString(u"1"), TString(BigQueryText::kUnionFlagColumn)) : selectList;
    TString list;
    for (const TString &query : queries) {
        // Goes in front of each member but the first, so the list never ends in a comma, which
        // would read as another table to come.
        if (!list.empty())
            list += u",\n";
        // The null pointers stand for absent clauses. The texts behind the c_str pointers, member
        // and query, both outlive the call.
        list += u"\n(" +
            FormatSelect(member.c_str(), query.c_str(), nullptr, nullptr, nullptr, nullptr, SQL::SelectTop::kNoLimit,
                ST_RECORDS) +
            u")\n";
    }
    return u"\n" + IndentLines(list) + u"\n";
}

// Assembles the clauses in the order SQL requires and returns the statement as the only element of
// the vector. A null or empty clause is left out together with its keyword. The unnamed list of
// texts is not used.
std::vector<TString> BigQueryBQLDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    using BigQueryText::IsClause;
    // Built once from the amount and its units, then asked both whether there is a limit and how
    // to write it.
    const SQL::SelectTop limit(top, units);
    TString statement;
    // The target's own line: the caller's target text ends without a separator.
    if (IsClause(target))
        statement += TString(u"INSERT INTO ") + target + u"\n";
    if (IsClause(selectList))
        statement += TString(u"SELECT ") + selectList;
    if (IsClause(from))
        statement += TString(u"\nFROM ") + from;
    if (IsClause(where))
        statement += TString(u"\nWHERE ") + where;
    // The clause is made a TString first, so that the plus joins texts; two bare character
    // pointers could not be added.
    if (IsClause(groupBy))
        statement += (m_groupEach ? u"\nGROUP EACH BY " : u"\nGROUP BY ") + TString(groupBy);
    if (IsClause(having))
        statement += TString(u"\nHAVING ") + having;
    if (IsClause(orderBy))
        statement += TString(u"\nORDER BY ") + orderBy;
    // Leaves before the units are looked at, so units that legacy SQL cannot express cause no
    // error when there is nothing to limit.
    if (!limit.IsLimited())
        return {statement};
    // Records are written as a whole number and percentages as a real one, so a limit of 10
    // records ends the statement with LIMIT 10.
    switch (units) {
    case ST_RECORDS:
        return {statement + u"\nLIMIT " + limit.Int64Text() + u" "};
    case ST_PERCENT:
        return {statement + u"\nLIMIT " + limit.RealText() + u" PERCENT "};
    default:
        // Dropping the limit instead would quietly return more rows than were asked for.
        throw DataSourceException(
            TString(u"Legacy SQL takes no sample of rows and no limit added to a query."), BigQueryText::kQueryCompile);
    }
}

// Goes by the target type alone, so a value that already has it is wrapped again. Str is found as
// 12 and becomes STRING(x), Real is found as 8 and becomes FLOAT(x). A target missing from the map
// gives the formula back unchanged.
TString BigQueryBQLDialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type, Expression::Type to) const
{
    const std::map<uint8_t, int32_t> &odbcTypeOf = GetDialectProperties().odbcTypeOf;
    const auto odbcType = odbcTypeOf.find(static_cast<uint8_t>(to));
    return odbcType != odbcTypeOf.end() ? FormatODBCTypeCast(formula, odbcType->second) : formula;
}

// Texts and dates need a NULL of a definite type. Date shares TIMESTAMP with DateTime because this
// dialect writes dates as timestamps at midnight; numbers and booleans take the bare NULL.
TString BigQueryBQLDialect::FormatNULLExpression(Expression::Type type) const
{
    switch (type) {
    case Expression::Type::Str:
        return TString(u"STRING(NULL)");
    case Expression::Type::DateTime:
    case Expression::Type::Date:
        return TString(u"TIMESTAMP(NULL)");
    default:
        return TString(u"NULL");
    }
}

// Maps whole groups of ODBC codes to one legacy function, since legacy SQL has a single integer
// and a single real type: 4, 5, -5 and -6 all give INTEGER(x). A code that is not listed, such as
// -7, returns the expression without a cast.
TString BigQueryBQLDialect::FormatODBCTypeCast(const TString &expression, int32_t odbcType) const
{
    const char16_t *function = nullptr;
    switch (odbcType) {
    case -6:
    case -5:
    case 4:
    case 5:
        function = u"INTEGER";
        break;
    case -1:
    case 1:
    case 12:
        function = u"STRING";
        break;
    case 6:
    case 7:
    case 8:
        function = u"FLOAT";
        break;
    case 9:
    case 11:
        function = u"TIMESTAMP";
        break;
    default:
        return expression;
    }
    return TString(function) + u"(" + expression + u")";
}

// The base class has to come first: a row with the same name and argument types replaces an
// earlier one, so in the other order the generic functions would win over BigQuery's.
void BigQueryBQLDialect::DefineIndependentFunctions()
{
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(BigQueryBQLFunctionTable(), true);
}

// Equal quotes make NameInQuotes escape instead of refuse, and the project is set off by a dot.
// The changes to the record come before InitDialect so that it works with the final values.
BigQuerySQLDialect::BigQuerySQLDialect() : BigQueryDialect(GetProperties(), TString(u"`"), TString(u"`"), TString(u"."))
{
    // Standard SQL's copy of the record; the shared one stays as it is.
    GenericODBC::DialectProperties &properties = GetDialectPropertiesMutable();
    properties.datePartSet.insert(6);
    // Takes out all but 20 and 21 of the codes that BuildProperties sets; a code added there stays
    // in standard SQL unless it is listed here too.
    for (const int32_t code : {0, 1, 2, 8, 11, 12, 23, 24})
        properties.codeSet.erase(code);
    properties.capabilities.erase(819410668);
    properties.capabilities.erase(1430333930);
    // No ODBC conversion pairs are offered in standard SQL. Its casts do not depend on them, as
    // AddCorvaneTypeConversion spells them out itself.
    properties.odbcConversions.clear();
    InitDialect();
}

const BigQuerySQLDialect *BigQuerySQLDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<BigQuerySQLDialect>(&slot);
}

// Steps over the BigQueryDialect version, which wraps the whole path in one pair of quotes.
// QuoteIdentifierWithProject ends up here as well, through the virtual call.
TString BigQuerySQLDialect::QuoteQualifiedName(const QualifiedName &name) const
{
    return BaseDialect::QuoteQualifiedName(name);
}

// Here the name means the formatter nested in BigQuerySQLDialect, which writes true DATE literals.
BaseDialect::DataValueFormatter *BigQuerySQLDialect::MakeDataValueFormatter() const
{
    return new BigQueryDataValueFormatter(*this);
}

// These operators treat NULL as a value: two NULLs are not distinct, and the result is true or
// false but not NULL.
TString BigQuerySQLDialect::FormatIsDistinct(
    const TString &left, const TString &right, DataType, bool notDistinct) const
{
    return u"(" + left + (notDistinct ? u" IS NOT DISTINCT FROM " : u" IS DISTINCT FROM ") + right + u")";
}

// Unlike the legacy version, this one looks at the source type too: equal types need no cast, and
// the way to an integer depends on where the value comes from.
TString BigQuerySQLDialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    using Expression::Type;
    if (from == to)
        return formula;
    const char16_t *conversion = nullptr;
    switch (to) {
    case Type::Date:
        conversion = u"CAST(%1 AS DATE)";
        break;
    case Type::DateTime:
        conversion = u"CAST(%1 AS TIMESTAMP)";
        break;
    case Type::Int:
        // A cast from FLOAT64 to INT64 rounds, so 2.7 would become 3; TRUNC comes first to make it
        // 2. Text goes through FLOAT64 because a direct cast to INT64 fails on text with a
        // fraction, such as 2.7.
        conversion = from == Type::Real ? u"CAST(TRUNC(%1) AS INT64)"
            : from == Type::Str         ? u"CAST(CAST(%1 AS FLOAT64) AS INT64)"
                                        : u"CAST(%1 AS INT64)";
        break;
    case Type::Str:
        conversion = u"CAST(%1 AS STRING)";
        break;
    case Type::Real:
        conversion = u"CAST(%1 AS FLOAT64)";
        break;
    case Type::Bool:
        conversion = u"CAST(%1 AS BOOLEAN)";
        break;
    default:
        return GenericODBCDetectedDialect::AddCorvaneTypeConversion(formula, from, to);
    }
    // Puts the formula in place of %1: x from Real to Int becomes CAST(TRUNC(x) AS INT64).
    return Expression::TranslateFormula(TString(conversion), {formula});
}

// Gives each NULL the type its column is meant to have. Date and DateTime differ here, unlike in
// legacy SQL, and types not listed, Bool among them, get the bare NULL.
TString BigQuerySQLDialect::FormatNULLExpression(Expression::Type type) const
{
    switch (type) {
    case Expression::Type::Real:
        return TString(u"CAST(NULL AS FLOAT64)");
    case Expression::Type::Int:
        return TString(u"CAST(NULL AS INT64)");
    case Expression::Type::Str:
        return TString(u"CAST(NULL AS STRING)");
    case Expression::Type::DateTime:
        return TString(u"CAST(NULL AS TIMESTAMP)");
    case Expression::Type::Date:
        return TString(u"CAST(NULL AS DATE)");
    default:
        return TString(u"NULL");
    }
}

// Keeps the same order as the legacy dialect, so that the standard SQL rows replace the generic
// ones they match.
void BigQuerySQLDialect::DefineIndependentFunctions()
{
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(BigQuerySQLFunctionTable(), true);
}

// Legacy dates are handled as timestamps, so the literal is given midnight as its time: 5 March
// 2021 becomes TIMESTAMP('2021-03-05 00:00:00'). This matches the typed NULL that
// FormatNULLExpression writes for dates.
void BigQueryBQLDialect::BigQueryDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"TIMESTAMP('" + BigQueryText::DateText(value) + u" 00:00:00')");
}

void BigQueryBQLDialect::BigQueryDataValueFormatter::InspectDatetime(const DateTime &value)
{
    SetResult(BigQueryText::TimestampLiteral(value));
}

// Writes a real DATE without a time, in keeping with the CAST(... AS DATE) of this dialect's
// conversions and NULLs.
void BigQuerySQLDialect::BigQueryDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"DATE('" + BigQueryText::DateText(value) + u"')");
}

// The same literal as in legacy SQL, since both languages read this TIMESTAMP form.
void BigQuerySQLDialect::BigQueryDataValueFormatter::InspectDatetime(const DateTime &value)
{
    SetResult(BigQueryText::TimestampLiteral(value));
}
