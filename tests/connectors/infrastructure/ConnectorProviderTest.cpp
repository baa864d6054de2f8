// The provider template's answers, and the providers that wrap the platform's own after start-up
// registration.
#include "connectors/infrastructure/DelegatingProviders.h"
#include "connectors/infrastructure/LayeredProviders.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/infrastructure/RegisterProProviders.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceInfoProvider.h"
#include "platform/cordata/DataUploader.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/DesktopConnectorProvider.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "tests/connectors/infrastructure/ProviderAnswers.h"
#include "tests/connectors/infrastructure/ProviderTestClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace connector_provider_test {
using namespace ProviderTesting;
using ProviderAnswers::AddressOf;
using ProviderAnswers::FunctionText;
using ProviderAnswers::g_taggedCalled;
using ProviderAnswers::kOperations;
using ProviderAnswers::Operation;
using ProviderAnswers::Tagged;
// Instances whose derived defaults are steered by specialised answers below.
using NonRelationalProvider = FullProvider<2, 11>;
} // namespace connector_provider_test

namespace Connect {
// The specialisation belongs to a template of namespace Connect, hence the closed and reopened
// namespaces. It has to come before the first use that would instantiate the general member. The
// second template argument, 11, makes this a type of its own, so FullProvider<2> keeps the
// ordinary answer.
template<>
bool connector_provider_test::NonRelationalProvider::IsRelational() const
{
    return false;
}
// The second steered answer. DerivedDefaultsFollowASpecialisedAnswer checks what follows from the
// two together.
template<>
bool connector_provider_test::NonRelationalProvider::CanInstantiateProtocol() const
{
    return false;
}
} // namespace Connect

