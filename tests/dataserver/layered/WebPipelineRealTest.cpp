// The web tuple sources and the remote inserter over a real web channel, against the loopback
// data-server front and the PostgreSQL fixture behind it: rows compared with psql's, the server's
// temporary-table sink read back, and the front scripted to cut, spoil or empty a block.
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/layered/VectorTupleSource.h"
#include "dataserver/layered/WebChannel.h"
#include "dataserver/layered/WebChannelProxyDataInserter.h"
#include "dataserver/layered/WebTupleSource.h"
#include "dataserver/server/DataServer.h"
#include "platform/corcore/TNetworkSession.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corquery/QueryFunction.h"
#include "tests/dataserver/server/DataSessionRealFixture.h"
#include "tests/support/DataServerFront.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/PsqlRows.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using namespace LayeredProtocolNs;

// SetUpTestSuite repeats the table name and the row count as literals inside its SQL, so a change
// to these constants has to be made there as well.
constexpr const char *kPipelineTable = "web_rows";
constexpr const char *kPipelineSql = "SELECT id, label FROM web_rows ORDER BY id";
constexpr const char *kPipelineDefinition = "web_rows.cds";
constexpr std::size_t kPipelineRows = 10000;
const TString kPipelineTempTable(u"#web_tt");

// What a failure was, to tell whether a source passed the requestor's exception on unchanged.
struct PipelineFailure
{
    // The text of type_info::name() is implementation-defined; it serves here to compare two
    // failures within one run and is not matched against a fixed string.
    std::string type;
    // Stays at -1 when the failure is no DataSourceException, so a plain CorvaneException cannot
    // be mistaken for one with a type.
    int dataSourceType = -1;
};

// Taking the exception by reference keeps its dynamic type, which both typeid and dynamic_cast
// read; passed by value it would be sliced to CorvaneException.
PipelineFailure Caught(const CorvaneException &failure)
{
    PipelineFailure caught{typeid(failure).name()};
    if (const auto *dataSource = dynamic_cast<const DataSourceException *>(&failure))
        caught.dataSourceType = static_cast<int>(dataSource->GetType());
    return caught;
}

struct PipelineRead
{
    std::vector<std::string> rows;
    std::optional<PipelineFailure> failure;
};

// Rows read before a failure stay in the result beside it, whether HasMoreTuples or NextTuple
// threw. An exception outside the CorvaneException family is not caught and fails the test.
PipelineRead ReadAll(TupleSource &source)
{
    PipelineRead read;
    try {
        while (source.HasMoreTuples())
            read.rows.push_back(CorTest::RowText(*source.NextTuple()));
    } catch (const CorvaneException &failure) {
        read.failure = Caught(failure);
    }
    return read;
}

class WebPipelineFixture : public ::testing::Test
{
protected:
    // GoogleTest runs this once for each suite built on the fixture, before its first test, so the
    // source tests and the inserter tests both start from a newly created web_rows.
    static void SetUpTestSuite()
    {
        curl_global_init(CURL_GLOBAL_ALL);
        // Row 7 gets a NULL label and row 8 gets 'label 8', so null values take part in the
        // comparisons with psql throughout the table.
        CorTest::PsqlRows("DROP TABLE IF EXISTS web_rows; CREATE TABLE web_rows AS SELECT g AS id, CASE WHEN g % 7 = "
                          "0 THEN NULL ELSE 'label ' || g END AS label FROM generate_series(1, 10000) g");
    }

    // Static because the default initializer of m_front calls it while the fixture is still being
    // constructed. The directory must agree with the one in ChannelAttributes.
    static CorTest::DataServerFrontOptions FrontOptions()
    {
        CorTest::DataServerFrontOptions options;
        options.directory = "/ds";
        options.sessionAttributes = {{"test-backend", "postgres"}};
        return options;
    }

