// Tuples into a table of the stand-in client library through the data inserter: the statement
// over the described columns, values by type, NULL for what no value fills, batches and the
// failure details.
#include "connectors/oracle/OCIDataInserter.h"
#include "connectors/oracle/ORASession.h"
#include "connectors/oracle/OracleDialect.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/oracle/FakeOci.h"

#include <gtest/gtest.h>

#include <cmath>

namespace oci_data_inserter_test {

using OCIWrapper::ORASession;

MetadataRecord Column(const char16_t *name, DataType type)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), 130, type);
    column.SetLocalName(QualifiedName({TString(name)}));
    return column;
}

RefCntPtr<Tuple> Row(std::vector<DataValue> values)
{
    return RefCntPtr<Tuple>(new Tuple(std::move(values)));
}

DataValue Text(const char16_t *text)
{
    return DataValue(GetUnknownCollation(), TString(text));
}

class OracleInserterFixture : public CorTest::OciFixture
{
protected:
    void SetUp() override
    {
        OciFixture::SetUp();
        // The table's columns in its own order; OMITTED is fed by no value of the source.
        const FakeOCI_Column columns[] = {CorTest::NumberColumn("ID", 10), CorTest::NumberColumn("BIG", 19),
            CorTest::TextColumn("NAME", 20), CorTest::TypedColumn("TS", 187, 11), CorTest::TypedColumn("D", 12, 7),
            CorTest::NumberColumn("FLAG", 1), CorTest::TextColumn("OMITTED", 5)};
        m_fake.AddTable("\"SCOTT\".\"T\"", 0, columns, 7, 7);
        m_session = ORASession::Logon(u"orcl", u"scott", u"tiger");
    }
    void TearDown() override
    {
        m_sink.reset();
        m_session.reset();
        OciFixture::TearDown();
    }
    // The source lists its columns in another order than the table.
    void MakeSink()
    {
        const std::vector<MetadataRecord> columns{Column(u"NAME", DT_STRING), Column(u"ID", DT_INTEGER),
            Column(u"BIG", DT_INTEGER), Column(u"TS", DT_DATETIME), Column(u"D", DT_DATE), Column(u"FLAG", DT_BOOLEAN)};
        m_source = new MemoryTupleSource(columns, MemoryTupleSource::Rows());
        m_sink = OCIDataInserter::Make(m_protocol, m_session, *OracleDialect::Singleton(), m_table, columns, *m_source);
    }
    // A source row: name, id, big, ts, d, flag.
    static RefCntPtr<Tuple> Values(int id)
    {
        return Row({Text(u"n"), DataValue(std::int64_t(id)), DataValue(std::int64_t(id) * 10),
            DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.5)), DataValue(DateTime(1999, 1, 2), DT_DATE),
            DataValue(id % 2 == 0)});
    }

    const QualifiedName m_table{{TString(u"SCOTT"), TString(u"T")}};
    ProtocolBase m_protocol{AttributeMap()};
    RefCntPtr<ORASession> m_session;
    RefCntPtr<TupleSource> m_source;
    RefCntPtr<TupleSink> m_sink;
};

class OracleInserter : public OracleInserterFixture
{ };

TEST_F(OracleInserter, TwoHundredFiftyTuplesGoInBatchesAndTheCountIsLogged)
{
    MakeSink();
    for (int id = 0; id < 250; ++id)
        m_sink->AddTuple(Values(id));
    EXPECT_EQ(m_fake.BatchCount(), 2);
    m_sink->Finish();
    ASSERT_EQ(m_fake.BatchCount(), 3);
    EXPECT_EQ(m_fake.BatchRows(0), 100);
    EXPECT_EQ(m_fake.BatchRows(1), 100);
    EXPECT_EQ(m_fake.BatchRows(2), 50);
    EXPECT_EQ(m_fake.Executed().at(0),
        "INSERT INTO \"SCOTT\".\"T\" (\"ID\", \"BIG\", \"NAME\", \"TS\", \"D\", \"FLAG\", \"OMITTED\") VALUES "
        "(:param1, :param2, :param3, :param4, :param5, :param6, :param7)");
    EXPECT_NE(Log().find("Inserted 250 tuples into " + m_table.GetFullValue().toUtf8()), std::string::npos) << Log();
}

TEST_F(OracleInserter, FinishWithoutTuplesSendsNothingAndLogsZero)
{
    MakeSink();
    m_sink->Finish();
    EXPECT_EQ(m_fake.BatchCount(), 0);
    EXPECT_NE(Log().find("Inserted 0 tuples into " + m_table.GetFullValue().toUtf8()), std::string::npos) << Log();
}

TEST_F(OracleInserter, ValuesAreBoundByTheirTypeAndWhatNoValueFillsIsNull)
{
    MakeSink();
    m_sink->AddTuple(Row({Text(u"first"), DataValue(std::int64_t(7)), DataValue((std::int64_t(1) << 53) + 1),
        DataValue(DateTime(2023, 12, 31, 23, 59, 58, 0.999999)), DataValue(DateTime(2020, 2, 29), DT_DATE),
        DataValue(true)}));
    // Specials of every type, and an untyped value, after a row of real values.
    m_sink->AddTuple(Row({DataValue::MakeNull(DT_STRING), DataValue(), DataValue::MakeNull(DT_INTEGER),
        DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATETIME), DataValue::MakeNull(DT_DATE),
        DataValue(false)}));
    // A row shorter than the source's columns.
    m_sink->AddTuple(Row({Text(u"short")}));
    m_sink->Finish();
    ASSERT_EQ(m_fake.BatchCount(), 1);
    ASSERT_EQ(m_fake.BatchRows(0), 3);
    const std::vector<std::vector<std::string>> expected{
        {"7", "9007199254740993", "first", "2023-12-31 23:59:58.999999000", "2020-02-29 00:00:00", "1", "<null>"},
        {"<null>", "<null>", "<null>", "<null>", "<null>", "0", "<null>"},
        {"<null>", "<null>", "short", "<null>", "<null>", "<null>", "<null>"},
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(m_fake.BatchValue(0, row, column), expected[row][column]) << row << ", " << column;
    }
    EXPECT_EQ(static_cast<OCIDataInserter &>(*m_sink).GetTuplesPut(), 3u);
}

