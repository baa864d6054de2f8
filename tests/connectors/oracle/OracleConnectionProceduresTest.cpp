// The Oracle connection's collation rewriting, and its table functions read from ALL_PROCEDURES and
// ALL_ARGUMENTS of the stand-in server: which routines are listed, their argument records, the
// conditions of the catalogue query and names that hold quotes.
#include "connectors/oracle/OracleConnection.h"

#include "platform/cordata/ProtocolBase.h"
#include "platform/cordata/SQLExpressionWriter.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corquery/QueryExpression.h"
#include "tests/connectors/oracle/OracleConnectedTest.h"

#include <gtest/gtest.h>

namespace oracle_connection_procedures_test {

// Capability numbers as the protocol holds them. With 265 on, both enumeration methods return
// before anything is sent; with 266 on, the catalogue query gains a condition that leaves out the
// owners in OracleConstants::excludeSchemas.
constexpr int kNoStoredProcedures = 265;
constexpr int kExcludeSystemSchemas = 266;

// The cases tell their collations apart by the character set id alone, so the name is the same for
// each of them. An id of 0 means that no character set is asked for.
Collation WithCharset(int32_t charset)
{
    Collation collation(u"BINARY");
    collation.SetCharsetID(charset);
    return collation;
}

TEST(OracleStoredProcCollation, ATextIsConvertedOnlyIntoAnotherCharacterSet)
{
    // This connection is never connected: CollateQueryExpr has to work from the attributes alone,
    // with no server version and no protocol session behind it.
    const OracleConnection connection({{DataConnectionAttrs::attrClass, OracleConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"orcl"}});
    // The field brings no character set of its own, while the literal below carries set 2. That
    // difference is why a wanted set 2 converts the field but leaves the literal as it is.
    const QueryExpressionRef field(new IdentifierQueryExpression(FieldName(QualifiedName({TString(u"name")}))));
    const QueryExpressionRef national(new LiteralQueryExpression(DataValue(WithCharset(2), TString(u"x"))));
    struct Case
    {
        const char *name;
        QueryExpressionRef expression;
        Collation wanted;
        const char16_t *pattern; // null: the very same expression
    };
    // The wanted set chooses the function: 0, or the set the expression already has, changes
    // nothing; 1 gives TO_CHAR; any other gives TO_NCHAR, so 873 is handled like 2. The national
    // literal shows both sides, unchanged for a wanted 2 and wrapped in TO_CHAR for a wanted 1.
    const Case cases[] = {
        {"no charset wanted", field, WithCharset(0), nullptr},
        {"already in the wanted set", national, WithCharset(2), nullptr},
        {"into charset 1", field, WithCharset(1), u"TO_CHAR(%1)"},
        {"a national text into charset 1", national, WithCharset(1), u"TO_CHAR(%1)"},
        {"into charset 2", field, WithCharset(2), u"TO_NCHAR(%1)"},
        {"into any other", field, WithCharset(873), u"TO_NCHAR(%1)"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const QueryExpressionRef collated = connection.CollateQueryExpr(each.expression, each.wanted);
        if (!each.pattern) {
            // The pointers are compared, not the contents: an equal copy of the expression would
            // fail here.
            EXPECT_EQ(collated.get(), each.expression.get());
            continue;
        }
        // The kind has to be asserted before the static_cast below, because a cast to the wrong
        // node class would be undefined behaviour. The literal at argument 0 is guarded in the
        // same way.
        ASSERT_EQ(collated->GetKind(), QueryExpression::Kind::FunctionCall);
        const auto &call = static_cast<const FunctionCallQueryExpression &>(*collated);
        // The conversion is a raw SQL call: argument 0 is the pattern and argument 1 the operand
        // that its %1 refers to. For the field and set 1 that is the pattern TO_CHAR(%1) followed
        // by the field.
        EXPECT_EQ(call.GetName(), TString(SQLExpressionWriter::kRawSQLString));
        ASSERT_EQ(call.GetArguments().size(), 2u);
        ASSERT_EQ(call.GetArguments()[0]->GetKind(), QueryExpression::Kind::Literal);
        const DataValue &pattern = static_cast<const LiteralQueryExpression &>(*call.GetArguments()[0]).GetValue();
        EXPECT_EQ(pattern.GetString(), TString(each.pattern));
        // The pattern is SQL text rather than data, so it carries neither the wanted collation nor
        // that of the operand.
        EXPECT_EQ(pattern.GetCollation(), GetUnknownCollation());
        // The operand goes in as the same node, neither copied nor rewritten.
        EXPECT_EQ(call.GetArguments()[1].get(), each.expression.get());
    }
}

const char *const kSelect =
    "SELECT all_procedures.owner, all_procedures.object_name, all_arguments.position, all_arguments.argument_name, "
    "all_arguments.data_type,\n"
    "       all_arguments.in_out, all_arguments.data_precision, all_arguments.data_scale\n"
    "FROM all_procedures LEFT OUTER JOIN all_arguments\n"
    "    ON all_procedures.OBJECT_ID = all_arguments.OBJECT_ID \n";
// The order brings the rows of one routine together and puts position 0, the return value, ahead
// of the arguments.
const char *const kOrder = " ORDER BY all_procedures.owner, all_procedures.object_name, all_arguments.position";
const char *const kTypes = " WHERE ALL_PROCEDURES.OBJECT_TYPE in ('PROCEDURE', 'FUNCTION')";

// Extra conditions go directly behind the list of object types, so they must bring their own
// leading " AND ". With an empty text the statement ends in 'FUNCTION'), a line break and the
// ORDER BY.
std::string Statement(const std::string &conditions)
{
    return std::string(kSelect) + kTypes + conditions + "\n" + kOrder;
}

class OracleStoredProcs : public CorTest::OracleConnectedTest
{
protected:
    void SetUp() override
    {
        CorTest::OracleConnectedTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would go on to use the protocol after a failed connect.
        if (HasFatalFailure())
            return;
        // The protocol reports 266 from its start; the query without the owner condition is the
        // one most cases read, and the case of the capabilities turns it back on.
        EXPECT_TRUE(m_protocol->HasCapability(kExcludeSystemSchemas));
        m_protocol->SetCapability(kExcludeSystemSchemas, false);
    }
    // The catalogue's answer: owner, name, position, argument, type, in/out, precision, scale.
    void Answer(const std::string &sql, const std::vector<const char *> &cells) const
    {
        // The cells are one flat list read row by row, eight to a row, so each row needs all eight
        // entries; a nullptr cell is a database NULL.
        m_fake.Query(sql.c_str(),
            {CorTest::TextColumn("OWNER", 128), CorTest::TextColumn("OBJECT_NAME", 128),
                CorTest::NumberColumn("POSITION", 9), CorTest::TextColumn("ARGUMENT_NAME", 128),
                CorTest::TextColumn("DATA_TYPE", 30), CorTest::TextColumn("IN_OUT", 9),
                CorTest::NumberColumn("DATA_PRECISION", 9), CorTest::NumberColumn("DATA_SCALE", 9)},
            cells);
    }
    std::size_t Sent(const std::string &sql) const
    {
        std::size_t count = 0;
        // Only a statement that matches to the last character counts; each match adds its true as
        // 1. A query with one blank too many therefore shows up as a count of 0.
        for (const std::string &statement : m_fake.Executed())
            count += statement == sql;
        return count;
    }
    // The direction of an argument is no field of the record but one of its attributes, which this
    // looks up.
    static TString ColumnType(const MetadataRecord &record)
    {
        return record.GetAttributes().at(TString(MetadataRecordAttributes::attrColumnType)).GetString();
    }
};

// A routine is listed when its row at position 0 has the type TABLE. NOARGS has no type at all and
// SCALAR returns a NUMBER, so neither appears. The return row itself yields no argument record:
// the three rows of PIPE give two records.
TEST_F(OracleStoredProcs, OnlyTableFunctionsAreListedWithTheirArguments)
{
    Answer(Statement(""),
        {// A procedure without arguments: the join gives one row without a position.
            "SCOTT", "NOARGS", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            // A pipelined function: its unnamed TABLE return value and two IN arguments.
            "SCOTT", "PIPE", "0", nullptr, "TABLE", "OUT", nullptr, nullptr, //
            "SCOTT", "PIPE", "1", "A", "NUMBER", "IN", "10", "2", //
            "SCOTT", "PIPE", "2", "B", "varchar2", "IN", nullptr, nullptr,
            // A scalar function of the same owner.
            "SCOTT", "SCALAR", "0", nullptr, "NUMBER", "OUT", nullptr, nullptr, //
            "SCOTT", "SCALAR", "1", "X", "NUMBER", "IN", nullptr, nullptr,
            // A table function with an unnamed OUT argument and an unnamed IN/OUT one.
            "SYS", "OUTS", "0", nullptr, "TABLE", "OUT", nullptr, nullptr, //
            "SYS", "OUTS", "1", nullptr, "NUMBER", "OUT", nullptr, nullptr, //
            "SYS", "OUTS", "2", nullptr, "XMLTYPE", "IN/OUT", nullptr, nullptr});
    std::vector<QualifiedName> procedures;
    SQLConnection::ProcedureParameters parameters;
    m_connection->EnumerateStoredProcsAndColumns({}, procedures, parameters);
    // One statement serves all routines: the arguments come out of the same joined rows, not from
    // a further query for each routine.
    EXPECT_EQ(Sent(Statement("")), 1u);
    const QualifiedName pipe({TString(u"SCOTT"), TString(u"PIPE")});
    const QualifiedName outs({TString(u"SYS"), TString(u"OUTS")});
    // The routines are listed in the order of their rows, and each one once, although PIPE and
    // OUTS have three rows apiece.
    ASSERT_EQ(procedures, (std::vector<QualifiedName>{pipe, outs}));
    ASSERT_EQ(parameters.size(), 2u);

    const std::vector<MetadataRecord> &arguments = parameters.at(pipe);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0].GetRemoteName(), TString(u"A"));
    EXPECT_EQ(arguments[0].GetRemoteAlias(), TString(u"A"));
    EXPECT_EQ(arguments[0].GetOrdinal(), 1);
    EXPECT_EQ(arguments[0].GetRemoteType(), 131);
    EXPECT_EQ(arguments[0].GetLocalType(), DT_REAL);
    // Precision and scale are taken from the last two cells of the row, "10" and "2".
    EXPECT_EQ(arguments[0].GetPrecision(), 10);
    EXPECT_EQ(arguments[0].GetScale(), 2);
    EXPECT_EQ(ColumnType(arguments[0]), TString(SQLStoredProcedureConstants::sParamTypeInput));
    EXPECT_EQ(arguments[1].GetRemoteName(), TString(u"B"));
    EXPECT_EQ(arguments[1].GetOrdinal(), 2);
    // The server's answer spells this type "varchar2" in lower case; it still gives 129, because
    // the type is looked up without regard to case.
    EXPECT_EQ(arguments[1].GetRemoteType(), 129);
    EXPECT_EQ(ColumnType(arguments[1]), TString(SQLStoredProcedureConstants::sParamTypeInput));

