// The layered connection over the real layered protocol and a scripted channel: construction and
// copies, the dialects it adopts when connecting, the dialect questions, the temporary-table
// operations and their refusals, the server time's query and fallbacks, the keychain extractor.
#include "dataserver/layered/SQLLayeredConnection.h"

#include "dataserver/layered/DataServerVersion.h"
#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/layered/SQLProxyDialect.h"
#include "dataserver/layered/VectorTupleSource.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordata/SynchronizedProtocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corquery/QueryTableSpace.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corworkgroup/WorkgroupConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace LayeredConnectionTests {

using TextMap = std::map<TString, TString>;

using LayeredProtocolNs::Channel;

// The result type is DateTime whatever the name, so ABS and CORR get it too. The tests tell
// functions apart by name and argument types alone; an empty argument list makes the zero-argument
// overload that the server time query looks for.
Expression::FunctionRef MakeFunction(const char16_t *name, std::vector<Expression::Type> argumentTypes = {})
{
    auto function = std::make_shared<Expression::Function>();
    function->name = TString(name);
    function->argumentTypes = std::move(argumentTypes);
    function->resultType = Expression::Type::DateTime;
    return function;
}

// Builds the dialect a far side reports. Its own version is fixed at 15.0.0, unlike the versions
// the script's channel reports, so a proxy that answers with the wrapped dialect's version instead
// of the channel's is noticed.
std::shared_ptr<SQLDialect> MakeDialect(const char16_t *dialectClass, std::vector<Expression::FunctionRef> functions)
{
    auto dialect = std::make_shared<SQLDialect>(TString(dialectClass), VersionNumber(15, 0, 0));
    dialect->GetFunctionSetMutable().AddFunctions(functions);
    dialect->SetSupportedAggTypes({1, 2});
    return dialect;
}

// What the channels of one test serve and saw; every channel the protocol makes reads it.
struct ConnectionChannelScript
{
    // The script shares ownership here because the channel hands out only the raw pointer. A test
    // that replaces this dialect does so before it makes the connection that will use it.
    std::shared_ptr<const BaseDialect> baseDialect;
    // Raw pointers without ownership: the test that fills the set keeps each dialect alive in a
    // local shared pointer for as long as connections use it.
    std::set<const BaseDialect *> secondaries;
    // Decides between a null answer and a pointer to the set. With false the channel reports no
    // secondaries even when the set is filled, which lets one test leave the set in place and
    // switch only this flag.
    bool hasSecondaries = false;
    // The two default versions differ from each other, so a connection that mixed up the server
    // version and the query version would fail the checks on either one.
    VersionNumber serverVersion{1, 2, 0};
    VersionNumber queryVersion{1, 0, 0};
    bool createAnswer = true;
    bool dropAnswer = true;
    bool makesInserter = true;
    std::vector<RefCntPtr<Tuple>> rows;
    // The channel operations in the order they arrived. A CreateTable entry also carries the text
    // of its defining query, so one comparison of this list checks order and content together.
    std::vector<TString> calls;
    TString lastQueryText;
    std::vector<MetadataRecord> lastQueryColumns;
    int insertedRows = 0;
    bool inserterFinished = false;
    // One fresh dialect reference per channel, so that a test can watch it being released.
    std::vector<std::weak_ptr<const BaseDialect>> channelRefs;
};

// Set in SetUp and cleared in TearDown, and it points to a member of the fixture. Channels and
// sinks dereference it without a null check, so they may be made and called only between those two
// points.
ConnectionChannelScript *g_connectionScript = nullptr;

// Keeps no rows, only their number and whether Finish came, and writes both into the script. The
// test can therefore still read them after the sink itself has been released.
class CountingSink : public TupleSink
{
public:
    void AddTuple(RefCntPtr<Tuple>) override { ++g_connectionScript->insertedRows; }
    void Finish() override { g_connectionScript->inserterFinished = true; }
};

class ConnectionScriptedChannel : public Channel
{
public:
    // The dialect made here belongs to this channel alone, and the script gets only a weak
    // reference. Once the connection and the protocol let go, the weak reference expires, which is
    // how a test detects a dialect that is held too long.
    ConnectionScriptedChannel()
        : m_ownRef(std::make_shared<const SQLDialect>(TString(u"channel-made"), VersionNumber(1, 0, 0)))
    {
        g_connectionScript->channelRefs.push_back(m_ownRef);
    }

    // Makes a fresh channel instead of copying members. The clone therefore has a dialect
    // reference of its own and adds another entry to channelRefs, whose last entry belongs to the
    // channel made most recently.
    Channel *Clone() const override { return new ConnectionScriptedChannel(); }
    DataValue GetLastModifiedDateTime(const DateTime &fallback) override { return DataValue(fallback); }
    void Connect() override { g_connectionScript->calls.push_back(TString(u"Connect")); }
    const BaseDialect *GetBaseDialect() const override { return g_connectionScript->baseDialect.get(); }
    const SecondaryDialects *GetSecondaryDialects() const override
    {
        // Null means that the far side has no notion of secondaries; a pointer to a set means that
        // it has answered with one.
        return g_connectionScript->hasSecondaries ? &g_connectionScript->secondaries : nullptr;
    }
    Collation GetCollation() override { return GetBinaryCollation(); }
    const VersionNumber &GetServerVersion() const override { return g_connectionScript->serverVersion; }
    const VersionNumber &GetQueryVersion() const override { return g_connectionScript->queryVersion; }
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &) override { return nullptr; }
    RefCntPtr<TupleSource> RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns) override
    {
        g_connectionScript->calls.push_back(TString(u"RunQuery"));
        g_connectionScript->lastQueryText = query.GetQueryString();
        g_connectionScript->lastQueryColumns = columns;
        return new VectorTupleSource(columns, g_connectionScript->rows);
    }
    void ReadMetadata(const AttributeMap &, std::vector<MetadataRecord> &records) override { records.clear(); }
    bool CreateTable(const QualifiedName &, const std::vector<MetadataRecord> &, const RawQuery *query) override
    {
        // A null query is logged as the bare prefix with nothing after the colon, so a missing
        // definition can be told from one that was passed down.
        g_connectionScript->calls.push_back(TString(u"CreateTable:") + (query ? query->GetQueryString() : TString()));
        return g_connectionScript->createAnswer;
    }
    bool DropTable(const QualifiedName &) override
    {
        g_connectionScript->calls.push_back(TString(u"DropTable"));
        return g_connectionScript->dropAnswer;
    }
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &, const std::vector<MetadataRecord> &, RefCntPtr<TupleSource>) override
    {
        // The tuple source argument is ignored here, so the rows counted in the sink must be
        // pushed into it by the code above the channel. A null return plays the far side that
        // offers no inserter.
        g_connectionScript->calls.push_back(TString(u"MakeDataInserter"));
        return g_connectionScript->makesInserter ? new CountingSink() : nullptr;
    }
    // This reference is what the connection is expected to append behind its proxies, so that the
    // channel's dialects live as long as the connection uses them.
    DialectRefs GetDialectRefs() override { return {m_ownRef}; }

