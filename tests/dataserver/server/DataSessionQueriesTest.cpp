// A data session's metadata, queries and result blocks over the PostgreSQL fixture: the rows a
// client decodes from the blocks equal what psql gives for the same query.
#include "dataserver/server/DataSession.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Progress.h"
#include "platform/cordatamodel/DOMException.h"
#include "tests/dataserver/server/DataSessionRealFixture.h"
#include "tests/support/PsqlRows.h"

#include <cstdlib>

namespace {

using namespace DataSessionReal;

// Used as the table name in metadata requests; the SQL strings spell the same name out again, so a
// rename has to touch them too.
constexpr const char *kQueryTable = "ds_query_rows";
constexpr const char *kQuerySql = "SELECT id, amount, label, ratio FROM ds_query_rows ORDER BY id";
// The ids run from 1 upwards, so the condition matches nothing while the result keeps the same
// four columns.
constexpr const char *kEmptySql = "SELECT id, amount, label, ratio FROM ds_query_rows WHERE id < 0";
// Has to agree with the upper bound of generate_series below, which is written out separately. It
// bounds the read loop in ReadAll.
constexpr std::size_t kQueryRowCount = 10000;

// Integers, numerics under the decimal rule, texts and NULLs.
void MakeQueryTable()
{
    // Dropping first lets the suite run again on a database that still holds the table. Row 4 gets
    // amount 5.00, label 'row 4 é' and ratio 2.0; row 7 gets a NULL ratio. The accented letter is
    // two bytes in UTF-8, so a length counted in characters would differ from one counted in
    // bytes.
    CorTest::PsqlRows("DROP TABLE IF EXISTS ds_query_rows; CREATE TABLE ds_query_rows AS SELECT g AS id,"
                      " (g * 1.25)::numeric(12,2) AS amount, 'row ' || g || ' \xC3\xA9' AS label,"
                      " CASE WHEN g % 7 = 0 THEN NULL ELSE (g * 0.5)::numeric(10,1) END AS ratio"
                      " FROM generate_series(1, 10000) g");
}

// psql writes a numeric with its scale ("5.00"), our formatter the value ("5"): fields that both
// read as numbers compare as numbers, others as text.
std::vector<std::string> Fields(const std::string &row)
{
    // Splits on the bar without any escaping, so a text containing a bar would become two fields.
    // The labels of the test table have none.
    std::vector<std::string> fields;
    std::size_t start = 0;
    // One field is cut per bar found, and the rest of the row is added after the loop. "1||x"
    // therefore gives "1", "" and "x", and an empty row gives one empty field rather than none.
    for (std::size_t bar = row.find('|'); bar != std::string::npos; bar = row.find('|', start)) {
        fields.push_back(row.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(row.substr(start));
    return fields;
}

// Compares one decoded field with psql's text for it: by value when both strings are numbers to
// their last character, otherwise byte for byte.
bool SameField(const std::string &ours, const std::string &theirs)
{
    char *oursEnd = nullptr;
    char *theirsEnd = nullptr;
    const double oursValue = std::strtod(ours.c_str(), &oursEnd);
    const double theirsValue = std::strtod(theirs.c_str(), &theirsEnd);
    // strtod leaves the end pointer on the terminator only when it has used the whole string, so
    // "5" and "5.00" meet as numbers while "row 1" stays text. An empty string would pass that
    // check too and read as 0, which is why it is excluded first: an empty field must not equal
    // "0".
    if (!ours.empty() && !theirs.empty() && *oursEnd == '\0' && *theirsEnd == '\0')
        return oursValue == theirsValue;
    return ours == theirs;
}

::testing::AssertionResult RowsEqualPsql(const std::vector<std::string> &ours, const char *sql)
{
    const std::vector<std::string> theirs = CorTest::PsqlRows(sql);
    // Equal counts are settled before the loop, which uses one index for both vectors.
    if (ours.size() != theirs.size())
        return ::testing::AssertionFailure() << ours.size() << " rows, psql gives " << theirs.size();
    for (std::size_t row = 0; row < ours.size(); ++row) {
        const std::vector<std::string> oursFields = Fields(ours[row]);
        const std::vector<std::string> theirFields = Fields(theirs[row]);
        // The field counts are compared first and the loop stops once same is false, so
        // theirFields is not indexed past its end.
        bool same = oursFields.size() == theirFields.size();
        for (std::size_t field = 0; same && field < oursFields.size(); ++field)
            same = SameField(oursFields[field], theirFields[field]);
        // The first differing row ends the comparison. Its number counts from zero, so row 0 is
        // the one with id 1.
        if (!same)
            return ::testing::AssertionFailure() << "row " << row << ": " << ours[row] << " against " << theirs[row];
    }
    return ::testing::AssertionSuccess();
}

// One answer of GetResults: the raw bytes, the tuples decoded from them and the returned flag
// saying whether further blocks follow. Tests need the bytes for size and header checks and the
// rows for content.
struct DecodedBlock
{
    std::vector<unsigned char> bytes;
    std::vector<RefCntPtr<Tuple>> rows;
    bool more = false;
};

class DataSessionQueries : public Fixture
{
protected:
    // Runs once for the whole suite, so the tests share one table and must leave its rows as they
    // are.
    static void SetUpTestSuite() { MakeQueryTable(); }

    // The client's metadata for the query: the table's columns as the session answers them.
    static std::vector<MetadataRecord> QueryColumns(DataSession &session)
    {
        return AnswerRecords(On(session, [&] { return session.ReadMetadata(TString::fromUtf8(kQueryTable)); }));
    }

    // Does what a client does before fetching: reads the table's columns, sends them back as a
    // metadata document with the SQL, and returns the XML answer. The id given here is the one
    // GetResults and CloseQuery must name afterwards.
    static TString Prepare(DataSession &session, const TString &id, const char *sql)
    {
        // Fetched in a separate step because QueryColumns enters and leaves the session's context
        // itself, before PrepareQuery runs in its own.
        const TString metadata = MetadataDocument(QueryColumns(session));
        return On(session, [&] { return session.PrepareQuery(id, TString::fromUtf8(sql), metadata); });
    }

    // Every block of the query until the session says none remain, each decoded on its own.
    static std::vector<DecodedBlock> ReadAll(
        DataSession &session, const TString &id, const std::vector<MetadataRecord> &columns, std::uint64_t limit)
    {
        std::vector<DecodedBlock> blocks;
        // One reader serves for the whole stream, since it needs just the columns and each block
        // brings its own header.
        const BinaryTupleReader reader(columns);
        // Blocks of a single row would need 10000 calls for the full table, so the bound leaves
        // room for that and still ends the loop if the session keeps answering that more remains.
        for (bool more = true; more && blocks.size() <= kQueryRowCount + 1;) {
            DecodedBlock block;
            // The flag is stored twice: in the block for the tests, and in the loop variable
            // because the block is moved away before the condition is checked again.
            more = block.more = On(session, [&] { return session.GetResults(id, block.bytes, limit); });
            reader.ReadTuples(block.bytes.data(), block.bytes.size(), block.rows);
            blocks.push_back(std::move(block));
        }
        return blocks;
    }

    // Joins the rows of the blocks in reading order, so the comparison with psql does not depend
    // on where the block boundaries fell.
    static std::vector<std::string> Texts(const std::vector<DecodedBlock> &blocks)
    {
        std::vector<std::string> rows;
        for (const DecodedBlock &block : blocks)
            for (const RefCntPtr<Tuple> &row : block.rows)
                rows.push_back(CorTest::RowText(*row));
        return rows;
    }
};

TEST_F(DataSessionQueries, BlocksEachStartWithAHeaderAndEndAtTheFirstRowPastTheLimit)
{
    // The wire format asked for here has to agree with the version given to the comparison writer
    // below, or the headers would not match.
    DataSession &session = Open(PostgresRequest({{DataSession::attrWireFormat, TString(u"3")}}));
    const TString answer = Prepare(session, TString(u"q1"), kQuerySql);
    EXPECT_EQ(AnswerAttribute(answer, XMLTokens::attrId), TString(u"q1"));
    // The answer says the result is not complete, so the rows have to be fetched with GetResults.
    EXPECT_EQ(AnswerAttribute(answer, XMLTokens::attrAll), TString(u"false"));
    const std::vector<MetadataRecord> columns = AnswerRecords(answer);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(session.GetQueryCount(), 1u);

    constexpr std::uint64_t kLimit = 4096;
    const std::vector<DecodedBlock> blocks = ReadAll(session, TString(u"q1"), columns, kLimit);
    // With three or more blocks there is a first, a middle and a last one, so the checks in the
    // loop meet both values of the more flag.
    ASSERT_GT(blocks.size(), 2u);
    // The sizes of the header and of each row, as the session's writer makes them.
    BinaryTupleWriter writer(VersionNumber(3, 0, 0), columns);
    // Set before anything is written, so that the header and the row sizes are made under the same
    // flags as the session's blocks.
    writer.SetFlags(BinaryTupleWriter::FLAG_REAL_PRECISION);
    Message header;
    writer.WriteHeader(header);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        SCOPED_TRACE("block " + std::to_string(index));
        const DecodedBlock &block = blocks[index];
        // A guard for rows.back() below, which is undefined on an empty vector; the next check
        // does the same for std::equal, which reads as many block bytes as the header has.
        ASSERT_FALSE(block.rows.empty());
        ASSERT_GE(block.bytes.size(), header.size());
        EXPECT_TRUE(std::equal(header.bytes().begin(), header.bytes().end(), block.bytes.begin()));
        // Writing the last row again gives its size, and taking that off gives the block as it
        // stood before that row. With a limit of 4096, a block of 4120 bytes whose last row has 40
        // stood at 4080, so adding the row was right and stopping after it was too.
        Message lastRow;
        writer.WriteTuple(lastRow, block.rows.back());
        EXPECT_LE(block.bytes.size() - lastRow.size(), kLimit);
        EXPECT_EQ(block.more, index + 1 < blocks.size());
        // The last block ends because the rows run out, so it may be smaller than the limit.
        if (block.more) {
            EXPECT_GT(block.bytes.size(), kLimit);
        }
    }
    EXPECT_TRUE(RowsEqualPsql(Texts(blocks), kQuerySql));

    // Reading past the end is harmless: a header-only block, nothing more.
    std::vector<unsigned char> after;
    // The query is still open after its last block; it takes CloseQuery to turn the same call into
    // a failure.
    EXPECT_FALSE(On(session, [&] { return session.GetResults(TString(u"q1"), after, kLimit); }));
    EXPECT_EQ(after, header.bytes());
    On(session, [&] { session.CloseQuery(TString(u"q1")); });
    ExpectFailure(
        session, [&] { session.GetResults(TString(u"q1"), after, kLimit); }, "GetResults: No tuple source");
}

TEST_F(DataSessionQueries, LimitsOfOneByteAndZeroGiveOneRowPerBlockAndTheDefaultGivesOne)
{
    constexpr const char *kTwentyRows = "SELECT id, amount, label, ratio FROM ds_query_rows WHERE id <= 20 ORDER BY id";
    // A limit of zero does not mean unlimited: it behaves like one byte. The header alone already
    // reaches such limits, yet a block still carries one row, so the stream moves on. The default
    // has room for the twenty rows at once.
    const struct
    {
        const char *name;
        std::uint64_t limit;
        std::size_t blocks;
    } cases[] = {{"one byte", 1, 20}, {"zero", 0, 20}, {"the server's default", 1048576, 1}};
    DataSession &session = Open();
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The case's name doubles as the query id, and the three queries are prepared one after
        // another on the same session.
        const TString answer = Prepare(session, TString::fromUtf8(testCase.name), kTwentyRows);
        const std::vector<DecodedBlock> blocks =
            ReadAll(session, TString::fromUtf8(testCase.name), AnswerRecords(answer), testCase.limit);
        // The twenty rows are then shared out evenly: 20 / 20 gives one row per block, 20 / 1
        // gives twenty in the single block.
        ASSERT_EQ(blocks.size(), testCase.blocks);
        for (const DecodedBlock &block : blocks)
            EXPECT_EQ(block.rows.size(), 20u / testCase.blocks);
        EXPECT_TRUE(RowsEqualPsql(Texts(blocks), kTwentyRows));
    }
}

// A block grows until a row takes it past the limit: one whose header and rows come to the limit
// exactly still takes the next row.
TEST_F(DataSessionQueries, ABlockThatReachesTheLimitExactlyTakesTheNextRowToo)
{
    // A single integer column keeps the rows equally long, which the arithmetic on the limit below
    // relies on.
    constexpr const char *kIds = "SELECT id FROM ds_query_rows WHERE id <= 20 ORDER BY id";
    DataSession &session = Open(PostgresRequest({{DataSession::attrWireFormat, TString(u"3")}}));
    const TString answer = Prepare(session, TString(u"exact"), kIds);
    const std::vector<MetadataRecord> columns = AnswerRecords(answer);
    BinaryTupleWriter writer(VersionNumber(3, 0, 0), columns);
    writer.SetFlags(BinaryTupleWriter::FLAG_REAL_PRECISION);
    Message header;
    writer.WriteHeader(header);
    Message oneRow;
    // A sample row written only for its size; the value 7 stands for any of the ids 1 to 20.
    writer.WriteTuple(oneRow, RefCntPtr<Tuple>(new Tuple({DataValue(std::int64_t{7})})));
    constexpr std::uint64_t kRowsToTheLimit = 3;
    // With a header of 40 bytes and rows of 9, for example, the limit is 40 + 3 * 9 = 67. After
    // three rows the block holds exactly 67 bytes, which is not past the limit, so a fourth row
    // goes in and the block ends at 76.
    const std::uint64_t limit = header.size() + kRowsToTheLimit * oneRow.size();
    const std::vector<DecodedBlock> blocks = ReadAll(session, TString(u"exact"), columns, limit);
    // A second block shows that the first one ended because of the limit and not for lack of rows.
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks.front().rows.size(), kRowsToTheLimit + 1);
    EXPECT_EQ(blocks.front().bytes.size(), limit + oneRow.size());
    EXPECT_TRUE(RowsEqualPsql(Texts(blocks), kIds));
}

