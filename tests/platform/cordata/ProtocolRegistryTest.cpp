#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Observable.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataConnectionOption.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordata/ZombieProtocol.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cordata/ProtocolTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The names serve as registry keys. Entries stay after a test ends, since nothing here removes
// them, so a name used by real code would change behaviour for whatever runs later in the same
// process.
constexpr const char16_t *kRegistryClass = u"registry-test";
constexpr const char16_t *kFailingClass = u"registry-test-failing";

// Raised by FirstConstructor alone. Comparing it with CountingProtocol's own count tells which of
// two registered constructors built a protocol.
int s_firstConstructions = 0;

RefCntPtr<IProtocol> FirstConstructor(const AttributeMap &attributes)
{
    ++s_firstConstructions;
    // Forwarding to the ordinary constructor means a protocol built this way is counted twice:
    // here and in CountingProtocol's counters.
    return CountingProtocol::Create(attributes);
}

RefCntPtr<IProtocol> FailingConstructor(const AttributeMap &)
{
    // The 0 is the failure type that the federated test expects to find again, both inside the
    // combined exception and when a lone failure is passed on.
    throw DataSourceException(TString(u"refused by the test server"), 0);
}

RefCntPtr<DataConnection> MakeConnection(const AttributeMap &attributes)
{
    return new DataConnection(attributes);
}

RefCntPtr<DataConnection> MakeOtherConnection(const AttributeMap &attributes)
{
    RefCntPtr<DataConnection> connection(new DataConnection(attributes));
    // Leaves a mark on the connection, because both constructors return the same type and the
    // result would otherwise look identical.
    connection->SetConnectionAttribute(TString(u"made-by"), TString(u"second"));
    return connection;
}

class ProtocolRegistryTest : public ::testing::Test
{
protected:
    // Runs before each fixture test and relies on a later registration replacing an earlier one: a
    // test that swaps a constructor is undone by the next SetUp. The failing class gets a protocol
    // constructor but no connection constructor, so DataConnectionFactory cannot be used for it.
    void SetUp() override
    {
        CountingProtocol::ResetCounters();
        s_firstConstructions = 0;
        Protocol::RegisterProtocol(kRegistryClass, &CountingProtocol::Create, nullptr, nullptr, nullptr);
        Protocol::RegisterProtocol(kFailingClass, &FailingConstructor, nullptr, nullptr, nullptr);
        DataConnectionImpls::Register(kRegistryClass, &MakeConnection, nullptr, nullptr);
    }
};

TEST_F(ProtocolRegistryTest, LaterRegistrationOfAClassReplacesTheEarlier)
{
    Protocol::RegisterProtocol(kRegistryClass, &FirstConstructor, nullptr, nullptr, nullptr);
    Protocol::NewProtocol(TestAttributes(kRegistryClass, u"db"));
    EXPECT_EQ(s_firstConstructions, 1);
    Protocol::RegisterProtocol(kRegistryClass, &CountingProtocol::Create, nullptr, nullptr, nullptr);
    Protocol::NewProtocol(TestAttributes(kRegistryClass, u"db"));
    // The old constructor must not run again, so its count stays at 1. The total below is 2
    // because FirstConstructor also went through CountingProtocol::Create: one protocol from each
    // registration.
    EXPECT_EQ(s_firstConstructions, 1);
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 2);

    // SetUp has already registered MakeConnection for this class, so this call is a replacement
    // and the made-by mark proves that the new constructor answered.
    DataConnectionImpls::Register(kRegistryClass, &MakeOtherConnection, nullptr, nullptr);
    EXPECT_EQ(DataConnectionFactory(TestAttributes(kRegistryClass, u"db"))->GetConnectionAttribute(TString(u"made-by")),
        TString(u"second"));

    DataConnectionAuthentication::sIntegratedAuthAttrs.Register(kRegistryClass, TString(u"sspi"));
    // Replaces sspi for the class instead of adding a second accepted value, which is why sspi is
    // refused further down.
    DataConnectionAuthentication::sIntegratedAuthAttrs.Register(kRegistryClass, TString(u"kerberos"));
    AttributeMap attributes = TestAttributes(kRegistryClass, u"db");
    // Written with a capital K although kerberos was registered, so the match has to ignore case.
    attributes[DataConnectionAttrs::attrAuthentication] = u"Kerberos";
    EXPECT_TRUE(DataConnectionAuthentication::HasIntegratedAuth(attributes));
    attributes[DataConnectionAttrs::attrAuthentication] = u"sspi";
    EXPECT_FALSE(DataConnectionAuthentication::HasIntegratedAuth(attributes));
}

