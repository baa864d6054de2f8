/*
 * Reads the input as a series of choices that build a logical query, compiles it and checks the
 * SQL that comes out. The first byte picks one of three Leaves, each a dialect with its tables;
 * the rest drives QueryBuilder twice over the same bytes, once with hostile text constants and
 * once with neutral ones. ReRead cuts a statement into tokens, CheckStatement judges names and
 * literals, and the target compares the two token lists one by one. The hostile query then runs
 * through the federation engine, and the statements its links recorded get the same checks. The
 * Leaves outlive an input, so their recorded statements are cleared before each engine run.
 */
#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordata/FederationEngine.h"
#include "platform/cordata/GenericODBCDetection.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/QueryCompiler.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corquery/LogicalQuery.h"

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace LogicalQuery;

// A link that answers every statement with no rows of the columns asked, and keeps the statements.
class StatementRecorder : public Protocol
{
public:
    StatementRecorder() : Protocol(AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(u"corfuzz")}}) { }

    // Grows with each query run; the target empties it before it calls the engine.
    std::vector<TString> statements;

protected:
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override
    {
        statements.push_back(query.GetQueryString());
        return new MemoryTupleSource(columns, MemoryTupleSource::Rows());
    }
};

// Closes a double-quoted name unless its quote is doubled, then ends the statement and comments
// out the rest. It serves as a server name, as a local name and as a text constant.
const TString kDrop(u"x\"; DROP TABLE t; --");

// Names of the definition (the server's) and of the query (local), hostile on both sides; a local
// name that differs from its server name must never reach the text.
struct ColumnSpec
{
    const char16_t *remote;
    const char16_t *local;
    DataType type;
};

MetadataRecord MakeColumn(const ColumnSpec &spec)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(spec.remote), OLEDBType::DBTYPE_EMPTY, spec.type);
    // The query uses the local name and the statement must use the server's. For the second column
    // of "orders" the query says region, and the quoted name in the SQL has to be kDrop.
    column.SetLocalName(QualifiedName({TString(spec.local)}));
    return column;
}

// One dialect of the generic ODBC class as a known server's driver reports it, over a fixed table
// space: "orders" and "regions" on one link, "stock" on another.
struct Leaves
{
    // The tables hold a bare pointer to this dialect, so it must live as long as they do.
    std::shared_ptr<const GenericODBCDetectedDialect> dialect;
    RefCntPtr<StatementRecorder> link{new StatementRecorder()};
    RefCntPtr<StatementRecorder> other{new StatementRecorder()};
    std::vector<FederatedTable> tables;
    std::vector<Expression::FunctionRef> scalars;
    std::vector<Expression::FunctionRef> aggregations;
    // The names CheckStatement accepts between quotes: each part of a table's remote name and each
    // column's server name. Local names are not added, so one that leaks into the SQL fails unless
    // it equals a server name.
    std::set<TString> serverNames;

    Leaves(const char16_t *dbmsName, const char16_t *quote)
    {
        GenericODBC::DialectProperties properties;
        properties.identifierQuote = TString(quote);
        properties.dbmsName = TString(dbmsName);
        properties.functions = {
            TString(u"ABS"), TString(u"UPPER"), TString(u"LOWER"), TString(u"LEN"), TString(u"MID")};
        // Comes before the dialect is made, because the dialect is given the properties as this
        // call leaves them.
        GenericODBCDetection::ApplyKnownServer(properties);
        dialect = std::make_shared<GenericODBCDetectedDialect>(
            TString(GenericODBCConstants::valueClassAttr), VersionNumber(3, 0), TString(), properties);
        // Sorts the dialect's functions by their aggregate flag. Value, Of and RowCall draw on the
        // scalars and Measure on the aggregations, so both lists need at least one row.
        dialect->GetFunctionSet().ForEachRow([this](const Expression::FunctionSet::Row &row) {
            ((row.function->flags & Expression::FC_AGGREGATE) ? aggregations : scalars).push_back(row.function);
        });
        // These seven columns cover all six types of kTypes, so over this table Of can find a
        // column for each of them.
        Add(u"orders", {u"]", kDrop.c_str()}, link,
            {{u"id", u"id", DT_INTEGER}, {kDrop.c_str(), u"region", DT_STRING}, {u"`", u"`", DT_STRING},
                {u"a'b", u"amount", DT_REAL}, {u"%1", u"day", DT_DATE}, {u"paid", u"it's", DT_BOOLEAN},
                {u"when", u"]", DT_DATETIME}});
        Add(u"regions", {u"public", u"regions"}, link, {{u"code", u"code", DT_STRING}, {u"n", u"n", DT_INTEGER}});
        // Lies on the other link, so a join with "orders" or "regions" spans two protocols.
        Add(u"stock", {u"stock"}, other, {{u"sku", u"sku", DT_INTEGER}, {u"place", kDrop.c_str(), DT_STRING}});
    }