private:
    std::shared_ptr<const BaseDialect> m_ownRef;
};

// The class value is the key under which the fixture registers its protocol factory, so a
// connection with these attributes ends up on the scripted channel. The name layered.1 returns in
// the variables and in the refused connect's exception.
AttributeMap LayeredAttributes()
{
    return {{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
        {TString(DataConnectionAttrs::attrName), TString(u"layered.1")},
        {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelHTTPS)},
        {TString(DataConnectionAttrs::attrServer), TString(u"127.0.0.1")},
        {TString(DataConnectionAttrs::attrDatabase), TString(u"sales")}};
}

// The platform's server time made observable: the fallback answers a fixed time and counts.
class ObservedLayeredConnection : public SQLLayeredConnection
{
public:
    using SQLLayeredConnection::SQLLayeredConnection;

    // The fixed time, 2001-02-03 04:05:06, is unlike any date the scripted rows hold. An answer
    // can thus be traced to the fallback by its value as well as by the counter.
    DataValue GetServerTime() const override
    {
        ++fallbacks;
        return DataValue(DateTime(2001, 2, 3, 4, 5, 6));
    }
    // The query document itself is written by the formatter; here the function it was given is
    // kept and a marker text stands for the document.
    void FormatQueryFunction(SQLQuery &query, RefCntPtr<QueryFunction> function, const QueryTableSpace &,
        RefCntPtr<ProtocolState>, const QualifiedName &) const override
    {
        formatted = function;
        // Read at the moment of formatting, so the check on it also proves that the caching mode
        // was set on the query before the formatter was called.
        formattedCaching = query.GetQueryCaching();
        query.SetQueryString(TString(u"<sqllayered>server time</sqllayered>"), false);
    }

    // These three are mutable because the overrides that write them are const.
    mutable int fallbacks = 0;
    mutable QueryFunctionRef formatted;
    mutable int formattedCaching = -1;
};

// Runs the real connection and the real protocol and replaces only the channel. Connect finds the
// protocol through the registered factory, the factory builds a scripted channel, and the channel
// reads its answers from m_script, which a test may change before or between connects.
class LayeredConnectionScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_connectionScript = &m_script;
        m_script.baseDialect =
            MakeDialect(u"postgres", {MakeFunction(u"NOW"), MakeFunction(u"ABS", {Expression::Type::Int})});
        // The factory lambda runs when a connection needs its protocol, not here, so changes a
        // test makes to the script after SetUp still reach the channel. Registering in each SetUp
        // also puts the scripted factory back after the test that registers a plain ProtocolBase
        // under the same class.
        Protocol::RegisterProtocol(
            TString(SQLLayeredConstants::valueClassAttr),
            [](const AttributeMap &attributes) -> RefCntPtr<IProtocol> {
                return new LayeredProtocol(attributes, new ConnectionScriptedChannel());
            },
            &LayeredProtocol::NormalizeConnectionAttributes, nullptr, &ProtocolBase::MatchesConnectionAttr);
    }
    void TearDown() override
    {
        g_connectionScript = nullptr;
        // The signed-in server, the feature flag and the server mode are state of the whole
        // process. Without these resets, a test that changes one of them would alter the dialects
        // or the prompt check in the tests that run after it.
        WorkgroupConnection::SetSingleton(nullptr);
        FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
        AppConfig::GetInstance().SetIsServer(false);
    }

    // Null when the connection has no dialect or one that is not a proxy, so callers assert on the
    // result before they use it.
    static const SQLProxyDialect *Proxy(const SQLConnection &connection)
    {
        return dynamic_cast<const SQLProxyDialect *>(connection.GetDialect());
    }

    ConnectionChannelScript m_script;
};

// The expression of the logic exception the operation raises; empty (and a failure) when none.
TString LogicExpressionOf(const std::function<void()> &operation)
{
    // Only a logic exception is caught; one of another type leaves this helper and fails the test
    // by itself. ADD_FAILURE does not stop the test, so the caller still compares the empty text
    // that comes back.
    try {
        operation();
    } catch (const LogicException &failure) {
        return failure.GetExpression();
    }
    ADD_FAILURE() << "no logic exception";
    return TString();
}

// Returns a copy of the exception, so that message, type and connection name can be checked after
// the catch block has ended. The result is empty when nothing was thrown, and callers must assert
// that it holds a value before they dereference it.
std::optional<DataSourceException> DataSourceFailureOf(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const DataSourceException &failure) {
        return failure;
    }
    ADD_FAILURE() << "no data source exception";
    return std::nullopt;
}