// Each row gives the starting attributes, the replace flag and the user expected afterwards. The
// viewer comes before the server's user, and a user already set gives way only when replace is
// true and there is someone to take over. With carl set, no viewer, bob as server user and replace
// true, the result is bob; with neither viewer nor server user, carl stays.
TEST(ProtocolRegistryImpersonation, TheViewingUserIsActedForUnlessASetUserIsKept)
{
    namespace Attrs = DataConnectionAttrs;
    const struct
    {
        const char *name;
        // A null pointer means the attribute is left out of the map altogether, which is a
        // different case from an empty value.
        const char16_t *set, *viewer, *serverUser;
        bool replace;
        const char *expected;
    } cases[] = {
        {"none set: the viewer", nullptr, u"Ann", u"bob", false, "Ann"},
        {"none set, no viewer: the server's user", nullptr, nullptr, u"bob", false, "bob"},
        {"a set user is kept", u"carl", u"Ann", u"bob", false, "carl"},
        {"a set user is replaced by the viewer", u"carl", u"Ann", u"bob", true, "Ann"},
        {"a set user is replaced by the server's user", u"carl", nullptr, u"bob", true, "bob"},
        {"nobody to act for: the set user stays", u"carl", nullptr, nullptr, true, "carl"},
        {"nobody at all", nullptr, nullptr, nullptr, true, ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, because the call under test writes its answer into the map and
        // would otherwise pass it on to the next row as a set user.
        AttributeMap attributes;
        if (row.set)
            attributes[Attrs::attrImpersonateUser] = row.set;
        if (row.viewer)
            attributes[Attrs::attrServerViewerId] = row.viewer;
        if (row.serverUser)
            attributes[Attrs::attrServerUserId] = row.serverUser;
        DataConnectionAuthentication::SetImpersonateCurrentUser(attributes, row.replace);
        // In the last row no user can be found, and the lookup is expected to give an empty
        // string.
        EXPECT_EQ(LookupString(attributes, Attrs::attrImpersonateUser).toUtf8(), row.expected);
    }
}

TEST_F(ProtocolRegistryTest, KnownConnectionsAndFederatedClass)
{
    EXPECT_FALSE(DataConnection::DataConnectionRegistered(u"registry-test-never-announced"));
    DataConnection::AddKnownDataConnection(u"registry-test-known");
    EXPECT_TRUE(DataConnection::DataConnectionRegistered(u"registry-test-known"));
    EXPECT_TRUE(Connect::Registry::IsFederatedConnection(FederatedConstants::valueClassAttr));
    // The class was registered by SetUp, so this shows that being registered does not by itself
    // make a class federated.
    EXPECT_FALSE(Connect::Registry::IsFederatedConnection(kRegistryClass));
}

RefCntPtr<DSConnectionConfig> MakeFileConfig(
    RefCntPtr<const DataSource> dataSource, std::shared_ptr<const DataSourceInfoProvider> provider, const TString &name)
{
    RefCntPtr<DSConnectionConfig> config(new DSConnectionConfig(std::move(dataSource), std::move(provider), name));
    // Sets a type that differs from the fallback's unknown type, so a test can tell whether this
    // factory or the fallback made the configuration.
    config->SetConnectionType(DSConnectionConfig::ConnectionTypeFile);
    return config;
}

// Lives at namespace scope because the option's two functions stay registered after the test
// returns, when a captured local would no longer exist.
bool s_optionValue = false;

TEST_F(ProtocolRegistryTest, ConfigurationFactoriesAndOptionsAnswerByName)
{
    DSConnectionConfig::sConnectionConfigFactory.Register(u"registry-test-file", &MakeFileConfig);
    const DSConnectionConfig::Factory registered =
        DSConnectionConfig::GetConnectionConfigFactory(u"registry-test-file");
    // Stops the test before an empty factory could be called on the next line.
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered(nullptr, nullptr, u"tmp")->GetConnectionType(), DSConnectionConfig::ConnectionTypeFile);
    // An unregistered class gets the fallback: a configuration of unknown type.
    const DSConnectionConfig::Factory fallback = DSConnectionConfig::GetConnectionConfigFactory(u"registry-test-none");
    ASSERT_TRUE(fallback);
    RefCntPtr<DSConnectionConfig> config = fallback(nullptr, nullptr, u"tmp");
    EXPECT_EQ(config->GetConnectionType(), DSConnectionConfig::ConnectionTypeUnknown);
    EXPECT_EQ(config->GetName(), TString(u"tmp"));

    sDataConnectionOptions.Register(u"registry-test-switch",
        DataConnectionOption([](bool value) { s_optionValue = value; }, [] { return s_optionValue; }));
    // A missing setter makes the option read-only: Set reports false and the getter still answers
    // true.
    sDataConnectionOptions.Register(u"registry-test-read-only", DataConnectionOption(nullptr, [] { return true; }));
    // Compares with false on purpose. Get returns an optional, so EXPECT_FALSE would test whether
    // a value is present, not what it is. An unknown name gives no value at all, which differs
    // from an option that is off.
    EXPECT_EQ(DataConnectionOption::Get(u"registry-test-switch"), false);
    EXPECT_TRUE(DataConnectionOption::Set(u"registry-test-switch", true));
    EXPECT_EQ(DataConnectionOption::Get(u"registry-test-switch"), true);
    EXPECT_FALSE(DataConnectionOption::Set(u"registry-test-read-only", false));
    EXPECT_EQ(DataConnectionOption::Get(u"registry-test-read-only"), true);
    EXPECT_FALSE(DataConnectionOption::Get(u"registry-test-unknown").has_value());
    // Puts the shared value back, so that a repeated run in the same process again starts with the
    // option off.
    s_optionValue = false;
}