namespace connector_provider_test {

// The executable types the loops below ask about. One added to the enumeration has to be added
// here to be covered.
const std::vector<Connect::ExecutableType> kExecutables = {Connect::ExecutableDesktop, Connect::ExecutableServer,
    Connect::ExecutableDataServer, Connect::ExecutableSyncClient};

// The rows vary only the connection type, and only the group and the need for sign-in may change
// with it: 0 gives Other, 1 gives File, and 2 to 4 give Server with sign-in. The checks after
// those must come out the same for every row.
TEST(ConnectorProviderTemplate, AnswersItsDefaultsAndDerivesGroupAndAuthFromTheConnectionType)
{
    struct Row
    {
        int type;
        RefCntPtr<Connect::Provider> provider;
        Connect::UIGroup group;
        bool mayNeedAuth;
    };
    const Row rows[] = {
        {0, new FullProvider<0>(), Connect::UIGroupOther, false},
        {1, new FullProvider<1>(), Connect::UIGroupFile, false},
        {2, new FullProvider<2>(), Connect::UIGroupServer, true},
        {3, new FullProvider<3>(), Connect::UIGroupServer, true},
        {4, new FullProvider<4>(), Connect::UIGroupServer, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        // Asked through the base interface, as callers of the registry do, so the virtual
        // overrides are what is tested.
        const Connect::Provider &provider = *row.provider;
        EXPECT_EQ(provider.GetConnectionType(), row.type);
        EXPECT_EQ(provider.GetUIGroupPreference(), row.group);
        EXPECT_EQ(provider.MayNeedAuth(), row.mayNeedAuth);

        EXPECT_TRUE(provider.CanInstantiateProtocol());
        EXPECT_TRUE(provider.CanParticipateInFederatedConnection());
        EXPECT_TRUE(provider.GetDefaultPortNumber().empty());
        EXPECT_TRUE(provider.GetShortCode().empty());
        EXPECT_EQ(provider.GetUISortPreference(), Connect::UISortByName);
        // Functions are compared by address, which shows whose static the template picked without
        // calling it.
        EXPECT_EQ(AddressOf(provider.GetSimpleDialectFunc()), AddressOf(&TestConnection::GetDialectForVersion));
        // A null pointer is a valid answer here and means the provider offers no such function.
        // Callers have to check before they call.
        EXPECT_EQ(provider.GetFullDialectFunc(), nullptr);
        EXPECT_EQ(AddressOf(provider.GetDriverEnumerator()), AddressOf(&TestProtocol::EnumerateSupportedDrivers));
        EXPECT_EQ(AddressOf(provider.GetParserFunc()), AddressOf(&TestParser::ParseConnection));
        EXPECT_EQ(provider.GetDataUploader(), nullptr);
        EXPECT_EQ(provider.GetDataDownloader(), nullptr);
        // Bitness detection falls back to the platform's Protocol, while the driver list above
        // comes from the protocol class given to the template.
        EXPECT_EQ(AddressOf(provider.GetBitnessDetector()), AddressOf(&Protocol::DetectDriverBitness));
        EXPECT_EQ(provider.GetCollationConstructor(), nullptr);
        // Matching comes from ProtocolBase, but normalising on the next line comes from the test
        // protocol. The two defaults must not be mixed up.
        EXPECT_EQ(AddressOf(provider.GetConnectionMatcher()), AddressOf(&ProtocolBase::MatchesConnectionAttr));
        EXPECT_EQ(AddressOf(provider.GetConnectionNormalizer()), AddressOf(&TestProtocol::NormalizeConnectionInfo));
        EXPECT_EQ(provider.GetDatabaseConstructor(), nullptr);
        EXPECT_EQ(AddressOf(provider.GetDatabaseOperator()), AddressOf(&ProtocolBase::ConfigureDatabase));
        EXPECT_EQ(provider.GetDatabaseDestructor(), nullptr);
        EXPECT_EQ(provider.GetExtDestructor(), nullptr);
        EXPECT_EQ(AddressOf(provider.GetConnectionValidator()), AddressOf(&TestFormatter::ValidateConnectionImpl));
        EXPECT_EQ(
            AddressOf(provider.GetKeychainAttributeExtractor()), AddressOf(&TestConnection::ExtractKeychainAttributes));
        EXPECT_EQ(provider.GetExtractValidator(), nullptr);
        EXPECT_EQ(AddressOf(provider.GetDataPropertyFormatter()), AddressOf(&TestFormatter::FormatProperties));
        // From here to the normalise function the expected statics are those of
        // DataClassFormatter, whereas validation and property formatting above are the test
        // formatter's own.
        EXPECT_EQ(AddressOf(provider.GetTableNameFormatter()), AddressOf(&DataClassFormatter::FormatTableName));
        EXPECT_EQ(AddressOf(provider.GetConnectionGetFiles()), AddressOf(&DataClassFormatter::GetConnectionFiles));
        EXPECT_EQ(AddressOf(provider.GetConnectionFormatter()), AddressOf(&DataClassFormatter::OutputConnection));
        EXPECT_EQ(AddressOf(provider.GetResolveConnectionFunc()), AddressOf(&DataClassFormatter::ResolveConnection));
        EXPECT_EQ(
            AddressOf(provider.GetNormaliseConnectionFunc()), AddressOf(&DataClassFormatter::NormaliseConnection));
        EXPECT_EQ(provider.GetMigrationQuery(), nullptr);
        EXPECT_EQ(provider.GetMigratorFunction(), nullptr);
        EXPECT_EQ(provider.GetAttributeTranslator(), nullptr);
        EXPECT_TRUE(provider.GetSupportedAuthOptions().empty());
        EXPECT_TRUE(provider.IntegratedAuthAttr().empty());
        EXPECT_EQ(provider.GetMustImpersonateValidator(), nullptr);
        EXPECT_EQ(provider.GetTempDatabaseGenerator(), nullptr);
        EXPECT_FALSE(provider.IsExtractOnly());
        EXPECT_TRUE(provider.SupportsAuxiliaryFeature());
        EXPECT_TRUE(provider.IsRelational());
        for (Connect::ExecutableType executable : kExecutables)
            EXPECT_TRUE(provider.IsExternalProtocolSupported(executable));
        EXPECT_FALSE(provider.HasReservedTrait());
        EXPECT_TRUE(provider.ShouldBuildPresModel(nullptr));
        EXPECT_TRUE(provider.SupportsInitialSQL());
        EXPECT_TRUE(provider.SupportsTabbedAuthDialog());
    }
}

TEST(ConnectorProviderTemplate, FactoriesMakeTheArgumentClassesUnconnected)
{
    // The counters are static and shared with other tests, so they start from zero here; the exact
    // counts at the end depend on it.
    CountingProtocol::ResetCounters();
    const FullProvider<2> provider;
    const AttributeMap attributes{{DataConnectionAttrs::attrServer, TString(u"db.example")}};

    RefCntPtr<DataConnection> connection = provider.GetDataConnectionConstructor()(attributes);
    ASSERT_TRUE(connection);
    EXPECT_NE(dynamic_cast<TestConnection *>(connection.get()), nullptr);
    // A count of one shows that the factory kept no reference of its own.
    EXPECT_EQ(connection->GetRefCount(), 1);
    EXPECT_EQ(connection->GetConnectionAttribute(TString(DataConnectionAttrs::attrServer)), u"db.example");

    const auto configFactory = provider.GetConnectionConfigFactory();
    ASSERT_TRUE(configFactory);
    // Made here so that its use count can show who holds a copy: one now, two while the
    // configuration lives, one again after the reset.
    auto infoProvider = std::make_shared<const DataSourceInfoProvider>();
    // A null first argument is accepted; the test needs only the name and the info provider to
    // arrive.
    RefCntPtr<DSConnectionConfig> config = configFactory(nullptr, infoProvider, TString(u"leaf"));
    ASSERT_TRUE(config);
    EXPECT_NE(dynamic_cast<TestConfig *>(config.get()), nullptr);
    EXPECT_EQ(config->GetName(), u"leaf");
    EXPECT_EQ(config->GetConnectionType(), DSConnectionConfig::ConnectionTypeWeb);
    // The configuration holds the one copy; the factory kept none of its by-value arguments.
    EXPECT_EQ(infoProvider.use_count(), 2);
    config.reset();
    EXPECT_EQ(infoProvider.use_count(), 1);

    RefCntPtr<IProtocol> protocol = provider.GetProtocolConstructor()(attributes);
    ASSERT_TRUE(protocol);
    EXPECT_NE(dynamic_cast<TestProtocol *>(protocol.get()), nullptr);
    EXPECT_EQ(protocol->GetRefCount(), 1);
    // The protocol has to be released before the counters are read, or the destroyed count would
    // still be zero. One made and one destroyed also rules out a hidden second instance.
    protocol.reset();
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 1);
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
}

// A template argument class without the static in question must still compile and give no
// function. The last two checks show that the statics which the plain classes do have are still
// found.
TEST(ConnectorProviderTemplate, EmptyArgumentsAndMissingStaticsGiveNoFunction)
{
    const EmptyArgumentsProvider<12> provider;
    // Checked as false, unlike the pointers below, because this factory is a function object whose
    // empty state means that there is none.
    EXPECT_FALSE(provider.GetConnectionConfigFactory());
    EXPECT_EQ(provider.GetParserFunc(), nullptr);
    EXPECT_EQ(provider.GetDriverEnumerator(), nullptr);
    EXPECT_EQ(provider.GetKeychainAttributeExtractor(), nullptr);
    EXPECT_EQ(AddressOf(provider.GetSimpleDialectFunc()), AddressOf(&PlainConnection::GetDialectForVersion));
    EXPECT_EQ(AddressOf(provider.GetConnectionNormalizer()), AddressOf(&PlainProtocol::NormalizeConnectionInfo));
}

// The two specialised answers turn three defaults from yes to no: federation, external protocols
// for each executable, and building the presentation model.
TEST(ConnectorProviderTemplate, DerivedDefaultsFollowASpecialisedAnswer)
{
    const NonRelationalProvider provider;
    EXPECT_FALSE(provider.CanParticipateInFederatedConnection());
    for (Connect::ExecutableType executable : kExecutables)
        EXPECT_FALSE(provider.IsExternalProtocolSupported(executable));
    EXPECT_FALSE(provider.ShouldBuildPresModel(nullptr));
    // The need for sign-in follows the connection type, which is 2 here, and is not touched by the
    // specialised answers.
    EXPECT_TRUE(provider.MayNeedAuth());
}

// The argument is a counted pointer taken by value, so the call itself adds a reference for its
// duration. The count has to be back at one afterwards, and a null argument has to give the same
// answer, which a provider that read the data source could not promise.
TEST(ConnectorProviderTemplate, ShouldBuildPresModelReleasesItsArgumentUnreadWhateverTheProvider)
{
    const RefCntPtr<const DataSource> dataSource = new DataSource(TString(u"held"), new TestConnection(AttributeMap()));
    // The delegating case needs something to wrap, and its yes is this platform provider's answer
    // passed on.
    const RefCntPtr<Connect::Provider> platform = new Connect::DesktopConnectorProvider(TString(u"Essbase"));
    struct Case
    {
        const char *name;
        RefCntPtr<Connect::Provider> provider;
        bool answer;
    };
    const Case cases[] = {
        {"template", new FullProvider<2>(), true},
        {"specialised template", new NonRelationalProvider(), false},
        {"delegating", new Connect::EssbaseProvider(platform), true},
        {"layered", new Connect::SQLLayeredProvider(), true},
        {"remote domain", new Connect::RemoteDomainProvider(), false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.provider->ShouldBuildPresModel(dataSource), row.answer);
        // The test's own reference is the one that remains.
        EXPECT_EQ(dataSource->GetRefCount(), 1);
        EXPECT_EQ(row.provider->ShouldBuildPresModel(nullptr), row.answer);
    }
}

TEST(ConnectorProviderTemplate, DescribeLooksTheDisplayNameUpWithAndWithoutTheArgument)
{
    const FullProvider<2> provider;
    EXPECT_EQ(provider.Describe(TString()), LookupTStr(kTestNameId));
    // The literal is checked besides the lookup, because a lookup with the wrong text behind the
    // id would agree with itself.
    EXPECT_EQ(provider.Describe(TString()), u"Corvane Server");
    EXPECT_EQ(provider.Describe(TString(u"Sales")), LookupTStr(kTestNameId, TString(u"Sales")));
    EXPECT_EQ(provider.Describe(TString(u"Sales")), u"Corvane Server (Sales)");
    // The second template argument is the id of the display name. The extra parentheses are needed
    // because the macro would otherwise split its arguments at the comma between the template
    // arguments.
    EXPECT_EQ((FullProvider<2, 4818579>().Describe(TString())), LookupTStr(4818579));
}

using OwnAnswers = std::map<std::string, std::string>;

// The answers which all four wrapping providers give themselves, as the text the operations table
// produces. The short codes come as a list with a semicolon after each entry, so ESSB is expected
// as "ESSB;". The keys must match the operation names exactly: a misspelt one is never looked up,
// and the operation is then expected to be forwarded.
OwnAnswers CommonOwnAnswers(const char *shortCode)
{
    return {{"GetShortCode", std::string(shortCode) + ";"}, {"GetConnectionConfigFactory", "type 2"},
        {"SupportsAuxiliaryFeature", "yes"}, {"HasReservedTrait", "no"}};
}

// Works on a copy of the first map, and the second wins where both have a key. For Netezza the
// four common answers and two more make six.
OwnAnswers With(OwnAnswers answers, const OwnAnswers &more)
{
    for (const auto &answer : more)
        answers[answer.first] = answer.second;
    return answers;
}

// A constructor has no address, so this gives each wrapping class a plain function which the table
// can hold.
template<typename DelegatingProviderClass>
RefCntPtr<Connect::Provider> Wrap(RefCntPtr<Connect::Provider> wrapped)
{
    return new DelegatingProviderClass(std::move(wrapped));
}

// The pointer form of the cast gives null on a mismatch where the reference form would throw, so
// the result can be a plain yes or no. Naming both types lets the table store it as a function
// pointer.
template<typename Class, typename Object>
bool IsA(const Object &object)
{
    return dynamic_cast<const Class *>(&object) != nullptr;
}

// Each wrapping provider: the answers it gives itself, and its classes.
struct DelegatingRow
{
    // The key under which the registry is asked for the provider.
    const char16_t *connectionClass;
    // The name the wrapped platform provider gives, which shows that the right one was wrapped.
    const char *displayName;
    // Operation name to expected text. What is missing here has to be forwarded.
    OwnAnswers own;
    // Wraps a provider of the test's choosing, without the registry.
    RefCntPtr<Connect::Provider> (*wrap)(RefCntPtr<Connect::Provider> wrapped);
    bool (*isItsClass)(const Connect::Provider &provider);
    // Checks the configuration made by the provider's factory, the one answer whose class matters
    // beyond its text.
    bool (*isItsConfig)(const DSConnectionConfig &config);
};

// Both the registry test and the forwarding test walk this table, so a changed own answer is
// corrected here once. For example, Netezza must answer port 5480 and initial SQL itself, while
// its group preference has to be whatever the wrapped provider says.
const DelegatingRow kDelegatingRows[] = {
    {EssbaseConstants::valueClassAttr, "Essbase", CommonOwnAnswers("ESSB"), &Wrap<Connect::EssbaseProvider>,
        &IsA<Connect::EssbaseProvider, Connect::Provider>, &IsA<EssbaseConnectionConfig, DSConnectionConfig>},
    {FirebirdConstants::valueClassAttr, "Firebird",
        With(CommonOwnAnswers("FBRD"),
            {{"GetUIGroupPreference", "2"}, {"MayNeedAuth", "yes"}, {"SupportsTabbedAuthDialog", "yes"}}),
        &Wrap<Connect::FirebirdProvider>, &IsA<Connect::FirebirdProvider, Connect::Provider>,
        &IsA<FirebirdConnectionConfig, DSConnectionConfig>},
    {NetezzaConstants::valueClassAttr, "Netezza",
        With(CommonOwnAnswers("NTZA"), {{"GetDefaultPortNumber", "5480"}, {"SupportsInitialSQL", "yes"}}),
        &Wrap<Connect::NetezzaProvider>, &IsA<Connect::NetezzaProvider, Connect::Provider>,
        &IsA<NetezzaConnectionConfig, DSConnectionConfig>},
    {SalesforceConstants::valueClassAttr, "Salesforce",
        With(CommonOwnAnswers("SFDC"),
            {{"CanParticipateInFederatedConnection", "no"}, {"SupportsTabbedAuthDialog", "no"}}),
        &Wrap<Connect::SalesforceProvider>, &IsA<Connect::SalesforceProvider, Connect::Provider>,
        &IsA<SalesforceConnectionConfig, DSConnectionConfig>},
};

// The wrapping provider's answer to every operation: its own where the row has one, else the
// wrapped provider's.
void ExpectOwnAnswersAndTheRestForwarded(
    const DelegatingRow &row, const Connect::Provider &provider, const Connect::Provider &wrapped)
{
    // Walks every operation in the shared table, so one added there is expected to be forwarded
    // until a row claims it.
    for (const Operation &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        // Operations are matched by name, and the answers are compared as text, which lets values
        // of different types share one loop.
        const auto own = row.own.find(operation.name);
        if (own == row.own.end())
            EXPECT_EQ(operation.answer(provider), operation.answer(wrapped));
        else
            EXPECT_EQ(operation.answer(provider), own->second);
    }
}

class ConnectorProviderDelegating : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Switched on for each test, since TearDown switches it off, and before the registration
        // below, which runs during the first SetUp only.
        FeatureFlags::GetMutable().Enable(FeatureIds::kLayeredProviders);
        // The program's start-up registration: the platform's classes, then the registrar's.
        static const bool registered = [] {
            RegisterProDataServer::Install();
            RegisterDesktopDataSources().Execute();
            return true;
        }();
        (void)registered;
    }
    // The Salesforce feature is switched on inside one test. Clearing it here covers the case
    // where that test stops early.
    void TearDown() override
    {
        FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredProviders);
        FeatureFlags::GetMutable().Disable(FeatureIds::kSalesforceFederation);
    }
};

