/*
 * Builds the text of SQL statements in a general dialect that derived dialects adjust; nothing
 * here runs a statement. Names pass through QuoteIdentifier and row values through
 * FormatInsertDataValue, and the results are pasted into larger texts by helpers such as
 * ComposeSelect, ComposeCreateTable and FormatBulkInsert. Parameters typed as plain table,
 * expression or clause text go in as they stand, so the caller must have quoted them already. The
 * quote marks and the identifier limit are the state the methods share. What the dialect cannot
 * express is either refused with a kQueryCompile exception or answered with an empty text.
 */
#include "platform/cordata/BaseDialect.h"

#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace {

using DataSourceExceptionTypes::kQueryCompile;

// OLE DB storage types the base tells apart.
constexpr int32_t kOleDbSmallInt = 2;
constexpr int32_t kOleDbInteger = 3;
constexpr int32_t kOleDbSingle = 4;
constexpr int32_t kOleDbDecimal = 14;
constexpr int32_t kOleDbNumeric = 131;
constexpr int32_t kOleDbWideString = 130;
// The length written for a string column that states none, as in VARCHAR(255).
constexpr uint64_t kDefaultStringLength = 255;

// Null and empty text both count as an absent clause, so callers may pass nullptr for what the
// query lacks.
bool IsClause(const char16_t *clause)
{
    return clause && *clause;
}

// The keyword brings its own line break and trailing blank, so an absent clause leaves no trace:
// with "\nWHERE " the clause "a = 1" gives "\nWHERE a = 1", and nullptr gives nothing.
TString Clause(const char16_t *keyword, const char16_t *clause)
{
    return IsClause(clause) ? TString(keyword) + clause : TString();
}

// The row limit of the base: LIMIT of a number of rows; a percentage or a sample it cannot write.
TString LimitClause(double top, SortUnits units)
{
    const SQL::SelectTop limit(top, units);
    // Tested before the units, so a query without a limit passes whatever its units are; only a
    // real limit in other units is refused below.
    if (!limit.IsLimited())
        return TString();
    if (units == ST_RECORDS || units == ST_QUERY_LIMIT)
        return u"\nLIMIT " + limit.Int32Text();
    throw DataSourceException(TString(u"The server takes no percentage or sample of rows."), kQueryCompile);
}

// A free function, so that GetAliasLessThanFunc can hand out its address as a plain comparison.
bool CodeUnitLessThan(const TString &left, const TString &right)
{
    return left < right;
}

} // namespace

// The two marks are kept apart for servers whose opening and closing marks differ. An empty
// opening mark means that the server quotes no names, and QuoteIdentifier tests that one alone.
SQLDialect::SQLDialect(TString connectionClass, VersionNumber version, TString openQuote, TString closeQuote)
    : BaseDialect(std::move(connectionClass), std::move(version))
    , m_openQuote(std::move(openQuote))
    , m_closeQuote(std::move(closeQuote))
{ }

// True sets the double quote on both sides; false leaves both marks empty, which QuoteIdentifier
// takes as a server without quoting.
SQLDialect::SQLDialect(TString connectionClass, VersionNumber version, bool quotesIdentifiers)
    : SQLDialect(std::move(connectionClass), std::move(version), TString(quotesIdentifiers ? u"\"" : u""),
          TString(quotesIdentifiers ? u"\"" : u""))
{ }

// Puts the name between the quote marks or, where there are none, returns it unchanged if it is
// plain and throws otherwise. With double quotes, a"b becomes "a""b".
TString SQLDialect::QuoteIdentifier(const TString &name) const
{
    // Stands before the branch so that quoted and unquoted names are both checked.
    RefuseNul(name, u"name");
    if (m_openQuote.empty()) {
        // Without quotes nothing separates a name from the SQL around it, so only a plain word may
        // pass: sales_2020 does, while 2020_sales, "a b" and the empty name are refused.
        bool plain = !name.empty() && !(name.front() >= u'0' && name.front() <= u'9');
        // The qualified call holds to the base's ASCII letters, digits and '_', even where a
        // derived dialect accepts more characters in mangled names.
        for (size_t index = 0; plain && index < name.size(); ++index)
            plain = SQLDialect::IsValidIdentifierChar(name[index]);
        if (!plain)
            throw DataSourceException(
                TString(u"The server quotes no names, and the name ") + name + u" is not a plain name.", kQueryCompile);
        return name;
    }
    // Only the closing mark could end the name early, so it is the one doubled. The replacement
    // works on a copy because the name is const.
    return m_openQuote + TString(name).replace(m_closeQuote, m_closeQuote + m_closeQuote) + m_closeQuote;
}