TEST_F(ProtocolRegistryTest, UnregisteredConnectionClassIsATypedFailure)
{
    try {
        DataConnectionFactory(TestAttributes(u"registry-test-unknown", u"db"));
        FAIL() << "an unknown class made a connection";
    } catch (const DataSourceException &failure) {
        // Type 2 marks a class without a registered connection constructor, as distinct from type
        // 0 for the refusal thrown by FailingConstructor.
        EXPECT_EQ(failure.GetType(), 2);
    }
}

TEST_F(ProtocolRegistryTest, GenericKeychainExtractorTakesEverySecretOut)
{
    // Four of the six entries count as secrets: password, OAuthToken, client-secret and keychain.
    // The key styles are mixed, so a fixed list holding just the plain password key would not be
    // enough.
    AttributeMap attributes{{u"class", u"x"}, {u"password", u"p1"}, {u"OAuthToken", u"t"}, {u"client-secret", u"s"},
        {u"keychain", u"k"}, {u"server", u"db"}};
    const AttributeMap extracted = ValidatingConnector::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(extracted.size(), 4u);
    // The extractor moves entries instead of copying them: the caller's map loses the four secrets
    // and keeps only class and server.
    EXPECT_EQ(attributes, (AttributeMap{{u"class", u"x"}, {u"server", u"db"}}));
}

// RethrowConnectException keeps the caught exception's type and puts its text in front.
template<typename Exception>
void ExpectRethrowKeepsType(const Exception &caught)
{
    DataConnection connection(TestAttributes(kRegistryClass, u"db"));
    connection.SetConnectionAttribute(DataConnectionAttrs::attrName, u"orders");
    try {
        // Two try blocks are needed. RethrowConnectException works on the exception being handled,
        // so it must be called inside a handler, and what it throws from there can be caught only
        // by an enclosing try, not by a sibling handler.
        try {
            // Throws a copy whose type is the template argument, so callers must pass the exact
            // type they want tested and not a reference to a base class.
            throw caught;
        } catch (const CorvaneException &) {
            connection.RethrowConnectException(TString(u"Unable to connect to the server \"db\"."));
        }
    } catch (const Exception &rethrown) {
        // The handler also accepts derived types. With CorvaneException as the argument, a
        // DataSourceException would land here too, so the exact type is compared.
        EXPECT_EQ(typeid(rethrown), typeid(Exception));
        // Exactly one message may be added. The new text must come first and the original last
        // message must stay last. A failed ASSERT leaves only this helper, so the calling test
        // goes on with its next exception.
        ASSERT_EQ(rethrown.GetMessages().size(), caught.GetMessages().size() + 1);
        EXPECT_EQ(rethrown.GetMessages().front(), TString(u"Unable to connect to the server \"db\"."));
        EXPECT_EQ(rethrown.GetMessages().back(), caught.GetMessages().back());
        // Returning here keeps the failure below for the case where the call came back without
        // throwing.
        return;
    }
    ADD_FAILURE() << "the rethrown exception lost its type";
}