// Goes through the shared registry and so tests registration and forwarding together. The
// forwarding test further down uses providers made to differ, which these platform ones do not.
TEST_F(ConnectorProviderDelegating, EachWrapsThePlatformProviderAnswersItsOwnRowsAndForwardsTheRest)
{
    for (const DelegatingRow &row : kDelegatingRows) {
        SCOPED_TRACE(TString(row.connectionClass).toUtf8());
        RefCntPtr<Connect::Provider> provider =
            Connect::Registry::Instance().FindProvider(TString(row.connectionClass));
        ASSERT_TRUE(provider);
        ASSERT_TRUE(row.isItsClass(*provider));
        // The reference cast throws if the provider is no delegate, so the test cannot go on with
        // a wrong object.
        const auto &delegating = dynamic_cast<const Connect::ProviderDelegate &>(*provider);
        // This refers into the provider, which has to stay alive for the rest of the loop body.
        const RefCntPtr<Connect::Provider> &wrapped = delegating.GetWrappedProvider();
        ASSERT_NE(dynamic_cast<const Connect::DesktopConnectorProvider *>(wrapped.get()), nullptr);
        EXPECT_EQ(wrapped->Describe(TString()).toUtf8(), row.displayName);

        ExpectOwnAnswersAndTheRestForwarded(row, *provider, *wrapped);
        // The arguments are null and empty because only the class of the result is of interest.
        RefCntPtr<DSConnectionConfig> config = provider->GetConnectionConfigFactory()(nullptr, nullptr, TString());
        EXPECT_TRUE(row.isItsConfig(*config));
    }
}