TEST_F(DataSessionQueries, WriterFlagsFollowTheWireFormat)
{
    // A request without a wire format gets version 1.0.0 and no flags. "2.5" becomes 2.0.0: the
    // major number decides, and from 2 on real precision is flagged.
    const struct
    {
        const char16_t *wireFormat;
        VersionNumber version;
        std::uint32_t flags;
    } cases[] = {{nullptr, {1, 0, 0}, 0}, {u"2.5", {2, 0, 0}, BinaryTupleWriter::FLAG_REAL_PRECISION},
        {u"3.0", {3, 0, 0}, BinaryTupleWriter::FLAG_REAL_PRECISION}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.version.GetAsString().toUtf8());
        AttributeMap request = PostgresRequest();
        // A null format leaves the attribute out of the request altogether, which is a different
        // case from sending an empty one.
        if (testCase.wireFormat)
            request[DataSession::attrWireFormat] = testCase.wireFormat;
        DataSession &session = Open(request);
        const std::vector<MetadataRecord> columns = AnswerRecords(Prepare(session, TString(u"q"), kQuerySql));
        std::vector<unsigned char> block;
        // The smallest useful limit: one row is enough, since the test looks at the header.
        On(session, [&] { return session.GetResults(TString(u"q"), block, 1); });
        BinaryTupleWriter writer(testCase.version, columns);
        writer.SetFlags(testCase.flags);
        Message header;
        writer.WriteHeader(header);
        // Strictly greater, because a row must follow the header; it also keeps std::equal within
        // the block.
        ASSERT_GT(block.size(), header.size());
        EXPECT_TRUE(std::equal(header.bytes().begin(), header.bytes().end(), block.begin()));
    }
}

