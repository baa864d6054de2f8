// The Oracle connection's writes on the stand-in server: temporary names and their registration,
// index prefixes, a session's "#" table indexed through a global temporary copy, bulk inserts
// through the protocol's array inserter, and plans.
#include "connectors/oracle/OracleConnection.h"

#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/oracle/OracleConnectedTest.h"

#include <gtest/gtest.h>

namespace oracle_connection_tables_test {

// A text column of remote type 130 whose local name is the same as its remote one, so that the
// writes below can refer to it by either.
MetadataRecord Column(const char16_t *name)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), 130, DT_STRING);
    column.SetLocalName(QualifiedName({TString(name)}));
    return column;
}

class OracleTempTables : public CorTest::OracleConnectedTest
{
protected:
    void SetUp() override
    {
        CorTest::OracleConnectedTest::SetUp();
        // Forgets what connecting has sent, so that the first statement in the log is the test's
        // own and can be checked by its index.
        m_fake.Reset();
    }
    // The session's own prefix of temporary tables.
    TString SessionPrefix() const { return u"#Corvane_" + m_protocol->GetGUIDPrefix(); }
    // The statements sent since the last reset that begin with the text.
    std::vector<std::string> SentStarting(const std::string &start) const
    {
        std::vector<std::string> found;
        for (const std::string &statement : m_fake.Executed()) {
            if (statement.rfind(start, 0) == 0)
                found.push_back(statement);
        }
        return found;
    }
};

TEST_F(OracleTempTables, GeneratedNamesAreMangledAndRegisteredOnRequest)
{
    // The arguments are the base name, whether to register the name, and the schema. Without
    // registration the schema is left out of the result, so "WORK" does not appear and a single
    // component comes back.
    const QualifiedName plain = m_connection->GenerateTempTableName(u"Temp", false, u"WORK");
    ASSERT_EQ(plain.GetComponents().size(), 1u);
    EXPECT_TRUE(plain.GetLeafValue().startsWith(u"Temp_")) << plain.GetLeafValue().toUtf8();
    EXPECT_TRUE(plain.GetLeafValue().endsWith(u"Temp"));
    EXPECT_FALSE(m_protocol->HasTempTable(plain.GetFullValue()));

    const QualifiedName inSchema = m_connection->GenerateTempTableName(u"Temp", true, u"WORK");
    // With registration the schema becomes the first component, and the protocol knows the table
    // by its full qualified value, not by the leaf alone.
    ASSERT_EQ(inSchema.GetComponents().size(), 2u);
    EXPECT_EQ(inSchema.GetRootValue(), TString(u"WORK"));
    EXPECT_TRUE(m_protocol->HasTempTable(inSchema.GetFullValue()));

    // An empty schema registers the unqualified name.
    const QualifiedName bare = m_connection->GenerateTempTableName(u"Temp", true, u"");
    EXPECT_EQ(bare.GetComponents().size(), 1u);
    EXPECT_TRUE(m_protocol->HasTempTable(bare.GetFullValue()));
    EXPECT_NE(bare, inSchema);
}

