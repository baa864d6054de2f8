/*
 * Writes the T-SQL statements, names, literals and column types that the derived server dialects
 * share, and picks the SQL for substring tests. The constructor registers the T-SQL rows and
 * aggregations first, so that a derived constructor can add its own on top. Table, index and
 * schema statements quote the names they are given, while FormatDropTable and FormatSelectInto
 * take SQL that is already written. A sampled select calls FormatSelectInto a second time with
 * plain limits. TSQLStringMatchFunction uses none of the dialect's state and works from its kind
 * and argument texts alone.
 */
#include "connectors/tsql/TSQLDialect.h"

#include "platform/corcore/Collation.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <limits>

namespace {

// Beyond this precision the servers keep no decimal: such a column holds doubles.
constexpr uint8_t kMaxDecimalPrecision = 38;
// Used unscaled when a column gives no length, as in NVARCHAR(255).
constexpr uint64_t kDefaultStringLength = 255;

constexpr int kTSQLAggTypes[] = {
    8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28, 30, 29, 31, 32, 33};

// The order must follow the values of Expression::DatePart, since FormatDatepart looks a keyword
// up by its part; two swapped entries would still give valid SQL, but for the wrong part.
constexpr const char16_t *kTSQLDatePartKeywords[Expression::kDatePartCount] = {
    u"year", u"quarter", u"month", u"dayofyear", u"day", u"weekday", u"week", u"hour", u"minute", u"second"};

// The sampled rows: each row's checksum mixed with the clock, so that every run draws anew.
constexpr const char16_t *kSampleTable = u"(%1) [CorvaneSampleRecords]";
// A row is kept when its draw, from 0 up to 1, lies below the share: 25 percent keeps about a
// quarter of the rows, not an exact count. The 100.0 prevents integer division, where 25 / 100
// would be 0.
constexpr const char16_t *kSamplePercentWhere = u"RAND(CHECKSUM(*)^(DATEPART(ms,GETDATE())*2097047)) < (%1 / 100.0)";
// Sorting by the draw and taking TOP n gives exactly n rows, or all of them when the source has
// fewer.
constexpr const char16_t *kSampleRecordsOrder = u"RAND(CHECKSUM(*)^(DATEPART(ms,GETDATE())*2097047))";

bool AttributeIsTrue(const SQL::ColumnDefinition &column, const char16_t *attribute)
{
    const auto found = column.attributes.find(TString(attribute));
    return found != column.attributes.end() && found->second.GetString() == TString(u"true");
}

// A length the server would read as a smaller one is kept at the largest: the server refuses it
// rather than cutting the column's values.
uint64_t ScaledLength(uint64_t length, uint64_t factor)
{
    // Dividing first finds the overflow before the product could wrap around.
    if (length > std::numeric_limits<uint64_t>::max() / factor)
        return std::numeric_limits<uint64_t>::max();
    return length * factor;
}

// By default the type is national whatever the source, with the length widened: a fixed DBTYPE_STR
// column of 20 becomes NCHAR(80), a varying column of another type NVARCHAR(40). With the verbatim
// attribute the length stays as given, DBTYPE_STR loses the N, and attrTypeIsVarchar, not
// fixedLength, chooses between VARCHAR and CHAR.
TString StringColumnType(const SQL::ColumnDefinition &column)
{
    const bool narrow = column.oleDbType == OLEDBType::DBTYPE_STR;
    uint64_t length = 0;
    const char16_t *prefix = u"N";
    const char16_t *typeName = nullptr;
    if (AttributeIsTrue(column, MetadataRecordAttributes::attrUseColDefVerbatim)) {
        length = column.length.value_or(0);
        prefix = narrow ? u"" : u"N";
        typeName = AttributeIsTrue(column, MetadataRecordAttributes::attrTypeIsVarchar) ? u"VARCHAR" : u"CHAR";
    } else {
        length = column.length ? ScaledLength(*column.length, narrow ? 4 : 2) : kDefaultStringLength;
        typeName = column.fixedLength ? u"CHAR" : u"VARCHAR";
    }
    // T-SQL refuses a length of 0, so a zero length, or a verbatim column without one, is written
    // as 1.
    TString type = TFormatString(u"%1%2(%3)")
                       .arg(prefix)
                       .arg(typeName)
                       .arg(static_cast<unsigned long long>(length == 0 ? 1 : length))
                       .str();
    // Only a binary collation is carried over; with any other the clause is left out and the
    // column takes the database's default.
    if (column.collation && column.collation->Equivalent(GetBinaryCollation()))
        type += u" COLLATE Latin1_General_BIN";
    return type;
}

} // namespace