// Answers every operation with a value of its own, and a flipped one answers each otherwise, so a
// wrapping provider that answers for itself, or asks another operation or with another argument,
// gives a different answer from the one it wraps. The platform's plain providers answer most
// operations alike (null, no), which cannot show that.
class DistinctProvider : public Connect::Provider
{
public:
    // The flipped provider gets a second sign-in option, so the two maps differ in size as well as
    // in their texts.
    explicit DistinctProvider(bool flipped) : m_flipped(flipped)
    {
        m_options[AuthenticationEnums::AuthKerberos] = {Text("kerberos"), TString()};
        if (flipped)
            m_options[AuthenticationEnums::AuthLDAP] = {Text("directory"), TString()};
    }

    // The yes-or-no answers return the flag or its opposite, so the two instances never agree.
    // Neighbouring operations take opposite senses in places, which helps to show a wrapper that
    // asks the wrong one.
    bool CanInstantiateProtocol() const override { return m_flipped; }
    bool CanParticipateInFederatedConnection() const override { return !m_flipped; }
    DSConnectionConfig::ConnectionType GetConnectionType() const override
    {
        return m_flipped ? DSConnectionConfig::ConnectionTypeFile : DSConnectionConfig::ConnectionTypeWeb;
    }
    TString GetDefaultPortNumber() const override { return Text("port"); }
    std::vector<TString> GetShortCode() const override { return {Text("code")}; }
    Connect::UIGroup GetUIGroupPreference() const override
    {
        return m_flipped ? Connect::UIGroupFile : Connect::UIGroupOther;
    }
    Connect::UISort GetUISortPreference() const override
    {
        return m_flipped ? Connect::UISortFirst : Connect::UISortByName;
    }
    // The number is the operation's tag. Each function-valued answer has its own, from 1 to 30,
    // and a new one needs an unused number.
    SimpleDialectFunc GetSimpleDialectFunc() const override { return Pick<1, SimpleDialectFunc>(); }
    FullDialectFunc GetFullDialectFunc() const override { return Pick<2, FullDialectFunc>(); }
    DataConnectionConstructor GetDataConnectionConstructor() const override
    {
        return Pick<3, DataConnectionConstructor>();
    }
    // The argument ends up in the answer, so a wrapper that drops or replaces it gives a different
    // text.
    TString Describe(const TString &argument) const override { return Text("name ") + argument; }
    DriverEnumerator GetDriverEnumerator() const override { return Pick<4, DriverEnumerator>(); }
    ParserFunc GetParserFunc() const override { return Pick<5, ParserFunc>(); }
    DataUploaderFactory GetDataUploader() const override { return Pick<6, DataUploaderFactory>(); }
    // The same type as the uploader but another tag, so that a wrapper which swaps the two is
    // caught.
    DataUploaderFactory GetDataDownloader() const override { return Pick<7, DataUploaderFactory>(); }
    // Every wrapping provider answers this one itself.
    ConnectionConfigFactory GetConnectionConfigFactory() const override { return ConnectionConfigFactory(); }
    BitnessDetector GetBitnessDetector() const override { return Pick<8, BitnessDetector>(); }
    CollationConstructor GetCollationConstructor() const override { return Pick<9, CollationConstructor>(); }
    ConnectionMatcher GetConnectionMatcher() const override { return Pick<10, ConnectionMatcher>(); }
    ConnectionNormalizer GetConnectionNormalizer() const override { return Pick<11, ConnectionNormalizer>(); }
    DatabaseConstructor GetDatabaseConstructor() const override { return Pick<12, DatabaseConstructor>(); }
    DatabaseOperator GetDatabaseOperator() const override { return Pick<13, DatabaseOperator>(); }
    // Shares its type with the operator above, which would let a mix-up compile; tag 14 against 13
    // exposes it.
    DatabaseOperator GetDatabaseDestructor() const override { return Pick<14, DatabaseOperator>(); }
    ExtDestructor GetExtDestructor() const override { return Pick<15, ExtDestructor>(); }
    ProtocolConstructor GetProtocolConstructor() const override { return Pick<16, ProtocolConstructor>(); }
    ConnectionValidator GetConnectionValidator() const override { return Pick<17, ConnectionValidator>(); }
    KeychainAttributeExtractor GetKeychainAttributeExtractor() const override
    {
        return Pick<18, KeychainAttributeExtractor>();
    }
    ExtractValidator GetExtractValidator() const override { return Pick<19, ExtractValidator>(); }
    DataPropertyFormatter GetDataPropertyFormatter() const override { return Pick<20, DataPropertyFormatter>(); }
    TableNameFormatter GetTableNameFormatter() const override { return Pick<21, TableNameFormatter>(); }
    ConnectionGetFiles GetConnectionGetFiles() const override { return Pick<22, ConnectionGetFiles>(); }
    ConnectionFormatter GetConnectionFormatter() const override { return Pick<23, ConnectionFormatter>(); }
    ResolveConnectionFunc GetResolveConnectionFunc() const override { return Pick<24, ResolveConnectionFunc>(); }
    NormaliseConnectionFunc GetNormaliseConnectionFunc() const override { return Pick<25, NormaliseConnectionFunc>(); }
    MigrationQuery GetMigrationQuery() const override { return Pick<26, MigrationQuery>(); }
    MigratorFunction GetMigratorFunction() const override { return Pick<27, MigratorFunction>(); }
    AttributeTranslator GetAttributeTranslator() const override { return Pick<28, AttributeTranslator>(); }
    // The option's number becomes part of the text, so passing on another option shows.
    TString GetAuthAttribute(AuthenticationEnums::AuthOption option) const override
    {
        return Text("attribute ") + TString::number(static_cast<int>(option));
    }
    // The length of the value stands in for the option, which makes the answer depend on the
    // argument: a value of three characters gives 3, or 4 when flipped.
    AuthenticationEnums::AuthOption GetAuthOption(const TString &value) const override
    {
        return AuthenticationEnums::AuthOption(static_cast<int>(value.size()) + (m_flipped ? 1 : 0));
    }
    // Returned by reference, so the map has to be a member and not be built on each call.
    const AuthOptionMap &GetSupportedAuthOptions() const override { return m_options; }
    TString IntegratedAuthAttr() const override { return Text("integrated"); }
    MustImpersonateValidator GetMustImpersonateValidator() const override
    {
        return Pick<29, MustImpersonateValidator>();
    }
    TempDatabaseGenerator GetTempDatabaseGenerator() const override { return Pick<30, TempDatabaseGenerator>(); }
    bool IsExtractOnly() const override { return m_flipped; }
    bool SupportsAuxiliaryFeature() const override { return !m_flipped; }
    bool IsRelational() const override { return m_flipped; }
    // The plain provider says yes for the server alone and the flipped one says no for the server
    // alone, so the answer depends on both the argument and the instance.
    bool IsExternalProtocolSupported(Connect::ExecutableType executable) const override
    {
        return (executable == Connect::ExecutableServer) != m_flipped;
    }
    bool HasReservedTrait() const override { return m_flipped; }
    bool MayNeedAuth() const override { return !m_flipped; }
    bool ShouldBuildPresModel(RefCntPtr<const DataSource>) const override { return m_flipped; }
    bool SupportsInitialSQL() const override { return !m_flipped; }
    bool SupportsTabbedAuthDialog() const override { return m_flipped; }

private:
    // Gives a function of the wanted type that is marked by its tag. Adding 100 puts the flipped
    // tags at 101 to 130, clear of the plain 1 to 30, so no two answers coincide. The empty
    // Function value only tells Tagged which signature to use.
    template<int tag, typename Function>
    Function Pick() const
    {
        return m_flipped ? Tagged<tag + 100>(Function()) : Tagged<tag>(Function());
    }
    // Marks the text of the flipped instance, so each text answer differs between the two.
    TString Text(const char *text) const
    {
        return TString::fromUtf8(std::string(text) + (m_flipped ? " (flipped)" : ""));
    }