    AttributeMap ChannelAttributes() const
    {
        return AttributeMap{{TString(DataConnectionAttrs::attrServer), TString(u"127.0.0.1")},
            {TString(DataConnectionAttrs::attrPort), TString::number(m_front.Port())},
            {TString(DataConnectionAttrs::attrDirectory), TString(u"/ds")},
            {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelHTTP)},
            {TString(DataConnectionAttrs::attrDatabase), TString::fromUtf8(kPipelineDefinition)},
            // Small pieces: a query of 10,000 rows comes in many blocks.
            {TString(XMLTokens::attrSize), TString(u"4096")}};
    }

    // The definition is registered first because the channel names it as its database, and a
    // session id is expected as soon as the channel is constructed. A failed assertion here keeps
    // the test body from running.
    void SetUp() override
    {
        m_front.AddDefinition(kPipelineDefinition, CorTest::PostgresTableDefinition(kPipelineTable));
        m_channel = new WebChannel(ChannelAttributes(), RefCntPtr<TNetworkSession>());
        m_sessionId = LookupString(m_channel->GetRequestAttributes(), TString(DataServer::attrSessionId));
        ASSERT_FALSE(m_sessionId.empty());
    }

    // The server-side operations the channel's own operations would send, dispatched in process.
    TString Dispatch(const char16_t *operation, AttributeMap request) const
    {
        // The request is a by-value copy, so the session id can be added without touching the
        // caller's map. These calls go to the server directly and not through the front, so they
        // use up no scripted reply.
        request[TString(DataServer::attrSessionId)] = m_sessionId;
        return DataServer::Dispatch(TString(operation), request);
    }

    struct PreparedQuery
    {
        std::vector<MetadataRecord> columns;
        TString id;
        bool more = false;
    };

    // Works in two steps: the column records answered by metadata.xml are sent back with the SQL
    // in prepare.xml. The columns kept for decoding are those of the second answer, as they
    // describe the query and not the table.
    PreparedQuery Prepare()
    {
        const TString metadata = Dispatch(
            u"metadata.xml", {{TString(DataConnectionAttrs::attrTablename), TString::fromUtf8(kPipelineTable)}});
        const TString prepared = Dispatch(u"prepare.xml",
            {{TString(DataServer::attrQuery), TString::fromUtf8(kPipelineSql)},
                {TString(MetadataRecordFormatter::tagMetadataRecords),
                    DataSessionReal::MetadataDocument(DataSessionReal::AnswerRecords(metadata))}});
        PreparedQuery query;
        query.columns = DataSessionReal::AnswerRecords(prepared);
        query.id = DataSessionReal::AnswerAttribute(prepared, XMLTokens::attrId);
        // An answer other than the exact text "true" counts as more to fetch; MakeSource hands
        // this flag to the source, which decides by it whether to request blocks.
        query.more = DataSessionReal::AnswerAttribute(prepared, XMLTokens::attrAll) != u"true";
        return query;
    }

    // Declared before m_channel, so that it is destroyed after it: the front is still there while
    // the fixture lets go of its channel.
    CorTest::DataServerFront m_front{FrontOptions()};
    RefCntPtr<WebChannel> m_channel;
    TString m_sessionId;
};

// Runs each test twice, with the parameter false for the synchronous source and true for the
// asynchronous one, so both must give the same rows, errors and release.
class WebTupleSourceReal : public WebPipelineFixture, public ::testing::WithParamInterface<bool>
{
protected:
    RefCntPtr<WebTupleSource> MakeSource(const PreparedQuery &query)
    {
        if (GetParam())
            return new AsyncWebTupleSource(query.columns, m_channel, query.id, query.more);
        return new SyncWebTupleSource(query.columns, m_channel, query.id, query.more);
    }

    // The rows of the query's first blocks, read straight from the server.
    std::vector<std::string> PsqlPrefix(std::size_t count)
    {
        // The min keeps resize from padding: asked for 12,000 rows of a 10,000-row result, it
        // returns 10,000 and adds no empty strings that could hide a surplus in the source.
        std::vector<std::string> rows = CorTest::PsqlRows(kPipelineSql);
        rows.resize(std::min(count, rows.size()));
        return rows;
    }