TEST_F(OracleTempTables, AnIndexPrefixFollowsTheSessionsTableName)
{
    m_fake.AnswerPrefix("CREATE INDEX", 0);
    const std::vector<MetadataRecord> columns{Column(u"A")};
    const std::vector<FieldName> fields{FieldName(QualifiedName({TString(u"A")}))};
    struct Case
    {
        const char *name;
        QualifiedName table;
        const char *index; // the start of the index's quoted name
    };
    const TString session = SessionPrefix();
    // The first leaf is the session's prefix with its "#" cut off by mid(1) and a "P" put in
    // front. It contains the session's text and the digits but does not begin with "#", so it is
    // treated like OTHER, and the index keeps the given prefix.
    const Case cases[] = {
        {"digits then an underscore", QualifiedName({TString(u"SCOTT"), TString(u"P") + session.mid(1) + u"12_rest"}),
            "CREATE INDEX \"Given"},
        {"not the session's table", QualifiedName({TString(u"SCOTT"), TString(u"OTHER")}), "CREATE INDEX \"Given"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // Executed must hold the statements of this case only, so the log is cleared on each pass
        // and the answer is scripted anew after it.
        m_fake.Reset();
        m_fake.AnswerPrefix("CREATE INDEX", 0);
        // The return value is the list of fields that were indexed, here the list passed in.
        EXPECT_EQ(m_connection->IndexTableImpl(each.table, u"Given", columns, fields), fields);
        // A table whose leaf does not begin with "#" sends nothing but the index.
        ASSERT_EQ(m_fake.Executed().size(), 1u);
        // rfind with position 0 looks only at the start of the text, so this is a test for a
        // prefix.
        EXPECT_EQ(m_fake.Executed()[0].rfind(each.index, 0), 0u) << m_fake.Executed()[0];
    }
}

TEST_F(OracleTempTables, ASessionTableIsIndexedThroughACopyThatTakesItsName)
{
    for (const char *start :
        {"CREATE GLOBAL TEMPORARY TABLE", "CREATE INDEX", "INSERT INTO", "TRUNCATE TABLE", "DROP TABLE", "ALTER TABLE"})
        m_fake.AnswerPrefix(start, 0);
    struct Case
    {
        const char16_t *rest;
        const char16_t *indexPrefix;
    };
    // The index prefix comes from what follows the session's prefix in the table name. Digits with
    // an underscore right behind them give the digits, "i" and the underscore: "12_rest" gives
    // "12i_". Otherwise the digits, if there are any, are followed by "_i": "12x" gives "12_i",
    // and "_x", which has none, gives "_i". The given name "Given" is not what is looked for here.
    const Case cases[] = {{u"12_rest", u"12i_"}, {u"12x", u"12_i"}, {u"_x", u"_i"}};
    for (const Case &each : cases) {
        SCOPED_TRACE(TString(each.rest).toUtf8());
        m_fake.Reset();
        for (const char *start : {"CREATE GLOBAL TEMPORARY TABLE", "CREATE INDEX", "INSERT INTO", "TRUNCATE TABLE",
                 "DROP TABLE", "ALTER TABLE"})
            m_fake.AnswerPrefix(start, 0);
        const QualifiedName table({SessionPrefix() + each.rest});
        const std::vector<FieldName> fields{FieldName(QualifiedName({TString(u"A")}))};
        EXPECT_EQ(m_connection->IndexTableImpl(table, u"Given", {Column(u"A")}, fields), fields);
        const std::vector<std::string> sent = m_fake.Executed();
        // The order matters. The copy is created, indexed and filled before the original is
        // touched, and the original has to be gone before the copy can take its name.
        ASSERT_EQ(sent.size(), 6u);
        const std::string quotedTable = "\"" + table.GetLeafValue().toUtf8() + "\"";
        EXPECT_EQ(sent[0].rfind("CREATE GLOBAL TEMPORARY TABLE \"Temp_", 0), 0u) << sent[0];
        // The text "CREATE GLOBAL TEMPORARY TABLE " is 30 characters long, so the copy's name
        // starts at index 30 and runs to the next blank, quotes included. This relies on a
        // generated name having no blank in it.
        const std::string copy = sent[0].substr(30, sent[0].find(' ', 30) - 30);
        // ROWNUM <= 0 matches no row, so only the structure is copied. The rows inserted later
        // must outlive a commit, because the TRUNCATE that follows them commits implicitly in
        // Oracle; without ON COMMIT PRESERVE ROWS the copy would be emptied at that point.
        EXPECT_EQ(sent[0],
            "CREATE GLOBAL TEMPORARY TABLE " + copy + " ON COMMIT PRESERVE ROWS AS\nSELECT * FROM " + quotedTable +
                " WHERE ROWNUM <= 0");
        // The index is made on the empty copy, named after the session's table.
        EXPECT_NE(sent[1].find(" ON " + copy), std::string::npos) << sent[1];
        EXPECT_NE(sent[1].find(TString(each.indexPrefix).toUtf8()), std::string::npos) << sent[1];
        // The rows follow the index, since Oracle refuses to create an index on a global temporary
        // table that already holds a session's rows.
        EXPECT_EQ(sent[2], "INSERT INTO " + copy + " SELECT * FROM " + quotedTable);
        // The original is emptied before it is dropped, because Oracle refuses to drop a global
        // temporary table while a session still has rows in it.
        EXPECT_EQ(sent[3], "TRUNCATE TABLE " + quotedTable);
        EXPECT_EQ(sent[4], "DROP TABLE " + quotedTable + " PURGE");
        // After the rename the copy answers to the original's name, so the caller goes on using
        // the table name it passed in.
        EXPECT_EQ(sent[5], "ALTER TABLE " + copy + " RENAME TO " + quotedTable);
    }
}

TEST_F(OracleTempTables, WithoutAnIndexTheCopyGoesAndTheTableStays)
{
    // Only these three kinds of statement are scripted, so an attempt to create an index or copy
    // rows would be refused.
    m_fake.AnswerPrefix("CREATE GLOBAL TEMPORARY TABLE", 0);
    m_fake.AnswerPrefix("TRUNCATE TABLE", 0);
    m_fake.AnswerPrefix("DROP TABLE", 0);
    const QualifiedName table({SessionPrefix() + u"3_t"});
    // With no fields to index, the result is empty. The copy has already been made by then and has
    // to be removed again, while the session's own table is neither emptied nor dropped.
    EXPECT_TRUE(m_connection->IndexTableImpl(table, u"Given", {Column(u"A")}, {}).empty());
    const std::vector<std::string> sent = m_fake.Executed();
    ASSERT_EQ(sent.size(), 3u);
    const std::string copy = sent[0].substr(30, sent[0].find(' ', 30) - 30);
    EXPECT_EQ(sent[1], "TRUNCATE TABLE " + copy);
    EXPECT_EQ(sent[2], "DROP TABLE " + copy + " PURGE");
}

TEST_F(OracleTempTables, ARenameThatFailsAfterTheDropReachesTheCaller)
{
    for (const char *start :
        {"CREATE GLOBAL TEMPORARY TABLE", "CREATE INDEX", "INSERT INTO", "TRUNCATE TABLE", "DROP TABLE"})
        m_fake.AnswerPrefix(start, 0);
    // A code other than 0 makes the statement fail, so the first five steps succeed and only the
    // rename does not.
    m_fake.AnswerPrefix("ALTER TABLE", 955);
    const QualifiedName table({SessionPrefix() + u"4_t"});
    const std::vector<FieldName> fields{FieldName(QualifiedName({TString(u"A")}))};
    // The failure has to come out as an exception: by now the table the caller named no longer
    // exists, and a swallowed error would hide that.
    EXPECT_THROW(m_connection->IndexTableImpl(table, u"Given", {Column(u"A")}, fields), DataSourceException);
    // No rollback: the given table is dropped and the rows stay in the copy under its own name.
    const std::vector<std::string> sent = m_fake.Executed();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[4].rfind("DROP TABLE \"" + table.GetLeafValue().toUtf8(), 0), 0u);
    EXPECT_EQ(sent[5].rfind("ALTER TABLE \"Temp_", 0), 0u);
}