    bool m_flipped;
    AuthOptionMap m_options;
};

// Runs in two steps: first the two providers are shown to differ on the operations, then each row
// wraps both of them. A wrapper with a fixed answer of its own could agree with one of the two but
// not with both.
TEST(ConnectorProviderDelegatingForwarding, EveryOperationNotItsOwnIsTheWrappedProvidersAnswerToTheSameQuestion)
{
    const RefCntPtr<Connect::Provider> plain = new DistinctProvider(false);
    const RefCntPtr<Connect::Provider> flipped = new DistinctProvider(true);
    for (const Operation &operation : kOperations) {
        // Both instances return an empty factory, so they cannot differ here. The operation is
        // still checked below as an own answer in each row.
        if (operation.name == std::string("GetConnectionConfigFactory"))
            continue;
        // Fatal, because with two equal answers the loop below would prove nothing about this
        // operation.
        ASSERT_NE(operation.answer(*plain), operation.answer(*flipped)) << operation.name;
    }
    for (const DelegatingRow &row : kDelegatingRows) {
        for (const RefCntPtr<Connect::Provider> &wrapped : {plain, flipped}) {
            SCOPED_TRACE(TString(row.connectionClass).toUtf8() + (wrapped == flipped ? ", flipped" : ""));
            const RefCntPtr<Connect::Provider> provider = row.wrap(wrapped);
            EXPECT_EQ(dynamic_cast<const Connect::ProviderDelegate &>(*provider).GetWrappedProvider(), wrapped);
            ExpectOwnAnswersAndTheRestForwarded(row, *provider, *wrapped);
        }
    }
    // The functions may be handed on but not run; a wrapper that called one in order to answer
    // would raise this count.
    EXPECT_EQ(g_taggedCalled, 0);
}