TEST_F(LayeredConnectionScripted, ANewConnectionStandsOnTheDataEngineProxyWithOneReference)
{
    // The order matters: the first pass needs the protocol 1.3 flag off, as TearDown leaves it,
    // and the second turns it on without turning it off again.
    for (const bool protocol13 : {false, true}) {
        if (protocol13)
            FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
        // Made after the flag is set, because the federated dialect is expected to exist, or not,
        // right after construction. Connect is not called in this test, so everything checked here
        // is the constructor's work.
        SQLLayeredConnection connection(LayeredAttributes());
        ASSERT_EQ(connection.GetDialectRefs().size(), 1u) << protocol13;
        const SQLProxyDialect *proxy = Proxy(connection);
        ASSERT_NE(proxy, nullptr) << protocol13;
        EXPECT_EQ(connection.GetDialectRefs().front().get(), proxy);
        EXPECT_EQ(connection.GetBaseDialect(), proxy);
        // Before the far side has been asked, the proxy wraps the shared data engine dialect and,
        // by the next check, carries our own data server version. Both are replaced on connecting.
        EXPECT_EQ(proxy->GetWrappedDialect(), DataEngineDialect::Singleton());
        EXPECT_EQ(GetProxyServerVersion(connection.GetBaseDialect()), GetDataServerVersion());
        EXPECT_EQ(connection.GetFederatedDialect() != nullptr, protocol13);
        EXPECT_FALSE(connection.HasDataUpdateTime());
        EXPECT_EQ(connection.GetQueryVersion(), VersionNumber(0, 0, 0));
        EXPECT_TRUE(connection.IsLayered());
        EXPECT_FALSE(connection.IsConnected());
        // Pairs of a capability number and the answer expected before connecting. Only 34 and 321
        // are on, and the answers must be the same with and without protocol 1.3.
        const std::pair<int, bool> capabilities[] = {
            {49, false}, {34, true}, {321, true}, {371, false}, {370, false}, {9, false}, {366, false}};
        for (const auto &[capability, on] : capabilities)
            EXPECT_EQ(connection.HasCapability(capability), on) << capability;
    }
}

TEST_F(LayeredConnectionScripted, ConnectingAdoptsTheFarSidesDialectBehindAProxyWithItsVersions)
{
    // Offers NOW but not ABS, while the fixture's base dialect offers both. That one difference
    // shows whether the secondary takes part in the answer to a function question.
    const auto secondary = MakeDialect(u"mysql", {MakeFunction(u"NOW")});
    struct Case
    {
        const char *name;
        bool protocol13;
        bool withSecondary;
    };
    const Case cases[] = {{"protocol 1.2", false, false}, {"protocol 1.3 without secondaries", true, false},
        {"protocol 1.3 with a secondary", true, true}};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.protocol13)
            FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
        m_script.hasSecondaries = testCase.withSecondary;
        // Filled in all three cases, but the channel shows the set only when hasSecondaries is
        // true.
        m_script.secondaries = {secondary.get()};
        // Both versions differ from the script's defaults and from the 15.0.0 of the wrapped
        // dialect, so the values checked below can have come only from this case's channel.
        m_script.serverVersion = VersionNumber(1, 1, 0);
        m_script.queryVersion = VersionNumber(1, 4, 2);

        SQLLayeredConnection connection(LayeredAttributes());
        connection.Connect(false);
        ASSERT_TRUE(connection.IsConnected());
        const SQLProxyDialect *proxy = Proxy(connection);
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->GetWrappedDialect(), m_script.baseDialect.get());
        EXPECT_EQ(proxy->GetServerVersion(), VersionNumber(1, 1, 0));
        EXPECT_EQ(connection.GetBaseDialect(), proxy);
        EXPECT_EQ(connection.GetQueryVersion(), VersionNumber(1, 4, 2));
        EXPECT_EQ(AsLayeredProtocol(connection.GetProtocolIfAvailable()) != nullptr, true);

        // The proxy first, then the secondary proxies, then the channel's own references.
        const SQLLayeredConnection::DialectRefs &refs = connection.GetDialectRefs();
        const size_t secondaryCount = testCase.withSecondary ? 1 : 0;
        // One proxy and one channel reference make two; a secondary adds its own proxy in between
        // and makes three. The refs[1] below is read only in that case, since without a secondary
        // that slot holds the channel's reference.
        ASSERT_EQ(refs.size(), 2 + secondaryCount);
        EXPECT_EQ(refs.front().get(), proxy);
        if (testCase.withSecondary) {
            const auto *secondaryProxy = dynamic_cast<const SQLProxyDialect *>(refs[1].get());
            ASSERT_NE(secondaryProxy, nullptr);
            EXPECT_EQ(secondaryProxy->GetWrappedDialect(), secondary.get());
        }
        // The last entry of channelRefs belongs to the newest channel, the one this connection
        // uses. Comparing the shared pointers proves that it is the same object, not an equal
        // dialect.
        EXPECT_EQ(refs.back(), m_script.channelRefs.back().lock());

        // Without the federated dialect the questions go to the proxy; with it, a function is
        // offered only where every secondary offers it too.
        if (!testCase.protocol13) {
            EXPECT_EQ(connection.GetFederatedDialect(), nullptr);
            // Addresses are compared, not contents: the connection must hand on the proxy's own
            // set. An equal copy would fail here.
            EXPECT_EQ(&connection.GetFunctionSet(), &proxy->GetFunctionSet());
            EXPECT_EQ(&connection.GetSupportedAggTypes(), &proxy->GetSupportedAggTypes());
        } else {
            ASSERT_NE(connection.GetFederatedDialect(), nullptr);
            EXPECT_EQ(&connection.GetFunctionSet(), &connection.GetFederatedDialect()->GetFunctionSet());
        }
        // Accepts each signature, so the answer depends only on whether the dialect knows the
        // name.
        const auto anyOverload = [](const Expression::Function &) { return true; };
        EXPECT_TRUE(connection.SupportsFunction(TString(u"NOW"), anyOverload));
        // The base dialect has ABS and the secondary lacks it, so the answer is yes in the first
        // two cases and no in the third. NOW, which both have, stays on offer throughout.
        EXPECT_EQ(connection.SupportsFunction(TString(u"ABS"), anyOverload), !testCase.withSecondary);
    }
}