TEST_F(ProtocolRegistryTest, RethrowConnectExceptionKeepsTypeAndStacksMessages)
{
    DataSourceException refused(TString(u"password authentication failed"), 0);
    // Gives the exception more than its first message, so the helper checks that a whole stack is
    // kept and not just a single text.
    refused.StackMessage(TString(u"[28P01] (0) FATAL"));
    ExpectRethrowKeepsType(refused);
    ExpectRethrowKeepsType(CorvaneException(TString(u"link broke")));
    ExpectRethrowKeepsType(CorvaneCancelException(TString(u"cancelled by the user")));
    // Carries a nested failed connection, so the type to be kept here is one that holds other
    // exceptions.
    FederatedDataSourceException federated(TString(u"two failed"), 48);
    federated.AddFailedConnectionException(refused);
    ExpectRethrowKeepsType(federated);

    DataConnection connection(TestAttributes(kRegistryClass, u"db"));
    try {
        try {
            throw DataSourceException(TString(u"refused"), 0);
        } catch (const CorvaneException &) {
            connection.RethrowConnectException(TString(u"Unable to connect."));
        }
    } catch (const DataSourceException &rethrown) {
        // Checks the numeric failure type, which the helper does not compare: 0 goes in and 0 is
        // expected back.
        EXPECT_EQ(rethrown.GetType(), 0);
    }
}

TEST_F(ProtocolRegistryTest, RethrowConnectExceptionNeverCarriesThePassword)
{
    AttributeMap attributes = TestAttributes(kRegistryClass, u"db");
    attributes[DataConnectionAttrs::attrPassword] = u"s3cret-pw";
    DataConnection connection(attributes);
    try {
        try {
            // The password stands both in this caught text and in the text handed to the rethrow,
            // so removing it from just one of them would still fail the check on the joined
            // messages.
            throw DataSourceException(TString(u"login failed for connect string PWD=s3cret-pw;UID=me"), 0);
        } catch (const CorvaneException &) {
            connection.RethrowConnectException(TString(u"Unable to connect with s3cret-pw."));
        }
    } catch (const DataSourceException &rethrown) {
        EXPECT_EQ(rethrown.GetType(), 0);
        EXPECT_EQ(rethrown.GetConcatenatedMessages().find(u"s3cret-pw"), TString::npos);
        // The rest of the server's text has to survive, so dropping the whole message would not be
        // an acceptable way to hide the password.
        EXPECT_NE(rethrown.GetConcatenatedMessages().find(u"login failed"), TString::npos);
        return;
    }
    ADD_FAILURE() << "nothing was rethrown";
}

TEST_F(ProtocolRegistryTest, RethrowOutsideAHandlerIsAConnectFailure)
{
    DataConnection connection(TestAttributes(kRegistryClass, u"db"));
    try {
        // No exception is being handled here, so there is nothing to pass on. The call is expected
        // to throw a new DataSourceException of type 3 that carries the given text.
        connection.RethrowConnectException(TString(u"Unable to connect."));
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 3);
        EXPECT_EQ(failure.GetMessage(), TString(u"Unable to connect."));
    }
}

TEST_F(ProtocolRegistryTest, ConnectionBorrowsFromTheSessionsPoolAndGivesBack)
{
    RefCntPtr<SessionContext> session(new SessionContext());
    RefCntPtr<ProtocolPool> pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 4, 0);
    session->SetProtocolPool(pool);
    // Connect takes no session argument and reaches the pool through the session installed here,
    // so the restorer has to stay in scope for all the connects below.
    SessionContextRestorer restorer(session);

    RefCntPtr<DataConnection> connection = DataConnectionFactory(TestAttributes(kRegistryClass, u"db"));
    connection->Connect(false);
    ASSERT_TRUE(connection->IsConnected());
    IProtocol *borrowed = connection->GetProtocolIfAvailable();
    EXPECT_EQ(pool->GetIdleCount(), 0u);
    // Connecting again while connected must keep the same protocol and not borrow a second one
    // from the pool.
    connection->Connect(false);
    EXPECT_EQ(connection->GetProtocolIfAvailable(), borrowed);
    connection->Disconnect();
    // With a pool, disconnecting hands the protocol back for reuse instead of destroying it.
    EXPECT_EQ(pool->GetIdleCount(), 1u);

    // A reconnect never gets the distrusted link back.
    connection->Connect(false);
    // The connect above reuses the idle protocol, so one has been built so far. Passing true
    // discards that one and builds another, which gives two constructed and one destroyed. Had the
    // discarded protocol gone back to the pool, the destroyed count would be 0.
    connection->Connect(true);
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 2);
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
}

