// The layered protocol over a scripted channel handed to it: the channel choice, the retry rule,
// the data source record's rewrite, the fixed answers, the normaliser and the clean-up at
// destruction.
#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/layered/SQLLayeredConnection.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/SynchronizedProtocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <functional>
#include <map>

namespace LayeredProtocolTests {

using LayeredProtocolNs::Channel;

// What the scripted channels of one test do and saw; shared by a channel and its clones.
struct ChannelScript
{
    // Per operation name, the types of the DataSourceExceptions its next calls raise.
    std::map<std::string, std::deque<int>> failures;
    // Operations in call order, written as name, "@" and generation, for example "RunQuery@1" for
    // a query that reached the first clone.
    std::vector<std::string> calls;
    // Counts every construction, so clones are included here as well as in the counter below.
    int channelsMade = 0;
    int clones = 0;
    // What ReadMetadata answers; it replaces whatever the caller's vector held.
    std::vector<MetadataRecord> records;
    // Tables whose drop is refused with a general failure. Refused tables do not appear in the
    // list of dropped ones.
    std::set<TString> undroppable;
    std::vector<TString> dropped;
    bool lastModifiedFails = false;
    // Kept only to be compared with null. The query belongs to the caller and may be gone once
    // CreateTable returns, which is why its text is copied separately.
    const RawQuery *lastCreateQuery = nullptr;
    TString lastCreateText;
};

// Channels find their script through this pointer, even when a protocol's destruction makes them
// drop tables. It is valid from SetUp to TearDown, so every protocol of a test must be gone by the
// end of the test body.
ChannelScript *g_script = nullptr;

// Stands in for a real channel: an operation that goes through Call is recorded and can be made to
// fail, and the generation number tells a fresh channel from the one it replaced.
class ScriptedChannel : public Channel
{
public:
    explicit ScriptedChannel(int generation) : m_generation(generation) { ++g_script->channelsMade; }

    int Generation() const { return m_generation; }

    // The clone carries the next generation number, so a protocol's retries can be read off its
    // current channel. The caller receives a bare new object and has to take ownership of it.
    Channel *Clone() const override
    {
        ++g_script->clones;
        return new ScriptedChannel(m_generation + 1);
    }
    // The failure is a plain CorvaneException and not a DataSourceException with a type, and the
    // fallback is ignored, so a fallback seen by a test must come from the protocol itself.
    DataValue GetLastModifiedDateTime(const DateTime &fallback) override
    {
        Call("GetLastModifiedDateTime");
        if (g_script->lastModifiedFails)
            throw CorvaneException(TString(u"no publish time"));
        (void)fallback;
        return DataValue(DateTime(2026, 1, 2, 3, 4, 5));
    }
    void Connect() override { Call("Connect"); }
    // Points into the channel itself, so the pointer is good only as long as this channel lives.
    const BaseDialect *GetBaseDialect() const override { return &m_dialect; }
    const SecondaryDialects *GetSecondaryDialects() const override { return nullptr; }
    Collation GetCollation() override
    {
        Call("GetCollation");
        return GetBinaryCollation();
    }
    // Neither version question goes through Call, so they leave no trace in the recorded calls and
    // cannot be scripted to fail.
    const VersionNumber &GetServerVersion() const override { return m_version; }
    const VersionNumber &GetQueryVersion() const override { return m_version; }
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &) override
    {
        Call("ExtendedQuery");
        return nullptr;
    }
    RefCntPtr<TupleSource> RunQuery(const RawQuery &, const std::vector<MetadataRecord> &) override
    {
        // The null result is enough here, since the tests look at which calls arrived and not at
        // rows.
        Call("RunQuery");
        return nullptr;
    }
    void ReadMetadata(const AttributeMap &, std::vector<MetadataRecord> &records) override
    {
        // Call comes before the assignment, so a scripted failure leaves the caller's records as
        // they were.
        Call("ReadMetadata");
        records = g_script->records;
    }
    bool CreateTable(const QualifiedName &, const std::vector<MetadataRecord> &, const RawQuery *query) override
    {
        Call("CreateTable");
        g_script->lastCreateQuery = query;
        g_script->lastCreateText = query ? query->GetQueryString() : TString();
        return true;
    }
    bool DropTable(const QualifiedName &name) override
    {
        Call("DropTable");
        // Only the last component of the name identifies the table to the script, so "#b" is
        // refused whatever qualifies it.
        const TString table = name.GetComponents().back();
        if (g_script->undroppable.count(table))
            throw DataSourceException(TString(u"cannot drop"), DataSourceExceptionTypes::kGeneral);
        g_script->dropped.push_back(table);
        return true;
    }
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &, const std::vector<MetadataRecord> &, RefCntPtr<TupleSource>) override
    {
        Call("MakeDataInserter");
        return nullptr;
    }
    DialectRefs GetDialectRefs() override { return {}; }