TEST_F(LayeredConnectionScripted, ConnectingNarrowsTheFunctionsToTheDocumentVersionOfTheSignedInServer)
{
    // CORR is the function whose offer depends on the document version. NOW stands beside it as
    // the control that must survive the narrowing in each case.
    m_script.baseDialect = MakeDialect(
        u"postgres", {MakeFunction(u"NOW"), MakeFunction(u"CORR", {Expression::Type::Real, Expression::Type::Real})});
    struct Case
    {
        const char *name;
        std::optional<VersionNumber> serverDocVersion; // none: no server connection
        bool offersCorr;
    };
    // The boundary lies between the two server versions: at 10.1.0 CORR is withheld, at 10.2.0 it
    // is offered. With no server the connection goes by its own version, which is recent enough
    // for CORR.
    const Case cases[] = {{"no server connection: our own version", std::nullopt, true},
        {"a server reading 10.1.0", VersionNumber(10, 1, 0), false},
        {"a server reading 10.2.0", VersionNumber(10, 2, 0), true}};
    const auto anyOverload = [](const Expression::Function &) { return true; };
    for (const Case &testCase : cases) {
        // Drops the server left by the previous case, so that a case without a server version
        // really runs without a server.
        WorkgroupConnection::SetSingleton(nullptr);
        if (testCase.serverDocVersion) {
            const RefCntPtr<WorkgroupConnection> server(
                new WorkgroupConnection(TString(u"https://127.0.0.1:9"), nullptr, TString(), false));
            // Only the version the server is said to read matters here, so the object is given it
            // directly and made the singleton before the layered connection is created.
            server->SetSupportedServerDocVersion(*testCase.serverDocVersion);
            WorkgroupConnection::SetSingleton(server);
        }
        SQLLayeredConnection connection(LayeredAttributes());
        connection.Connect(false);
        EXPECT_EQ(connection.SupportsFunction(TString(u"CORR"), anyOverload), testCase.offersCorr) << testCase.name;
        EXPECT_TRUE(connection.SupportsFunction(TString(u"NOW"), anyOverload)) << testCase.name;
    }
}

TEST_F(LayeredConnectionScripted, TheRelationIsTheLayeredTableUnlessOneWasSetBefore)
{
    struct Case
    {
        const char *name;
        const char16_t *leafName; // null: attribute absent
        bool relationSetBefore;
        TString expectedConnectionName;
    };
    // The leaf name becomes the relation's connection name: leaf.7 when the attribute is there,
    // empty text when it is not. In the third case the attribute is present as well, yet the
    // relation named mine must win.
    const Case cases[] = {{"leaf name", u"leaf.7", false, TString(u"leaf.7")},
        {"no leaf name", nullptr, false, TString()}, {"relation set before", u"leaf.7", true, TString(u"mine")}};
    for (const Case &testCase : cases) {
        AttributeMap attributes = LayeredAttributes();
        if (testCase.leafName)
            attributes[TString(DataConnectionAttrs::attrLeafConnectionName)] = TString(testCase.leafName);
        SQLLayeredConnection connection(attributes);
        RefCntPtr<SQLRelation> before;
        if (testCase.relationSetBefore) {
            before = new SQLTableRelation(
                TString(u"mine"), TString(u"t"), QualifiedName::ParseUnquoted(TString(u"t")), {}, {});
            connection.SetRelation(before);
        }
        connection.Connect(false);
        const auto *table = dynamic_cast<const SQLTableRelation *>(connection.GetRelation().get());
        ASSERT_NE(table, nullptr) << testCase.name;
        if (testCase.relationSetBefore) {
            // Identity is required: Connect must leave the caller's relation object in place, not
            // build an equal one. The remaining checks describe the default relation, so this case
            // ends here.
            EXPECT_EQ(connection.GetRelation().get(), before.get()) << testCase.name;
            continue;
        }
        EXPECT_EQ(table->GetConnectionName(), testCase.expectedConnectionName) << testCase.name;
        EXPECT_EQ(table->GetName(), TString(SQLLayeredConstants::valueClassAttr)) << testCase.name;
        EXPECT_EQ(table->GetTableName(), QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)))
            << testCase.name;
    }
}

TEST_F(LayeredConnectionScripted, ASecondConnectReleasesTheFirstConnectsDialectsAndAClonesKeepsItsOwn)
{
    SQLLayeredConnection connection(LayeredAttributes());
    connection.Connect(false);
    // Weak on purpose. A shared pointer held by the test would keep the first proxy alive and the
    // expiry checks at the end could not succeed.
    const std::weak_ptr<const BaseDialect> firstProxy = connection.GetDialectRefs().front();
    const std::weak_ptr<const BaseDialect> firstChannelRef = m_script.channelRefs.back();

    // A copy made now shares the first connect's references and has not connected itself.
    RefCntPtr<DataConnection> copy = connection.Clone();
    auto *layeredCopy = dynamic_cast<SQLLayeredConnection *>(copy.get());
    ASSERT_NE(layeredCopy, nullptr);
    // The lists compare shared pointers, so equality means that the copy holds the very same
    // dialect objects and thereby prolongs their life.
    EXPECT_EQ(layeredCopy->GetDialectRefs(), connection.GetDialectRefs());
    // The query version belongs to a connect and is not copied: the copy reads 0.0.0 while the
    // original has the 1.0.0 its channel reported.
    EXPECT_EQ(layeredCopy->GetQueryVersion(), VersionNumber(0, 0, 0));
    EXPECT_EQ(connection.GetQueryVersion(), VersionNumber(1, 0, 0));

    // The second connect installs a new proxy and lets go of the first one, which from here on is
    // owned by the copy alone.
    connection.Connect(true);
    EXPECT_NE(connection.GetDialectRefs().front(), firstProxy.lock());
    EXPECT_FALSE(firstProxy.expired()) << "the copy still holds the first proxy";
    EXPECT_EQ(layeredCopy->GetDialect(), firstProxy.lock().get());

    // Releases the last owner of the first connect's dialects. The raw pointer layeredCopy refers
    // to this same object and must not be used after this line.
    copy.reset();
    EXPECT_TRUE(firstProxy.expired());
    EXPECT_TRUE(firstChannelRef.expired());
    // Still two, the proxy and the channel's reference: a reconnect replaces the list. Had it
    // appended to the list, there would be four.
    EXPECT_EQ(connection.GetDialectRefs().size(), 2u);
}