    // The unnamed OUT argument is dropped; the unnamed IN/OUT one stays, its type a miss.
    const std::vector<MetadataRecord> &kept = parameters.at(outs);
    ASSERT_EQ(kept.size(), 1u);
    // The ordinal is the position the server reports, not the index in the list: the dropped
    // argument at position 1 leaves a gap, so the first record here has ordinal 2.
    EXPECT_EQ(kept[0].GetOrdinal(), 2);
    // XMLTYPE is not in the type table, and a miss gives 1 and DT_UNKNOWN unless the protocol has
    // the capability that turns unknown types into text.
    EXPECT_EQ(kept[0].GetRemoteType(), 1);
    EXPECT_EQ(kept[0].GetLocalType(), DT_UNKNOWN);
    EXPECT_EQ(ColumnType(kept[0]), TString(SQLStoredProcedureConstants::sParamTypeInputOutput));
}

TEST_F(OracleStoredProcs, TheCapabilitiesDecideTheQuery)
{
    // 266: the owner condition follows " AND " with a blank of its own.
    m_protocol->SetCapability(kExcludeSystemSchemas, true);
    // The owners are taken from the connector's own constant, so a change to that list needs no
    // change here. The two blanks after AND are part of the expected text.
    const std::string excluding = Statement(
        std::string(" AND  ALL_PROCEDURES.OWNER NOT IN(") + TString(OracleConstants::excludeSchemas).toUtf8() + ")");
    Answer(excluding, {"SCOTT", "PIPE", "0", nullptr, "TABLE", "OUT", nullptr, nullptr});
    std::vector<QualifiedName> procedures;
    SQLConnection::ProcedureParameters parameters;
    m_connection->EnumerateStoredProcsAndColumns({}, procedures, parameters);
    EXPECT_EQ(Sent(excluding), 1u);
    ASSERT_EQ(procedures.size(), 1u);
    // A table function without arguments still gets its entry in the map, with an empty list, so a
    // caller can look up each listed routine.
    EXPECT_TRUE(parameters.begin()->second.empty());

    // 265: no procedures, nothing sent, no failure.
    m_protocol->SetCapability(kNoStoredProcedures, true);
    // The log of statements already holds the query of the first half, so the check compares its
    // length before and after instead of expecting it to be empty.
    const std::size_t sent = m_fake.Executed().size();
    // The list still holds PIPE from the first half. It is emptied by hand so that the check below
    // shows that the call added nothing.
    procedures.clear();
    m_connection->EnumerateStoredProcsAndColumns({}, procedures, parameters);
    std::vector<MetadataRecord> records;
    m_connection->EnumerateStoredProcColumns({}, QualifiedName({TString(u"SCOTT"), TString(u"PIPE")}), records);
    EXPECT_TRUE(procedures.empty());
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(m_fake.Executed().size(), sent);
}