TEST_F(ProtocolRegistryTest, ConnectionWithoutAPoolMakesItsOwnProtocol)
{
    // This session has no pool, so the connection owns its protocol and Disconnect destroys it,
    // where the pooled case above leaves it idle.
    SessionContextRestorer restorer(RefCntPtr<SessionContext>(new SessionContext()));
    DataConnection connection(TestAttributes(kRegistryClass, u"db"));
    connection.Connect(false);
    EXPECT_TRUE(connection.IsConnected());
    connection.Disconnect();
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
}

TEST_F(ProtocolRegistryTest, DataSourceWalksItsLeavesAndConnectsThroughItsRoot)
{
    SessionContextRestorer restorer(RefCntPtr<SessionContext>(new SessionContext()));
    AttributeMap first = TestAttributes(kRegistryClass, u"db1");
    // The names matter, because FindLeafConnection looks leaves up by them.
    first[DataConnectionAttrs::attrName] = u"first";
    AttributeMap second = TestAttributes(kRegistryClass, u"db2");
    second[DataConnectionAttrs::attrName] = u"second";
    RefCntPtr<DataSource> dataSource =
        DataSource::MakeFederated(u"sales", {DataConnectionFactory(first), DataConnectionFactory(second)});
    EXPECT_TRUE(dataSource->IsFederated());

    std::vector<TString> names;
    // The callback receives the real leaf, not a copy: the user name set here is found again
    // through FindLeafConnection. Leaves are visited in the order they were given.
    dataSource->ForEachLeafConnection([&](DataConnection &leaf) {
        names.push_back(leaf.GetName());
        leaf.SetConnectionAttribute(DataConnectionAttrs::attrUsername, u"typed-user");
    });
    EXPECT_EQ(names, (std::vector<TString>{u"first", u"second"}));
    EXPECT_EQ(dataSource->FindLeafConnection(u"second")->GetConnectionAttribute(DataConnectionAttrs::attrUsername),
        TString(u"typed-user"));

    dataSource->GetMutableRootConnection()->Connect(false);
    EXPECT_TRUE(dataSource->GetRootConnection()->IsConnected());
    // Connecting the root connects both leaves, each with its own protocol, so the count goes from
    // 0 to 2.
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 2);

    RefCntPtr<DataSource> single(new DataSource(u"one", DataConnectionFactory(first)));
    EXPECT_FALSE(single->IsFederated());
    EXPECT_EQ(single->GetLeafConnectionCount(), 1u);
    // With a single connection no federated root is put on top: the root and the only leaf are the
    // same object.
    EXPECT_EQ(single->GetRootConnection().get(), single->FindLeafConnection(u"first").get());
}