// A copy must outlive its original: it has its own federated dialect over the shared proxies, and
// its own variables, with the selection values the connection attribute does not hold.
TEST_F(LayeredConnectionScripted, ACopyHasItsOwnFederatedDialectAndItsOwnCopyOfTheVariables)
{
    // The channel reports this secondary in both passes, though only protocol 1.3 should let it
    // limit the functions.
    const auto secondary = MakeDialect(u"mysql", {MakeFunction(u"NOW")});
    m_script.hasSecondaries = true;
    m_script.secondaries = {secondary.get()};
    const auto anyOverload = [](const Expression::Function &) { return true; };
    for (const bool protocol13 : {false, true}) {
        SCOPED_TRACE(protocol13 ? "protocol 1.3" : "protocol 1.2");
        if (protocol13)
            FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
        RefCntPtr<SQLLayeredConnection> original(new SQLLayeredConnection(LayeredAttributes()));
        original->Connect(false);
        // Each variable gets one selection value, set separately from the constructor. The copy
        // can have such values only if cloning takes them over from the variable objects.
        DBVariablesRef variables = MakeNewVariablesCollection();
        for (const char16_t *name : {u"Region", u"Year"}) {
            DBVariableRef variable(new Database_Variable_DataModel(
                TString(name), QualifiedName::ParseUnquoted(TString(name)), TString(u"layered.1"), DT_STRING));
            variable->SetSelectionValues(
                {new DBVariableValueDataModel(DataValue(GetBinaryCollation(), TString(name)), TString(name))});
            variables->AddVariable(variable);
        }
        original->SetVariables(variables);

        RefCntPtr<DataConnection> cloned = original->Clone();
        // A second reference to the clone under its real type; both pointers share the count kept
        // in the object. Releasing cloned further down therefore leaves the copy alive.
        RefCntPtr<SQLLayeredConnection> copy(dynamic_cast<SQLLayeredConnection *>(cloned.get()));
        ASSERT_TRUE(copy);
        const FederatedSQLDialect *originalFederated = original->GetFederatedDialect();
        EXPECT_EQ(copy->GetFederatedDialect() != nullptr, protocol13);
        // Compared only under protocol 1.3. Under 1.2 both federated dialects are null, so the two
        // pointers would be equal and the check would fail.
        if (protocol13) {
            EXPECT_NE(copy->GetFederatedDialect(), originalFederated);
        }

        const DBVariablesRef &copied = copy->GetVariables();
        ASSERT_TRUE(copied);
        EXPECT_NE(copied.get(), variables.get());
        ASSERT_EQ(copied->GetVariableCount(), 2u);
        for (size_t index = 0; index < 2; ++index) {
            // Distinct objects in the same order, with the same name and one selection value each.
            // A new collection around the old variable objects would fail the first of these
            // checks.
            EXPECT_NE(copied->GetVariable(index).get(), variables->GetVariable(index).get());
            EXPECT_EQ(copied->GetVariable(index)->GetVariableName(), variables->GetVariable(index)->GetVariableName());
            EXPECT_EQ(copied->GetVariable(index)->GetSelectionItemCount(), 1u);
        }
        // Empties the original's variable to show that the value lists are not shared: the copy
        // must still count one item.
        variables->GetVariable(0)->SetSelectionValues({});
        EXPECT_EQ(copied->GetVariable(0)->GetSelectionItemCount(), 1u) << "the original's change reached the copy";

        // With the original gone the copy still answers through its own federated dialect: a
        // function the secondary lacks is not offered under protocol 1.3.
        original.reset();
        cloned.reset();
        EXPECT_TRUE(copy->SupportsFunction(TString(u"NOW"), anyOverload));
        // Under 1.2 there is no federated dialect and the base dialect's ABS is offered. Under 1.3
        // the secondary's lack of it withdraws the function, and by now only the copy's own
        // federated dialect can say so.
        EXPECT_EQ(copy->SupportsFunction(TString(u"ABS"), anyOverload), !protocol13);
    }
}

TEST_F(LayeredConnectionScripted, TheFarSideMustAnswerWithALayeredProtocolAndAnSQLDialect)
{
    // A base dialect that is not of SQL (a cube's) leaves the previous dialects in place.
    m_script.baseDialect = std::make_shared<MDXDialect>(TString(u"cube"), VersionNumber(1, 0, 0));
    SQLLayeredConnection connection(LayeredAttributes());
    // The dialect from construction. It is compared after the failed connect to show that the SQL
    // check comes before anything is replaced.
    const SQLDialect *before = connection.GetDialect();
    EXPECT_EQ(LogicExpressionOf([&] { connection.Connect(false); }), TString(u"primaryDelegate"));
    EXPECT_EQ(connection.GetDialect(), before);
    EXPECT_EQ(connection.GetDialectRefs().size(), 1u);

    // The same check guards the direct call: a null primary dialect raises the same expression as
    // a dialect of another kind.
    EXPECT_EQ(LogicExpressionOf([&] {
        connection.SetDialectDelegatesAndRefs(nullptr, nullptr, {}, VersionNumber(1, 2, 0), VersionNumber(1, 0, 0));
    }),
        TString(u"primaryDelegate"));

    // A protocol of another class is not one the connection can take its dialects from.
    Protocol::RegisterProtocol(
        TString(SQLLayeredConstants::valueClassAttr),
        [](const AttributeMap &attributes) -> RefCntPtr<IProtocol> { return new ProtocolBase(attributes); },
        &LayeredProtocol::NormalizeConnectionAttributes, nullptr, &ProtocolBase::MatchesConnectionAttr);
    // Made after the new registration. Its connect gets a plain ProtocolBase, so the failure names
    // the protocol and not the dialect.
    SQLLayeredConnection other(LayeredAttributes());
    EXPECT_EQ(LogicExpressionOf([&] { other.Connect(false); }), TString(u"layeredProtocol"));
}