private:
    // Records the call first and then raises the next scripted failure, if there is one. With one
    // link failure queued for RunQuery, the call on generation 0 is noted as RunQuery@0 and
    // throws, and the repeat on the clone is noted as RunQuery@1 and succeeds.
    void Call(const std::string &operation)
    {
        g_script->calls.push_back(operation + "@" + std::to_string(m_generation));
        // The subscript creates an empty queue for an operation that was never scripted, which
        // then simply succeeds.
        std::deque<int> &pending = g_script->failures[operation];
        if (pending.empty())
            return;
        const int type = pending.front();
        // Removed before the throw, so each failure is used once. The queue is shared by all
        // generations, which is how two entries make both the first attempt and its repeat fail.
        pending.pop_front();
        throw DataSourceException(TString::fromUtf8(operation + " failed"), type);
    }

    int m_generation;
    SQLDialect m_dialect{TString(u"scripted"), VersionNumber(1, 0, 0)};
    VersionNumber m_version{1, 2, 0};
};

// Each secret and identity has a text of its own, so that a test can search logs and definitions
// for exactly that one. The address is not contacted when the protocol is handed a scripted
// channel.
AttributeMap WebAttributes(const char16_t *channel = SQLLayeredConstants::channelHTTPS)
{
    return {{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
        {TString(SQLLayeredConstants::attrChannel), TString(channel)},
        {TString(DataConnectionAttrs::attrServer), TString(u"127.0.0.1")},
        {TString(DataConnectionAttrs::attrPort), TString(u"8443")},
        {TString(DataConnectionAttrs::attrDatabase), TString(u"sales")},
        {TString(DataConnectionAttrs::attrUsername), TString(u"ann")},
        {TString(DataConnectionAttrs::attrPassword), TString(u"pw-layered-1")},
        {TString(u"keychain"), TString(u"<keychain>kc-secret-2</keychain>")},
        {TString(DataConnectionAttrs::attrFederatedKeychain), TString(u"fk-secret-3")},
        {TString(DataConnectionAttrs::attrServerUserId), TString(u"user-17")},
        {TString(DataConnectionAttrs::attrDatabaseVariables), TString(u"<variables/>")},
        {TString(u"custom-option"), TString(u"x")}};
}

class LayeredProtocolScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_script = &m_script;
        // As the connector providers register the class: the protocol normalises through it.
        Protocol::RegisterProtocol(
            TString(SQLLayeredConstants::valueClassAttr),
            [](const AttributeMap &attributes) -> RefCntPtr<IProtocol> { return new LayeredProtocol(attributes); },
            &LayeredProtocol::NormalizeConnectionAttributes, nullptr, &ProtocolBase::MatchesConnectionAttr);
        // The log goes to a folder of this test's own, so searches see only what this test wrote.
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
    }
    // The log, the feature flags and the server mode are process-wide. They are put back here so
    // that a test that changed them, or stopped halfway, does not affect the next one.
    void TearDown() override
    {
        g_script = nullptr;
        LogImpl::Get().SetDetail(TString());
        LogImpl::Get().Close();
        FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
        AppConfig::GetInstance().SetIsServer(false);
    }

    // Handing over a channel bypasses the choice made from the attributes, so no test using this
    // reaches for a server.
    static RefCntPtr<LayeredProtocol> Make(const AttributeMap &attributes = WebAttributes())
    {
        return RefCntPtr<LayeredProtocol>(new LayeredProtocol(attributes, new ScriptedChannel(0)));
    }
    static int Generation(const LayeredProtocol &protocol)
    {
        // The unchecked cast holds because Make supplies a ScriptedChannel and its Clone returns
        // nothing else.
        return static_cast<const ScriptedChannel *>(protocol.GetChannel())->Generation();
    }
    std::string Log()
    {
        // Closing first gets buffered lines into the file before it is read. The log is then
        // opened again so that the test can go on logging.
        LogImpl::Get().Close();
        std::ifstream file(m_folder / "log.txt");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
        return text;
    }

    ChannelScript m_script;
    CorTest::TempDir m_folder;
};

// A loopback port bound but not listening: a connection to it is refused at once.
class RefusingLoopbackPort
{
public:
    RefusingLoopbackPort()
    {
        // The address structure starts zeroed, so the port passed to bind is 0 and the system
        // picks a free one. getsockname then tells which it was.
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The checks run left to right and stop at the first failure, so bind is not tried on an
        // invalid socket and the port is read only after a successful bind.
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("no loopback port");
        m_port = ntohs(address.sin_port);
    }
    // Closing gives the port back, after which another process may listen on it. The object must
    // therefore live as long as connections are expected to be refused.
    ~RefusingLoopbackPort() { ::close(m_socket); }
    // A copy would close the same descriptor a second time, possibly after the number had been
    // reused.
    RefusingLoopbackPort(const RefusingLoopbackPort &) = delete;
    RefusingLoopbackPort &operator=(const RefusingLoopbackPort &) = delete;
    unsigned Port() const { return m_port; }

private:
    int m_socket = -1;
    unsigned m_port = 0;
};