// Turns any text into a plain name by replacement, unlike QuoteIdentifier, which keeps the name or
// refuses it: "1 a-b" becomes _1_a_b. Different names can meet in one result, as "a b" and "a-b"
// both give a_b, so a caller that needs distinct names must see to that itself.
TString SQLDialect::MangleIdentifier(const TString &name) const
{
    TString mangled;
    mangled.reserve(name.size() + 1);
    if (name.empty() || (name.front() >= u'0' && name.front() <= u'9'))
        mangled.push_back(u'_');
    for (const char16_t character : name)
        mangled.push_back(IsValidIdentifierChar(character) ? character : u'_');
    // The cut comes last, so an added '_' counts towards the limit: with a limit of 5, _1_a_b ends
    // as _1_a_. A limit of zero or less means none.
    if (m_maxIdentifierLength > 0 && mangled.size() > static_cast<size_t>(m_maxIdentifierLength))
        mangled.resize(static_cast<size_t>(m_maxIdentifierLength));
    return mangled;
}

// Writes each UTF-16 code unit above 127 as four hex digits, so U+00E9 becomes 00E9 and a
// surrogate pair takes eight digits. No mark sets the digits apart from the text, so the encoding
// cannot be read back with certainty.
TString SQLDialect::HexEncodeNonAscii(const TString &text, size_t maxLength)
{
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    constexpr size_t kEncodingLength = 4;
    TString encoded;
    encoded.reserve(std::min(text.size() * kEncodingLength, maxLength));
    for (const char16_t character : text) {
        const bool ascii = character <= 127;
        // Stops at the first character that does not fit whole, so a group of four digits is never
        // split. With a maximum of 5, "ab" followed by U+00E9 gives "ab", since 2 + 4 is over 5.
        if (encoded.size() + (ascii ? 1 : kEncodingLength) > maxLength)
            break;
        if (ascii) {
            encoded.push_back(character);
            continue;
        }
        // Takes four bits at a time from the highest down: shifts 12, 8, 4 and 0 turn 0x00E9 into
        // 0, 0, E, 9.
        for (int shift = 12; shift >= 0; shift -= 4)
            encoded.push_back(kDigits[(character >> shift) & 0xF]);
    }
    return encoded;
}

// Swaps one character for one, so the length stays the same. Characters above 127 are kept even
// where IsValidIdentifierChar refuses them; MangleIdentifierAsAscii has encoded them before it
// calls this.
TString SQLDialect::ReplaceInvalidAscii(const TString &text, char16_t replacement) const
{
    TString replaced(text);
    for (char16_t &character : replaced) {
        if (character <= 127 && !IsValidIdentifierChar(character))
            character = replacement;
    }
    return replaced;
}

// Writes a string literal with backslash escapes. It starts as E'...' and loses the E at the end
// unless markEscapes is set and a backslash was written. A tab between a and b gives E'a\tb' with
// the mark and 'a\tb' without it, so with markEscapes off the server has to read backslashes in
// ordinary literals.
TString SQLDialect::QuoteWithBackslashes(const TString &text, bool markEscapes)
{
    TString literal;
    literal.reserve(text.size() + 8);
    literal += u"E'";
    bool escaped = false;
    for (const char16_t character : text) {
        const char16_t *escape = nullptr;
        switch (character) {
        case u'\b':
            escape = u"\\b";
            break;
        case u'\t':
            escape = u"\\t";
            break;
        case u'\n':
            escape = u"\\n";
            break;
        case u'\f':
            escape = u"\\f";
            break;
        case u'\r':
            escape = u"\\r";
            break;
        case u'\\':
            escape = u"\\\\";
            break;
        case u'\'':
            // A quote is doubled rather than escaped with a backslash. That is standard SQL and
            // needs no E, so escaped stays as it was: it's becomes 'it''s'.
            literal += u"''";
            continue;
        default:
            if (character >= 32) {
                literal.push_back(character);
                continue;
            }
            // Other control characters become octal, padded to three digits so that a digit after
            // them is not read as part of the escape: code 1 followed by the text 7 gives \0017.
            literal += u"\\" + TString::number(static_cast<unsigned>(character), 8, 3, u'0');
            escaped = true;
            continue;
        }
        literal += escape;
        escaped = true;
    }
    literal.push_back(u'\'');
    // The E is the first character, so removing one character leaves the opening quote in front.
    if (!(markEscapes && escaped))
        literal.erase(0, 1);
    return literal;
}