TEST_F(LayeredConnectionScripted, AsLayeredProtocolLooksThroughASynchronizedProtocol)
{
    const RefCntPtr<LayeredProtocol> layered(new LayeredProtocol(LayeredAttributes(), new ConnectionScriptedChannel()));
    // The wrapper is itself no LayeredProtocol, so a plain cast of it would give null. The
    // function has to unwrap first and cast the inner protocol.
    const RefCntPtr<IProtocol> synchronized(new SynchronizedProtocol(RefCntPtr<IProtocol>(layered)));
    EXPECT_EQ(AsLayeredProtocol(layered.get()), layered.get());
    EXPECT_EQ(AsLayeredProtocol(synchronized.get()), layered.get());
    EXPECT_EQ(AsLayeredProtocol(nullptr), nullptr);
    const RefCntPtr<IProtocol> plain(new ProtocolBase(LayeredAttributes()));
    EXPECT_EQ(AsLayeredProtocol(plain.get()), nullptr);
    // Unwrapping alone is not enough: the protocol inside must be a layered one, otherwise the
    // answer is null just as for the bare protocol.
    const RefCntPtr<IProtocol> wrappedPlain(new SynchronizedProtocol(plain));
    EXPECT_EQ(AsLayeredProtocol(wrappedPlain.get()), nullptr);
    // The wrapper forwards: the dialect question reaches the channel through it.
    EXPECT_EQ(synchronized->GetBaseDialect(), m_script.baseDialect.get());
}

TEST_F(LayeredConnectionScripted, TemporaryTablesAndRowsGoToTheProtocolAndEachRefusalHasItsTextAndType)
{
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"#tmp"));
    const std::vector<MetadataRecord> columns{
        MetadataRecord(MetadataRecordClass::Column, TString(u"a"), 3, DT_INTEGER)};
    // Builds a new source with the rows 1 and 2 for each call, so that no insert depends on how
    // far an earlier one has read.
    const auto rows = [&] {
        return RefCntPtr<TupleSource>(new VectorTupleSource(
            columns, {TupleRef(new Tuple({DataValue(int64_t(1))})), TupleRef(new Tuple({DataValue(int64_t(2))}))}));
    };
    // One operation with the script that prepares it and the failure it should raise. With
    // connected false the connection has no protocol when the operation runs; with a null text the
    // operation must simply not throw.
    struct Case
    {
        const char *name;
        bool connected;
        std::function<void(ConnectionChannelScript &)> script;
        std::function<void(SQLLayeredConnection &)> operation;
        const char16_t *text; // null: succeeds
        int type;
    };
    const auto create = [&](SQLLayeredConnection &c) {
        c.CreateTableImpl(table, LiteralQuery(TString(u"<sqllayered>defining</sqllayered>")), columns);
    };
    const auto drop = [&](SQLLayeredConnection &c) { c.DropTable(table); };
    const auto insert = [&](SQLLayeredConnection &c) { c.InsertDataImpl(table, columns, rows(), AttributeMap()); };
    const auto nothing = [](ConnectionChannelScript &) {};
    // A refusal by the channel and a missing protocol must look alike to the caller: same text,
    // type 4. The operations that a layered connection does not offer, creating a table without a
    // query and setting the data update time, give the common text and type 5, whether connected
    // or not.
    const Case cases[] = {
        {"create", true, nothing, create, nullptr, 0},
        {"create refused by the channel", true, [](ConnectionChannelScript &s) { s.createAnswer = false; }, create,
            u"Unable to create layered temporary table", 4},
        {"create without a protocol", false, nothing, create, u"Unable to create layered temporary table", 4},
        {"create without a query", true, nothing, [&](SQLLayeredConnection &c) { c.CreateTableImpl(table, columns); },
            u"Unsupported operation", 5},
        {"drop", true, nothing, drop, nullptr, 0},
        {"drop refused by the channel", true, [](ConnectionChannelScript &s) { s.dropAnswer = false; }, drop,
            u"Unable to drop layered temporary table", 4},
        {"drop without a protocol", false, nothing, drop, u"Unable to drop layered temporary table", 4},
        {"insert", true, nothing, insert, nullptr, 0},
        {"insert without an inserter", true, [](ConnectionChannelScript &s) { s.makesInserter = false; }, insert,
            u"Unable to insert data into layered temporary table", 4},
        {"insert without a protocol", false, nothing, insert, u"Unable to insert data into layered temporary table", 4},
        {"set the data update time", false, nothing,
            [](SQLLayeredConnection &c) { c.SetDataUpdateTime(DateTime(2020, 1, 1, 0, 0, 0)); },
            u"Unsupported operation", 5},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts with a channel that agrees to everything; the case's own script then
        // takes back one answer. Without this reset a refusal would carry over into the cases
        // after it.
        m_script.createAnswer = m_script.dropAnswer = m_script.makesInserter = true;
        m_script.insertedRows = 0;
        m_script.inserterFinished = false;
        m_script.calls.clear();
        testCase.script(m_script);
        SQLLayeredConnection connection(LayeredAttributes());
        if (testCase.connected)
            connection.Connect(false);
        if (!testCase.text) {
            // Success means only that nothing was thrown. What the channel and the sink received
            // is checked once, after the loop.
            testCase.operation(connection);
            continue;
        }
        const std::optional<DataSourceException> failure = DataSourceFailureOf([&] { testCase.operation(connection); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->GetMessage(), TString(testCase.text));
        EXPECT_EQ(failure->GetType(), testCase.type);
    }
    // The successful rows: the definition reached the channel, and every row the sink.
    SQLLayeredConnection connection(LayeredAttributes());
    connection.Connect(false);
    // Connect logs a call of its own, so the log is emptied here to leave just the two operations
    // below.
    m_script.calls.clear();
    create(connection);
    insert(connection);
    // The rows themselves leave no entry in the log, because they go to the sink. The counter of 2
    // and the finished flag account for them.
    const std::vector<TString> expected{
        TString(u"CreateTable:<sqllayered>defining</sqllayered>"), TString(u"MakeDataInserter")};
    EXPECT_EQ(m_script.calls, expected);
    EXPECT_EQ(m_script.insertedRows, 2);
    EXPECT_TRUE(m_script.inserterFinished);

    // The second argument gives the query a command to run beforehand. A layered table definition
    // must have none, and the raised expression names that condition.
    EXPECT_EQ(LogicExpressionOf([&] {
        connection.CreateTableImpl(table, LiteralQuery(TString(u"q"), {TString(u"SET x")}), columns);
    }),
        TString(u"query.GetPreCommands().empty()"));
}