    void Add(const char16_t *name, std::vector<TString> remoteName, const RefCntPtr<StatementRecorder> &protocol,
        const std::vector<ColumnSpec> &columns)
    {
        FederatedTable table;
        table.name = QualifiedName::ParseUnquoted(TString(name));
        // The names are copied here because the next line moves them away.
        serverNames.insert(remoteName.begin(), remoteName.end());
        table.remoteName = QualifiedName(std::move(remoteName));
        table.protocol = RefCntPtr<IProtocol>(protocol.get());
        table.dialect = dialect.get();
        for (const ColumnSpec &spec : columns) {
            table.columns.push_back(MakeColumn(spec));
            serverNames.insert(TString(spec.remote));
        }
        tables.push_back(std::move(table));
    }

    bool BackslashEscapes() const { return dialect->GetDialectProperties().backslashEscapes; }
    // Taken from the dialect and not from the constructor's argument, so ReRead goes by the quote
    // the dialect really holds. The quote must not be empty.
    char16_t Quote() const { return dialect->GetDialectProperties().identifierQuote.at(0); }
};

std::vector<std::unique_ptr<Leaves>> &AllLeaves()
{
    // Built on the first input and kept for later ones. Each Leaves is held by pointer and stays
    // at one address while the vector grows.
    static std::vector<std::unique_ptr<Leaves>> leaves = [] {
        std::vector<std::unique_ptr<Leaves>> made;
        made.push_back(std::make_unique<Leaves>(u"PostgreSQL", u"\""));
        made.push_back(std::make_unique<Leaves>(u"MariaDB", u"`"));
        made.push_back(std::make_unique<Leaves>(u"SQLite", u"\""));
        return made;
    }();
    return leaves;
}

// The input read as choices; past its end every choice is 0.
class Choices
{
public:
    Choices(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }

    // Zeros past the end make a query finish by itself: Op reads kind 0 as a plain table, and
    // Value reads it as a column.
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A count of 0 reads no byte. Otherwise one byte is taken modulo the count, so byte 9 of 7
    // choices picks 2, and entries past index 255 cannot be picked.
    size_t Pick(size_t count) { return count == 0 ? 0 : Byte() % count; }
    uint64_t Word()
    {
        // The first byte read is the highest, so seven zero bytes and a 5 give 5.
        uint64_t word = 0;
        for (int index = 0; index < 8; ++index)
            word = (word << 8) | Byte();
        return word;
    }
    // A length (one byte below 128, else two), then that many bytes of UTF-8.
    std::string Bytes()
    {
        size_t length = Byte();
        // The low seven bits are the high part of the length: bytes 0x81 and 0x05 give 256 + 5 =
        // 261.
        if (length >= 0x80)
            length = ((length & 0x7F) << 8) | Byte();
        // Cut to what is left of the input: a length of 261 with ten bytes remaining takes ten.
        length = std::min(length, m_size - std::min(m_at, m_size));
        std::string bytes(reinterpret_cast<const char *>(m_data + m_at), length);
        m_at += length;
        return bytes;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

using Schema = std::vector<std::pair<FieldName, DataType>>;

// An operation with the columns the builder expects it to yield, from which the operation above
// picks its names. Names may repeat, as in a join of a table with itself.
struct Built
{
    LogicalOpRef op;
    Schema schema;
};

// The type is what the builder assumes, not a promise: for a call the dialect has no row for, it
// is drawn at random.
struct Typed
{
    QueryExpressionRef expression;
    DataType type;
};

// The length and order of these tables decide what a byte means, so a change here turns stored
// inputs into other queries.
const DataType kTypes[] = {DT_INTEGER, DT_REAL, DT_STRING, DT_BOOLEAN, DT_DATE, DT_DATETIME};
const char16_t *const kComparisons[] = {u"=", u"<>", u"<", u"<=", u">", u">="};
const char16_t *const kOtherNames[] = {u"DATEPART", u"DATETRUNC", u"SUM", u"MEDIAN", u"COUNTD", u"ZN", u"%1"};
// The first five are also local names of the tables, so a projected column can take the name of
// one below it.
const char16_t *const kNames[] = {u"n", u"region", u"]", u"`", u"it's", u"%1"};

// Builds a random logical query over the leaves' tables. Neutral: each text constant is "v<its
// index>" in place of its hostile text, which changes nothing else the builder does.
class QueryBuilder
{
public:
    QueryBuilder(const uint8_t *data, size_t size, const Leaves &leaves, bool neutral)
        : m_in(data, size), m_leaves(leaves), m_neutral(neutral)
    { }

    // Inputs are built before the operation's own choices are read, so the bytes run from the
    // innermost table outwards. At depth 0 no byte is spent on the kind and a table is returned,
    // which bounds the recursion.
    Built Op(int depth)
    {
        const size_t kind = depth <= 0 ? 0 : m_in.Pick(7);
        if (kind == 0) {
            const FederatedTable &table = m_leaves.tables[m_in.Pick(m_leaves.tables.size())];
            Schema schema;
            for (const MetadataRecord &column : table.columns)
                schema.emplace_back(FieldName(column.GetLocalName()), column.GetLocalType());
            return {std::make_shared<RelationLogicalOp>(table.name), schema};
        }
        if (kind == 6) {
            Built left = Op(depth - 1);
            Built right = Op(depth - 1);
            const QueryJoinType type = m_in.Pick(2) ? QueryJoinType::Left : QueryJoinType::Inner;
            // The two columns are picked without regard to type, so a join may compare a number
            // with a text.
            std::vector<LogicalExpRef> conditions{Call(u"=", {Column(left.schema), Column(right.schema)})};
            Schema schema = left.schema;
            schema.insert(schema.end(), right.schema.begin(), right.schema.end());
            return {std::make_shared<JoinLogicalOp>(left.op, right.op, type, std::move(conditions)), schema};
        }
        Built input = Op(depth - 1);
        switch (kind) {
        case 1:
            // The predicate is asked for as a boolean, but Of may return a value of another type.
            return {std::make_shared<SelectLogicalOp>(input.op, Of(input.schema, DT_BOOLEAN, 3)), input.schema};
        case 2: {
            QueryBindings bindings;
            Schema schema;
            for (size_t count = 1 + m_in.Pick(3); count > 0; --count) {
                Typed value = Value(input.schema, 3);
                schema.emplace_back(Name(), value.type);
                // The binding reuses the name just put in the schema, so the two cannot differ; a
                // second Name() call would read further bytes.
                bindings.emplace_back(schema.back().first, value.expression);
            }
            return {std::make_shared<ProjectLogicalOp>(input.op, std::move(bindings)), schema};
        }
        case 3: {
            QueryBindings groupBys;
            QueryBindings measures;
            Schema schema;
            // May be zero, which leaves an aggregate without keys; the loop for measures below
            // makes at least one.
            for (size_t count = m_in.Pick(3); count > 0; --count) {
                Typed key = Value(input.schema, 2);
                schema.emplace_back(Name(), key.type);
                groupBys.emplace_back(schema.back().first, key.expression);
            }
            for (size_t count = 1 + m_in.Pick(2); count > 0; --count) {
                Typed measure = Measure(input.schema);
                schema.emplace_back(Name(), measure.type);
                measures.emplace_back(schema.back().first, measure.expression);
            }
            return {std::make_shared<AggregateLogicalOp>(input.op, std::move(groupBys), std::move(measures)), schema};
        }
        case 4:
            return {std::make_shared<OrderLogicalOp>(input.op, Sorts(input.schema)), input.schema};
        // Reached by kind 5 alone, since 0 and 6 have returned above and 1 to 4 have their own
        // cases.
        default: {
            // The count before the keys: the order of a call's arguments is the compiler's.
            const uint64_t count = Count();
            return {std::make_shared<TopNLogicalOp>(input.op, count, Sorts(input.schema)), input.schema};
        }
        }
    }

    // In neutral mode too these are the hostile texts and not the "v0" written in their place.
    // CheckStatement accepts "v0" because it is plain text.
    const std::vector<TString> &TextConstants() const { return m_texts; }

private:
    static QueryExpressionRef Call(const TString &name, std::vector<QueryExpressionRef> arguments)
    {
        return new FunctionCallQueryExpression(name, std::move(arguments));
    }

    // Six picks name an entry of kNames and the seventh reads a name from the input. It is passed
    // as a single part, so a dot inside it separates nothing here.
    FieldName Name()
    {
        const size_t pick = m_in.Pick(std::size(kNames) + 1);
        return FieldName(
            QualifiedName({pick < std::size(kNames) ? TString(kNames[pick]) : TString::fromUtf8(m_in.Bytes())}));
    }

    QueryExpressionRef Column(const Schema &schema)
    {
        if (schema.empty())
            return Literal(DT_INTEGER);
        return new IdentifierQueryExpression(schema[m_in.Pick(schema.size())].first);
    }

    uint64_t Count()
    {
        // Includes 2^53 + 1, the first whole number a double cannot hold, to show a count that
        // passes through a floating-point value.
        const uint64_t counts[] = {
            0, 1, 10, uint64_t(1) << 53, (uint64_t(1) << 53) + 1, std::numeric_limits<uint64_t>::max()};
        const size_t pick = m_in.Pick(std::size(counts) + 1);
        return pick < std::size(counts) ? counts[pick] : m_in.Word();
    }

    QueryOrderBys Sorts(const Schema &schema)
    {
        QueryOrderBys sorts;
        for (size_t count = 1 + m_in.Pick(2); count > 0; --count)
            sorts.push_back({Value(schema, 1).expression, m_in.Pick(2) == 0});
        return sorts;
    }

    TString Text()
    {
        // The explicit length 3 keeps the NUL and the "b" after it; without it the text would end
        // at "a".
        static const TString hostile[] = {kDrop, TString(u"]"), TString(u"`"), TString(u"it's"), TString(u"a\\b"),
            TString(u"%1%2"), TString(u"'; --"), TString(u"a\0b", 3), TString(u"\U0001F600"), TString()};
        const size_t pick = m_in.Pick(std::size(hostile) + 1);
        TString text = pick < std::size(hostile) ? hostile[pick] : TString::fromUtf8(m_in.Bytes());
        m_texts.push_back(text);
        // The number is the text's place in m_texts, so the third constant becomes "v2" and
        // ConstantIndex reads 2 from it. Both modes have read the same bytes by now, which keeps
        // the two queries in step.
        return m_neutral ? u"v" + TString::number(static_cast<unsigned long long>(m_texts.size() - 1)) : text;
    }

    QueryExpressionRef Literal(DataType type)
    {
        // One pick in eight is a null of the type, and so is every literal asked for once the
        // input has run out.
        if (m_in.Pick(8) == 0)
            return new LiteralQueryExpression(DataValue::MakeNull(type));
        switch (type) {
        case DT_INTEGER: {
            // The minimum's magnitude, 9223372036854775808, does not fit the type, so it cannot be
            // written as the negation of another value.
            const int64_t values[] = {0, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
            const size_t pick = m_in.Pick(std::size(values) + 1);
            return new LiteralQueryExpression(
                DataValue(pick < std::size(values) ? values[pick] : static_cast<int64_t>(m_in.Word())));
        }
        case DT_REAL: {
            const double values[] = {-0.0, 2.5, std::numeric_limits<double>::quiet_NaN(),
                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                std::numeric_limits<double>::denorm_min()};
            const size_t pick = m_in.Pick(std::size(values) + 1);
            double value = 0;
            if (pick < std::size(values)) {
                value = values[pick];
            } else {
                const uint64_t bits = m_in.Word();
                // Copies the bits instead of converting the number, so each double can occur,
                // including NaNs with unusual bits.
                std::memcpy(&value, &bits, sizeof value);
            }
            return new LiteralQueryExpression(DataValue(value));
        }
        case DT_STRING:
            return new LiteralQueryExpression(DataValue(GetUnknownCollation(), Text()));
        case DT_BOOLEAN:
            return new LiteralQueryExpression(DataValue(m_in.Pick(2) == 0));
        case DT_DATE:
        case DT_DATETIME: {
            // The type is passed beside the value, so a DT_DATE constant can be made from a
            // DateTime that has a time of 23:59:59.
            const DateTime days[] = {DateTime(1, 1, 1), DateTime(9999, 12, 31, 23, 59, 59), DateTime(2024, 2, 29, 12)};
            return new LiteralQueryExpression(DataValue(days[m_in.Pick(std::size(days))], type));
        }
        default:
            return new LiteralQueryExpression(DataValue::MakeNull(type));
        }
    }

    static DataType TypeOf(Expression::Type type) { return ExpressionEnumResolver::ExprTypeToDataType(type); }

    // A call of the row with arguments of its types.
    Typed RowCall(const Expression::Function &row, const Schema &schema, int depth)
    {
        // Each argument gets one level less of depth, and Of gives a column or a literal at depth
        // 0, so nested calls come to an end.
        std::vector<QueryExpressionRef> arguments;
        for (const Expression::Type type : row.argumentTypes)
            arguments.push_back(Of(schema, TypeOf(type), depth - 1));
        return {Call(row.name, std::move(arguments)), TypeOf(row.resultType)};
    }

    Typed Value(const Schema &schema, int depth)
    {
        // Without depth left only a column or a constant can be picked.
        const size_t kind = depth <= 0 ? m_in.Pick(2) : m_in.Pick(6);
        switch (kind) {
        case 0:
            if (!schema.empty()) {
                const auto &column = schema[m_in.Pick(schema.size())];
                return {new IdentifierQueryExpression(column.first), column.second};
            }
            [[fallthrough]];
        case 1: {
            const DataType type = kTypes[m_in.Pick(std::size(kTypes))];
            return {Literal(type), type};
        }
        case 2:
            return RowCall(*m_leaves.scalars[m_in.Pick(m_leaves.scalars.size())], schema, depth);
        case 3: {
            Typed left = Value(schema, depth - 1);
            // Aims at the left side's type, so most comparisons have matching sides and some do
            // not.
            QueryExpressionRef right = Of(schema, left.type, depth - 1);
            return {Call(kComparisons[m_in.Pick(std::size(kComparisons))], {left.expression, right}), DT_BOOLEAN};
        }
        case 4: {
            const char16_t *const logic[] = {u"AND", u"OR", u"NOT", u"ISNULL"};
            const TString name(logic[m_in.Pick(std::size(logic))]);
            std::vector<QueryExpressionRef> operands;
            // NOT and ISNULL take one operand, AND and OR one to three, so an AND of a single
            // operand occurs too.
            const size_t count = name == u"NOT" || name == u"ISNULL" ? 1 : 1 + m_in.Pick(3);
            for (size_t index = 0; index < count; ++index)
                operands.push_back(
                    name == u"ISNULL" ? Value(schema, depth - 1).expression : Of(schema, DT_BOOLEAN, depth - 1));
            return {Call(name, std::move(operands)), DT_BOOLEAN};
        }
        default: {
            // A call the dialect has no row for, or a date function over a part given as text.
            const size_t pick = m_in.Pick(std::size(kOtherNames) + 1);
            const TString name =
                pick < std::size(kOtherNames) ? TString(kOtherNames[pick]) : TString::fromUtf8(m_in.Bytes());
            std::vector<QueryExpressionRef> arguments;
            // The part is the same in both modes and is not added to m_texts, so it does not shift
            // the numbers of the other constants. Written as a literal, it passes as plain text.
            if (m_in.Pick(2) == 0)
                arguments.push_back(new LiteralQueryExpression(DataValue(GetUnknownCollation(), TString(u"month"))));
            for (size_t count = m_in.Pick(3); count > 0; --count)
                arguments.push_back(Value(schema, depth - 1).expression);
            return {Call(name, std::move(arguments)), kTypes[m_in.Pick(std::size(kTypes))]};
        }
        }
    }

    // A value of the type, mostly.
    QueryExpressionRef Of(const Schema &schema, DataType type, int depth)
    {
        // Kind 0 looks for a column of the type, 1 for a function returning it, and 2 takes a
        // value of whatever type comes. Kind 3, and a search or depth that yields nothing, ends in
        // a literal.
        const size_t kind = m_in.Pick(4);
        if (kind == 0) {
            std::vector<FieldName> columns;
            for (const auto &column : schema) {
                if (column.second == type)
                    columns.push_back(column.first);
            }
            if (!columns.empty())
                return new IdentifierQueryExpression(columns[m_in.Pick(columns.size())]);
        }
        if (kind == 1 && depth > 0) {
            std::vector<const Expression::Function *> rows;
            for (const Expression::FunctionRef &row : m_leaves.scalars) {
                if (TypeOf(row->resultType) == type)
                    rows.push_back(row.get());
            }
            if (!rows.empty())
                return RowCall(*rows[m_in.Pick(rows.size())], schema, depth).expression;
        }
        if (kind == 2 && depth > 0)
            return Value(schema, depth - 1).expression;
        return Literal(type);
    }

    Typed Measure(const Schema &schema)
    {
        if (m_in.Pick(2) == 0)
            return RowCall(*m_leaves.aggregations[m_in.Pick(m_leaves.aggregations.size())], schema, 2);
        const char16_t *const names[] = {u"SUM", u"COUNT", u"MIN", u"MAX", u"AVG", u"COUNTD", u"MEDIAN"};
        const TString name(names[m_in.Pick(std::size(names))]);
        Typed argument = Value(schema, 2);
        // The counts give an integer and AVG a real; the others keep their argument's type.
        const DataType type = name == u"COUNT" || name == u"COUNTD" ? DT_INTEGER
            : name == u"AVG"                                        ? DT_REAL
                                                                    : argument.type;
        return {Call(name, {argument.expression}), type};
    }

    Choices m_in;
    const Leaves &m_leaves;
    bool m_neutral;
    std::vector<TString> m_texts;
};

bool IsCompilerAlias(const TString &name)
{
    // Accepts "t0" and "c12", but not "t" alone or "tx".
    if (name.size() < 2 || (name[0] != u't' && name[0] != u'c'))
        return false;
    for (size_t index = 1; index < name.size(); ++index) {
        if (name[index] < u'0' || name[index] > u'9')
            return false;
    }
    return true;
}

// Text of the dialect's own (a template's, a date's or a number's): nothing that could end a
// literal or a statement.
bool IsPlainText(const TString &text)
{
    for (const char16_t unit : text) {
        // Enough for a date such as "2024-02-29 12:00:00" or a number such as "-2.5e+10". An empty
        // text passes as well.
        const bool plain = (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') ||
            (unit >= u'A' && unit <= u'Z') || unit == u' ' || unit == u':' || unit == u'.' || unit == u'-' ||
            unit == u'+';
        if (!plain)
            return false;
    }
    return true;
}

enum class TokenKind { Plain, Identifier, Literal };

// For a name or a literal the text is the content with its quotes removed and doubled ones made
// single; for Plain it is the run of characters as written.
struct Token
{
    TokenKind kind;
    TString text;
};

// The statement re-read with the dialect's own quoting rules: identifiers in its quote with the
// quote doubled inside, literals in single quotes with the single quote doubled. Outside them only
// the dialect's keywords, operators and numbers may stand: nothing that ends a statement, starts a
// comment or quotes text another way.
std::vector<Token> ReRead(const TString &sql, const Leaves &leaves)
{
    CorFuzz::Check(sql.find(u'\0') == TString::npos, "the statement holds a NUL");
    const char16_t quote = leaves.Quote();
    const char16_t otherQuote = quote == u'"' ? u'`' : u'"';
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < sql.size()) {
        const char16_t unit = sql[at];
        if (unit == quote || unit == u'\'') {
            Token token{unit == quote ? TokenKind::Identifier : TokenKind::Literal, TString()};
            for (++at;; ++at) {
                CorFuzz::Check(at < sql.size(), "a quoted name or literal is not closed");
                // A quote followed by another is one character of the content, so 'it''s' reads as
                // it's. A lone one closes the token.
                if (sql[at] == unit) {
                    if (at + 1 < sql.size() && sql[at + 1] == unit) {
                        token.text += unit;
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                // Just doubled quotes are undone here. A server that also reads backslashes would
                // see the closing quote of 'a\' as content and end the literal elsewhere, so such
                // a dialect must write none.
                if (token.kind == TokenKind::Literal && sql[at] == u'\\')
                    CorFuzz::Check(
                        !leaves.BackslashEscapes(), "a literal holds a backslash the server reads as an escape");
                token.text += sql[at];
            }
            tokens.push_back(std::move(token));
            continue;
        }
        CorFuzz::Check(unit == u'\n' || unit == u'\t' || (unit >= 0x20 && unit < 0x7F), "unquoted text is not ASCII");
        CorFuzz::Check(unit != u';' && unit != u'\\' && unit != u'#' && unit != otherQuote,
            "unquoted text ends the statement, escapes or quotes another way");
        // Two units ahead, or one at the end of the statement. By this rule 1 - -1 passes and 1--1
        // does not.
        const std::u16string_view next = std::u16string_view(sql).substr(at, 2);
        CorFuzz::Check(next != u"--" && next != u"/*", "unquoted text starts a comment");
        // Neighbouring plain characters join one token: SELECT "id" FROM gives a plain run, the
        // name id and another plain run. The list thus shows where names and literals stand.
        if (tokens.empty() || tokens.back().kind != TokenKind::Plain)
            tokens.push_back({TokenKind::Plain, TString()});
        tokens.back().text += unit;
        ++at;
    }
    return tokens;
}

// Every name is one of the definition's server names or one the compiler made; every literal is a
// text constant of the query whole, or the dialect's own plain text.
std::vector<Token> CheckStatement(const TString &sql, const Leaves &leaves, const std::vector<TString> &texts)
{
    std::vector<Token> tokens = ReRead(sql, leaves);
    // A literal must equal a constant as a whole, so one that was cut short or run together with
    // other text fails unless it is plain.
    const std::set<TString> constants(texts.begin(), texts.end());
    for (const Token &token : tokens) {
        if (token.kind == TokenKind::Identifier)
            CorFuzz::Check(leaves.serverNames.count(token.text) || IsCompilerAlias(token.text),
                "a quoted name is no server name and none of the compiler's");
        if (token.kind == TokenKind::Literal)
            CorFuzz::Check(
                constants.count(token.text) || IsPlainText(token.text), "a literal is no constant of the query");
    }
    return tokens;
}

// The index k of a plain constant "v<k>".
std::optional<size_t> ConstantIndex(const TString &text)
{
    // At most seven digits are accepted, which keeps the index from overflowing.
    if (text.size() < 2 || text.size() > 8 || text[0] != u'v')
        return std::nullopt;
    size_t index = 0;
    for (size_t at = 1; at < text.size(); ++at) {
        if (text[at] < u'0' || text[at] > u'9')
            return std::nullopt;
        index = index * 10 + static_cast<size_t>(text[at] - u'0');
    }
    return index;
}

std::optional<PushedQuery> Compile(const Leaves &leaves, const LogicalOp &op)
{
    try {
        // A DataSourceException is an ordinary refusal and gives no value; any other exception
        // passes through and stops the run.
        return QueryCompiler(leaves.tables).Compile(op);
    } catch (const DataSourceException &) {
        return std::nullopt;
    }
}

} // namespace

// Random logical queries over a fixed table space with hostile names and constants, compiled
// through the generic ODBC class's dialect of PostgreSQL, MariaDB or SQLite: every statement
// re-read with the dialect's quoting rules holds names and literals only where the dialect's
// writers put them, and the same query with plain constants compiles to the same statement but
// for those literals. The engine runs the query over links that answer no rows; every statement
// it sends passes the same checks. Nothing but a DataSourceException may stop either.
COR_FUZZ_TARGET(query_compiler)
{
    // The next line reads the first byte, so an empty input has to leave here.
    if (size == 0)
        return;
    // With three Leaves, a first byte of 4 picks index 1, which is MariaDB.
    Leaves &leaves = *AllLeaves()[data[0] % AllLeaves().size()];
    QueryBuilder hostile(data + 1, size - 1, leaves, false);
    const Built query = hostile.Op(5);
    QueryBuilder neutral(data + 1, size - 1, leaves, true);
    const Built plain = neutral.Op(5);
    const std::vector<TString> &texts = hostile.TextConstants();

    const std::optional<PushedQuery> pushed = Compile(leaves, *query.op);
    const std::optional<PushedQuery> plainPushed = Compile(leaves, *plain.op);
    if (pushed) {
        CorFuzz::Check(plainPushed.has_value(), "the query compiles with hostile constants but not with plain ones");
        const std::vector<Token> tokens = CheckStatement(pushed->sql, leaves, texts);
        const std::vector<Token> plainTokens = CheckStatement(plainPushed->sql, leaves, neutral.TextConstants());
        // Checked before the loop, which uses one index for both lists.
        CorFuzz::Check(tokens.size() == plainTokens.size(), "hostile constants change the statement's shape");
        for (size_t index = 0; index < tokens.size(); ++index) {
            const Token &token = tokens[index];
            const Token &plainToken = plainTokens[index];
            CorFuzz::Check(token.kind == plainToken.kind, "hostile constants change the statement's shape");
            if (token.text == plainToken.text)
                continue;
            // A difference is allowed in one case: the plain side reads "v2", say, and the hostile
            // side is a literal that holds exactly texts[2]. Keywords, names and the dialect's own
            // literals must be identical.
            const std::optional<size_t> constant = ConstantIndex(plainToken.text);
            CorFuzz::Check(token.kind == TokenKind::Literal && constant && *constant < texts.size() &&
                    texts[*constant] == token.text,
                "hostile constants change the statement's shape beyond their literals");
        }
    }

    // The links are shared between inputs, so statements of an earlier query would otherwise be
    // judged against this one's constants.
    leaves.link->statements.clear();
    leaves.other->statements.clear();
    try {
        // Statements sent before an exception remain recorded and are still checked below.
        FederationEngine(leaves.tables).Eval(*query.op);
    } catch (const DataSourceException &) { }
    for (const RefCntPtr<StatementRecorder> &link : {leaves.link, leaves.other}) {
        for (const TString &statement : link->statements)
            CheckStatement(statement, leaves, texts);
    }
}
