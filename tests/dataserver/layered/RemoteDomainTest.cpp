// The remote-domain class: its protocol over the built-in remote query sessions and over sessions
// a test factory scripts (the one reconnect, what the sessions are given), and its connection's
// table metadata with the failure mapping.
#include "dataserver/layered/RemoteDomainConnection.h"
#include "dataserver/layered/RemoteDomainProtocol.h"
#include "dataserver/layered/RemoteQuerySessionProvider.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/CorvaneException.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <thread>

namespace RemoteDomainTests {

// What the scripted sessions of one test do and saw; shared by every session the factory makes.
struct SessionScript
{
    // Per call, in order: 0 answers, any other number is the type of the DataSourceException raised.
    std::deque<int> runQueryOutcomes;
    // Works like the queue above, but for metadata calls, so a test can fail one kind of call
    // without touching the other.
    std::deque<int> readMetadataOutcomes;
    // What a metadata call that is answered hands out, in place of whatever the caller's list
    // held.
    std::vector<MetadataRecord> records;
    // Gets one entry for each session made, so its size is both the number of sessions so far and
    // the number of the newest one.
    std::vector<TString> rqsPaths;
    std::vector<TString> connectionElements;
    // Filled before the outcome is drawn, so requests that then fail are counted as well.
    std::vector<AttributeMap> metadataRequests;
    int queriesAnswered = 0;
};

// Follows the shared script and carries its own number, which shows up in the row it answers and
// in the text of its failures. That is how a test tells which session served a call.
class ScriptedSession : public RemoteQuerySessionProvider
{
public:
    ScriptedSession(SessionScript &script, int generation) : m_script(script), m_generation(generation) { }

    void ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override
    {
        m_script.metadataRequests.push_back(attributes);
        // May throw, in which case the caller's records stay as they were; the list is replaced
        // only after this.
        Outcome(m_script.readMetadataOutcomes);
        records = m_script.records;
    }
    RefCntPtr<TupleSource> RunQuery(const RawQuery &, const std::vector<MetadataRecord> &columns) override
    {
        Outcome(m_script.runQueryOutcomes);
        ++m_script.queriesAnswered;
        // The session that answered is told by the one value of the row.
        MemoryTupleSource::Rows rows;
        // The row always has this one value, even where a test passes no columns, since
        // AnsweringSession reads it by position.
        rows.push_back(new Tuple({DataValue(static_cast<int64_t>(m_generation))}));
        return new MemoryTupleSource(columns, std::move(rows));
    }

private:
    // Draws the next scripted outcome. With {1, 1} two calls fail with type 1 and the third is
    // answered, because an empty queue means success.
    void Outcome(std::deque<int> &outcomes)
    {
        if (outcomes.empty())
            return;
        const int type = outcomes.front();
        // Removed before the throw, so that a failure is used up and a retry meets the next
        // outcome rather than the same one.
        outcomes.pop_front();
        if (type != 0)
            throw DataSourceException(
                TString(u"session ") + TString::number(m_generation) + u" failed with type " + TString::number(type),
                type);
    }

    // A reference, so that all sessions draw from one queue and a reset of the script by
    // assignment reaches those already made. The script has to outlive them.
    SessionScript &m_script;
    int m_generation;
};

class ScriptedSessionFactory : public RemoteQuerySessionProviderFactory
{
public:
    explicit ScriptedSessionFactory(SessionScript &script) : m_script(script) { }