TEST_F(LayeredConnectionScripted, TheServerTimeIsTheFarSidesNowOverTheFirstRowOfTheLayeredTable)
{
    ObservedLayeredConnection connection(LayeredAttributes());
    connection.Connect(false);
    const DataValue farTime(DateTime(2026, 12, 16, 10, 11, 12));
    // A value of another type is skipped; the first date-time answers.
    m_script.rows = {TupleRef(new Tuple({DataValue(int64_t(7))})), TupleRef(new Tuple({farTime})),
        TupleRef(new Tuple({DataValue(DateTime(1999, 1, 1, 0, 0, 0))}))};
    // The argument is null, yet the query still goes out: its text comes from the formatter, not
    // from the caller. Of the three rows the integer 7 is passed over, the 2026 value answers and
    // the 1999 value is not reached.
    const DataValue answered = connection.ComputeServerTime(nullptr);
    EXPECT_EQ(answered.GetDatetime(), farTime.GetDatetime());
    EXPECT_EQ(connection.fallbacks, 0);
    // The mode was captured in the formatter override, so 3 had been set on the query before its
    // text was written.
    EXPECT_EQ(connection.formattedCaching, 3);
    EXPECT_EQ(m_script.lastQueryText, TString(u"<sqllayered>server time</sqllayered>"));
    ASSERT_EQ(m_script.lastQueryColumns.size(), 1u);
    // The name COL ties three things together: the described column here, the field the
    // restriction keeps and the binding the projection makes. If one of them is renamed, the
    // others have to follow.
    EXPECT_EQ(m_script.lastQueryColumns[0].GetRemoteName(), TString(u"COL"));
    EXPECT_EQ(m_script.lastQueryColumns[0].GetRemoteType(), 135);
    EXPECT_EQ(m_script.lastQueryColumns[0].GetLocalType(), DT_DATETIME);

    // Restrict(COL) over Project(COL = NOW()) over TopN 1 of the layered table.
    const auto *restrict = dynamic_cast<const RestrictQueryFunction *>(connection.formatted.get());
    // The function tree is taken apart from the outermost step to the table. Each cast is asserted
    // before its input is followed, since a step of another kind would give a null pointer.
    ASSERT_NE(restrict, nullptr);
    EXPECT_EQ(restrict->GetRestrictionType(), 0);
    ASSERT_EQ(restrict->GetFieldNames().size(), 1u);
    EXPECT_EQ(restrict->GetFieldNames()[0], FieldName::ParseUnquoted(TString(u"COL")));
    const auto *project = dynamic_cast<const ProjectQueryFunction *>(restrict->GetInput().get());
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->GetBindings().size(), 1u);
    const auto *call = dynamic_cast<const FunctionCallQueryExpression *>(project->GetBindings()[0].second.get());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->GetName(), TString(u"NOW"));
    EXPECT_TRUE(call->GetArguments().empty());
    const auto *top = dynamic_cast<const TopNQueryFunction *>(project->GetInput().get());
    ASSERT_NE(top, nullptr);
    // NOW() does not depend on the row, so one row of the table is enough; without the limit the
    // far side would answer once per row.
    EXPECT_EQ(top->GetCount(), 1u);
    const auto *layeredTable = dynamic_cast<const TableQueryFunction *>(top->GetInput().get());
    ASSERT_NE(layeredTable, nullptr);
    EXPECT_EQ(layeredTable->GetTableName(), QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)));
}