TSQLDialect::TSQLDialect(TString connectionClass, VersionNumber version)
    : SQLDialect(std::move(connectionClass), std::move(version), true)
{
    DefineFunctions();
    AddSupportedAggs(std::vector<int>(std::begin(kTSQLAggTypes), std::end(kTSQLAggTypes)));
}

TSQLDialect::~TSQLDialect() = default;

void TSQLDialect::DefineFunctions()
{
    AddFunctionTable(TSQLFunctionTable(), true);
}

TString TSQLDialect::FormatDatepart(Expression::DateFunction, Expression::DatePart part) const
{
    return TString(Expression::DatePartEntry(kTSQLDatePartKeywords, part));
}

TString TSQLDialect::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    return TString::number(static_cast<int>(Expression::CheckStartOfWeek(sow)) + 1);
}

TString TSQLDialect::QuoteIdentifier(const TString &name) const
{
    RefuseNul(name, u"name");
    // Works on a copy: a]b becomes [a]]b], so the bracket inside cannot end the name early.
    return u"[" + TString(name).replace(u"]", u"]]") + u"]";
}

TString TSQLDialect::QuoteStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    bool ascii = true;
    TString quoted;
    quoted.reserve(text.size() + 3);
    quoted += u"N'";
    for (const char16_t character : text) {
        ascii = ascii && character < 128;
        quoted.push_back(character);
        if (character == u'\'')
            quoted.push_back(u'\'');
    }
    quoted.push_back(u'\'');
    // Skips the leading N, which matters only when a character lies outside ASCII.
    return ascii ? quoted.substr(1) : quoted;
}

std::vector<TString> TSQLDialect::FormatDropTable(const TString &table) const
{
    // The table arrives as finished SQL. Inside OBJECT_ID it sits in a string literal, so its
    // quotes are doubled: [it's] is tested as '[it''s]' but dropped as [it's].
    return {TFormatString(u"IF OBJECT_ID('%1') IS NOT NULL\n  DROP TABLE %2")
                .arg(TString(table).replace(u"'", u"''"))
                .arg(table)
                .str()};
}

std::vector<TString> TSQLDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    const SQL::SelectTop limit(top, units);
    // The target goes to the outer select alone, because the inner one becomes a derived table.
    // Both nested calls pass ST_RECORDS, which is no sampling unit, so the recursion ends after
    // one step.
    if (limit.IsLimited() && limit.IsSample()) {
        // No ORDER BY inside: the server refuses one in a derived table without TOP, and the random
        // condition or order makes it meaningless.
        const TString inner = FormatSelect(selectList, from, where, groupBy, having, nullptr, -1.0, ST_RECORDS);
        const TString sampled = TFormatString(kSampleTable).arg(inner).str();
        if (units == ST_SAMPLE_PERCENT) {
            const TString sampleWhere = TFormatString(kSamplePercentWhere).arg(limit.RealText()).str();
            return FormatSelectInto(u"*", columns, sampled.c_str(), sampleWhere.c_str(), nullptr, nullptr, nullptr,
                -1.0, ST_RECORDS, target);
        }
        return FormatSelectInto(
            u"*", columns, sampled.c_str(), nullptr, nullptr, nullptr, kSampleRecordsOrder, top, ST_RECORDS, target);
    }
    TString topClause;
    if (limit.IsLimited() && units == ST_PERCENT)
        topClause = u"TOP " + limit.RealText() + u" PERCENT ";
    else if (limit.IsLimited() && units == ST_RECORDS)
        topClause = u"TOP " + limit.Int64Text() + u" ";
    const TString list = topClause + TString(selectList);
    return {ComposeSelect(list.c_str(), target, from, where, groupBy, having, orderBy)};
}