// Encodes, prefixes, then replaces, giving a name in ASCII only: U+00E9 followed by " 1" becomes
// "00E9 1", then "_00E9 1", then _00E9_1.
TString SQLDialect::MangleIdentifierAsAscii(const TString &name) const
{
    // npos stands for no limit, as no encoded length can exceed it.
    const size_t limit = m_maxIdentifierLength > 0 ? static_cast<size_t>(m_maxIdentifierLength) : TString::npos;
    // The leading digit is looked for in the encoded text, since a letter can turn into one:
    // U+4E2D begins with 4 once encoded. With a limit of 8, U+4E2D U+6587 first fills all eight
    // places, and the second pass with 7 gives _4E2D.
    TString encoded = HexEncodeNonAscii(name, limit);
    // The '_' before a leading digit takes a place of the limit, so the encoding is cut a place
    // earlier rather than cut through at the end.
    if (encoded.empty() || (encoded.front() >= u'0' && encoded.front() <= u'9'))
        encoded = u"_" + HexEncodeNonAscii(name, limit == TString::npos ? limit : limit - 1);
    return ReplaceInvalidAscii(encoded, u'_');
}

// Aliases that differ only in case compare as equal here, unlike an ordering that tells the cases
// apart.
bool SQLDialect::NoCaseAliasLessThan(const TString &left, const TString &right)
{
    return left.CompareNoCase(right) < 0;
}

// Shortens an alias to at most maxLength code units but keeps a short ending from the last '_' on.
// With a limit of 10, customer_name_12 keeps _12 and the first seven characters, giving
// custome_12.
TString SQLDialect::TruncateRemoteAlias(const TString &alias, int32_t maxLength)
{
    COR_CHECK(maxLength > 0);
    const size_t limit = static_cast<size_t>(maxLength);
    if (alias.size() <= limit)
        return alias;
    // Cutting the number off would make the aliases of one query equal.
    TString suffix;
    const size_t underscore = alias.rfind(u'_');
    // An ending longer than half the limit is given up and the alias simply cut, so that the
    // ending cannot crowd out the head.
    if (underscore != TString::npos && alias.size() - underscore <= limit / 2)
        suffix = alias.mid(underscore);
    size_t headLength = limit - suffix.size();
    // A head that ends in a high surrogate would leave half a character, so it gives up one more
    // unit; the result may then be one shorter than the limit.
    if (headLength > 0 && alias[headLength - 1] >= 0xD800 && alias[headLength - 1] <= 0xDBFF)
        --headLength;
    return alias.left(headLength) + suffix;
}

TString SQLDialect::FormatIsNull(const TString &expression) const
{
    return u"(" + expression + u" IS NULL)";
}

TString SQLDialect::FormatIsNotNull(const TString &expression) const
{
    return u"(" + expression + u" IS NOT NULL)";
}

// The table and the condition are finished SQL. An empty condition leaves out WHERE, and the
// statement then deletes every row.
TString SQLDialect::FormatDelete(const TString &table, const TString &where) const
{
    return u"DELETE FROM " + table + (where.empty() ? TString() : u" WHERE " + where);
}

// Returns a list, as a dialect may need several statements for one step.
std::vector<TString> SQLDialect::FormatDropTable(const TString &table) const
{
    return {u"DROP TABLE " + table};
}

// An empty text gives no statement at all rather than an empty one to run.
std::vector<TString> SQLDialect::FormatInitialSQL(const TString &text) const
{
    if (text.empty())
        return {};
    return {text};
}

// FormatBulkInsert calls this for each value, so a dialect that overrides it changes how rows are
// written without touching its other literals. The base has no use for the column.
TString SQLDialect::FormatInsertDataValue(const DataValue &value, const SQL::ColumnDefinition &) const
{
    return FormatDataValue(value);
}

// Writes one statement per tuple by giving FormatBulkInsert a single tuple and no length limit. An
// empty list of tuples yields no statements here, whereas FormatBulkInsert itself refuses one.
std::vector<TString> SQLDialect::FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
    const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    std::vector<TString> statements;
    for (const RefCntPtr<Tuple> &tuple : tuples) {
        for (TString &statement : FormatBulkInsert(table, columns, {tuple}, 0))
            statements.push_back(std::move(statement));
    }
    return statements;
}