TEST_F(LayeredConnectionScripted, TheServerTimeFallsBackToThePlatformsWithoutADialectANowOrADateTimeAnswer)
{
    const DateTime platformTime(2001, 2, 3, 4, 5, 6);
    struct Case
    {
        const char *name;
        std::vector<Expression::FunctionRef> functions;
        bool dropDialect;
        std::vector<DataValue> answers;
        bool queried;
    };
    // The first three cases must fall back without asking the far side: no dialect, no NOW, or no
    // NOW without arguments. The last two do ask and fall back afterwards. The text 2026-01-01
    // looks like a date but is a string value, so it does not count as an answer.
    const Case cases[] = {
        {"no dialect", {MakeFunction(u"NOW")}, true, {}, false},
        {"no NOW", {MakeFunction(u"TODAY")}, false, {}, false},
        {"NOW only with an argument", {MakeFunction(u"NOW", {Expression::Type::Int})}, false, {}, false},
        {"no row", {MakeFunction(u"NOW")}, false, {}, true},
        {"no date-time in any row", {MakeFunction(u"NOW")}, false,
            {DataValue(GetBinaryCollation(), TString(u"2026-01-01")), DataValue(int64_t(3))}, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_script.baseDialect = MakeDialect(u"postgres", testCase.functions);
        m_script.rows.clear();
        for (const DataValue &answer : testCase.answers)
            m_script.rows.push_back(TupleRef(new Tuple({answer})));
        m_script.calls.clear();
        ObservedLayeredConnection connection(LayeredAttributes());
        connection.Connect(false);
        // Done after Connect, because connecting installs a dialect and would undo an earlier
        // removal.
        if (testCase.dropDialect)
            connection.SetDialect(nullptr, SQLConnection::ReplaceDialect);
        // Removes the entry that Connect logged, so what is counted below stems from the server
        // time alone.
        m_script.calls.clear();
        const DataValue answered = connection.ComputeServerTime(u"SELECT NOW()");
        EXPECT_EQ(answered.GetDatetime(), platformTime);
        EXPECT_EQ(connection.fallbacks, 1);
        // Fallback time and counter are the same in all five cases; only this count tells a
        // fallback decided before the query from one decided after it.
        EXPECT_EQ(
            std::count(m_script.calls.begin(), m_script.calls.end(), TString(u"RunQuery")), testCase.queried ? 1 : 0);
    }
}

TEST_F(LayeredConnectionScripted, TheCustomizationsAreTheProtocolsAnd321IsCustomizable)
{
    SQLLayeredConnection connection(LayeredAttributes());
    // The set starts with a foreign entry to prove that the call replaces the contents. Had it
    // merged them, the entry would remain and the comparison would fail.
    std::set<TString> names{TString(u"left over")};
    connection.GetAllowableProtocolCustomizations(names);
    EXPECT_EQ(names, LayeredProtocol::ListAllowableCustomizations());
    EXPECT_EQ(names.size(), 2u);
    connection.SetAllowableCustomizations();
    // Capability 321 is on by default, as the construction test shows; here it must also be open
    // to customization.
    EXPECT_EQ(connection.GetCustomizableCapabilities().count(321), 1u);
    EXPECT_FALSE(connection.GetAllowableCustomizationNames().empty()) << "the SQL connection's names first";
}

TEST_F(LayeredConnectionScripted, AnUnansweredPromptStopsTheConnectUnlessDeferredOrOnAServer)
{
    struct Case
    {
        const char *name;
        bool responded;
        bool deferred;
        bool isServer;
        bool connects;
    };
    // In the last two cases the prompt stays unanswered, so only the deferral or the server mode
    // can be what lets the connect through. The first case has neither and is refused.
    const Case cases[] = {{"unanswered", false, false, false, false}, {"answered", true, false, false, true},
        {"deferred by the definition", false, true, false, true}, {"on a server", false, false, true, true}};
    for (const Case &testCase : cases) {
        // Written in each pass, so the value from one case does not reach the next; TearDown
        // clears the one the last case leaves behind.
        AppConfig::GetInstance().SetIsServer(testCase.isServer);
        AttributeMap attributes = LayeredAttributes();
        if (testCase.deferred)
            attributes[TString(DataConnectionAttrs::attrDeferConnectPromptValidation)] =
                TString(DataConnectionAttrs::valueYesAttr);
        SQLLayeredConnection connection(attributes);
        DBVariableRef region(new Database_Variable_DataModel(
            TString(u"guid-1"), QualifiedName::ParseUnquoted(TString(u"Region")), TString(u"layered.1"), DT_STRING));
        // Both settings are needed for a refusal: the variable must ask for a prompt, and the
        // prompt must still be without a response.
        region->SetPrompt(true);
        region->SetPromptResponded(testCase.responded);
        DBVariablesRef variables(new Database_VariablesCollection_DataModel());
        variables->AddVariable(region);
        // Has to come before Connect, since it is during the connect that unanswered prompts are
        // looked for.
        connection.SetVariables(variables);
        if (testCase.connects) {
            connection.Connect(false);
            EXPECT_TRUE(connection.IsConnected()) << testCase.name;
            continue;
        }
        const std::optional<DataSourceException> refused = DataSourceFailureOf([&] { connection.Connect(false); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->GetType(), DataSourceExceptionTypes::kGeneral) << testCase.name;
        // The exception must carry the connection's name from the attributes, so that a caller
        // with several connections can tell which one was refused.
        EXPECT_EQ(refused->GetConnectionName(), TString(u"layered.1")) << testCase.name;
    }
}

// Needs no fixture: the extractor is a static function over attribute maps, and no protocol or
// channel is made.
TEST(LayeredConnectionKeychain, ARemoteConnectionGivesUpItsIdentitiesAndServerAddressAFileChannelKeepsThem)
{
    const TString channel(SQLLayeredConstants::attrChannel), password(DataConnectionAttrs::attrPassword),
        user(DataConnectionAttrs::attrServerUserId), federated(DataConnectionAttrs::attrFederatedKeychain),
        directory(DataConnectionAttrs::attrDirectory), port(DataConnectionAttrs::attrPort),
        server(DataConnectionAttrs::attrServer);
    // The attributes common to both cases. With the channel added there are seven, and the two
    // expected maps of a case show where each of them ends up.
    const AttributeMap common{{password, TString(u"pw")}, {user, TString(u"u-1")}, {federated, TString(u"fk")},
        {directory, TString(u"/d")}, {port, TString(u"443")}, {server, TString(u"h")}};
    struct Case
    {
        const char *name;
        const char16_t *channelValue;
        AttributeMap expectedLeft;
        AttributeMap expectedExtracted;
    };
    // With https, password, user and federated keychain are extracted, directory and port vanish
    // from both maps, and server and channel stay: 3 + 2 + 2 = 7. With file, only password and
    // federated keychain are extracted and the other five stay, so nothing is dropped.
    const Case cases[] = {
        {"https", SQLLayeredConstants::channelHTTPS, {{channel, TString(u"https")}, {server, TString(u"h")}},
            {{password, TString(u"pw")}, {user, TString(u"u-1")}, {federated, TString(u"fk")}}},
        {"file", SQLLayeredConstants::channelFile,
            {{channel, TString(u"file")}, {user, TString(u"u-1")}, {directory, TString(u"/d")}, {port, TString(u"443")},
                {server, TString(u"h")}},
            {{password, TString(u"pw")}, {federated, TString(u"fk")}}},
    };
    for (const Case &testCase : cases) {
        // A copy for each case, because the extractor removes entries from the map it is given.
        AttributeMap attributes = common;
        attributes[channel] = TString(testCase.channelValue);
        const AttributeMap extracted = SQLLayeredConnection::ExtractKeychainAttributes(attributes);
        // Checks what is left in the argument, and the next comparison checks what was returned.
        // Both are needed: an attribute that is dropped altogether shows only by its absence from
        // the two maps.
        EXPECT_EQ(TextMap(attributes.begin(), attributes.end()),
            TextMap(testCase.expectedLeft.begin(), testCase.expectedLeft.end()))
            << testCase.name;
        EXPECT_EQ(TextMap(extracted.begin(), extracted.end()),
            TextMap(testCase.expectedExtracted.begin(), testCase.expectedExtracted.end()))
            << testCase.name;
    }
}

} // namespace LayeredConnectionTests