    RefCntPtr<RemoteQuerySessionProvider> MakeProvider(const TString &rqsPath, const TString &connectionXML) override
    {
        // The path is recorded before the size is taken as the session's number, so numbers start
        // at 1.
        m_script.rqsPaths.push_back(rqsPath);
        m_script.connectionElements.push_back(connectionXML);
        return new ScriptedSession(m_script, static_cast<int>(m_script.rqsPaths.size()));
    }

private:
    SessionScript &m_script;
};

// The remote sessions answer in this class's dialect, which the connectors register; here a test's.
const BaseDialect *RemoteSessionTestDialect(const VersionNumber &version)
{
    // Static because callers get a pointer to it that has to stay valid after the return. Versions
    // other than 9.0.0 get null.
    static const SQLDialect nine(TString(u"mssql"), VersionNumber(9, 0, 0), TString(u"["), TString(u"]"));
    return version == VersionNumber(9, 0, 0) ? &nine : nullptr;
}

// Holds both attributes that must not show up in the connection element, the RQS path and the
// database variables, so that a test can see them being dropped.
AttributeMap RemoteAttributes()
{
    return {{TString(DataConnectionAttrs::attrClass), TString(RemoteDomainConstants::valueClassAttr)},
        {TString(DataConnectionAttrs::attrName), TString(u"remote.1")},
        {TString(RemoteDomainConstants::attrRQSPath), TString(u"/sessions/42")},
        {TString(DataConnectionAttrs::attrServer), TString(u"rqs.example.com")},
        {TString(DataConnectionAttrs::attrDatabaseVariables), TString(u"<variables/>")}};
}

RawQuery RemoteQuery()
{
    return RawQuery(TString(u"SELECT 1"), QC_DATA, false, false, false, true);
}

// Takes the first value of the first row as the session's number. The -1 for a null or empty
// result cannot be mistaken for a session, as their numbers start at 1.
int64_t AnsweringSession(const RefCntPtr<TupleSource> &rows)
{
    if (!rows || !rows->HasMoreTuples()) {
        ADD_FAILURE() << "no row";
        return -1;
    }
    return rows->NextTuple()->GetDataValue(0).GetInt();
}

// Puts the scripted factory in place for the length of one test, so that a protocol made inside it
// gets sessions that follow m_script.
class RemoteDomainScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Protocol::RegisterProtocol(
            TString(RemoteDomainConstants::valueClassAttr),
            [](const AttributeMap &attributes) -> RefCntPtr<IProtocol> { return new RemoteDomainProtocol(attributes); },
            nullptr, nullptr, nullptr);
        DataConnectionImpls::Register(TString(u"mssql"), nullptr, &RemoteSessionTestDialect, nullptr);
        // The factory is process-wide, so the one before it is kept and put back in TearDown.
        // Otherwise the pointer would still be installed after the fixture is gone, and the
        // built-in tests would not get the built-in factory.
        m_previous = RemoteQuerySessionProviderFactory::Install(&m_factory);
    }
    void TearDown() override { RemoteQuerySessionProviderFactory::Install(m_previous); }

    SessionScript m_script;
    // Refers to m_script and is therefore declared after it, which also means it is destroyed
    // first.
    ScriptedSessionFactory m_factory{m_script};
    RemoteQuerySessionProviderFactory *m_previous = nullptr;
};

TEST(RemoteDomainBuiltIn, SessionsReportNoMetadataAndNoRows)
{
    Protocol::RegisterProtocol(
        TString(RemoteDomainConstants::valueClassAttr),
        [](const AttributeMap &attributes) -> RefCntPtr<IProtocol> { return new RemoteDomainProtocol(attributes); },
        nullptr, nullptr, nullptr);
    // A null answer shows that no other factory was installed, so the sessions below are the
    // built-in ones.
    ASSERT_EQ(RemoteQuerySessionProviderFactory::Install(nullptr), nullptr);

    RefCntPtr<RemoteDomainConnection> connection(new RemoteDomainConnection(RemoteAttributes()));
    // The relation is set before the read because this connection requires it, as
    // RequiresRelationSettingBeforeReading answers in the next test.
    connection->SetRelation(new SQLTableRelation(TString(u"remote.1"), TString(u"orders"),
        QualifiedName::ParseUnquoted(TString(u"orders")), AttributeMap(), {}));
    connection->Connect(false);
    EXPECT_FALSE(connection->IsConnected()) << "the connection keeps no protocol of its own";
    // Starts with a leftover record, so that an empty list afterwards proves it was cleared and
    // not just left alone.
    std::vector<MetadataRecord> records{MetadataRecord(MetadataRecordClass::Column, TString(u"stale"), 0, DT_STRING)};
    connection->ReadMetadata(records);
    EXPECT_TRUE(records.empty());

    RemoteDomainProtocol protocol(RemoteAttributes());
    // Having no rows is told by a null source, not by an empty one, so a caller has to check
    // before reading.
    EXPECT_EQ(protocol.RunQuery(RemoteQuery(), {}), nullptr);
    EXPECT_EQ(protocol.EnumerateTables(AttributeMap()), nullptr);
    EXPECT_EQ(protocol.ExtendedQuery(AttributeMap()), nullptr);
    std::vector<TString> names{TString(u"left over")};
    protocol.EnumerateDatabases(AttributeMap(), names);
    EXPECT_TRUE(names.empty());
    // Filled again because the call before emptied the list; otherwise the schema check would pass
    // without the call doing anything.
    names.push_back(TString(u"left over"));
    protocol.EnumerateSchemas(AttributeMap(), names);
    EXPECT_TRUE(names.empty());
}