// Quotes the column names but pastes the values as they stand, so these must be parameter marks or
// finished SQL: columns a and b with the values ? and ? end in VALUES (?, ?).
TString SQLDialect::FormatParameterInsert(
    const QualifiedName &table, const std::vector<TString> &columns, const std::vector<TString> &values) const
{
    COR_CHECK(columns.size() == values.size());
    TString columnList;
    TString valueList;
    for (std::size_t columnIndex = 0; columnIndex < columns.size(); ++columnIndex) {
        if (columnIndex > 0) {
            columnList += u", ";
            valueList += u", ";
        }
        columnList += QuoteIdentifier(columns[columnIndex]);
        valueList += values[columnIndex];
    }
    return u"INSERT INTO " + QuoteQualifiedName(table) + u" (" + columnList + u") VALUES (" + valueList + u")";
}

// Compares two expressions with nulls counted as equal. The IS NULL tests are never unknown and
// settle the cases with a null: for null and 5 both halves are false, so the result is false and
// NOT turns it into true. A bare = would give unknown there. Each operand is pasted three times.
TString SQLDialect::FormatIsDistinct(const TString &left, const TString &right, DataType, bool notDistinct) const
{
    const TString same =
        TFormatString(u"((%1 IS NULL AND %2 IS NULL) OR (%1 IS NOT NULL AND %2 IS NOT NULL AND %1 = %2))")
            .arg(left)
            .arg(right)
            .str();
    return notDistinct ? same : u"(NOT " + same + u")";
}

TString SQLDialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    const char16_t *keyword = nullptr;
    switch (type) {
    case JT_INNER:
        keyword = u"INNER JOIN";
        break;
    case JT_LEFT_OUTER:
        keyword = u"LEFT OUTER JOIN";
        break;
    case JT_RIGHT_OUTER:
        keyword = u"RIGHT OUTER JOIN";
        break;
    case JT_FULL_OUTER:
        keyword = u"FULL OUTER JOIN";
        break;
    }
    // A join type without a case above leaves the keyword null and is stopped here.
    COR_CHECK(keyword);
    // ON needs a condition, so an empty one becomes the dialect's true, which pairs every row with
    // every other.
    return left + u"\n  " + keyword + u" " + right + u" ON " + (condition.empty() ? FormatTrueFalse(true) : condition);
}

// The base needs neither the select list nor the alias; they are there for dialects that must wrap
// the union. The queries are joined without parentheses.
TString SQLDialect::FormatUnion(const std::vector<TString> &queries, const TString &, bool all, const TString &) const
{
    COR_CHECK(!queries.empty());
    return JoinString(queries, TString(all ? u"\nUNION ALL\n" : u"\nUNION\n"));
}

// The expression wins over the alias when both are given. Any direction but SD_DESCENDING is
// written as ASC.
TString SQLDialect::FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const
{
    return (expression.empty() ? alias : expression) + (direction == SD_DESCENDING ? u" DESC" : u" ASC");
}

// Makes nulls sort as if below every value: first when ascending, last when descending. The order
// text must already hold its direction, as the NULLS part follows it.
TString SQLDialect::WithNullsSmallest(const TString &order, SortDirection direction)
{
    if (direction == SD_ASCENDING)
        return order + u" NULLS FIRST";
    if (direction == SD_DESCENDING)
        return order + u" NULLS LAST";
    return order;
}

// Both ends belong to the range and a null bound leaves its side open: 1 to 5 gives ((x >= 1) AND
// (x <= 5)), and 1 to null gives (x >= 1).
TString SQLDialect::FormatRange(const TString &expression, DataType, const DataValue &low, const DataValue &high) const
{
    std::vector<TString> bounds;
    if (!low.IsNull())
        bounds.push_back(u"(" + expression + u" >= " + FormatDataValue(low) + u")");
    if (!high.IsNull())
        bounds.push_back(u"(" + expression + u" <= " + FormatDataValue(high) + u")");
    // With no bounds the condition is plainly true, so rows where the expression is null pass too;
    // any bound would drop them.
    if (bounds.empty())
        return FormatTrueFalse(true);
    return bounds.size() == 1 ? bounds.front() : u"(" + bounds[0] + u" AND " + bounds[1] + u")";
}