TEST_F(DataSessionQueries, AQueryWithoutRowsIsCompleteInItsPrepareAnswer)
{
    DataSession &session = Open();
    const TString answer = Prepare(session, TString(u"none"), kEmptySql);
    // A client can tell from this attribute that there is nothing to fetch. One that fetches
    // anyway gets a single block without rows and the answer that no more follow.
    EXPECT_EQ(AnswerAttribute(answer, XMLTokens::attrAll), TString(u"true"));
    const std::vector<DecodedBlock> blocks = ReadAll(session, TString(u"none"), AnswerRecords(answer), 4096);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].rows.empty());
    EXPECT_FALSE(blocks[0].more);
}

// A protocol may answer a query with no tuple source; the session used to dereference it.
TEST_F(DataSessionQueries, NoTupleSourceFromTheProtocolIsAnEmptyStreamOfTheRequestedColumns)
{
    // This request attribute makes the test protocol answer queries without a tuple source.
    DataSession &session = Open(PostgresRequest({{TestLayeredProtocol::attrNoTupleSource, TString(u"1")}}));
    // The column is built by hand and its alias matches the one in the SQL. With no tuple source
    // to describe the result, the answer's column has to come from this request.
    MetadataRecord column(MetadataRecordClass::Column, TString(u"id"), OLEDBType::DBTYPE_I4, DT_INTEGER);
    column.SetRemoteAlias(u"id");
    const TString answer = On(session,
        [&] { return session.PrepareQuery(TString(u"q"), TString(u"SELECT 1 AS id"), MetadataDocument({column})); });
    EXPECT_EQ(AnswerAttribute(answer, XMLTokens::attrAll), TString(u"true"));
    const std::vector<MetadataRecord> columns = AnswerRecords(answer);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].GetRemoteName(), TString(u"id"));
    const std::vector<DecodedBlock> blocks = ReadAll(session, TString(u"q"), columns, 4096);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].rows.empty());

    // An extended query sends no column metadata, so here the answer has no columns at all and the
    // blocks are read with an empty column list.
    const TString extended = On(session, [&] {
        return session.PrepareExtendedQuery(TString(u"x"), {{u"sql", u"SELECT 1"}});
    });
    EXPECT_EQ(AnswerAttribute(extended, XMLTokens::attrAll), TString(u"true"));
    EXPECT_TRUE(AnswerRecords(extended).empty());
    const std::vector<DecodedBlock> none = ReadAll(session, TString(u"x"), {}, 4096);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].rows.empty());
}