// The name is written into the statement as a literal, so each apostrophe is doubled. U+02BC and
// U+FF07 first become a plain apostrophe and are then doubled as well, which is why three
// spellings of O'BRIEN share one literal. In the last case the leading apostrophe becomes two
// behind the opening quote, giving three in a row, and the rest stays inside the literal.
TEST_F(OracleStoredProcs, OneRoutinesNameIsOneLiteralWhateverItHolds)
{
    struct Case
    {
        const char16_t *name;
        const char *literal;
    };
    const Case cases[] = {
        {u"PIPE", "'PIPE'"},
        {u"O'BRIEN", "'O''BRIEN'"},
        {u"O\u02BCBRIEN", "'O''BRIEN'"},
        {u"O\uFF07BRIEN", "'O''BRIEN'"},
        {u"'); DROP TABLE x; --", "'''); DROP TABLE x; --'"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.literal);
        // This clears the statements of the case before, so that the count of 1 below belongs to
        // this name alone.
        m_fake.Reset();
        const std::string sql = Statement(std::string(" AND ALL_PROCEDURES.OBJECT_NAME = ") + each.literal);
        // The cells are bare pointers, so the UTF-8 text needs a variable that lives through the
        // whole pass; c_str() on a temporary would dangle inside the list.
        const std::string leaf = TString(each.name).toUtf8();
        Answer(sql,
            {"SCOTT", leaf.c_str(), "0", nullptr, "TABLE", "OUT", nullptr, nullptr, //
                "SCOTT", leaf.c_str(), "1", "P", "DATE", "IN", nullptr, nullptr});
        std::vector<MetadataRecord> records;
        m_connection->EnumerateStoredProcColumns({}, QualifiedName({TString(u"SCOTT"), TString(each.name)}), records);
        EXPECT_EQ(Sent(sql), 1u);
        ASSERT_EQ(records.size(), 1u);
        // A DATE argument gives 7. The return row is left out here too, so the two rows make one
        // record.
        EXPECT_EQ(records[0].GetRemoteType(), 7);
    }
}