// Writes the clauses in the order SQL demands, with INTO between the select list and FROM. Only
// the select list is required.
TString SQLDialect::ComposeSelect(const char16_t *selectList, const char16_t *target, const char16_t *from,
    const char16_t *where, const char16_t *groupBy, const char16_t *having, const char16_t *orderBy) const
{
    COR_CHECK(IsClause(selectList));
    return TString(u"SELECT ") + selectList + Clause(u"\nINTO ", target) + Clause(u"\nFROM ", from) +
        Clause(u"\nWHERE ", where) + Clause(u"\nGROUP BY ", groupBy) + Clause(u"\nHAVING ", having) +
        Clause(u"\nORDER BY ", orderBy);
}

// Unlike ComposeSelect, this accepts a missing select list, so it can write a mere fragment, which
// then starts with the line break of its first clause.
TString SQLDialect::ComposeClauses(const char16_t *selectList, const char16_t *from, const char16_t *where,
    const char16_t *groupBy, const char16_t *having, const char16_t *orderBy)
{
    return Clause(u"SELECT ", selectList) + Clause(u"\nFROM ", from) + Clause(u"\nWHERE ", where) +
        Clause(u"\nGROUP BY ", groupBy) + Clause(u"\nHAVING ", having) + Clause(u"\nORDER BY ", orderBy);
}

TString SQLDialect::FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
    const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top, SortUnits units) const
{
    // Worked out first, so a limit the dialect cannot write throws before any text is composed. It
    // is appended last because LIMIT follows ORDER BY.
    const TString limit = LimitClause(top, units);
    return ComposeSelect(selectList, nullptr, from, where, groupBy, having, orderBy) + limit;
}

std::vector<TString> SQLDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    // Without this check an empty target would drop the INTO clause and leave an ordinary query
    // that stores nothing.
    COR_CHECK(IsClause(target));
    const TString limit = LimitClause(top, units);
    return {ComposeSelect(selectList, target, from, where, groupBy, having, orderBy) + limit};
}

TString SQLDialect::FormatSelectMember(const TString &expression, const TString &alias) const
{
    return alias.empty() ? expression : expression + u" AS " + QuoteIdentifier(alias);
}

// The argument list is pasted between the parentheses as finished text, such as
// FormatStoredProcArgList returns.
TString SQLDialect::FormatStoredProcCall(const QualifiedName &procedure, const TString &argumentList) const
{
    return u"CALL " + QuoteQualifiedName(procedure) + u"(" + argumentList + u")";
}

TString SQLDialect::FormatStoredProcArgList(const std::vector<std::pair<TString, DataValue>> &arguments) const
{
    return FormatStoredProcArgListImpl(arguments, false);
}

// With named set, each value is preceded by its quoted name and =>; otherwise the names are
// ignored and the order of the arguments alone assigns them.
TString SQLDialect::FormatStoredProcArgListImpl(
    const std::vector<std::pair<TString, DataValue>> &arguments, bool named) const
{
    std::vector<TString> values;
    values.reserve(arguments.size());
    for (const std::pair<TString, DataValue> &argument : arguments) {
        const TString value = FormatDataValue(argument.second);
        values.push_back(named ? QuoteIdentifier(argument.first) + u" => " + value : value);
    }
    return JoinString(values, TString(u", "));
}

std::vector<TString> SQLDialect::FormatExplainPlan(const TString &query) const
{
    return {u"EXPLAIN " + query};
}

TString SQLDialect::FormatCreateSchema(const TString &schema) const
{
    return u"CREATE SCHEMA " + QuoteIdentifier(schema);
}

TString SQLDialect::FormatDropSchema(const TString &schema) const
{
    return u"DROP SCHEMA " + QuoteIdentifier(schema);
}

// The global flag counts only together with temporary; a lasting table ignores it.
std::vector<TString> SQLDialect::FormatCreateTable(
    const QualifiedName &table, bool temporary, bool global, const std::vector<SQL::ColumnDefinition> &columns) const
{
    COR_CHECK(!columns.empty());
    return {ComposeCreateTable(!temporary ? u""
            : global                      ? u"GLOBAL TEMPORARY "
                                          : u"TEMPORARY ",
        table, columns, false)};
}