TEST_F(DataSessionQueries, ExtendedQueryRunsForClientsFrom120AndIsRefusedBelow)
{
    DataSession &current = Open();
    const TString answer = On(current, [&] {
        return current.PrepareExtendedQuery(TString(u"x"), {{u"sql", u"SELECT id FROM ds_query_rows WHERE id <= 3"}});
    });
    EXPECT_EQ(AnswerAttribute(answer, XMLTokens::attrAll), TString(u"false"));
    EXPECT_EQ(
        Texts(ReadAll(current, TString(u"x"), AnswerRecords(answer), 4096)), (std::vector<std::string>{"1", "2", "3"}));

    // A client that reports 1.1.0 lies just below the version that may send extended queries. An
    // ordinary query is prepared first, so that there is a stream the refusal could damage.
    DataSession &old = Open(PostgresRequest({{DataSession::attrDataServerVersion, TString(u"1.1.0")}}));
    Prepare(old, TString(u"kept"), kEmptySql);
    ExpectFailure(
        old,
        [&] {
            old.PrepareExtendedQuery(TString(u"x"), {{u"sql", u"SELECT 1"}});
        },
        "PrepareExtendedQuery not supported by DataServer client version 1.1.0");
    // The refused attempt is counted as well: one for "kept" and one for "x".
    EXPECT_EQ(old.GetQueryCount(), 2u);
    std::vector<unsigned char> block;
    // False means no further blocks, as the kept query has no rows. That the call raises nothing
    // shows its stream outlived the refusal.
    EXPECT_FALSE(On(old, [&] { return old.GetResults(TString(u"kept"), block, 4096); }));
}