TString TSQLDialect::FormatDropSchema(const TString &schema) const
{
    return u"DROP SCHEMA " + QuoteIdentifier(schema);
}

std::vector<TString> TSQLDialect::FormatCreateTable(
    const QualifiedName &table, bool, bool, const std::vector<SQL::ColumnDefinition> &columns) const
{
    std::vector<TString> definitions;
    for (const SQL::ColumnDefinition &column : columns) {
        TString definition = FormatColumnDefinition(column);
        if (!definition.empty())
            definitions.push_back(std::move(definition));
    }
    return {TFormatString(u"CREATE TABLE %1 (\n\t%2\n\t)")
                .arg(QuoteQualifiedName(table))
                .arg(JoinString(definitions, TString(u",\n\t")))
                .str()};
}

TString TSQLDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    TString type;
    // Cases that break set just the type and share the name and NOT NULL ending below; those that
    // return let the base class write the whole definition.
    switch (column.dataType) {
    case DT_BOOLEAN:
        type = u"BIT";
        break;
    case DT_DATETIME:
    case DT_DATE:
        type = u"DATETIME";
        break;
    case DT_REAL:
        if (column.oleDbType == OLEDBType::DBTYPE_CY) {
            type = u"MONEY";
            break;
        }
        // A decimal of 39 digits, for example, goes on as a double, and its precision is cleared
        // because it no longer applies.
        if ((column.oleDbType == OLEDBType::DBTYPE_DECIMAL || column.oleDbType == OLEDBType::DBTYPE_NUMERIC) &&
            column.precision && *column.precision > kMaxDecimalPrecision)
            return SQLDialect::FormatColumnDefinition(
                column.WithType(DT_REAL, OLEDBType::DBTYPE_R8).WithPrecision(std::nullopt));
        return SQLDialect::FormatColumnDefinition(column);
    case DT_STRING:
        type = StringColumnType(column);
        break;
    default:
        return SQLDialect::FormatColumnDefinition(column);
    }
    return QuoteIdentifier(column.name) + u" " + type + (column.nullable ? u"" : u" NOT NULL");
}