TEST_F(ProtocolRegistryTest, FederatedRootReportsEveryFailedLeaf)
{
    SessionContextRestorer restorer(RefCntPtr<SessionContext>(new SessionContext()));
    // Builds connections directly because DataConnectionFactory would reject the failing class,
    // which has no connection constructor. The failure then comes when the protocol is made,
    // during Connect.
    auto leaf = [](const char16_t *className, const char16_t *name) {
        AttributeMap attributes = TestAttributes(className, u"db");
        attributes[DataConnectionAttrs::attrName] = name;
        return RefCntPtr<DataConnection>(new DataConnection(attributes));
    };
    RefCntPtr<DataSource> twoFail = DataSource::MakeFederated(
        u"ds", {leaf(kFailingClass, u"a"), leaf(kRegistryClass, u"b"), leaf(kFailingClass, u"c")});
    try {
        // One failing leaf must not stop the others. Leaf a fails first, yet b is still connected
        // and c still tried, so the exception lists a and c in leaf order, without b.
        twoFail->GetMutableRootConnection()->Connect(false);
        FAIL() << "the failed leaves were not reported";
    } catch (const FederatedDataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 48);
        ASSERT_EQ(failure.GetFailedConnectionsException().size(), 2u);
        EXPECT_EQ(failure.GetFailedConnectionsException()[1]->GetConnectionName(), TString(u"c"));
        // Each listed failure keeps its own type, here the 0 from FailingConstructor, while the
        // combined exception has type 48.
        EXPECT_EQ(failure.GetFailedConnectionsException()[0]->GetType(), 0);
    }
    EXPECT_TRUE(twoFail->FindLeafConnection(u"b")->IsConnected());

    RefCntPtr<DataSource> oneFails =
        DataSource::MakeFederated(u"ds", {leaf(kFailingClass, u"a"), leaf(kRegistryClass, u"b")});
    try {
        // With a single failed leaf there is nothing to combine, so its own exception comes out
        // with type 0. The federated handler stands before the more general one because handlers
        // are tried in order.
        oneFails->GetMutableRootConnection()->Connect(false);
        FAIL() << "the failed leaf was not reported";
    } catch (const FederatedDataSourceException &) {
        FAIL() << "a single failure should keep its own type";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 0);
    }
}

TEST_F(ProtocolRegistryTest, ZombieProtocolFailsEveryQueryAsALostLink)
{
    // A zombie reports itself connected until it is first used. The query then fails with type 1,
    // and from that point it reports that the link is gone.
    RefCntPtr<IProtocol> zombie = ZombieProtocol::Create(TestAttributes(ZombieProtocol::valueClassAttr, u""));
    EXPECT_TRUE(zombie->IsConnected());
    try {
        zombie->RunQuery(RawQuery(TString(u"SELECT 1"), false, false, false, true), {});
        FAIL() << "the zombie answered";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 1);
    }
    EXPECT_FALSE(zombie->IsConnected());
}

TEST(ProtocolRegistryCustomization, FlattenedCustomizationsRoundTrip)
{
    // The second value holds a semicolon and a closing brace, characters that have a meaning in
    // the flattened form, so it survives the round trip only if it is quoted and its brace
    // escaped.
    const DataConnectionCustomization::Customizations customizations{
        {u"CAP_ODBC_USE_NATIVE_PROTOCOL", u"no"}, {u"CAP_X", u"a;b}c"}};
    const TString flattened = DataConnectionCustomization::FlattenCustomizations(customizations);
    EXPECT_EQ(DataConnectionCustomization::UnflattenCustomizations(flattened), customizations);
    EXPECT_TRUE(DataConnectionCustomization::UnflattenCustomizations(TString()).empty());
    // An opened brace that is never closed is an error and is not read as a shorter value.
    EXPECT_THROW(DataConnectionCustomization::UnflattenCustomizations(u"CAP_A={unclosed"), DataSourceException);
}

TEST(ProtocolRegistryCustomization, FilesLoadPerClassAndDriverAndBadFilesAreSkipped)
{
    CorTest::TempDir folder;
    CorTest::WriteFile(folder / "a.connection-customization.xml",
        "<connection-customization class='pg'><customization name='CAP_A' value='yes'/>"
        "<customization name='CAP_B' value='no'/>"
        // A name that cannot be a connection-string key used to be kept, and the flattened form
        // then made every connection of the class unreadable.
        "<customization name='CA=P_C' value='yes'/><customization name='CAP;D' value='yes'/>"
        "</connection-customization>");
    // Narrows the class to one driver and sets CAP_B again, so the lookups below can tell the
    // class-wide value from the driver's value.
    CorTest::WriteFile(folder / "b.connection-customization.xml",
        "<connection-customization class='pg' driver='PostgreSQL Unicode'>"
        "<customization name='CAP_B' value='yes'/></connection-customization>");
    CorTest::WriteFile(folder / "c.connection-customization.xml", "<connection-customization class='pg'><broken");
    CorTest::WriteFile(folder / "d.txt", "<connection-customization class='pg'/>");

    // Only a and b count. File c is broken XML and must not stop the loading, and d.txt lacks the
    // ending that the other names share. The unusable names in a are dropped one by one, without
    // losing the rest of that file.
    EXPECT_EQ(DataConnectionCustomization::LoadCustomizationFiles({folder.Path()}), 2u);
    // Asking without a driver leaves the driver's file out, so CAP_B is no here and yes once the
    // driver is named.
    EXPECT_EQ(DataConnectionCustomization::GetFileCustomizations(u"pg"),
        (DataConnectionCustomization::Customizations{{u"CAP_A", u"yes"}, {u"CAP_B", u"no"}}));
    const TString flattened =
        DataConnectionCustomization::FlattenCustomizations(DataConnectionCustomization::GetFileCustomizations(u"pg"));
    EXPECT_EQ(DataConnectionCustomization::UnflattenCustomizations(flattened).size(), 2u);
    EXPECT_EQ(
        DataConnectionCustomization::GetFileCustomizations(u"pg", u"PostgreSQL Unicode").at(u"CAP_B"), TString(u"yes"));
    EXPECT_TRUE(DataConnectionCustomization::GetFileCustomizations(u"other").empty());
    // Loaded customizations are kept in shared state and would otherwise apply to pg connections
    // in later tests.
    DataConnectionCustomization::ClearFileCustomizations();
}