TEST_F(DataSessionQueries, BadInputKeepsOrDropsTheOldQueryAsItShould)
{
    DataSession &session = Open();
    Prepare(session, TString(u"old"), kQuerySql);
    std::vector<unsigned char> block;

    // Broken metadata: the old query stays.
    const auto broken = Failure<DOMException>(session,
        [&] { session.PrepareQuery(TString(u"new"), TString::fromUtf8(kQuerySql), TString(u"<metadata-records><x")); });
    ASSERT_TRUE(broken);
    // The outer message names the operation; the list of messages must hold at least one more
    // beneath it.
    EXPECT_EQ(broken->GetMessage(), TString(u"PrepareQuery"));
    EXPECT_GE(broken->GetMessages().size(), 2u);
    EXPECT_EQ(session.GetQueryCount(), 2u);
    EXPECT_TRUE(On(session, [&] { return session.GetResults(TString(u"old"), block, 1); }));
    // The two texts tell two states apart: "Bad tuple source" when a stream is open under another
    // id, "No tuple source" when none is open.
    ExpectFailure(
        session, [&] { session.GetResults(TString(u"new"), block, 1); }, "GetResults: Bad tuple source");
    ExpectFailure(
        session, [&] { session.CloseQuery(TString(u"new")); }, "CloseQuery: Bad tuple source");
    // Neither the failed read nor the failed close under the wrong id has disturbed the open
    // stream.
    EXPECT_TRUE(On(session, [&] { return session.GetResults(TString(u"old"), block, 1); }));

    // A query the server refuses: the old stream is gone.
    const TString metadata = MetadataDocument(QueryColumns(session));
    // The metadata was read beforehand and is valid, so the failure comes from the query itself.
    // In contrast to broken metadata, this happens after the old stream has been given up.
    EXPECT_TRUE(Failure<CorvaneException>(session, [&] {
        session.PrepareQuery(TString(u"refused"), TString(u"SELECT no_such_column FROM ds_query_rows"), metadata);
    }));
    ExpectFailure(
        session, [&] { session.GetResults(TString(u"old"), block, 1); }, "GetResults: No tuple source");
    ExpectFailure(
        session, [&] { session.CloseQuery(TString(u"old")); }, "CloseQuery: No tuple source");

    // Extended-query arguments the protocol cannot compile: type 14 as the protocol raised it.
    Prepare(session, TString(u"again"), kQuerySql);
    ExpectFailure(
        session,
        [&] {
            session.PrepareExtendedQuery(TString(u"x"), {{u"other", u"1"}});
        },
        "The test protocol compiles only SQL extended queries.", DataSourceExceptionTypes::kQueryCompile);
    ExpectFailure(
        session, [&] { session.GetResults(TString(u"again"), block, 1); }, "GetResults: No tuple source");
    // Attempts are counted, not successes: old, new, refused, again and x make five. Reads and
    // closes add nothing.
    EXPECT_EQ(session.GetQueryCount(), 5u);
}