TEST_F(OracleTempTables, RowsGoThroughTheProtocolsArrayInserter)
{
    const FakeOCI_Column columns[] = {CorTest::TextColumn("A", 10)};
    m_fake.AddTable("\"T\"", 0, columns, 1, 1);
    const std::vector<MetadataRecord> records{Column(u"A")};
    MemoryTupleSource::Rows rows;
    // A single row with a single value, so exactly one batch with one entry is expected below.
    rows.push_back(RefCntPtr<Tuple>(new Tuple({DataValue(GetUnknownCollation(), TString(u"x"))})));
    m_connection->InsertDataImpl(
        QualifiedName({TString(u"T")}), records, new MemoryTupleSource(records, std::move(rows)), AttributeMap());
    ASSERT_EQ(m_fake.BatchCount(), 1);
    EXPECT_EQ(m_fake.BatchValue(0, 0, 0), "x");
    // The value is bound to :param1 and travels in the batch, so "x" does not appear in the
    // statement.
    EXPECT_EQ(m_fake.Executed().at(0), "INSERT INTO \"T\" (\"A\") VALUES (:param1)");
    EXPECT_EQ(m_log.LinesWith("Inserted 1 tuples into [T]"), 1) << m_log.Text();
}

TEST_F(OracleTempTables, APlanIsCommitted)
{
    m_fake.AnswerPrefix("EXPLAIN PLAN", 0);
    // EXPLAIN PLAN stores its result as rows in a plan table, and this query reads them back. The
    // answer is a plain success without rows, which is enough for the sequence to run on.
    m_fake.AnswerPrefix("SELECT LPAD", 0);
    m_fake.AnswerPrefix("COMMIT", 0);
    m_connection->ExplainPlan(RawQuery(u"SELECT 1 FROM DUAL", false, false, false, true));
    const std::vector<std::string> sent = m_fake.Executed();
    // Only the first and the last statement are fixed; what is sent in between is left open.
    // EXPLAIN PLAN does not commit by itself, so the COMMIT at the end closes the transaction it
    // opened.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front().rfind("EXPLAIN PLAN", 0), 0u) << sent.front();
    EXPECT_EQ(sent.back(), "COMMIT");
}

} // namespace oracle_connection_tables_test