class CapturingObserver : public IObserver
{
public:
    // Other kinds of notification make the cast return null and are ignored. Commands are stored
    // as copies, so they can be examined after the notification is over.
    void OnNotify(const RefCntPtr<RefCntObject> &message) override
    {
        if (auto *command = dynamic_cast<Protocol::LogCommandMsg *>(message.get()))
            m_commands.push_back(*command);
    }
    std::vector<Protocol::LogCommandMsg> m_commands;
};

TEST(ProtocolRegistrySecrets, LogCommandAndLogConnectionNeverWriteASecret)
{
    CorTest::TempDir folder;
    const TPath logFile = folder.Path() / TPath(u"protocol.log");
    LogImpl::Get().Open(logFile);
    LogImpl::Get().SetDetail(TString(u"all"));
    RefCntPtr<SessionContext> session(new SessionContext());
    auto observer = std::make_shared<CapturingObserver>();
    // Added before anything is logged, since the observer sees only the messages sent while it is
    // attached.
    session->GetObservable().AddObserver(observer);
    SessionContextRestorer restorer(session);

    AttributeMap attributes = TestAttributes(kRegistryClass, u"db");
    // The three secrets sit in different places: a known attribute, a token attribute, and a PWD
    // entry inside the extra connect string.
    attributes[DataConnectionAttrs::attrPassword] = u"pw-one-1";
    attributes[u"OAuthToken"] = u"tok-two-2";
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"Timeout=5;PWD=extra-three-3";
    // The command repeats all three values as bare text, away from their keys, so they can be
    // hidden only by searching for the values themselves.
    Protocol::LogCommand(TString(u"CREATE USER x PASSWORD 'pw-one-1' TOKEN tok-two-2 OR extra-three-3"), attributes);
    RefCntPtr<IProtocol> protocol(new CountingProtocol(attributes));
    // The cast is valid because the object was created as a CountingProtocol on the line above.
    static_cast<CountingProtocol *>(protocol.get())->LogConnection();
    // Closed before the file is read back, so that no text still held in a buffer is missed.
    LogImpl::Get().Close();

    const std::string log = CorTest::ReadFile(logFile.StdPath());
    // Together with the Timeout check below, this shows that something was written at all. An
    // empty log would pass every check for absent secrets.
    EXPECT_NE(log.find("CREATE USER x"), std::string::npos);
    EXPECT_EQ(log.find("pw-one-1"), std::string::npos);
    EXPECT_EQ(log.find("tok-two-2"), std::string::npos);
    EXPECT_EQ(log.find("extra-three-3"), std::string::npos);
    // Only the PWD value inside the extras is hidden, and the harmless setting beside it stays
    // readable.
    EXPECT_NE(log.find("Timeout=5"), std::string::npos);
    // One message is expected, from LogCommand; LogConnection adds no command of its own.
    ASSERT_EQ(observer->m_commands.size(), 1u);
    EXPECT_EQ(observer->m_commands[0].GetCommand().find(u"pw-one-1"), TString::npos);
    // Observers get masked data as well. The key stays in the map with asterisks as its value, so
    // a reader can still see that a token was set.
    EXPECT_EQ(observer->m_commands[0].GetAttributes().at(u"OAuthToken"), TString(u"********"));
}

} // namespace