TEST_F(OracleInserter, ARealGoesToAnIntegerColumnAndAnOverlongTextIsRefusedNamingTheRow)
{
    MakeSink();
    m_sink->AddTuple(Row({Text(u"fits"), DataValue(2.5), DataValue(-1.0), DataValue(DateTime(2000, 1, 1)),
        DataValue(DateTime(2000, 1, 1), DT_DATE), DataValue(true)}));
    try {
        m_sink->AddTuple(Row({Text(u"0123456789012345678901234"), DataValue(std::int64_t(1))}));
        FAIL() << "a text beyond the column's width went in";
    } catch (const DataSourceException &failure) {
        const std::string text = failure.GetConcatenatedMessages().toUtf8();
        EXPECT_NE(text.find("Inserting 2 rows into " + m_table.GetFullValue().toUtf8()), std::string::npos) << text;
        EXPECT_NE(text.find("0123456789012345678901234"), std::string::npos) << text;
    }
    m_sink->Finish();
    ASSERT_EQ(m_fake.BatchCount(), 1);
    EXPECT_EQ(m_fake.BatchRows(0), 1);
    EXPECT_EQ(m_fake.BatchValue(0, 0, 0), "2.5");
    EXPECT_EQ(m_fake.BatchValue(0, 0, 1), "-1");
    EXPECT_EQ(m_fake.BatchValue(0, 0, 2), "fits");
}

TEST_F(OracleInserter, AFailedBatchNamesTheTableTheCountAndTheTuple)
{
    MakeSink();
    for (int id = 0; id < 99; ++id)
        m_sink->AddTuple(Values(id));
    m_fake.FailNext("OCIStmtExecute", -1, 1);
    try {
        m_sink->AddTuple(Row({Text(u"the-hundredth"), DataValue(std::int64_t(99)), DataValue(std::int64_t(1)),
            DataValue(DateTime(2000, 1, 1)), DataValue(DateTime(2000, 1, 1), DT_DATE), DataValue(true)}));
        FAIL() << "the failed batch was not reported";
    } catch (const DataSourceException &failure) {
        const std::string text = failure.GetConcatenatedMessages().toUtf8();
        EXPECT_NE(text.find("ORA-00001"), std::string::npos) << text;
        EXPECT_NE(
            text.find("Inserting 100 rows into " + m_table.GetFullValue().toUtf8() + " failed."), std::string::npos)
            << text;
        EXPECT_NE(text.find("the-hundredth"), std::string::npos) << text;
    }
    // The flush names the last tuple put.
    m_sink->AddTuple(Values(5));
    m_fake.FailNext("OCIStmtExecute", -1, 1);
    try {
        m_sink->Finish();
        FAIL() << "the failed flush was not reported";
    } catch (const DataSourceException &failure) {
        const std::string text = failure.GetConcatenatedMessages().toUtf8();
        EXPECT_NE(text.find("Inserting 101 rows into"), std::string::npos) << text;
    }
}

TEST_F(OracleInserter, NamesHoldingQuotesAreQuotedNeverSpliced)
{
    const FakeOCI_Column hostileColumns[] = {CorTest::TextColumn("A\"B", 10), CorTest::TextColumn("C", 10)};
    m_fake.AddTable("\"SCOTT\".\"T\"\"; DROP TABLE X; --\"", 0, hostileColumns, 2, 2);
    const QualifiedName hostile({TString(u"SCOTT"), TString(u"T\"; DROP TABLE X; --")});
    const std::vector<MetadataRecord> columns{Column(u"A\"B", DT_STRING)};
    const RefCntPtr<TupleSource> source(new MemoryTupleSource(columns, MemoryTupleSource::Rows()));
    RefCntPtr<TupleSink> sink =
        OCIDataInserter::Make(m_protocol, m_session, *OracleDialect::Singleton(), hostile, columns, *source);
    sink->AddTuple(Row({Text(u"x")}));
    sink->Finish();
    ASSERT_EQ(m_fake.BatchCount(), 1);
    EXPECT_EQ(m_fake.Executed().at(0),
        "INSERT INTO \"SCOTT\".\"T\"\"; DROP TABLE X; --\" (\"A\"\"B\", \"C\") VALUES (:param1, :param2)");
    EXPECT_EQ(m_fake.BatchValue(0, 0, 0), "x");
    EXPECT_EQ(m_fake.BatchValue(0, 0, 1), "<null>");
}

TEST_F(OracleInserter, AMissingTableFailsBeforeAnythingIsInserted)
{
    const std::vector<MetadataRecord> columns{Column(u"A", DT_STRING)};
    const RefCntPtr<TupleSource> source(new MemoryTupleSource(columns, MemoryTupleSource::Rows()));
    EXPECT_THROW(OCIDataInserter::Make(m_protocol, m_session, *OracleDialect::Singleton(),
                     QualifiedName({TString(u"NOWHERE")}), columns, *source),
        DataSourceException);
    EXPECT_EQ(m_fake.BatchCount(), 0);
}

} // namespace oci_data_inserter_test
