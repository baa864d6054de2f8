// A data session's temporary tables and data inserters: tables made through the protocol into the
// sessions' temporary-table state, rows sent as binary tuple blocks and handed to the protocol's
// inserter on commit.
#include "dataserver/server/DataSession.h"

#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/server/DataServer.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordatamodel/DOMException.h"
#include "platform/corquery/QueryFunction.h"
#include "tests/dataserver/server/DataSessionRealFixture.h"
#include "tests/support/PsqlRows.h"

namespace {

using namespace DataSessionReal;

// Create, NewInserter, Insert and TableRows take this name as their default. Commit is fixed to
// it, so a commit under another table's name has to call the session directly.
const TString kTempTable(u"#orders_tt");
// The condition 1 = 0 holds for no row, so the query gives a shape without any data.
const TString kTop0Query(u"SELECT * FROM orders WHERE 1 = 0");

// The order matters, id first and name second: Row builds its values to match, and a block whose
// header swaps the two is expected to be refused.
std::vector<MetadataRecord> TempColumns()
{
    MetadataRecord id(MetadataRecordClass::Column, TString(u"id"), OLEDBType::DBTYPE_I8, DT_INTEGER);
    id.SetRemoteAlias(u"X_id");
    MetadataRecord name(MetadataRecordClass::Column, TString(u"name"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    name.SetRemoteAlias(u"X_name");
    return {id, name};
}

// The values must follow the order of TempColumns(), the integer before the string. The new tuple
// goes straight into the returned RefCntPtr, which then owns it.
RefCntPtr<Tuple> Row(int id, const char16_t *name)
{
    return new Tuple({DataValue(id), DataValue(GetBinaryCollation(), TString(name))});
}

// Turns tuples into text so that whole tables can be compared at once, order included; Row(1,
// u"a") is expected to read "1|a".
std::vector<std::string> Texts(const std::vector<RefCntPtr<Tuple>> &rows)
{
    std::vector<std::string> texts;
    for (const RefCntPtr<Tuple> &row : rows)
        texts.push_back(CorTest::RowText(*row));
    return texts;
}

// The helpers run one protocol operation through On and read the interesting attribute out of the
// answer document. Counts therefore come back as text and are compared with strings such as u"2".
class DataSessionTempTables : public Fixture
{
protected:
    // The feature flag and the options are set through global accessors and would outlast a test
    // that stopped at a failed ASSERT. Putting them back here covers that path as well.
    void TearDown() override
    {
        FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        Fixture::TearDown();
    }

    // Takes the columns as records and turns them into a metadata document before the call. The
    // answer comes back unchecked, so a caller that cares about success has to look at it.
    static TString Create(DataSession &session, const TString &table = kTempTable,
        const std::vector<MetadataRecord> &columns = TempColumns())
    {
        const TString metadata = MetadataDocument(columns);
        return On(session, [&] { return session.CreateTable(table, metadata, kTop0Query); });
    }

    // The id read from the answer is the handle that Insert and Commit need. Two calls for one
    // table give two inserters with different ids.
    static TString NewInserter(DataSession &session, const TString &table = kTempTable)
    {
        const TString answer = On(session, [&] { return session.MakeDataInserter(table); });
        return AnswerAttribute(answer, u"data-inserter-id");
    }

    // The block is taken by value and moved on into the session. The answer has to name the same
    // inserter, and its count covers this block alone, not the running total: two rows and then
    // one row answer 2 and 1.
    static TString Insert(
        DataSession &session, const TString &id, std::vector<unsigned char> block, const TString &table = kTempTable)
    {
        const TString answer = On(session, [&] { return session.InsertData(table, id, std::move(block)); });
        EXPECT_EQ(AnswerAttribute(answer, u"data-inserter-id"), id);
        return AnswerAttribute(answer, u"tuple-count");
    }

    // The count here is the number of rows this commit handed over, so it adds up the inserter's
    // blocks: 2 + 1 + 0 rows commit as 3.
    static TString Commit(DataSession &session, const TString &id)
    {
        const TString answer = On(session, [&] { return session.CommitInsertData(kTempTable, id); });
        EXPECT_EQ(AnswerAttribute(answer, u"data-inserter-id"), id);
        return AnswerAttribute(answer, u"tuple-count");
    }

    // The rows the protocol's inserter gave the table so far.
    static std::vector<std::string> TableRows(DataSession &session, const TString &table = kTempTable)
    {
        // Asks the query-function state only, under the session context's id. A table held as a
        // logical query would read as missing here, so the test for that form looks in the other
        // state itself.
        const RefCntPtr<TuplesQueryFunction> definition = DataServerQFTempTableState::GetInstance()->GetTempTable(
            session.GetSessionContext()->GetSessionId(), QualifiedName::ParseUnquoted(table));
        // A missing table gives a marker row, so it can't be mistaken for a table that exists and
        // has no rows, which gives an empty list.
        if (!definition)
            return {"<no table>"};
        return Texts(definition->GetTuples());
    }
};

// Two inserters are open on one table and their blocks are sent interleaved. Any sharing of
// buffers between them would show in the counts or in the rows that appear after the first commit.
TEST_F(DataSessionTempTables, EachCommitGivesTheSinkExactlyItsOwnRowsInOrder)
{
    DataSession &session = Open();
    EXPECT_EQ(AnswerAttribute(Create(session), DataConnectionAttrs::attrTablename), kTempTable);
    const TString first = NewInserter(session);
    const TString second = NewInserter(session);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);

    EXPECT_EQ(Insert(session, first, Block(TempColumns(), {Row(1, u"a"), Row(2, u"b")})), TString(u"2"));
    EXPECT_EQ(Insert(session, second, Block(TempColumns(), {Row(10, u"x")})), TString(u"1"));
    // The blank, the quotes and the line break must arrive unchanged, which shows that the text is
    // neither escaped nor cut on its way through the block.
    EXPECT_EQ(Insert(session, first, Block(TempColumns(), {Row(3, u"c \"'\n")})), TString(u"1"));
    // A header-only block is a block of no rows.
    EXPECT_EQ(Insert(session, first, Block(TempColumns(), {})), TString(u"0"));

    // Five rows' worth of calls have been answered by now, yet the table is still empty: inserting
    // only buffers, and the commit moves the rows.
    EXPECT_EQ(TableRows(session), std::vector<std::string>{});
    EXPECT_EQ(Commit(session, first), TString(u"3"));
    EXPECT_EQ(TableRows(session), (std::vector<std::string>{"1|a", "2|b", "3|c \"'\n"}));
    EXPECT_EQ(Commit(session, second), TString(u"1"));
    // Rows stand in the order of the commits, not of the inserts: 10|x was sent before 3|c but
    // follows it, because its inserter was committed second.
    EXPECT_EQ(TableRows(session), (std::vector<std::string>{"1|a", "2|b", "3|c \"'\n", "10|x"}));

    // A committed inserter is gone; one that got no rows commits 0 and goes too.
    ExpectFailure(
        session, [&] { session.CommitInsertData(kTempTable, first); }, "CommitInsertData: Inserter not found");
    // The block is a valid one without rows, as accepted above, so the missing inserter is the one
    // reason left for the refusal.
    ExpectFailure(
        session, [&] { session.InsertData(kTempTable, first, Block(TempColumns(), {})); },
        "InsertData: Inserter not found");
    const TString empty = NewInserter(session);
    EXPECT_EQ(Commit(session, empty), TString(u"0"));
    ExpectFailure(
        session, [&] { session.CommitInsertData(kTempTable, empty); }, "CommitInsertData: Inserter not found");

    // The drop answers with the table's name, and the lookup after it must find no definition at
    // all rather than an empty one.
    EXPECT_EQ(
        AnswerAttribute(On(session, [&] { return session.DropTable(kTempTable); }), DataConnectionAttrs::attrTablename),
        kTempTable);
    EXPECT_EQ(TableRows(session), std::vector<std::string>{"<no table>"});
}

// Every call below carries something else that is wrong as well, such as a table that was not
// created, an unknown inserter or a malformed document. Getting the option's text each time shows
// that the options are checked first.
TEST_F(DataSessionTempTables, WithEitherOptionOffAllFiveAreRefusedBeforeAnythingElse)
{
    for (const char16_t *option :
        {corvane::appoptions::kDataserverTempTablesAPIEnabled, corvane::appoptions::kDataserverTempTablesEnabled}) {
        SCOPED_TRACE(TString(option).toUtf8());
        // The session is opened before the option is switched off, so the refusal has to come from
        // the options in force at the call, not from those at the opening.
        DataSession &session = Open();
        AppOptions::Map options;
        // One option is set to false in each pass and the other is left out of the map, so either
        // one has to be enough for the refusal.
        options.SetOptionValue(TString(option), TString(u"false"));
        AppConfig::GetInstance().SetAppOptions(options);
        const TString unknown(u"no-such-inserter");
        // The text "<broken" is not well-formed XML. If the document were parsed before the
        // options were looked at, a parse failure would come out instead of this message.
        ExpectFailure(
            session, [&] { session.CreateTable(kTempTable, TString(u"<broken"), kTop0Query); },
            "CreateTable: TempTable creation not supported by API");
        ExpectFailure(
            session, [&] { session.DropTable(kTempTable); }, "DropTable: TempTable creation not supported by API");
        ExpectFailure(
            session, [&] { session.MakeDataInserter(kTempTable); },
            "MakeDataInserter: TempTable creation not supported by API");
        ExpectFailure(
            session, [&] { session.InsertData(kTempTable, unknown, {}); },
            "InsertData: TempTable creation not supported by API");
        ExpectFailure(
            session, [&] { session.CommitInsertData(kTempTable, unknown); },
            "CommitInsertData: TempTable creation not supported by API");
        EXPECT_EQ(TableRows(session), std::vector<std::string>{"<no table>"});
        // Goes back to the empty map so that the next pass opens its session without the option
        // that this pass switched off.
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
    }
}

TEST_F(DataSessionTempTables, UnknownTablesInsertersAndMismatchesAreRefusedWithTheirTexts)
{
    DataSession &session = Open();
    DataSession &other = Open();
    // The other session now owns a table of the same name, so the two refusals that follow can't
    // be explained by the name being unknown everywhere.
    Create(other);
    // Another session's table of that name is not this session's.
    ExpectFailure(
        session, [&] { session.MakeDataInserter(kTempTable); }, "MakeDataInserter: Table does not exist");
    ExpectFailure(
        session, [&] { session.DropTable(kTempTable); }, "DropTable: Failed to drop table");

    Create(session);
    // The name is free in neither case by accident: this session created the table one step
    // earlier, so this second creation is a duplicate within one session.
    ExpectFailure(
        session, [&] { Create(session); }, "CreateTable: Unable to create table");
    // A fresh table name is used, so the duplicate check can't be what fails. The unclosed
    // document raises a DOMException, which ExpectFailure's plain text comparison would not
    // describe in full.
    const auto broken =
        Failure<DOMException>(session, [&] { session.CreateTable(TString(u"#t2"), TString(u"<a><b"), kTop0Query); });
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->GetMessage(), TString(u"CreateTable"));
    // The operation's name comes first and the parser's errors follow, so one error already makes
    // two messages. The exact number is left open because it depends on the parser.
    EXPECT_GE(broken->GetMessages().size(), 2u);

    // The second table has to exist, otherwise the refusals below could be about a missing table
    // and not about an inserter that belongs to another one.
    Create(session, TString(u"#other"));
    const TString id = NewInserter(session);
    Insert(session, id, Block(TempColumns(), {Row(1, u"a")}));
    ExpectFailure(
        session, [&] { session.InsertData(TString(u"#other"), id, Block(TempColumns(), {Row(2, u"b")})); },
        "InsertData: Mismatch between dataInserterId and tableName");
    ExpectFailure(
        session, [&] { session.CommitInsertData(TString(u"#other"), id); },
        "CommitInsertData: Mismatch between dataInserterId and tableName");
    ExpectFailure(
        session, [&] { session.InsertData(kTempTable, TString(u"nope"), Block(TempColumns(), {})); },
        "InsertData: Inserter not found");
    // Row 2 was sent under the wrong table name and must not have been buffered, and the refused
    // commit must not have used up the inserter. Hence the count is 1 and not 2 or 0.
    EXPECT_EQ(Commit(session, id), TString(u"1"));
    EXPECT_EQ(TableRows(session), std::vector<std::string>{"1|a"});
}

TEST_F(DataSessionTempTables, BlocksThatAreNotOursOrHaveOtherColumnsLeaveTheBufferUnchanged)
{
    DataSession &session = Open();
    Create(session);
    const TString id = NewInserter(session);
    // One good row goes in first. Without it, a buffer left unchanged and a buffer emptied by the
    // failure would look the same at the end.
    Insert(session, id, Block(TempColumns(), {Row(1, u"a")}));

    // Two bytes are taken off the end, which leaves row 2 whole and row 3 incomplete. The final
    // count of 1 shows that row 2 was not kept either: a block is taken entirely or not at all.
    std::vector<unsigned char> cut = Block(TempColumns(), {Row(2, u"b"), Row(3, u"c")});
    cut.resize(cut.size() - 2);
    // The same two columns in swapped order and without rows, so nothing but the header can be the
    // reason for the refusal.
    std::vector<unsigned char> otherColumns = Block({TempColumns()[1], TempColumns()[0]}, {});
    const struct
    {
        const char *name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"zero bytes", {}},
        {"not a block", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"other columns", otherColumns},
        {"cut inside a row", cut},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // All cases go to the same inserter one after another, so a row left behind by any of them
        // would still be there at the commit below.
        const auto failure =
            Failure<DataSourceException>(session, [&] { session.InsertData(kTempTable, id, testCase.bytes); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->GetType(), DataSourceExceptionTypes::kGeneral);
    }
    EXPECT_EQ(Commit(session, id), TString(u"1"));
    EXPECT_EQ(TableRows(session), std::vector<std::string>{"1|a"});
}

// The first half has a sink that refuses a row part of the way through a commit, the second a
// protocol without a sink. Both look at what the inserter still holds afterwards.
TEST_F(DataSessionTempTables, AFailingSinkKeepsTheInserterAndNoSinkInsertsNothing)
{
    // With the limit at 2 the sink takes rows 1 and 2 and refuses row 3. Row 4 has not been handed
    // over yet, so it is what the second commit delivers, with a count of 1.
    DataSession &failing = Open(PostgresRequest({{TestLayeredProtocol::attrSinkFailsAfter, TString(u"2")}}));
    Create(failing);
    const TString id = NewInserter(failing);
    Insert(failing, id, Block(TempColumns(), {Row(1, u"a"), Row(2, u"b"), Row(3, u"c"), Row(4, u"d")}));
    ExpectFailure(
        failing, [&] { failing.CommitInsertData(kTempTable, id); }, "The test inserter refuses the row.");
    // Rows 1 and 2 were accepted by the sink before the failure, yet they don't show in the table
    // after a commit that failed.
    EXPECT_EQ(TableRows(failing), std::vector<std::string>{});
    // The rows the sink was given before and at its failure are gone; the inserter stays with the
    // rest, which the next commit hands over.
    EXPECT_EQ(Commit(failing, id), TString(u"1"));
    EXPECT_EQ(TableRows(failing), std::vector<std::string>{"4|d"});

    DataSession &withoutSink = Open(PostgresRequest({{TestLayeredProtocol::attrNoSink, TString(u"1")}}));
    Create(withoutSink);
    const TString other = NewInserter(withoutSink);
    Insert(withoutSink, other, Block(TempColumns(), {Row(1, u"a")}));
    // The commit still counts the row and ends the inserter although no sink takes it; the table
    // simply stays empty.
    EXPECT_EQ(Commit(withoutSink, other), TString(u"1"));
    EXPECT_EQ(TableRows(withoutSink), std::vector<std::string>{});
    ExpectFailure(
        withoutSink, [&] { withoutSink.CommitInsertData(kTempTable, other); }, "CommitInsertData: Inserter not found");
}

// With temporary tables held as logical queries the channel keeps them in the logical-query state;
// opening an inserter used to look only in the query-function state and find no table.
TEST_F(DataSessionTempTables, AnInserterOpensForATableHeldAsALogicalQuery)
{
    DataSession &session = Open();
    // This table is created while the flag is still off, so it lands in the query-function state.
    // The last check needs it there.
    Create(session, TString(u"#query_function_tt"));
    FeatureFlags::GetMutable().Enable(FeatureIds::kLogicalQueryTempTables);
    Create(session);
    const TString sessionId = session.GetSessionContext()->GetSessionId();
    // Both states are asked, so the test fails if the table went to the wrong one and also if it
    // went to both.
    ASSERT_TRUE(
        DataServerLQTempTableState::GetInstance()->GetTempTable(sessionId, QualifiedName::ParseUnquoted(kTempTable)));
    EXPECT_FALSE(
        DataServerQFTempTableState::GetInstance()->GetTempTable(sessionId, QualifiedName::ParseUnquoted(kTempTable)));

    const TString id = NewInserter(session);
    EXPECT_EQ(Insert(session, id, Block(TempColumns(), {Row(7, u"q"), Row(8, u"r")})), TString(u"2"));
    EXPECT_EQ(Commit(session, id), TString(u"2"));
    // The definition is looked up again after the commit, and in the logical-query state, since
    // TableRows would not find this table.
    const auto definition =
        DataServerLQTempTableState::GetInstance()->GetTempTable(sessionId, QualifiedName::ParseUnquoted(kTempTable));
    ASSERT_TRUE(definition);
    EXPECT_EQ(Texts(*definition->GetRows()), (std::vector<std::string>{"7|q", "8|r"}));
    // The mode's own state only: a table of the other mode is not found.
    ExpectFailure(
        session, [&] { session.MakeDataInserter(TString(u"#query_function_tt")); },
        "MakeDataInserter: Table does not exist");
}

// The operation documents as a client sends them: Base64 blocks written by BinaryTupleWriter, and
// a broken one refused as type 4 without touching the inserter's rows.
TEST_F(DataSessionTempTables, ThroughTheServerBase64BlocksInsertAndABrokenOneChangesNothing)
{
    // Gives success and failure the same form: the root element's name plus its attributes, with
    // the text of a detail element added under "detail". The attributes are copied because the
    // document lives only inside this call.
    const auto send = [](const char16_t *operation, const AttributeMap &request) {
        const TString answer = DataServer::Dispatch(TString(operation), request);
        DOM document;
        EXPECT_TRUE(document.SetFromXMLString(answer)) << answer.toUtf8();
        const DOMElement *root = document.GetDocumentElement();
        // An answer that did not parse has already failed the test above; the empty pair keeps the
        // following lookups from using a null root.
        if (!root)
            return std::make_pair(TString(), AttributeMap());
        AttributeMap attributes = root->GetAttributes();
        if (const DOMElement *detail = root->GetElement(TString(XMLTokens::tagDetail)))
            attributes[u"detail"] = detail->GetText();
        return std::make_pair(root->GetName(), attributes);
    };
    AttributeMap create = PostgresRequest({{DataSession::attrWireFormat, TString(u"3")}});
    create[TString(XMLTokens::attrDatasource)] = TString(u"/data/sales.cds");
    const auto created = send(u"create.xml", create);
    ASSERT_EQ(created.first, TString(u"result"));
    const TString sessionId = LookupString(created.second, DataServer::attrSessionId);
    // Adds the session id and the table name that the requests below have in common, so a step
    // spells out just its own attributes.
    const auto inSession = [&](std::initializer_list<std::pair<const TString, TString>> extra) {
        AttributeMap request{
            {TString(DataServer::attrSessionId), sessionId}, {TString(DataConnectionAttrs::attrTablename), kTempTable}};
        request.insert(extra.begin(), extra.end());
        return request;
    };
    ASSERT_EQ(send(u"createTable.xml",
                  inSession({{TString(DataServer::attrQuery), kTop0Query},
                      {TString(MetadataRecordFormatter::tagMetadataRecords), MetadataDocument(TempColumns())}}))
                  .first,
        TString(u"result"));
    const TString first = LookupString(send(u"makeDataInserter.xml", inSession({})).second, u"data-inserter-id");
    const TString second = LookupString(send(u"makeDataInserter.xml", inSession({})).second, u"data-inserter-id");
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);