TEST_F(OracleStoredProcs, ARowOfFewerThanEightValuesIsSkipped)
{
    // The server answers without the scale: no row can be read, nothing is listed, nothing fails.
    m_fake.Query(Statement("").c_str(),
        {CorTest::TextColumn("OWNER", 128), CorTest::TextColumn("OBJECT_NAME", 128),
            CorTest::NumberColumn("POSITION", 9), CorTest::TextColumn("ARGUMENT_NAME", 128),
            CorTest::TextColumn("DATA_TYPE", 30), CorTest::TextColumn("IN_OUT", 9),
            CorTest::NumberColumn("DATA_PRECISION", 9)},
        {"SCOTT", "PIPE", "0", nullptr, "TABLE", "OUT", nullptr});
    std::vector<QualifiedName> procedures;
    SQLConnection::ProcedureParameters parameters;
    m_connection->EnumerateStoredProcsAndColumns({}, procedures, parameters);
    EXPECT_EQ(Sent(Statement("")), 1u);
    EXPECT_TRUE(procedures.empty());
    EXPECT_TRUE(parameters.empty());
    // A short row is passed over without an exception, so not even a swallowed one may show in the
    // log.
    EXPECT_EQ(m_log.LinesWith("Exception: "), 0) << m_log.Text();
}

TEST_F(OracleStoredProcs, FailuresAreLoggedAndSwallowed)
{
    // A name holding a NUL cannot be written: nothing is sent.
    m_fake.Reset();
    // The list starts with one record, so the size of 1 below shows that the failing call neither
    // cleared nor extended it.
    std::vector<MetadataRecord> records{MetadataRecord()};
    // The NUL is appended as a single character, since a literal read as null-terminated text
    // would end at it and the name would be just "P".
    m_connection->EnumerateStoredProcColumns(
        {}, QualifiedName({TString(u"SCOTT"), TString(u"P") + char16_t(0) + u"Q"}), records);
    EXPECT_TRUE(m_fake.Executed().empty());
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(m_log.LinesWith("OracleConnection::EnumerateStoredProcColumns Exception: "), 1) << m_log.Text();

    // The server refuses the query (it is not scripted): what was listed before stays.
    std::vector<QualifiedName> procedures{QualifiedName({TString(u"EARLIER")})};
    SQLConnection::ProcedureParameters parameters;
    // The exception does not reach the caller, who sees only an unchanged list; the log line,
    // which names the method, is the one trace of the failure.
    m_connection->EnumerateStoredProcsAndColumns({}, procedures, parameters);
    EXPECT_EQ(procedures.size(), 1u);
    EXPECT_EQ(m_log.LinesWith("OracleConnection::EnumerateStoredProcsAndColumns Exception: "), 1) << m_log.Text();
}

} // namespace oracle_connection_procedures_test