// The kind has to end in a blank unless it is empty, since the template sets it directly against
// TABLE. With leaveOutEmpty, columns whose definition comes back empty are skipped, where they
// would otherwise leave a stray comma.
TString SQLDialect::ComposeCreateTable(const char16_t *kind, const QualifiedName &table,
    const std::vector<SQL::ColumnDefinition> &columns, bool leaveOutEmpty) const
{
    std::vector<TString> definitions;
    for (const SQL::ColumnDefinition &column : columns) {
        TString definition = FormatColumnDefinition(column);
        if (!leaveOutEmpty || !definition.empty())
            definitions.push_back(std::move(definition));
    }
    return TFormatString(u"CREATE %1TABLE %2 (\n\t%3\n\t)")
        .arg(kind)
        .arg(QuoteQualifiedName(table))
        .arg(JoinString(definitions, TString(u",\n\t")))
        .str();
}

// The attributes start with their own blank, so a nullable column ends right after its type: "id"
// BIGINT, against "id" BIGINT NOT NULL.
TString SQLDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    return QuoteIdentifier(column.name) + u" " + FormatColumnType(column) + FormatColumnAttributes(column);
}

// The data type picks the family and the OLE DB type narrows it. An integer or real whose storage
// type is not singled out gets the wide form, BIGINT or DOUBLE PRECISION.
TString SQLDialect::FormatColumnType(const SQL::ColumnDefinition &column) const
{
    switch (column.dataType) {
    case DT_INTEGER:
        if (column.oleDbType == kOleDbSmallInt)
            return TString(u"SMALLINT");
        return TString(column.oleDbType == kOleDbInteger ? u"INTEGER" : u"BIGINT");
    case DT_REAL:
        if (column.oleDbType == kOleDbDecimal || column.oleDbType == kOleDbNumeric) {
            // A decimal without precision and scale becomes DECIMAL(18,0).
            return TFormatString(u"DECIMAL(%1,%2)")
                .arg(static_cast<int>(column.precision.value_or(18)))
                .arg(static_cast<int>(column.scale.value_or(0)))
                .str();
        }
        return TString(column.oleDbType == kOleDbSingle ? u"REAL" : u"DOUBLE PRECISION");
    case DT_STRING: {
        const bool wide = column.oleDbType == kOleDbWideString;
        const char16_t *type = wide ? (column.fixedLength ? u"NATIONAL CHARACTER" : u"NATIONAL CHARACTER VARYING")
                                    : (column.fixedLength ? u"CHAR" : u"VARCHAR");
        return TFormatString(u"%1(%2)")
            .arg(type)
            .arg(static_cast<unsigned long long>(column.length.value_or(kDefaultStringLength)))
            .str();
    }
    case DT_DATETIME:
        return TString(u"TIMESTAMP");
    case DT_DATE:
        return TString(u"DATE");
    case DT_BOOLEAN:
        return TString(u"BOOLEAN");
    default:
        // Refused while the statement is being written, with the column named, instead of picking
        // a type that might lose data.
        throw DataSourceException(
            TFormatString(u"The column %1 has a value type the server cannot store.").arg(column.name).str(),
            kQueryCompile);
    }
}

TString SQLDialect::FormatColumnAttributes(const SQL::ColumnDefinition &column) const
{
    return column.nullable ? TString() : TString(u" NOT NULL");
}