// One client version and data source, with what the answer's data source record should look like.
// A null definition leaves the test protocol's own in place; when refused is true the last two
// fields are not looked at.
struct MetadataCase
{
    const char *name;
    const char16_t *client;
    bool prompt;
    const char16_t *definition;
    bool refused;
    bool capabilitiesKept;
    bool rewritten;
};

TEST_F(DataSessionQueries, DataSourceRecordIsRewrittenForTheClientsVersion)
{
    const TString promptVariables(u"<variables><variable guid='{5E1D}' name='[Region]' connection='pg.1' data-type='2'"
                                  u" multiple-values='false' prompt='true' responded='false'/></variables>");
    // Capabilities are dropped for 1.0.0 and kept from 1.1.0, while an unanswered prompt is
    // refused at 1.1.0 and accepted at 1.2.0. A definition that does not parse or has no
    // connection passes through unchanged, and then even a 1.0.0 client keeps the capabilities.
    const MetadataCase cases[] = {
        {"1.0.0", u"1.0.0", false, nullptr, false, false, true},
        {"1.1.0", u"1.1.0", false, nullptr, false, true, true},
        {"1.1.0 with a prompt", u"1.1.0", true, nullptr, true, true, true},
        {"1.2.0 with a prompt", u"1.2.0", true, nullptr, false, true, true},
        {"1.0.0, broken definition", u"1.0.0", false, u"<datasource><connection database='/a/b.cds'>", false, true,
            false},
        {"1.0.0, no connection", u"1.0.0", false, u"<datasource name='x'/>", false, true, false},
    };
    for (const MetadataCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AttributeMap request = PostgresRequest({{DataSession::attrDataServerVersion, TString(testCase.client)},
            {TestLayeredProtocol::attrTable, TString::fromUtf8(kQueryTable)}});
        if (testCase.prompt)
            request[TestLayeredProtocol::attrDatabaseVariables] = promptVariables;
        if (testCase.definition)
            request[TestLayeredProtocol::attrDataSourceXml] = testCase.definition;
        DataSession &session = Open(request);
        if (testCase.refused) {
            // The expected text is put together from the same string resources at run time, so it
            // follows the application title and the language in use.
            ExpectFailure(
                session, [&] { session.ReadMetadata(TString(SQLLayeredConstants::valueClassAttr)); },
                TString(LookupTFmtStr(878049267).arg(AppConfig::GetAppTitle(1)).arg(LookupTStr(147645741))).toUtf8());
            continue;
        }
        const std::vector<MetadataRecord> records = AnswerRecords(
            On(session, [&] { return session.ReadMetadata(TString(SQLLayeredConstants::valueClassAttr)); }));
        // One data source record and the table's four columns. The second read after the stream
        // operator runs only if the check fails, to show the whole answer.
        ASSERT_EQ(records.size(), 5u) << On(session, [&] {
            return session.ReadMetadata(TString(SQLLayeredConstants::valueClassAttr));
        }).toUtf8();
        const MetadataRecord &record = records[0];
        EXPECT_EQ(record.GetClass(), MetadataRecordClass::DataSource);
        EXPECT_EQ(record.HasAttribute(u"CAP_CREATE_TEMP_TABLES"), testCase.capabilitiesKept);
        EXPECT_EQ(record.HasAttribute(u"CAP_QUERY_USE_QUERY_FUSION"), testCase.capabilitiesKept);
        const TString definition = record.GetStringAttribute(XMLTokens::attrDatasource);
        if (!testCase.rewritten) {
            // Compared as text and not parsed, since one of these definitions is not well-formed
            // XML.
            EXPECT_EQ(definition, TString(testCase.definition));
            continue;
        }
        DOM document;
        ASSERT_TRUE(document.SetFromXMLString(definition)) << definition.toUtf8();
        const DOMElement *connection = document.GetElement(TString(XMLTokens::tagConnection));
        ASSERT_NE(connection, nullptr);
        // The connection must name the database by its bare file name, with no directory in front
        // and no child elements left.
        EXPECT_EQ(connection->GetAttribute(DataConnectionAttrs::attrDatabase), TString(u"Sales Data.cds"));
        EXPECT_EQ(connection->GetAttribute(DataConnectionAttrs::attrServer), TString(u"db.example"));
        EXPECT_EQ(connection->GetChildCount(), 0u);
        for (std::size_t column = 1; column < records.size(); ++column)
            EXPECT_EQ(records[column].GetClass(), MetadataRecordClass::Column);
    }
}