// Shows that the own answers are more than copies: the platform provider has no port, no short
// code and no initial SQL where Netezza's wrapper gives 5480, NTZA and yes.
TEST_F(ConnectorProviderDelegating, OwnAnswersDifferFromThePlatformsWhereTheyAreTheirOwn)
{
    RefCntPtr<Connect::Provider> netezza =
        Connect::Registry::Instance().FindProvider(TString(NetezzaConstants::valueClassAttr));
    const auto &wrapped = *dynamic_cast<const Connect::ProviderDelegate &>(*netezza).GetWrappedProvider();
    EXPECT_TRUE(wrapped.GetDefaultPortNumber().empty());
    EXPECT_FALSE(wrapped.SupportsInitialSQL());
    EXPECT_FALSE(wrapped.SupportsAuxiliaryFeature());
    EXPECT_TRUE(wrapped.GetShortCode().empty());

    RefCntPtr<Connect::Provider> salesforce =
        Connect::Registry::Instance().FindProvider(TString(SalesforceConstants::valueClassAttr));
    EXPECT_FALSE(salesforce->CanParticipateInFederatedConnection());
    // The same provider object changes its answer from no to yes, so the feature is read on each
    // call and not fixed at registration.
    FeatureFlags::GetMutable().Enable(FeatureIds::kSalesforceFederation);
    EXPECT_TRUE(salesforce->CanParticipateInFederatedConnection());
    // Compared as unequal, since the wrapper says no by itself and the wrapped provider has to say
    // the opposite.
    EXPECT_TRUE(salesforce->SupportsTabbedAuthDialog() !=
        dynamic_cast<const Connect::ProviderDelegate &>(*salesforce).GetWrappedProvider()->SupportsTabbedAuthDialog());
}