TString TSQLDialect::FormatCreateIndex(
    const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const
{
    // The index name is cut to its leaf: a T-SQL index belongs to its table and takes no schema
    // prefix.
    return TFormatString(u"CREATE INDEX %1 ON %2 (%3)")
        .arg(QuoteIdentifier(index.GetLeafValue()))
        .arg(QuoteQualifiedName(table))
        .arg(QuoteIdentifier(column.name))
        .str();
}

SQLDialect::AliasLessThan TSQLDialect::GetAliasLessThanFunc() const
{
    return &SQLDialect::NoCaseAliasLessThan;
}

namespace {

struct StringMatchTemplates
{
    TString pattern[3];
    TString position[3];
};

// Built on first use, so that no dialect built by another file's start-up meets them unbuilt.
const StringMatchTemplates &Templates()
{
    static const StringMatchTemplates templates{
        {TString(u"(%1 LIKE '%' + %2 + '%')"), TString(u"(%1 LIKE %2 + '%')"), TString(u"(%1 LIKE '%' + %2)")},
        {TString(u"(CHARINDEX(%2, %1) > 0)"),
            TString(u"((CASE WHEN LEN(%2) >= 0 THEN LEFT(%1,LEN(%2)) ELSE NULL END) = %2)"),
            TString(u"((CASE WHEN LEN(%2) >= 0 THEN RIGHT(RTRIM(%1),LEN(%2)) ELSE NULL END) = %2)")}};
    return templates;
}

const char16_t *StringMatchName(int32_t kind)
{
    if (kind == TSQLStringMatchFunction::Contains)
        return u"CONTAINS";
    return kind == TSQLStringMatchFunction::StartsWith ? u"STARTSWITH" : u"ENDSWITH";
}

// Whether a quote stands alone in the text: one that is last or not doubled. A doubled quote is
// one escaped quote.
bool HasUnescapedQuote(std::u16string_view text)
{
    for (size_t index = 0; index < text.size(); ++index) {
        if (text[index] != u'\'')
            continue;
        // A quote followed by another is an escaped pair, and both are passed over; a third in a
        // row would stand alone.
        if (index + 1 == text.size() || text[index + 1] != u'\'')
            return true;
        ++index;
    }
    return false;
}

// The wildcards of LIKE and its bracket, each put in brackets: matched as themselves.
TString EscapeLikePattern(const TString &text)
{
    // 50%_a becomes 50[%][_]a. A closing bracket needs no escape, as it is special only after an
    // opening one.
    TString escaped;
    escaped.reserve(text.size());
    for (const char16_t character : text) {
        if (character == u'%' || character == u'[' || character == u'_') {
            escaped.push_back(u'[');
            escaped.push_back(character);
            escaped.push_back(u']');
        } else {
            escaped.push_back(character);
        }
    }
    return escaped;
}

} // namespace

// An unknown kind becomes EndsWith, in the name as in m_kind, which keeps the index into the three
// templates within bounds.
TSQLStringMatchFunction::TSQLStringMatchFunction(int32_t kind)
    : Expression::Function(TString(StringMatchName(kind)), Expression::FC_STRING, Expression::Type::Bool, false,
          {Expression::Type::Str, Expression::Type::Str})
    , m_kind(kind == Contains || kind == StartsWith ? kind : EndsWith)
{ }

TSQLStringMatchFunction::~TSQLStringMatchFunction() = default;

bool TSQLStringMatchFunction::IsStringLiteral(const TString &text)
{
    // Looking inside the quotes rejects an expression that merely begins and ends with one: 'a' +
    // 'b' leaves a' + 'b, whose first quote stands alone.
    const std::u16string_view view(text);
    // Both quotes of their own: a lone quote is no literal.
    if (view.size() >= 2 && view.front() == u'\'' && view.back() == u'\'')
        return !HasUnescapedQuote(view.substr(1, view.size() - 2));
    constexpr size_t kOpening = 7; // "upper('" and "lower('"
    constexpr size_t kClosing = 2; // "')"
    if (view.size() < kOpening + kClosing)
        return false;
    const TString opening = TString(view.substr(0, kOpening));
    if (!opening.EqualsNoCase(u"upper('") && !opening.EqualsNoCase(u"lower('"))
        return false;
    if (view.substr(view.size() - kClosing) != u"')")
        return false;
    return !HasUnescapedQuote(view.substr(kOpening, view.size() - kOpening - kClosing));
}

TString TSQLStringMatchFunction::Format(const Expression::FormatArguments &arguments, bool) const
{
    const std::vector<TString> args = Expression::ArgumentTexts(arguments);
    COR_CHECK(args.size() == 2);
    // An empty argument text counts as a match; put into a template, it would leave an operator
    // without its operand.
    if (args[1].empty())
        return TString(u"(1=1)");
    const StringMatchTemplates &templates = Templates();
    // Escaping can run over the whole literal, since its quotes and any upper(...) hold no
    // wildcards: '50%' under Contains gives LIKE '%' + '50[%]' + '%'.
    if (IsStringLiteral(args[1]))
        return Expression::TranslateFormula(templates.pattern[m_kind], {args[0], EscapeLikePattern(args[1])});
    return Expression::TranslateFormula(templates.position[m_kind], args);
}