TEST_F(DataSessionQueries, MetadataIsCachedAsReadAndAnEntryOlderThanTheLowestQueryTimeIsNotServed)
{
    // Version 1.0.0 gets a rewritten answer without the capabilities, which makes the cached
    // record distinguishable from the answered one.
    DataSession &session = Open(PostgresRequest({{DataSession::attrDataServerVersion, TString(u"1.0.0")}}));
    const auto readWhole = [&] {
        return On(session, [&] { return session.ReadMetadata(TString(SQLLayeredConstants::valueClassAttr)); });
    };
    // The counter belongs to the protocol class and not to the session, so the test compares
    // against its starting value.
    const std::size_t reads = TestLayeredProtocol::MetadataReads();
    const TString first = readWhole();
    EXPECT_EQ(TestLayeredProtocol::MetadataReads(), reads + 1);
    EXPECT_EQ(readWhole(), first);
    // The second read gave the same answer without reaching the protocol.
    EXPECT_EQ(TestLayeredProtocol::MetadataReads(), reads + 1);

    // The cache holds the record as the protocol gave it; only the answer was rewritten.
    AttributeMap lookup = session.GetConnectionInfo();
    // The cache is looked up by the connection's attributes plus the table name, here the same
    // constant that was passed to ReadMetadata.
    lookup[DataConnectionAttrs::attrTablename] = SQLLayeredConstants::valueClassAttr;
    std::unique_ptr<ExternalCacheHint> hint;
    const auto cached = m_cache->GetCachedMetadata(lookup, TString(), hint);
    ASSERT_TRUE(cached);
    ASSERT_FALSE(cached->empty());
    EXPECT_TRUE(cached->front().HasAttribute(u"CAP_CREATE_TEMP_TABLES"));
    EXPECT_TRUE(cached->front().GetStringAttribute(XMLTokens::attrDatasource).contains(u"/srv/published"));

    // A date far in the future makes the existing entry too old, so the next read goes to the
    // protocol again and raises the count by one more.
    session.GetSessionContext()->SetLowestQueryCacheTS(DateTime(2999, 1, 1));
    EXPECT_EQ(readWhole(), first);
    EXPECT_EQ(TestLayeredProtocol::MetadataReads(), reads + 2);
}