TString SQLDialect::FormatCreateIndex(
    const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const
{
    return u"CREATE INDEX " + QuoteQualifiedName(index) + u" ON " + QuoteQualifiedName(table) + u" (" +
        QuoteIdentifier(column.name) + u")";
}

TString SQLDialect::FormatFromClause(const TString &table, const TString &alias) const
{
    return alias.empty() ? table : table + u" " + QuoteIdentifier(alias);
}

namespace {

// Goes through the dialect passed in, so a derived dialect's quoting applies. An empty list is
// refused because a key or an INSERT cannot take empty parentheses.
TString QuotedList(const SQLDialect &dialect, const std::vector<TString> &names)
{
    COR_CHECK(!names.empty());
    std::vector<TString> quoted;
    for (const TString &name : names)
        quoted.push_back(dialect.QuoteIdentifier(name));
    return JoinString(quoted, TString(u", "));
}

} // namespace

TString SQLDialect::FormatForeignKey(const TString &name, const QualifiedName &table,
    const std::vector<TString> &columns, const QualifiedName &referenced,
    const std::vector<TString> &referencedColumns) const
{
    // Columns pair up by position, the first with the first referenced one, so both lists need the
    // same length.
    COR_CHECK(columns.size() == referencedColumns.size());
    return u"ALTER TABLE " + QuoteQualifiedName(table) + u" ADD CONSTRAINT " + QuoteIdentifier(name) +
        u" FOREIGN KEY (" + QuotedList(*this, columns) + u") REFERENCES " + QuoteQualifiedName(referenced) + u" (" +
        QuotedList(*this, referencedColumns) + u")";
}

TString SQLDialect::FormatPrimaryKey(
    const TString &name, const QualifiedName &table, const std::vector<TString> &columns) const
{
    return u"ALTER TABLE " + QuoteQualifiedName(table) + u" ADD CONSTRAINT " + QuoteIdentifier(name) +
        u" PRIMARY KEY (" + QuotedList(*this, columns) + u")";
}

// The base has no such statement and returns an empty text, which a caller has to test for before
// running it.
TString SQLDialect::FormatAddPersistedComputedColumn(
    const QualifiedName &, const TString &, const TString &, const Collation *) const
{
    return TString();
}

TString SQLDialect::FormatDropColumn(const QualifiedName &table, const TString &column) const
{
    return u"ALTER TABLE " + QuoteQualifiedName(table) + u" DROP COLUMN " + QuoteIdentifier(column);
}

TString SQLDialect::FormatKillSession(const TString &) const
{
    return TString();
}

TString SQLDialect::MangleTableName(const TString &name) const
{
    return MangleIdentifier(name);
}

// Judges a character without its place in the name; the rule against a leading digit is kept by
// the callers. Letters beyond ASCII are refused.
bool SQLDialect::IsValidIdentifierChar(char16_t character) const
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z') ||
        (character >= u'0' && character <= u'9') || character == u'_';
}

SQLDialect::AliasLessThan SQLDialect::GetAliasLessThanFunc() const
{
    return &CodeUnitLessThan;
}

TString SQLDialect::FormatExecuteAsUser(const TString &, const TString &) const
{
    return TString();
}

TString SQLDialect::FormatRemoteQuery(const TString &, const std::vector<SQL::ColumnDefinition> &, const TString &,
    const TString &, const TString &) const
{
    return TString();
}

// Packs the rows, in their order, into INSERT statements of several rows each. A new statement
// starts when the next row would bring the text to maxLength; zero means no limit. The table is
// finished SQL, while the column names are quoted here.
std::vector<TString> SQLDialect::FormatBulkInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples,
    uint64_t maxLength) const
{
    COR_CHECK(!tuples.empty());
    const size_t nCols = columns.size();
    COR_CHECK(nCols > 0);
    std::vector<TString> names;
    for (const SQL::ColumnDefinition &column : columns)
        names.push_back(column.name);
    const TString head = u"INSERT INTO " + table + u" (" + QuotedList(*this, names) + u") VALUES ";

    std::vector<TString> statements;
    TString current;
    // The length must stay below the maximum, not just reach it.
    auto fits = [maxLength](size_t length) { return maxLength == 0 || length < maxLength; };
    for (const RefCntPtr<Tuple> &tuple : tuples) {
        if (!tuple)
            ThrowLogicException(TString(__FILE__), __LINE__, TString(u"m_ptr"));
        const Tuple::Values values = tuple->GetValues();
        COR_CHECK(values.size() == nCols);
        std::vector<TString> texts;
        texts.reserve(nCols);
        // Each value as its column takes it: a dialect may write a value otherwise for a column
        // of its storage type than as a literal of its own.
        for (size_t column = 0; column < nCols; ++column)
            texts.push_back(FormatInsertDataValue(values[column], columns[column]));
        const TString row = u"(" + JoinString(texts, TString(u", ")) + u")";
        // The 2 counts the ", " before the row. With a head of 30, rows of 10 and a maximum of 55,
        // two rows make 52 and fit; a third would make 64 and opens a new statement.
        if (!current.empty() && fits(current.size() + 2 + row.size())) {
            current += u", " + row;
            continue;
        }
        if (!current.empty())
            statements.push_back(std::move(current));
        current = head + row;
        // A row that alone reaches the length is a statement of its own, never cut.
        if (!fits(current.size())) {
            statements.push_back(std::move(current));
            // An empty current means that no statement is open. Set outright, since a moved-from
            // string need not be empty.
            current = TString();
        }
    }
    // The loop stores a statement only when a later row or the length closes it, so the last open
    // one is added here.
    if (!current.empty())
        statements.push_back(std::move(current));
    return statements;
}