TEST(LayeredProtocolChannelChoice, AMissingOrUnknownChannelIsRefusedAndHttpOrHttpsReachForTheServer)
{
    struct Case
    {
        const char *name;
        const char16_t *channel; // null: no channel attribute
        uint32_t textId; // 0: the web channel's own failure to reach the server
    };
    // "File" is refused with the same text as "ftp", so channel names are compared with regard to
    // case. The missing attribute has a text of its own.
    const Case cases[] = {{"missing", nullptr, 1232588887}, {"unknown", u"ftp", 990467934},
        {"case differs", u"File", 990467934}, {"http", SQLLayeredConstants::channelHTTP, 0},
        {"https", SQLLayeredConstants::channelHTTPS, 0}};
    const RefusingLoopbackPort refusing;
    // A default proxy replaces the machine's settings, which could otherwise send the request
    // elsewhere than the refusing port. The hook is process-wide and is removed after the loop.
    TNetworkProxy::SetSystemProxySourceForTesting([](const TString &) { return TNetworkProxy(); });
    for (const Case &testCase : cases) {
        AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
            {TString(DataConnectionAttrs::attrServer), TString(u"127.0.0.1")},
            {TString(DataConnectionAttrs::attrPort), TString::number(refusing.Port())}};
        if (testCase.channel)
            attributes[TString(SQLLayeredConstants::attrChannel)] = TString(testCase.channel);
        try {
            // Made without a channel, so the constructor has to choose one from the attributes.
            // Each of the cases must end in an exception.
            LayeredProtocol protocol(attributes);
            ADD_FAILURE() << testCase.name << ": made a protocol";
        } catch (const DataSourceException &failure) {
            // A text number of 0 means the channel name was accepted, so ending up in this handler
            // would be the wrong kind of failure for http and https.
            EXPECT_TRUE(testCase.textId) << testCase.name << ": " << failure.GetMessage().toUtf8();
            EXPECT_EQ(failure.GetMessage(), LookupTStr(testCase.textId)) << testCase.name;
            // Without this, a text number that looks up to nothing would match an equally empty
            // message.
            EXPECT_FALSE(failure.GetMessage().empty()) << testCase.name;
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral) << testCase.name;
        } catch (const CorvaneException &failure) {
            // The web channel was made and could not reach the server: the requestor's own failure.
            EXPECT_FALSE(testCase.textId) << testCase.name << ": " << failure.GetMessage().toUtf8();
            EXPECT_NE(failure.GetMessage().toUtf8().find("127.0.0.1"), std::string::npos) << testCase.name;
        }
    }
    TNetworkProxy::SetSystemProxySourceForTesting(nullptr);
}

TEST_F(LayeredProtocolScripted, RetryingOperationsRunOnceMoreOnAFreshChannelAfterALinkFailure)
{
    struct Case
    {
        const char *operation;
        std::function<void(LayeredProtocol &)> call;
    };
    const Case cases[] = {
        {"Connect", [](LayeredProtocol &protocol) { protocol.EnsureConnected(); }},
        {"GetCollation", [](LayeredProtocol &protocol) { protocol.GetCollation(); }},
        {"ReadMetadata",
            [](LayeredProtocol &protocol) {
                std::vector<MetadataRecord> records;
                protocol.ReadMetadata(AttributeMap(), records);
            }},
        {"RunQuery",
            [](LayeredProtocol &protocol) {
                protocol.RunQuery(RawQuery(TString(u"<sqllayered/>"), false, false, false, true), {});
            }},
    };
    for (const Case &testCase : cases) {
        // A new protocol starts at generation 0 for each operation, but the script is shared by
        // all of them, so its clone counter is reset by hand.
        const RefCntPtr<LayeredProtocol> protocol = Make();
        m_script.clones = 0;
        // One link failure: the fresh channel answers, and serves from then on.
        m_script.failures[testCase.operation] = {DataSourceExceptionTypes::kLinkFailure};
        testCase.call(*protocol);
        // The call on generation 0 failed, one clone was made and answered, and the protocol keeps
        // that clone as its channel.
        EXPECT_EQ(m_script.clones, 1) << testCase.operation;
        EXPECT_EQ(Generation(*protocol), 1) << testCase.operation;
        // Each call has its own retry: a second call with one failure succeeds again.
        m_script.failures[testCase.operation] = {DataSourceExceptionTypes::kLinkFailure};
        testCase.call(*protocol);
        // The second call starts on generation 1, fails once and ends on generation 2. A retry
        // allowed only once per protocol would have raised here.
        EXPECT_EQ(Generation(*protocol), 2) << testCase.operation;

        // Two link failures in one call: the second is raised, and the fresh channel stays.
        m_script.failures[testCase.operation] = {
            DataSourceExceptionTypes::kLinkFailure, DataSourceExceptionTypes::kLinkFailure};
        try {
            // Generation 2 fails, the clone of generation 3 fails too, and no further clone is
            // tried. The protocol stays on generation 3 although the call failed.
            testCase.call(*protocol);
            ADD_FAILURE() << testCase.operation << ": nothing raised";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure) << testCase.operation;
        }
        EXPECT_EQ(Generation(*protocol), 3) << testCase.operation;

        // Any other type reaches the caller unchanged on the same channel: an ordinary failure, and
        // a refused source (a cube's, type 3).
        for (const int type : {DataSourceExceptionTypes::kGeneral, DataSourceExceptionTypes::kConnectFailure}) {
            m_script.failures[testCase.operation] = {type};
            try {
                testCase.call(*protocol);
                ADD_FAILURE() << testCase.operation << ": nothing raised for type " << type;
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetType(), type) << testCase.operation;
            }
            EXPECT_EQ(Generation(*protocol), 3) << testCase.operation << ", type " << type;
            // An empty queue shows that the operation did reach the channel, so the exception seen
            // is the scripted one and not an earlier refusal.
            EXPECT_TRUE(m_script.failures[testCase.operation].empty()) << testCase.operation;
        }
    }
}