    const auto insert = [&](const TString &id, const TString &base64) {
        return send(
            u"insertData.xml", inSession({{TString(u"data-inserter-id"), id}, {TString(u"data-binary"), base64}}));
    };
    const auto base64 = [](const std::vector<unsigned char> &block) {
        return Base64Encode(std::vector<std::uint8_t>(block.begin(), block.end())).front();
    };
    EXPECT_EQ(
        LookupString(insert(first, base64(Block(TempColumns(), {Row(1, u"a"), Row(2, u"b")}))).second, u"tuple-count"),
        TString(u"2"));
    EXPECT_EQ(LookupString(insert(second, base64(Block(TempColumns(), {Row(9, u"z")}))).second, u"tuple-count"),
        TString(u"1"));
    // A character Base64 has no use for, in the middle of a good block.
    const TString good = base64(Block(TempColumns(), {Row(3, u"c")}));
    // The star goes in after four characters, the length of one Base64 group, and the rest stays
    // as it was: "ABCDEFGH" would become "ABCD*EFGH".
    const TString broken = good.left(4) + u"*" + good.mid(4);
    const auto refused = insert(first, broken);
    EXPECT_NE(refused.first, TString(u"result"));
    EXPECT_NE(LookupString(refused.second, u"detail").toUtf8().find("Base64"), std::string::npos);