// The wrapper has no protocol constructor of its own. What it hands out is the wrapped provider's,
// so the refusal seen here is the platform's, reached through the delegate.
TEST_F(ConnectorProviderDelegating, TheForwardedProtocolConstructorRefusesAsAnUnavailableFamily)
{
    RefCntPtr<Connect::Provider> firebird =
        Connect::Registry::Instance().FindProvider(TString(FirebirdConstants::valueClassAttr));
    const AttributeMap attributes{{DataConnectionAttrs::attrClass, TString(FirebirdConstants::valueClassAttr)}};
    try {
        firebird->GetProtocolConstructor()(attributes);
        FAIL() << "a protocol was made";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), UnavailableProtocol::kExceptionType);
        // Looks for a fragment only, which leaves the rest of the wording free to change.
        EXPECT_NE(failure.GetMessage().toUtf8().find("client libraries"), std::string::npos) << failure.what();
    }
}

// Registration replaces the platform provider under its class with the wrapper, so a second run
// finds the wrapper there. It has to take the inner provider out again, or each run would add a
// layer.
TEST(ConnectorProviderRegistration, ASecondRunWrapsThePlatformProviderAgainNotTheFirstWrap)
{
    // A registry of the test's own keeps the shared one, and the tests that use it, out of this.
    Connect::Registry registry;
    // The order has to match the class names below, as the two arrays are paired by index.
    const RefCntPtr<Connect::Provider> platformProviders[] = {
        new Connect::DesktopConnectorProvider(TString(u"Essbase")),
        new Connect::DesktopConnectorProvider(TString(u"Firebird")),
        new Connect::DesktopConnectorProvider(TString(u"Netezza")),
        new Connect::DesktopConnectorProvider(TString(u"Salesforce")),
    };
    const char16_t *classes[] = {EssbaseConstants::valueClassAttr, FirebirdConstants::valueClassAttr,
        NetezzaConstants::valueClassAttr, SalesforceConstants::valueClassAttr};
    for (std::size_t index = 0; index < 4; ++index)
        registry.RegisterProvider(TString(classes[index]), platformProviders[index]);

    Connect::RegisterProProviders(registry, true);
    Connect::RegisterProProviders(registry, true);
    for (std::size_t index = 0; index < 4; ++index) {
        RefCntPtr<Connect::Provider> provider = registry.FindProvider(TString(classes[index]));
        const auto *delegating = dynamic_cast<const Connect::ProviderDelegate *>(provider.get());
        ASSERT_NE(delegating, nullptr);
        // Compares the object itself: with a double wrap this would be the first run's wrapper and
        // not the platform provider.
        EXPECT_EQ(delegating->GetWrappedProvider(), platformProviders[index]);
    }
}