// After a broken link the caller cannot know whether the far side already carried out the
// operation, so repeating a table change could do it twice. The link failure must reach the caller
// as it is.
TEST_F(LayeredProtocolScripted, TableOperationsAndExtendedQueriesAreNeverRunTwice)
{
    const RefCntPtr<LayeredProtocol> protocol = Make();
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"#t"));
    const std::vector<std::pair<std::string, std::function<void()>>> operations{
        {"CreateTable", [&] { protocol->CreateTable(table, {}, TString(u"<sqllayered/>")); }},
        {"DropTable", [&] { protocol->DropTable(table); }},
        {"MakeDataInserter", [&] { protocol->MakeDataInserter(table, {}, nullptr); }},
        {"ExtendedQuery", [&] { protocol->ExtendedQuery(AttributeMap()); }}};
    for (const auto &[operation, call] : operations) {
        m_script.failures[operation] = {DataSourceExceptionTypes::kLinkFailure};
        try {
            call();
            ADD_FAILURE() << operation << ": nothing raised";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure) << operation;
        }
    }
    // One protocol served all four operations, so a clone made by any of them would show here.
    EXPECT_EQ(m_script.clones, 0);
}

TEST_F(LayeredProtocolScripted, CreateTableHandsTheDefinitionAsAQueryAndNoQueryForAnEmptyOne)
{
    const RefCntPtr<LayeredProtocol> protocol = Make();
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"#t"));
    EXPECT_TRUE(protocol->CreateTable(table, {}, TString(u"<sqllayered><top0/></sqllayered>")));
    // The definition reaches the channel as the text of a query, unchanged.
    EXPECT_EQ(m_script.lastCreateText, TString(u"<sqllayered><top0/></sqllayered>"));
    EXPECT_TRUE(protocol->CreateTable(table, {}, TString()));
    // The call before left a non-null pointer in the script, so null can only come from this
    // second call.
    EXPECT_EQ(m_script.lastCreateQuery, nullptr);
}

TEST_F(LayeredProtocolScripted, TheDialectQuestionsConnectFirstAndSecondaryDialectsNeedTheFeature)
{
    const RefCntPtr<LayeredProtocol> protocol = Make();
    // Making the protocol does not touch the channel. The first question about the dialect is what
    // connects it.
    EXPECT_TRUE(m_script.calls.empty());
    ASSERT_NE(protocol->GetBaseDialect(), nullptr);
    EXPECT_EQ(m_script.calls, std::vector<std::string>{"Connect@0"});
    // The scripted channel would answer null without complaint, so the exception comes from the
    // protocol's own check of the feature. Once the feature is on, the channel's null is passed
    // through.
    EXPECT_THROW(protocol->GetSecondaryDialects(), LogicException);
    FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
    EXPECT_EQ(protocol->GetSecondaryDialects(), nullptr);
    EXPECT_EQ(protocol->GetServerVersion(), VersionNumber(1, 2, 0));
    EXPECT_EQ(protocol->GetQueryVerison(), VersionNumber(1, 2, 0));
}

TEST_F(LayeredProtocolScripted, MetadataIsReadByAttributesOnly)
{
    const RefCntPtr<LayeredProtocol> protocol = Make();
    std::vector<MetadataRecord> records;
    try {
        protocol->ReadMetadata(RawQuery(TString(u"SELECT 1"), false, false, false, true), records);
        ADD_FAILURE() << "metadata was read by a query";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetMessage(), LookupTStr(1351924652));
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
    }
    // The refusal comes before the channel is involved at all; not even a connect is recorded.
    EXPECT_TRUE(m_script.calls.empty());
}