TEST_F(DataSessionQueries, ProgressIsTheSessionsCombinedProgress)
{
    DataSession &session = Open();
    const auto progress = [&] { return session.GetProgress(); };
    // Checks a whole progress answer; the estimate and both bounds are expected to carry the same
    // total.
    const auto expect = [&](const TString &answer, const char *current, const char *total, const char *status) {
        EXPECT_EQ(AnswerAttribute(answer, DataSession::attrCurrent).toUtf8(), current);
        for (const char16_t *name :
            {DataSession::attrEstimate, DataSession::attrLowerBound, DataSession::attrUpperBound})
            EXPECT_EQ(AnswerAttribute(answer, name).toUtf8(), total);
        DOM document;
        EXPECT_EQ(AnswerRoot(document, answer).GetText().toUtf8(), status);
    };
    // With no work under way, -1 stands for unknown in the numbers and the status text is empty.
    expect(progress(), "-1", "-1", "");

    const auto listener = session.GetSessionContext()->GetProgressListener();
    listener->OnProgressStarted(1, TString(u"Reading"));
    // The total is still unknown, so the 5 already done is not reported and both numbers stay at
    // -1. The quotes and the line break check that the status survives being written to XML and
    // parsed back.
    listener->OnProgressChanged(1, 5, -1, TString(u"Reading \"rows\"\nnow"));
    expect(progress(), "-1", "-1", "Reading \"rows\"\nnow");
    listener->OnProgressChanged(1, 5, 20, TString(u"Reading"));
    expect(progress(), "5", "20", "Reading");
    // Ending the only running task brings back the idle answer, so the last numbers and text do
    // not linger.
    listener->OnProgressEnded(1);
    expect(progress(), "-1", "-1", "");
}

TEST_F(DataSessionQueries, LastModifiedTimeIsThePublishTimeOfTheDataSource)
{
    DataSession &session = Open();
    // The session answers with a DataValue, so the time is taken out as a date and time before it
    // is compared with the protocol's constant.
    const DataValue published = On(session, [&] { return session.GetLastModifiedDateTime(); });
    EXPECT_EQ(published.GetDatetime(), TestLayeredProtocol::kLastModified);
}

} // namespace