// The same registry is used throughout, and each step builds on what the one before left in it:
// first HANA alone, then a run that fails at Essbase, then one that fails at Netezza.
TEST(ConnectorProviderRegistration, AClassWithoutAPlatformProviderIsALogicFailureAndOffRegistersOnlyHana)
{
    Connect::Registry registry;
    Connect::RegisterProProviders(registry, false);
    EXPECT_EQ(registry.GetConnectionClasses(), std::vector<TString>{TString(HanaConstants::valueClassAttr)});

    // Only the connectors before the first wrapped class, which need no platform provider, and SAP
    // HANA from the run before are in.
    EXPECT_THROW(Connect::RegisterProProviders(registry, true), LogicException);
    for (const TString &name : registry.GetConnectionClasses()) {
        // HANA has to be left out of the comparison because the first run put it in, not the
        // failed one.
        if (name != TString(HanaConstants::valueClassAttr)) {
            // Registration goes in the order of the class names, so what got in before the failure
            // sorts before Essbase. A connector registered out of that order would fail here.
            EXPECT_LT(name, TString(EssbaseConstants::valueClassAttr)) << name.toUtf8();
        }
    }
    // The failed step must not leave an empty or half-made entry for the missing class.
    EXPECT_FALSE(registry.FindProvider(TString(EssbaseConstants::valueClassAttr)));

    // The classes before the missing one are wrapped already; the failure stops the run there.
    registry.RegisterProvider(
        TString(EssbaseConstants::valueClassAttr), new Connect::DesktopConnectorProvider(TString(u"Essbase")));
    registry.RegisterProvider(
        TString(FirebirdConstants::valueClassAttr), new Connect::DesktopConnectorProvider(TString(u"Firebird")));
    // Essbase and Firebird can be wrapped now, and the run stops at Netezza, which still has no
    // platform provider. A failed run is not rolled back, as the next checks show.
    EXPECT_THROW(Connect::RegisterProProviders(registry, true), LogicException);
    // The entry is now the wrapper, although the run as a whole threw.
    EXPECT_NE(dynamic_cast<Connect::EssbaseProvider *>(
                  registry.FindProvider(TString(EssbaseConstants::valueClassAttr)).get()),
        nullptr);
    EXPECT_NE(dynamic_cast<Connect::FirebirdProvider *>(
                  registry.FindProvider(TString(FirebirdConstants::valueClassAttr)).get()),
        nullptr);
    EXPECT_FALSE(registry.FindProvider(TString(NetezzaConstants::valueClassAttr)));
}

} // namespace connector_provider_test