// A protocol the pool makes after another session closed the shared one was never asked for its
// dialect, yet metadata and queries need the served dialect: the channel is connected first, and
// so is the fresh one of a retry.
TEST_F(LayeredProtocolScripted, MetadataAndQueriesOfAProtocolNeverConnectedConnectTheChannelFirst)
{
    for (const std::string operation : {"ReadMetadata", "RunQuery"}) {
        const RefCntPtr<LayeredProtocol> protocol = Make();
        // The script outlives the protocol of the round before, whose calls would otherwise stand
        // in front of the expected ones.
        m_script.calls.clear();
        m_script.failures[operation] = {DataSourceExceptionTypes::kLinkFailure};
        std::vector<MetadataRecord> records;
        if (operation == "ReadMetadata")
            protocol->ReadMetadata(AttributeMap(), records);
        else
            protocol->RunQuery(RawQuery(TString(u"<sqllayered/>"), false, false, false, true), records);
        // The channel connects, the operation fails on it, and the fresh channel is connected in
        // turn before the operation is repeated. A retry that skipped Connect@1 would ask an
        // unconnected channel.
        const std::vector<std::string> expected{"Connect@0", operation + "@0", "Connect@1", operation + "@1"};
        EXPECT_EQ(m_script.calls, expected) << operation;
    }
}

TEST_F(LayeredProtocolScripted, APublishTimeTheChannelCannotTellIsTheProtocolsCreationTime)
{
    const RefCntPtr<LayeredProtocol> protocol = Make();
    // The channel's fixed time comes through unchanged, which sets it apart from the creation time
    // expected once the channel fails.
    EXPECT_EQ(protocol->GetLastModifiedDateTime().GetDatetime(), DateTime(2026, 1, 2, 3, 4, 5));
    m_script.lastModifiedFails = true;
    EXPECT_EQ(protocol->GetLastModifiedDateTime().GetDatetime(), protocol->GetCreationTime());
}

TEST_F(LayeredProtocolScripted, ALayeredSourceHasNoDatabasesNorSchemasAndOneTable)
{
    const RefCntPtr<LayeredProtocol> protocol = Make();
    // The leftover name shows that the enumeration empties the caller's list instead of only
    // adding nothing to it.
    std::vector<TString> names{TString(u"stale")};
    protocol->EnumerateDatabases(AttributeMap(), names);
    EXPECT_TRUE(names.empty());
    names.push_back(TString(u"stale"));
    protocol->EnumerateSchemas(AttributeMap(), names);
    EXPECT_TRUE(names.empty());
    const RefCntPtr<TupleSource> tables = protocol->EnumerateTables(AttributeMap());
    ASSERT_TRUE(tables);
    std::vector<TString> tableNames;
    // The table name is read at index 2 of each row. Collecting every row proves that there is
    // exactly one table, named like the connection class.
    while (tables->HasMoreTuples())
        tableNames.push_back(tables->NextTuple()->GetDataValue(2).GetString());
    EXPECT_EQ(tableNames, std::vector<TString>{TString(SQLLayeredConstants::valueClassAttr)});
}

TEST_F(LayeredProtocolScripted, TheAllowableCustomizationsAre322And321)
{
    const RefCntPtr<LayeredProtocol> protocol = Make();
    protocol->SetAllowableCustomizations();
    EXPECT_EQ(protocol->GetAllowableCustomizations(), (std::set<int>{321, 322}));
    const DataSourceCapabilityNames *names = DataSourceCapabilityNames::Singleton();
    // The static list gives the same two customizations by name, looked up from the numbers the
    // member function reports.
    EXPECT_EQ(
        LayeredProtocol::ListAllowableCustomizations(), (std::set<TString>{names->GetName(322), names->GetName(321)}));
    // Two empty or equal names would collapse into one set element on both sides of the comparison
    // above and still match, so they are ruled out here.
    EXPECT_FALSE(names->GetName(321).empty());
    EXPECT_NE(names->GetName(321), names->GetName(322));
}

TEST_F(LayeredProtocolScripted, DestructionDropsEveryTemporaryTableEvenAfterOneThatCannotBe)
{
    {
        // The inner block releases the last reference to the protocol while the script is still in
        // place. The clean-up runs in the destructor, before the list of dropped tables is
        // checked.
        const RefCntPtr<LayeredProtocol> protocol = Make();
        for (const char16_t *table : {u"#a", u"#b", u"#c"})
            protocol->AddTempTable(TString(table));
        m_script.undroppable.insert(TString(u"#b"));
    }
    // The tables go in the order they were added. The failure for "#b" neither leaves the
    // destructor nor keeps "#c" from being dropped.
    EXPECT_EQ(m_script.dropped, (std::vector<TString>{TString(u"#a"), TString(u"#c")}));
}