    // Where MakeSource is called inside the argument, the temporary source lives until the end of
    // the full statement. It is therefore gone, and its release sent, before the next line counts
    // requests.
    static PipelineRead Read(const RefCntPtr<WebTupleSource> &source) { return ReadAll(*source); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, WebTupleSourceReal, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Async" : "Sync"; });

TEST_P(WebTupleSourceReal, ReadsTenThousandRowsInSmallPiecesEqualToPsql)
{
    const PreparedQuery query = Prepare();
    // A source told that nothing more is coming requests no block, so without this the row
    // comparison below would fail for a reason unrelated to reading.
    ASSERT_TRUE(query.more);
    PipelineRead read;
    {
        // The inner scope drops the source before the requests are counted, since release.xml is
        // sent when the source goes away.
        const RefCntPtr<WebTupleSource> source = MakeSource(query);
        read = Read(source);
    }
    EXPECT_FALSE(read.failure);
    EXPECT_EQ(read.rows.size(), kPipelineRows);
    EXPECT_EQ(read.rows, CorTest::PsqlRows(kPipelineSql));
    const auto pieces = m_front.RequestsFor("results.dat");
    EXPECT_GT(pieces.size(), 10u);
    // The last block is answered 200, unlike the 202 that the scripted blocks below use to
    // announce that more follows.
    EXPECT_EQ(pieces.back().status, 200u);
    EXPECT_EQ(pieces.front().Parameter("size"), "4096");
    ASSERT_EQ(m_front.CountOf("release.xml"), 1u);
    EXPECT_EQ(m_front.RequestsFor("release.xml").front().Parameter("id"), query.id.toUtf8());
}

// The async source's read-back task runs ahead until the queue of 3 is full and then blocks on
// it; a source dropped then used to wait for it for ever.
TEST_P(WebTupleSourceReal, DroppedAfterOneBlockEndsItsTasksAndReleasesTheQuery)
{
    const PreparedQuery query = Prepare();
    {
        const RefCntPtr<WebTupleSource> source = MakeSource(query);
        ASSERT_TRUE(source->HasMoreTuples());
        source->NextTuple();
        // One block taken out and three waiting in the queue make four requests, so from the
        // fourth on the read-back task can be found blocked. The synchronous source has no such
        // task, and waiting for four requests would run into the timeout.
        if (GetParam())
            m_front.WaitForCount("results.dat", 4, std::chrono::seconds(30));
    }
    ASSERT_EQ(m_front.CountOf("release.xml"), 1u);
    EXPECT_EQ(m_front.RequestsFor("release.xml").front().Parameter("id"), query.id.toUtf8());
    EXPECT_LT(m_front.CountOf("results.dat"), 20u);
    // Asks the server itself, because the request count above proves that a release was sent but
    // not that it took effect.
    EXPECT_FALSE(DataServer::GetInstance()->GetQueryResult(m_sessionId, query.id)) << "the stored block is released";
}

TEST_P(WebTupleSourceReal, ACutThirdBlockGivesTheEarlierRowsThenTheRequestorsException)
{
    // The failure the channel itself raises for a reply cut inside its body.
    CorTest::DataServerFrontScript cut;
    cut.dropAfterBodyBytes = 10;
    // The reference failure is provoked on a query of its own, so the stream read through the
    // source afterwards starts untouched at its first block.
    const PreparedQuery direct = Prepare();
    m_front.Script("results.dat", cut);
    std::optional<PipelineFailure> expected;
    try {
        std::vector<std::uint8_t> bytes;
        m_channel->FetchResults(direct.id, bytes);
    } catch (const CorvaneException &failure) {
        expected = Caught(failure);
    }
    ASSERT_TRUE(expected);

    const PreparedQuery query = Prepare();
    // Scripts are used up in order, one per request, and an empty one lets the server's real reply
    // through: blocks one and two arrive whole and the third is cut.
    m_front.Script("results.dat", {});
    m_front.Script("results.dat", {});
    m_front.Script("results.dat", cut);
    const PipelineRead read = Read(MakeSource(query));
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(read.failure->type, expected->type);
    EXPECT_EQ(read.failure->dataSourceType, expected->dataSourceType);
    EXPECT_GT(read.rows.size(), 0u);
    EXPECT_LT(read.rows.size(), kPipelineRows);
    // Comparing with the same number of leading psql rows shows that the failure neither lost nor
    // repeated a row of the blocks before it.
    EXPECT_EQ(read.rows, PsqlPrefix(read.rows.size()));
}

TEST_P(WebTupleSourceReal, AnUndecodableBlockGivesTheEarlierRowsThenATypedError)
{
    const PreparedQuery query = Prepare();
    CorTest::DataServerFrontScript spoiled;
    spoiled.body = "these bytes are no block of tuples";
    // Status and content type are those of an ordinary block with more to follow, which leaves the
    // body as the one thing wrong and makes the decoding fail, not the request.
    spoiled.status = 202;
    spoiled.contentType = "application/octet-stream";
    m_front.Script("results.dat", {});
    m_front.Script("results.dat", {});
    m_front.Script("results.dat", spoiled);
    const PipelineRead read = Read(MakeSource(query));
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(read.failure->dataSourceType, static_cast<int>(DataSourceExceptionTypes::kGeneral));
    EXPECT_GT(read.rows.size(), 0u);
    EXPECT_EQ(read.rows, PsqlPrefix(read.rows.size()));
}

// The sync source used to take a block without tuples for the end of the stream although the
// server answered 202.
TEST_P(WebTupleSourceReal, AnEmptyMiddleBlockDoesNotEndTheStream)
{
    const PreparedQuery query = Prepare();
    Message empty;
    // A header with no tuple after it is a well-formed block of zero rows, written with the
    // query's own columns so that it decodes like its neighbours.
    BinaryTupleWriter(VersionNumber(3, 0, 0), query.columns).WriteHeader(empty);
    CorTest::DataServerFrontScript emptyBlock;
    emptyBlock.body = std::string(empty.bytes().begin(), empty.bytes().end());
    emptyBlock.status = 202;
    emptyBlock.contentType = "application/octet-stream";
    m_front.Script("results.dat", {});
    // The scripted block comes on top of the server's own and takes none of their rows, which is
    // why the full psql result is still expected.
    m_front.Script("results.dat", emptyBlock);
    const PipelineRead read = Read(MakeSource(query));
    EXPECT_FALSE(read.failure);
    EXPECT_EQ(read.rows, CorTest::PsqlRows(kPipelineSql));
}

TEST_P(WebTupleSourceReal, AStreamEndedAtPrepareFetchesNothingAndStillReleases)
{
    PreparedQuery query = Prepare();
    // Overrides the server's answer, which does announce more rows. The server still holds the
    // query, so the release is due although nothing was fetched.
    query.more = false;
    EXPECT_TRUE(Read(MakeSource(query)).rows.empty());
    EXPECT_EQ(m_front.CountOf("results.dat"), 0u);
    EXPECT_EQ(m_front.CountOf("release.xml"), 1u);
}

class WebInserterReal : public WebPipelineFixture
{
protected:
    static std::vector<MetadataRecord> Columns()
    {
        MetadataRecord id(MetadataRecordClass::Column, TString(u"id"), OLEDBType::DBTYPE_I8, DT_INTEGER);
        id.SetRemoteAlias(u"X_id");
        MetadataRecord name(MetadataRecordClass::Column, TString(u"name"), OLEDBType::DBTYPE_WSTR, DT_STRING);
        name.SetRemoteAlias(u"X_name");
        return {id, name};
    }

    // The name repeats one letter picked by the id, so neighbouring rows differ: id 28 gives 28 %
    // 26 = 2 and the letter 'c'. Ids must not be negative, as the remainder would then be negative
    // too; length 0 gives an empty name.
    static RefCntPtr<Tuple> Row(int id, std::size_t length)
    {
        TString name(length, u'a' + static_cast<char16_t>(id % 26));
        return new Tuple({DataValue(id), DataValue(GetBinaryCollation(), name)});
    }

    // Both MakeInserter and LengthForTupleBytes use this writer, so the sizes measured for a tuple
    // are those the inserter's buffer sees.
    RefCntPtr<BinaryTupleWriter> Writer() const
    {
        RefCntPtr<BinaryTupleWriter> writer = new BinaryTupleWriter(VersionNumber(3, 0, 0), m_columns);
        writer->SetFlags(BinaryTupleWriter::FLAG_REAL_PRECISION);
        return writer;
    }

    // A temporary table on the server and an inserter for it.
    RefCntPtr<WebChannelProxyDataInserter> MakeInserter()
    {
        // The condition 1 = 0 selects no row, so the table takes its shape from the query and
        // starts empty.
        const TString created = Dispatch(u"createTable.xml",
            {{TString(DataConnectionAttrs::attrTablename), kPipelineTempTable},
                {TString(DataServer::attrQuery), TString(u"SELECT 1 AS id, 'a' AS name WHERE 1 = 0")},
                {TString(MetadataRecordFormatter::tagMetadataRecords), DataSessionReal::MetadataDocument(m_columns)}});
        EXPECT_NE(created.toUtf8().find("<result"), std::string::npos) << created.toUtf8();
        const TString inserterId = DataSessionReal::AnswerAttribute(
            Dispatch(u"makeDataInserter.xml", {{TString(DataConnectionAttrs::attrTablename), kPipelineTempTable}}),
            u"data-inserter-id");
        return new WebChannelProxyDataInserter(m_channel, kPipelineTempTable, inserterId, m_columns, Writer());
    }

    // The rows the server's sink holds for the temporary table (of the fixture's session by default).
    std::vector<std::string> SinkRows(TString sessionId = TString())
    {
        // The sink is keyed by the id of the session's context, so the session is locked just long
        // enough to read that id. A missing table gives the same empty list as a table without
        // rows.
        if (sessionId.empty())
            sessionId = m_sessionId;
        const RefCntPtr<DataSession> session = DataServer::GetInstance()->LockSession(sessionId);
        const TString contextId = session->GetSessionContext()->GetSessionId();
        DataServer::GetInstance()->UnlockSession(sessionId);
        const RefCntPtr<TuplesQueryFunction> table = DataServerQFTempTableState::GetInstance()->GetTempTable(
            contextId, QualifiedName::ParseUnquoted(kPipelineTempTable));
        std::vector<std::string> rows;
        if (table) {
            for (const RefCntPtr<Tuple> &row : table->GetTuples())
                rows.push_back(CorTest::RowText(*row));
        }
        return rows;
    }

    // Takes the counts from the server's answers, in request order and as text, so they tell what
    // was accepted and not merely what was sent.
    std::vector<std::string> InsertCounts() const
    {
        std::vector<std::string> counts;
        for (const auto &request : m_front.RequestsFor("insertData.xml"))
            counts.push_back(request.AnswerAttribute("tuple-count"));
        return counts;
    }

    // The name length whose tuple takes the given number of encoded bytes, from two measurements.
    std::size_t LengthForTupleBytes(std::size_t bytes) const
    {
        // Two measurements give the bytes per character and the fixed part, and the division
        // rounds up so the tuple is not too small. With 2 bytes per character and 20 fixed, 1021
        // bytes need (1021 - 20 + 1) / 2 = 501 characters, or 1022 bytes. The size asked for must
        // not be below the fixed part, since the unsigned subtraction would wrap.
        const auto measure = [this](std::size_t length) {
            Message message;
            Writer()->WriteTuple(message, Row(1, length));
            return message.size();
        };
        const std::size_t perCharacter = (measure(2000) - measure(1000)) / 1000;
        const std::size_t fixed = measure(1000) - perCharacter * 1000;
        return (bytes - fixed + perCharacter - 1) / perCharacter;
    }

    std::vector<MetadataRecord> m_columns = Columns();
};

TEST_F(WebInserterReal, AboutTwentyFiveMegabytesGoInThreeInsertsAndOneCommitWithEveryRowInTheSink)
{
    const RefCntPtr<WebChannelProxyDataInserter> inserter = MakeInserter();
    std::vector<std::string> sent;
    const std::size_t rowCount = 25 * 1024;
    for (std::size_t rowIndex = 0; rowIndex < rowCount; ++rowIndex) {
        RefCntPtr<Tuple> row = Row(static_cast<int>(rowIndex), 1000);
        // The text is taken before the row is moved into the inserter, because the pointer must
        // not be used afterwards.
        sent.push_back(CorTest::RowText(*row));
        inserter->AddTuple(std::move(row));
    }
    // Full buffers go out from within AddTuple; the remainder and the commit wait for Finish.
    EXPECT_EQ(m_front.CountOf("insertData.xml"), 2u);
    EXPECT_EQ(m_front.CountOf("commitInsertData.xml"), 0u);
    inserter->Finish();
    EXPECT_EQ(m_front.CountOf("insertData.xml"), 3u);
    EXPECT_EQ(m_front.CountOf("commitInsertData.xml"), 1u);
    std::size_t acknowledged = 0;
    for (const std::string &count : InsertCounts())
        acknowledged += std::stoul(count);
    EXPECT_EQ(acknowledged, rowCount);
    for (const auto &request : m_front.RequestsFor("insertData.xml")) {
        ASSERT_EQ(request.fileParts.size(), 1u);
        EXPECT_EQ(request.fileParts.front().name, "data");
        EXPECT_EQ(request.fileParts.front().contentType, "application/octet-stream");
    }
    EXPECT_EQ(SinkRows(), sent);
}

TEST_F(WebInserterReal, SendsWhenTheBufferReachesTheThresholdAndTheRestInFinish)
{
    const std::size_t threshold = WebChannelProxyDataInserter::kFlushThreshold;
    // One byte more than a seventh makes the seventh tuple cross the line and not the sixth: for a
    // threshold of 700, tuples of 101 bytes give 606 after six and 707 after seven.
    const std::size_t seventhReaches = LengthForTupleBytes(threshold / 7 + 1);
    const std::size_t oversized = LengthForTupleBytes(threshold + 1000);
    const struct
    {
        const char *name;
        std::vector<std::size_t> lengths;
        std::size_t insertsBeforeFinish;
        std::vector<std::string> counts;
    } cases[] = {
        {"the 7th of 10 reaches the threshold", std::vector<std::size_t>(10, seventhReaches), 1, {"7", "3"}},
        {"a tuple larger than the threshold goes alone", {oversized, 10, 10}, 1, {"1", "2"}},
        {"no tuple sends nothing and still commits", {}, 0, {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The front's counts add up over the whole test, and the table keeps its rows, so both are
        // reset for each case. The answer to the drop is ignored, since in the first round there
        // is no table yet.
        m_front.ClearRequests();
        Dispatch(u"dropTable.xml", {{TString(DataConnectionAttrs::attrTablename), kPipelineTempTable}});
        const RefCntPtr<WebChannelProxyDataInserter> inserter = MakeInserter();
        std::vector<std::string> sent;
        for (std::size_t index = 0; index < row.lengths.size(); ++index) {
            RefCntPtr<Tuple> tuple = Row(static_cast<int>(index), row.lengths[index]);
            sent.push_back(CorTest::RowText(*tuple));
            inserter->AddTuple(std::move(tuple));
            // Index 5 is the sixth tuple; the check applies to the ten-tuple case alone, because
            // the oversized one has sent its first tuple by then.
            if (index == 5 && row.lengths.size() == 10) {
                EXPECT_EQ(m_front.CountOf("insertData.xml"), 0u) << "six tuples stay below the threshold";
            }
        }
        EXPECT_EQ(m_front.CountOf("insertData.xml"), row.insertsBeforeFinish);
        inserter->Finish();
        EXPECT_EQ(InsertCounts(), row.counts);
        EXPECT_EQ(m_front.CountOf("commitInsertData.xml"), 1u);
        EXPECT_EQ(SinkRows(), sent);
    }
}

// The channel's own inserter writes its blocks in the wire format agreed at session creation, with
// flags 5 (reals with precision and scale) from 2.0.0 on and 3 before: the block's header says which.
TEST_F(WebInserterReal, TheChannelsInserterSendsFlags5FromWireFormat2AndFlags3Before)
{
    const struct
    {
        const char *wireFormat;
        uint32_t flags;
    } cases[] = {{"3.0.0", 5}, {"2.0.0", 5}, {"1.0.0", 3}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.wireFormat);
        m_front.ClearRequests();
        AttributeMap attributes = ChannelAttributes();
        attributes[TString(u"wire-format")] = TString::fromUtf8(row.wireFormat);
        // The wire format is settled when the session is created, so each case needs a channel of
        // its own. The new session also has its own temporary table, which makes a drop between
        // cases unnecessary.
        const RefCntPtr<WebChannel> channel = new WebChannel(attributes, RefCntPtr<TNetworkSession>());
        const QualifiedName table = QualifiedName::ParseUnquoted(kPipelineTempTable);
        const RawQuery topZero(TString(u"SELECT 1 AS id, 'a' AS name WHERE 1 = 0"), false, false, false, true);
        ASSERT_TRUE(channel->CreateTable(table, m_columns, &topZero));
        const std::vector<RefCntPtr<Tuple>> rows{Row(1, 3), Row(2, 5), Row(3, 0)};
        const RefCntPtr<TupleSink> inserter =
            channel->MakeDataInserter(table, m_columns, new VectorTupleSource(m_columns, rows));
        std::vector<std::string> sent;
        for (const RefCntPtr<Tuple> &tuple : rows) {
            sent.push_back(CorTest::RowText(*tuple));
            inserter->AddTuple(tuple);
        }
        inserter->Finish();

        const auto inserts = m_front.RequestsFor("insertData.xml");
        ASSERT_EQ(inserts.size(), 1u);
        ASSERT_EQ(inserts[0].fileParts.size(), 1u);
        const std::string &block = inserts[0].fileParts[0].data;
        // The part of the header read below takes 14 bytes: 4 for the mark, three 16-bit version
        // numbers at 4, 6 and 8, and 32 bits of flags at 10.
        ASSERT_GE(block.size(), 14u);
        // Reads two bytes with the low one first, so 0x34 0x12 gives 0x1234. The cast to unsigned
        // char keeps bytes from 0x80 up from being sign-extended.
        const auto u16At = [&block](std::size_t offset) {
            return static_cast<unsigned>(static_cast<unsigned char>(block[offset])) |
                static_cast<unsigned>(static_cast<unsigned char>(block[offset + 1])) << 8;
        };
        EXPECT_EQ(block.substr(0, 4), "CVTB");
        EXPECT_EQ(VersionNumber(u16At(4), u16At(6), u16At(8)), VersionNumber(TString::fromUtf8(row.wireFormat)));
        EXPECT_EQ(u16At(10) | u16At(12) << 16, row.flags);
        EXPECT_EQ(inserts[0].AnswerAttribute("tuple-count"), "3");
        // The table belongs to this channel's session, not the fixture's, so its session id has to
        // be passed explicitly.
        EXPECT_EQ(SinkRows(LookupString(channel->GetRequestAttributes(), TString(DataServer::attrSessionId))), sent);
    }
}

} // namespace

namespace {

// Kept as the channel's callers expect: a commit the server answers for another inserter is not
// looked at, while a failed insert comes out of AddTuple and nothing is committed.
TEST_F(WebInserterReal, IgnoresTheCommitsAnswerAndPassesAFailedInsertOn)
{
    CorTest::DataServerFrontScript otherInserter;
    otherInserter.body = "<?xml version='1.0' encoding='utf-8'?><result data-inserter-id='another'/>";
    m_front.Script("commitInsertData.xml", otherInserter);
    const RefCntPtr<WebChannelProxyDataInserter> ignored = MakeInserter();
    ignored->AddTuple(Row(1, 10));
    EXPECT_NO_THROW(ignored->Finish());
    EXPECT_EQ(m_front.CountOf("commitInsertData.xml"), 1u);

    // The first inserter has already put a row in the sink; without a new table the final check
    // for an empty one would fail.
    Dispatch(u"dropTable.xml", {{TString(DataConnectionAttrs::attrTablename), kPipelineTempTable}});
    const RefCntPtr<WebChannelProxyDataInserter> failing = MakeInserter();
    CorTest::DataServerFrontScript refused;
    // The body is the server's own answer to an insert without any attributes, so the channel gets
    // a document in the server's format and not an invented one.
    refused.body = DataServer::Dispatch(TString(u"insertData.xml"), AttributeMap()).toUtf8();
    refused.status = 500;
    m_front.Script("insertData.xml", refused);
    // A tuple that reaches the threshold by itself makes AddTuple send at once, so the refusal
    // surfaces there and not in Finish.
    const std::size_t oversized = LengthForTupleBytes(WebChannelProxyDataInserter::kFlushThreshold + 1);
    EXPECT_THROW(failing->AddTuple(Row(2, oversized)), CorvaneException);
    // The one commit counted is that of the first inserter; the failed insert must not have added
    // a second.
    EXPECT_EQ(m_front.CountOf("commitInsertData.xml"), 1u);
    EXPECT_TRUE(SinkRows().empty());
}

} // namespace