TEST(RemoteDomainBuiltIn, ConnectionUsesTheDataEngineDialectAndCopiesKeepIt)
{
    RemoteDomainConnection connection(RemoteAttributes());
    EXPECT_EQ(connection.GetDialect(), DataEngineDialect::Singleton());
    EXPECT_TRUE(connection.RequiresRelationSettingBeforeReading());
    const RefCntPtr<DataConnection> copy = connection.Clone();
    // Clone returns the base type, so the cast also proves that the copy is still a remote-domain
    // connection.
    const auto *remote = dynamic_cast<const RemoteDomainConnection *>(copy.get());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->GetDialect(), DataEngineDialect::Singleton());
    EXPECT_EQ(remote->GetConnectionAttributes(), connection.GetConnectionAttributes());
}

// The built-in factory is made once, whatever thread asks first (a thread-sanitizer build sees a
// race of a first use outside the guard).
TEST(RemoteDomainBuiltIn, GetInstanceFromManyThreadsAtOnceYieldsOneFactory)
{
    // Sized before the threads start: each thread writes its own element and the vector never
    // reallocates, so no lock is needed. The index is captured by value because the loop goes on
    // changing it.
    std::vector<RemoteQuerySessionProviderFactory *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < seen.size(); ++index)
        threads.emplace_back([&seen, index] { seen[index] = &RemoteQuerySessionProviderFactory::GetInstance(); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(std::set<RemoteQuerySessionProviderFactory *>(seen.begin(), seen.end()).size(), 1u);

    SessionScript script;
    ScriptedSessionFactory installed(script);
    RemoteQuerySessionProviderFactory *const builtIn = seen.front();
    // The null answer shows that the built-in factory, although it exists by now, is not reported
    // as an installed one.
    EXPECT_EQ(RemoteQuerySessionProviderFactory::Install(&installed), nullptr);
    EXPECT_EQ(&RemoteQuerySessionProviderFactory::GetInstance(), &installed);
    // Uninstalls before the local factory goes out of scope. The check after it shows that the
    // same built-in object comes back, not a newly made one.
    EXPECT_EQ(RemoteQuerySessionProviderFactory::Install(nullptr), &installed);
    EXPECT_EQ(&RemoteQuerySessionProviderFactory::GetInstance(), builtIn);
}

TEST(RemoteDomainBuiltIn, ChannelAttributesWithoutTheRQSPathAreALogicFailure)
{
    AttributeMap attributes = RemoteAttributes();
    attributes.erase(TString(RemoteDomainConstants::attrRQSPath));
    try {
        RemoteDomainProtocol protocol(attributes);
        FAIL() << "a protocol was made without an RQS path";
    } catch (const LogicException &failure) {
        // Compares the text of the failed condition itself, so renaming a variable in that check
        // in the protocol breaks this test.
        EXPECT_EQ(failure.GetExpression(), TString(u"rqsPathAttrPointer != inAttr.end()"));
    }
}

TEST_F(RemoteDomainScripted, TheSessionGetsTheRQSPathAndAConnectionElementWithoutItOrTheVariables)
{
    // Making the protocol is enough to make its first session; the checks below run before any
    // query or metadata call.
    RemoteDomainProtocol protocol(RemoteAttributes());
    ASSERT_EQ(m_script.rqsPaths, std::vector<TString>{TString(u"/sessions/42")});
    DOM element;
    ASSERT_TRUE(element.SetFromXMLString(m_script.connectionElements.front()));
    ASSERT_EQ(element.GetDocumentElement()->GetName(), XMLTokens::tagConnection);
    // The expected element is worked out from the full attributes less the two dropped ones, which
    // leaves the class, the name and the server.
    AttributeMap expected = RemoteAttributes();
    expected.erase(TString(RemoteDomainConstants::attrRQSPath));
    expected.erase(TString(DataConnectionAttrs::attrDatabaseVariables));
    EXPECT_EQ(element.GetDocumentElement()->GetAttributes(), expected);
    EXPECT_EQ(element.GetDocumentElement()->GetChildCount(), 0u);

    EXPECT_FALSE(RemoteDomainProtocol::RQSChannel::FormatConnection(RemoteAttributes()).contains(u"rqs-path"));

    std::vector<MetadataRecord> records;
    // The path is dropped from the attributes of a single request too, and the table name beside
    // it has to arrive unchanged.
    protocol.ReadMetadata(AttributeMap{{TString(RemoteDomainConstants::attrRQSPath), TString(u"/elsewhere")},
                              {TString(DataConnectionAttrs::attrTablename), TString(u"orders")}},
        records);
    ASSERT_EQ(m_script.metadataRequests.size(), 1u);
    // The extra parentheses keep the commas inside the braces from being read as separators of the
    // macro's arguments.
    EXPECT_EQ(m_script.metadataRequests.front(),
        (AttributeMap{{TString(DataConnectionAttrs::attrTablename), TString(u"orders")}}));
}

TEST_F(RemoteDomainScripted, GetBaseDialectAnswersTheMssqlDialectAtNine)
{
    RemoteDomainProtocol protocol(RemoteAttributes());
    // The registered lookup answers for version 9.0.0 alone, so a dialect coming back also shows
    // which version was asked for.
    const BaseDialect *dialect = protocol.GetBaseDialect();
    ASSERT_NE(dialect, nullptr);
    EXPECT_EQ(dialect->GetClass(), TString(u"mssql"));
    EXPECT_EQ(dialect->GetVersion(), VersionNumber(9, 0, 0));
}

// The one reconnect of a query: which session answers, or which failure arrives, and how many
// sessions were made.
TEST_F(RemoteDomainScripted, AQueryReconnectsOnceOnALostLink)
{
    struct Case
    {
        const char *name;
        std::deque<int> outcomes;
        int answeringSession; // 0: the call fails
        int failureType;
        // The session whose failure has to reach the caller, read from the message. After two lost
        // links it is 2, so the first failure must not be the one reported.
        int failingSession;
        size_t sessionsMade;
    };
    // With {1}, session 1 fails, session 2 is made and answers. With {1, 1}, session 2 fails as
    // well and no third is made. With {3, 1}, type 3 goes straight to the caller and the 1 is
    // never drawn.
    const Case cases[] = {
        {"answered at once", {}, 1, 0, 0, 1},
        {"lost link, then answered", {1}, 2, 0, 0, 2},
        {"lost link twice: the second failure", {1, 1}, 0, 1, 2, 2},
        {"another failure is not retried", {4}, 0, 4, 1, 1},
        {"a lost link after another failure is not reached", {3, 1}, 0, 3, 1, 1},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Resets the script in place, as the factory keeps a reference to it. The session numbers
        // start from 1 again for each case.
        m_script = SessionScript();
        m_script.runQueryOutcomes = testCase.outcomes;
        RemoteDomainProtocol protocol(RemoteAttributes());
        if (testCase.answeringSession != 0) {
            EXPECT_EQ(AnsweringSession(protocol.RunQuery(RemoteQuery(), {})), testCase.answeringSession);
        } else {
            try {
                protocol.RunQuery(RemoteQuery(), {});
                ADD_FAILURE() << "the query was answered";
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetType(), testCase.failureType);
                EXPECT_EQ(failure.GetMessage(),
                    TString(u"session ") + TString::number(testCase.failingSession) + u" failed with type " +
                        TString::number(testCase.failureType));
            }
        }
        EXPECT_EQ(m_script.rqsPaths.size(), testCase.sessionsMade);
        // Each call has its own retry, and the fresh session stays.
        m_script.runQueryOutcomes = {1};
        // The session left by the first call loses its link and one more is made. In the case that
        // already used two sessions, the third answers; had the retry been allowed once per
        // protocol, this call would fail.
        EXPECT_EQ(AnsweringSession(protocol.RunQuery(RemoteQuery(), {})), static_cast<int>(testCase.sessionsMade) + 1);
    }
}