TEST_F(LayeredProtocolScripted, TheLogNamesTheConnectionWithoutItsSecrets)
{
    AppConfig::GetInstance().SetIsServer(true);
    const RefCntPtr<LayeredProtocol> protocol = Make();
    const std::string log = Log();
    // Proves that something was logged about the protocol; in an empty log the search for secrets
    // would succeed without meaning anything.
    EXPECT_NE(log.find("LayeredProtocol"), std::string::npos) << log;
    for (const char *secret : {"pw-layered-1", "kc-secret-2", "fk-secret-3"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
}

// The query document is logged only under its own detail tag, not as every protocol's commands
// are: it can be long. The pool's synchronized wrapper keeps that rule.
TEST_F(LayeredProtocolScripted, TheQueryTextIsLoggedOnceAndOnlyUnderItsOwnDetailTag)
{
    const std::string marker = "<sqllayered marker='query-text-7'/>";
    const RawQuery query(TString::fromUtf8(marker), false, false, false, true);
    // Reads the log afresh at every use, so the counts before and after a query can be compared.
    const auto occurrences = [&] { return CorTest::CountOf(Log(), marker); };
    for (const bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "synchronized" : "plain");
        const RefCntPtr<LayeredProtocol> layered = Make();
        RefCntPtr<IProtocol> protocol(layered);
        // The wrapper is another place where a query could be logged, so the same counts are
        // demanded with it and without it.
        if (wrapped)
            protocol = new SynchronizedProtocol(protocol);
        // The log may still hold the line from the round before, so later counts are measured
        // against this one and not against zero.
        const size_t before = occurrences();
        // The name "query" looks like the fitting tag but must not switch the text on.
        LogImpl::Get().SetDetail(TString(u"query"));
        protocol->RunQuery(query, {});
        EXPECT_EQ(occurrences(), before) << "logged with the tag off";
        // The tag has no name of its own; "all" switches it on.
        LogImpl::Get().SetDetail(TString(u"all"));
        protocol->RunQuery(query, {});
        // Exactly one more: a second line would mean that the wrapper logs the query in addition
        // to the protocol.
        EXPECT_EQ(occurrences(), before + 1);
        LogImpl::Get().SetDetail(TString());
    }
}

// The data source record's definition as a channel gives it: the serving side's connection.
TString ServingDefinition()
{
    // Holds what must not get through to a reader, the serving side's server, password and
    // relation, next to a column outside the connection element.
    return TString(u"<datasource name='sales' version='18.1'><connection class='genericodbc' server='db.internal' "
                   u"password='serving-pw'><relation name='t' table='[t]' type='table'/></connection>"
                   u"<column name='[id]' datatype='integer'/></datasource>");
}

MetadataRecord DataSourceRecord(const TString &definition)
{
    MetadataRecord record(MetadataRecordClass::DataSource, TString(u"sales"), 0, DT_STRING);
    record.SetAttribute(XMLTokens::attrDatasource, DataValue(GetBinaryCollation(), definition));
    return record;
}

// Reads the connection element back out of a record's definition. Without such an element the
// result is empty and the child count is left untouched, so a caller can preset it to a value that
// shows this.
AttributeMap ConnectionOfRecord(const MetadataRecord &record, std::size_t *children = nullptr)
{
    DOM document;
    EXPECT_TRUE(document.SetFromXMLString(record.GetAttribute(XMLTokens::attrDatasource).GetString()));
    const DOMElement *connection = document.GetElement(TString(XMLTokens::tagConnection));
    if (!connection)
        return AttributeMap();
    if (children)
        *children = connection->GetChildren().size();
    // The attributes are returned as a copy because the document they come from ends with this
    // function.
    return connection->GetAttributes();
}

TEST_F(LayeredProtocolScripted, TheDataSourceRecordNamesThisConnectionWithoutSecretsOrIdentities)
{
    AppConfig::GetInstance().SetIsServer(true);
    AttributeMap attributes = WebAttributes();
    attributes[TString(DataConnectionAttrs::attrServerViewerId)] = TString(u"viewer-9");
    // The database lies below the current folder, and the record is expected to name it by the
    // relative part alone, "pub/sales.cds".
    attributes[TString(DataConnectionAttrs::attrDatabase)] = (CurrentPath() / TPath(u"pub/sales.cds")).String();
    const RefCntPtr<LayeredProtocol> protocol = Make(attributes);
    m_script.records = {DataSourceRecord(ServingDefinition()),
        MetadataRecord(MetadataRecordClass::Column, TString(u"id"), 4, DT_INTEGER)};

    std::vector<MetadataRecord> records;
    protocol->ReadMetadata(AttributeMap(), records);
    ASSERT_EQ(records.size(), 2u);
    // An impossible starting value, so that the zero expected below proves a connection element
    // was found and its relation child is gone.
    std::size_t children = 99;
    const AttributeMap connection = ConnectionOfRecord(records[0], &children);
    EXPECT_EQ(children, 0u);
    EXPECT_EQ(LookupString(connection, TString(DataConnectionAttrs::attrClass)),
        TString(SQLLayeredConstants::valueClassAttr));
    // The definition arrived with db.internal as its server; what is handed on names the address
    // this connection itself uses.
    EXPECT_EQ(LookupString(connection, TString(DataConnectionAttrs::attrServer)), TString(u"127.0.0.1"));
    EXPECT_EQ(LookupString(connection, TString(DataConnectionAttrs::attrDatabase)), TString(u"pub/sales.cds"));
    for (const char16_t *erased :
        {DataConnectionAttrs::attrPassword, u"keychain", DataConnectionAttrs::attrFederatedKeychain,
            DataConnectionAttrs::attrFederatedKeychainKey, DataConnectionAttrs::attrServerUserId,
            DataConnectionAttrs::attrServerViewerId, DataConnectionAttrs::attrThreadSession})
        EXPECT_EQ(connection.count(TString(erased)), 0u) << TString(erased).toUtf8();
    // Searching the whole definition also finds secrets outside the connection element. The
    // asterisks are in the list because a masked value left behind would count as a failure too:
    // the attributes must be gone.
    const std::string definition = records[0].GetAttribute(XMLTokens::attrDatasource).GetString().toUtf8();
    for (const char *secret :
        {"serving-pw", "pw-layered-1", "kc-secret-2", "fk-secret-3", "user-17", "viewer-9", "***"})
        EXPECT_EQ(definition.find(secret), std::string::npos) << secret << " in " << definition;
}

TEST_F(LayeredProtocolScripted, RecordsOfAnotherTableOrThatDoNotReadAsADefinitionAreLeftAlone)
{
    const RefCntPtr<LayeredProtocol> protocol = Make();
    struct Case
    {
        const char *name;
        // Serves both as the channel's answer and as the expected result, since these records must
        // come back character for character.
        TString definition;
        AttributeMap request;
    };
    // In the first case the definition could be rewritten and only the requested table prevents
    // it. In the others the request is neutral and the definition lacks something: its end, its
    // connection element or its data-source root.
    const Case cases[] = {
        {"another table", ServingDefinition(), {{TString(DataConnectionAttrs::attrTablename), TString(u"orders")}}},
        {"broken XML", TString(u"<datasource><connection class='x'></datasource"), AttributeMap()},
        {"no connection", TString(u"<datasource name='s'/>"), AttributeMap()},
        {"no data source element", TString(u"<other><connection class='x'/></other>"), AttributeMap()},
    };
    for (const Case &testCase : cases) {
        m_script.records = {DataSourceRecord(testCase.definition)};
        std::vector<MetadataRecord> records;
        protocol->ReadMetadata(testCase.request, records);
        ASSERT_EQ(records.size(), 1u) << testCase.name;
        EXPECT_EQ(records[0].GetAttribute(XMLTokens::attrDatasource).GetString(), testCase.definition) << testCase.name;
    }
    // The layered table by name is rewritten as without a name.
    m_script.records = {DataSourceRecord(ServingDefinition())};
    std::vector<MetadataRecord> records;
    // Asking for the layered table by its name must lead to the rewrite. The server then is this
    // connection's address and no longer db.internal.
    protocol->ReadMetadata(
        {{TString(DataConnectionAttrs::attrTablename), TString(SQLLayeredConstants::valueClassAttr)}}, records);
    EXPECT_EQ(
        LookupString(ConnectionOfRecord(records[0]), TString(DataConnectionAttrs::attrServer)), TString(u"127.0.0.1"));
}

TEST(LayeredProtocolStatics, TheDocumentVersionIsTheSignedInServersElseOursAndPublishTimesUseFormat4)
{
    // The signed-in server is process-wide state, so it is cleared first to get the version that
    // applies without one, and cleared again before the test moves on to formats.
    WorkgroupConnection::SetSingleton(nullptr);
    EXPECT_EQ(LayeredProtocol::GetSupportedDocVersion(), VersionNumber(XMLTokens::versionCommon, u'.', u'-', 0));
    const RefCntPtr<WorkgroupConnection> server(
        new WorkgroupConnection(TString(u"https://127.0.0.1:9"), nullptr, TString(), false));
    server->SetSupportedServerDocVersion(VersionNumber(10, 1, 0));
    WorkgroupConnection::SetSingleton(server);
    EXPECT_EQ(LayeredProtocol::GetSupportedDocVersion(), VersionNumber(10, 1, 0));
    WorkgroupConnection::SetSingleton(nullptr);

    const TString format = LayeredProtocol::DateTimeSerializationFormat();
    EXPECT_EQ(format, LookupDateTimeParsingFormatString(DTPF_DATETIME_FRACTION));
    // Two failed lookups would both give an empty text and compare equal, so an empty format is
    // excluded. The repeated call then shows that the answer does not change.
    EXPECT_FALSE(format.empty());
    EXPECT_EQ(LayeredProtocol::DateTimeSerializationFormat(), format);
}

// Normalising reduces a connection to the attributes that tell sources apart, so two connections
// differing only in a dropped option come out equal.
TEST(LayeredProtocolNormalizer, KeepsOnlyTheNamesThatIdentifyTheSourceAndItsReader)
{
    using Map = AttributeMap;
    const TString cls(DataConnectionAttrs::attrClass), db(DataConnectionAttrs::attrDatabase),
        channel(SQLLayeredConstants::attrChannel), server(DataConnectionAttrs::attrServer),
        port(DataConnectionAttrs::attrPort), directory(DataConnectionAttrs::attrDirectory),
        local(SQLLayeredConstants::attrLocalDataServer), user(DataConnectionAttrs::attrUsername),
        viewer(DataConnectionAttrs::attrServerViewerId);
    const TString layered(SQLLayeredConstants::valueClassAttr);
    struct Case
    {
        const char *name;
        bool isServer;
        Map input;
        Map expected;
    };
    // Which names are kept depends on the case: a local data server drops the server name, a web
    // channel keeps server, port, directory and user, and a file channel keeps only the path. Kept
    // names that were absent appear empty, like the directory of the remote case, and the viewer
    // is kept in server mode.
    const Case cases[] = {
        {"local data server", false,
            {{cls, layered}, {local, TString(u"true")}, {db, TString(u"s")}, {server, TString(u"h")}},
            {{cls, layered}, {db, TString(u"s")}, {local, TString(u"true")}}},
        {"remote", false,
            {{cls, layered}, {channel, TString(u"https")}, {server, TString(u"h")}, {port, TString(u"443")},
                {db, TString(u"s")}, {user, TString(u"ann")}},
            {{cls, layered}, {db, TString(u"s")}, {channel, TString(u"https")}, {server, TString(u"h")},
                {port, TString(u"443")}, {directory, TString()}, {user, TString(u"ann")}}},
        {"local connection", false, {{cls, layered}, {channel, TString(u"file")}, {db, TString(u"/p/s.cds")}},
            {{cls, layered}, {db, TString(u"/p/s.cds")}, {channel, TString(u"file")}}},
        {"a custom option dropped", false,
            {{cls, layered}, {channel, TString(u"file")}, {db, TString(u"/p/s.cds")}, {TString(u"opt"), TString(u"1")}},
            {{cls, layered}, {db, TString(u"/p/s.cds")}, {channel, TString(u"file")}}},
        {"an absent kept name present and empty", true, {{cls, layered}, {channel, TString(u"sync-client")}},
            {{cls, layered}, {db, TString()}, {channel, TString(u"sync-client")}, {viewer, TString()}}},
        {"native separators made generic", false,
            {{cls, layered}, {channel, TString(u"file")}, {db, TString(u"C:\\pub\\sales.cds")}},
            {{cls, layered}, {db, TString(u"C:/pub/sales.cds")}, {channel, TString(u"file")}}},
    };
    for (const Case &testCase : cases) {
        // Set anew for each case because the normaliser takes the mode from the process-wide
        // configuration and not from its argument.
        AppConfig::GetInstance().SetIsServer(testCase.isServer);
        Map attributes = testCase.input;
        LayeredProtocol::NormalizeConnectionAttributes(attributes);
        // The maps must be equal as a whole, so a name kept by mistake fails just as a lost one
        // does.
        EXPECT_EQ(Map(attributes.begin(), attributes.end()), testCase.expected) << testCase.name;
    }
    // This test has no fixture whose TearDown would reset the mode.
    AppConfig::GetInstance().SetIsServer(false);
}

} // namespace LayeredProtocolTests