    const auto commit = [&](const TString &id) {
        return LookupString(
            send(u"commitInsertData.xml", inSession({{TString(u"data-inserter-id"), id}})).second, u"tuple-count");
    };
    // A count of 2 and not 3 shows that row 3 of the broken block did not reach the buffer.
    EXPECT_EQ(commit(first), TString(u"2"));
    EXPECT_EQ(commit(second), TString(u"1"));
    // The table state is keyed by the session context's id, so the session is locked just long
    // enough to read it and unlocked again before the delete request.
    const RefCntPtr<DataSession> session = DataServer::GetInstance()->LockSession(sessionId);
    const TString contextId = session->GetSessionContext()->GetSessionId();
    DataServer::GetInstance()->UnlockSession(sessionId);
    const RefCntPtr<TuplesQueryFunction> definition =
        DataServerQFTempTableState::GetInstance()->GetTempTable(contextId, QualifiedName::ParseUnquoted(kTempTable));
    ASSERT_TRUE(definition);
    EXPECT_EQ(Texts(definition->GetTuples()), (std::vector<std::string>{"1|a", "2|b", "9|z"}));
    EXPECT_EQ(send(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).first, TString(u"result"));
}

// Sessions with equal connection attributes share the metadata cache, but a temporary table is
// one session's: its metadata used to be served to another session from the shared entry.
TEST_F(DataSessionTempTables, NoOtherSessionsCacheEntryServesATemporaryTable)
{
    DataSession &first = Open();
    DataSession &second = Open();
    // Equal connection information is the precondition of this test: if it differed, the two
    // sessions would not compete for one cache entry in the first place.
    ASSERT_EQ(first.GetConnectionInfo(), second.GetConnectionInfo());
    Create(first);
    // The second table has the same name but a different column, so an answer taken from the wrong
    // session shows up in the column names.
    MetadataRecord code(MetadataRecordClass::Column, TString(u"code"), OLEDBType::DBTYPE_WSTR, DT_STRING);
    code.SetRemoteAlias(u"X_code");
    Create(second, kTempTable, {code});

    // The counter belongs to the test protocol and not to this test, so the check below compares
    // with its value at this point.
    const std::size_t reads = TestLayeredProtocol::MetadataReads();
    const auto names = [&](DataSession &session) {
        std::vector<TString> result;
        for (const MetadataRecord &record :
            AnswerRecords(On(session, [&] { return session.ReadMetadata(kTempTable); })))
            result.push_back(record.GetRemoteName());
        return result;
    };
    EXPECT_EQ(names(first), (std::vector<TString>{TString(u"id"), TString(u"name")}));
    EXPECT_EQ(names(second), std::vector<TString>{TString(u"code")});
    EXPECT_EQ(names(first), (std::vector<TString>{TString(u"id"), TString(u"name")}));
    // Three calls must cause three reads by the protocol. The third repeats the first, so a
    // table's metadata is not served from the cache even to the session that owns it.
    EXPECT_EQ(TestLayeredProtocol::MetadataReads(), reads + 3);

    // Builds the lookup from the shared connection information and the table name. Finding nothing
    // under it shows that the reads did not store an entry either.
    AttributeMap lookup = first.GetConnectionInfo();
    lookup[DataConnectionAttrs::attrTablename] = kTempTable;
    std::unique_ptr<ExternalCacheHint> hint;
    EXPECT_FALSE(m_cache->GetCachedMetadata(lookup, TString(), hint));
}

} // namespace