TEST_F(RemoteDomainScripted, MetadataIsAskedOnceAndByQueryNotAtAll)
{
    RemoteDomainProtocol protocol(RemoteAttributes());
    // Only one failure is queued, so a retry would be answered and no exception would come. That
    // is what the FAIL below reports.
    m_script.readMetadataOutcomes = {1};
    std::vector<MetadataRecord> records;
    try {
        protocol.ReadMetadata(AttributeMap(), records);
        FAIL() << "a lost link was retried";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 1);
    }
    EXPECT_EQ(m_script.rqsPaths.size(), 1u);

    try {
        protocol.ReadMetadata(RemoteQuery(), records);
        FAIL() << "metadata was read by a query";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
        EXPECT_EQ(failure.GetMessage(), LookupTStr(366007309));
    }
    // Still the one request from the first call: the overload that takes a query fails without
    // asking the session.
    EXPECT_EQ(m_script.metadataRequests.size(), 1u);
}

TEST_F(RemoteDomainScripted, TableMetadataIsReadWithTheEncodedRelationAndReplacesTheList)
{
    m_script.records = {MetadataRecord(MetadataRecordClass::Column, TString(u"id"), 4, DT_INTEGER),
        MetadataRecord(MetadataRecordClass::Column, TString(u"label"), 12, DT_STRING)};
    RemoteDomainConnection connection(RemoteAttributes());
    const RefCntPtr<SQLTableRelation> relation(new SQLTableRelation(TString(u"remote.1"), TString(u"orders"),
        QualifiedName::ParseLocal(TString(u"public.orders")), AttributeMap(), {}));
    connection.SetRelation(relation);
    std::vector<MetadataRecord> records{MetadataRecord(MetadataRecordClass::Column, TString(u"stale"), 0, DT_STRING)};
    // No Connect comes before this; the read gets its session by itself.
    connection.ReadMetadata(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].GetRemoteName(), TString(u"id"));
    EXPECT_EQ(records[1].GetRemoteName(), TString(u"label"));

    ASSERT_EQ(m_script.metadataRequests.size(), 1u);
    const AttributeMap &request = m_script.metadataRequests.front();
    // The encoded relation is all that is sent with the request; the connection's own attributes
    // went to the session when it was made.
    ASSERT_EQ(request.size(), 1u);
    const TString encoded = LookupString(request, SQLLayeredConstants::attrEncodedRelation);
    EXPECT_EQ(encoded, RemoteDomainConnection::FormatRelation(relation.get()));
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(encoded));
    // Parsing the text back and comparing the table names shows that the encoding keeps the two
    // parts of public.orders apart.
    const RefCntPtr<SQLRelation> decoded = SQLRelationParser().BuildRelation(*document.GetDocumentElement());
    const auto *table = dynamic_cast<const SQLTableRelation *>(decoded.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetTableName(), relation->GetTableName());
    // A null relation is allowed and gives an empty text.
    EXPECT_EQ(RemoteDomainConnection::FormatRelation(nullptr), TString());
}