namespace LayeredProtocolTests {

TEST(LayeredConnectionAttributes, TheFileChannelAndTheLocalDataServerAreToldApart)
{
    const TString channel(SQLLayeredConstants::attrChannel), local(SQLLayeredConstants::attrLocalDataServer);
    struct Case
    {
        const char *name;
        AttributeMap attributes;
        bool isFileChannel;
        bool usesLocalDataServer;
    };
    // The local attribute counts only with the exact text "true" and only with no channel or the
    // sync client; a file, http or https channel overrides it. The channel name is compared with
    // regard to case, so "FILE" is not the file channel.
    const Case cases[] = {
        {"no channel, local true", {{local, TString(u"true")}}, false, true},
        {"no channel, local other text", {{local, TString(u"yes")}}, false, false},
        {"no channel, no local", {}, false, false},
        {"sync client, local true", {{channel, TString(u"sync-client")}, {local, TString(u"true")}}, false, true},
        {"https, local true", {{channel, TString(u"https")}, {local, TString(u"true")}}, false, false},
        {"http, local true", {{channel, TString(u"http")}, {local, TString(u"true")}}, false, false},
        {"file, local true", {{channel, TString(u"file")}, {local, TString(u"true")}}, true, false},
        {"file in another case", {{channel, TString(u"FILE")}}, false, false},
    };
    for (const Case &testCase : cases) {
        EXPECT_EQ(SQLLayeredConnection::IsFileChannel(testCase.attributes), testCase.isFileChannel) << testCase.name;
        EXPECT_EQ(SQLLayeredConnection::UsesLocalDataServer(testCase.attributes), testCase.usesLocalDataServer)
            << testCase.name;
    }
}

} // namespace LayeredProtocolTests