// A failure while a table's metadata is read names the table and becomes a connect failure, but for
// the extract's own failures and the table-metadata failure, whose type stays.
TEST_F(RemoteDomainScripted, TableMetadataFailuresAreMappedByType)
{
    struct Case
    {
        int thrown;
        // Parsed as a qualified name, so public.orders becomes two parts and is shown as
        // [public].[orders] in the stacked message.
        const char16_t *table;
        int expectedType;
        const char16_t *stackedName; // null: nothing stacked
    };
    // Types 1 and 4 turn into 3 and the table is named. Type 18 keeps its type but the table is
    // still named. Types 50 and 51 pass with their type and messages unchanged.
    const Case cases[] = {
        {1, u"orders", 3, u"orders"},
        {4, u"public.orders", 3, u"[public].[orders]"},
        {18, u"orders", 18, u"orders"},
        {50, u"orders", 50, nullptr},
        {51, u"public.orders", 51, nullptr},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.thrown);
        m_script = SessionScript();
        m_script.readMetadataOutcomes = {testCase.thrown};
        RemoteDomainConnection connection(RemoteAttributes());
        connection.SetRelation(new SQLTableRelation(TString(u"remote.1"), TString(u"orders"),
            QualifiedName::ParseLocal(TString(testCase.table)), AttributeMap(), {}));
        std::vector<MetadataRecord> records;
        try {
            connection.ReadMetadata(records);
            ADD_FAILURE() << "the failure was swallowed";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), testCase.expectedType);
            // The scripted exception carries only a message and a type, so the connection's name
            // is added on the way out, also for the types that are not mapped.
            EXPECT_EQ(failure.GetConnectionName(), TString(u"remote.1"));
            // The session's own message stays first and the one naming the table follows it. For
            // type 4 on public.orders that is "session 1 failed with type 4" and then the text
            // with [public].[orders].
            std::vector<TString> expected{TString(u"session 1 failed with type ") + TString::number(testCase.thrown)};
            if (testCase.stackedName)
                expected.push_back(LookupTFmtStr(253752120).arg(TString(testCase.stackedName)));
            EXPECT_EQ(failure.GetMessages(), expected);
        }
    }
}

} // namespace RemoteDomainTests
