// The registration object: what each class has in each per-class registry after a platform
// registration run, with the guards of its rows, a run that a registry ends, and the providers it
// enters by the layered feature.
#include "connectors/infrastructure/HortonWorksProvider.h"
#include "connectors/infrastructure/LayeredProviders.h"
#include "connectors/infrastructure/MapRProvider.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/PrestoProvider.h"
#include "connectors/infrastructure/ProConnectorRow.h"
#include "connectors/infrastructure/ProgressOpenEdgeProvider.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/infrastructure/SparkProvider.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/StandInCallLog.h"
#include "platform/cordata/DataClassValidator.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataConnectionOption.h"
#include "platform/cordata/ZombieProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cormixins/DesktopConnectorProvider.h"
#include "platform/cormixins/GenericODBCFormatter.h"
#include "platform/cormixins/ODBOProtocol.h"
#include "platform/cormixins/ProgressOpenEdgeODBCProtocol.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/connectors/infrastructure/ProviderAnswers.h"
#include "tests/connectors/infrastructure/ProviderTestClasses.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace connector_registration_test {

using ProviderAnswers::FunctionText;
using Entries = std::map<std::string, std::string>;

// Each key below is also listed in Forget. A key added here but not there would keep its registry
// entries from one test to the next, and a later comparison of whole maps would then depend on
// test order.
const TString kOpenEdgeKey(ProgressOpenEdgeConstants::valueClassAttr);
const TString kAnalysisKey(AnalysisServicesConstants::valueClassAttr);
const TString kZombieKey(ZombieProtocol::valueClassAttr);
const TString kLayeredKey(SQLLayeredConstants::valueClassAttr);
// The same text is written out again in the row test, in the row's constructor and in the list of
// recorded classes, so the three have to change together.
const TString kRowKey(u"registration-test-row");
const TString kHortonWorksKey(HortonWorksConstants::valueClassAttr);
const TString kMapRKey(MapRConstants::valueClassAttr);
const TString kPrestoKey(PrestoConstants::valueClassAttr);
const TString kSparkKey(SparkConstants::valueClassAttr);

// A missing entry leaves the map without the label instead of storing a placeholder. That keeps
// "not registered" apart from "registered with an empty function", which the expected tables write
// as "none".
template<typename Value>
void AddFunction(Entries &entries, const char *registry, const std::optional<Value> &found)
{
    if (found)
        entries[registry] = FunctionText(*found);
}

// Every per-class registry's entry for the class, as text; a registry without one is left out.
Entries EntriesOf(const TString &key)
{
    // The labels used here are repeated by the Expected functions and by the erase lists in the
    // tests. Whole maps are compared, so a renamed label, an entry too few or an entry too many
    // fails the test.
    Entries entries;
    if (DataConnection::DataConnectionRegistered(key))
        entries["known"] = "yes";
    // The order is factory, simple dialect, full dialect, with the same "; " between them that
    // Functions puts in, because the two sides are compared as plain text.
    if (const auto impl = DataConnectionImpls::Find(key))
        entries["implementation"] = FunctionText(impl->factory) + "; " + FunctionText(impl->simpleDialect) + "; " +
            FunctionText(impl->fullDialect);
    // The order is constructor, normalizer, bitness detector, matcher. The expected tables list
    // the four functions in this order too.
    if (const auto protocol = Protocol::FindProtocol(key))
        entries["protocol"] = FunctionText(protocol->constructor) + "; " + FunctionText(protocol->normalizer) + "; " +
            FunctionText(protocol->bitnessDetector) + "; " + FunctionText(protocol->matcher);
    AddFunction(entries, "driver list", DataConnectionDiagnostics::sDriverEnumerators.Find(key));
    // The condition asks whether there is an entry, not what it holds. A class registered with
    // false would still get this label, with the value in its text.
    if (const auto required = DataConnectionAuthentication::sAuthRequired.Find(key))
        entries["auth required"] = ProviderAnswers::YesNo(*required);
    if (const auto integrated = DataConnectionAuthentication::sIntegratedAuthAttrs.Find(key))
        entries["integrated"] = integrated->toUtf8();
    AddFunction(entries, "impersonation", DataConnectionAuthentication::sMustImpersonateValidators.Find(key));
    AddFunction(entries, "keychain", ValidatingConnector::sKeychainAttributeRegistry.Find(key));
    if (const auto database = Protocol::FindDatabase(key))
        entries["database"] = FunctionText(database->creator) + "; " + FunctionText(database->destroyer) + "; " +
            FunctionText(database->configurer);
    // The lookup gives the parser itself and not a record around it, so an empty result is what
    // stands for no parser here.
    if (const auto parser = DataConnectionParser::FindConnectionParser(key))
        entries["parser"] = FunctionText(parser);
    AddFunction(entries, "properties", ConnectionPropertyFormatter::sDataFormatters.Find(key));
    AddFunction(entries, "table name", ConnectionPropertyFormatter::sTableNameFormatters.Find(key));
    AddFunction(entries, "files", DataConnectionFormatter::sGetConnectionFiles.Find(key));
    AddFunction(entries, "element", DataConnectionFormatter::sFormatters.Find(key));
    AddFunction(entries, "resolve", DataSourceParserUtils::sResolveConnectionRegistry.Find(key));
    AddFunction(entries, "normalise", DataSourceDOMCompare::sNormaliseConnectionRegistry.Find(key));
    AddFunction(entries, "validation", ValidatingConnector::sValidationMethods.Find(key));
    AddFunction(entries, "extract validation", ValidatingConnector::sExtractValidators.Find(key));
    if (DataConnection::sDataConnectionDialogConfigs.Contains(key))
        entries["dialog"] = "yes";
    // A std::function cannot be compared with another one, so the plain function pointer is taken
    // out of it. target gives null unless the stored callable has exactly the type
    // ProConnectorRow::ConfigFactory, so a lambda, for example, would show up as "not a function".
    if (const auto factory = DSConnectionConfig::sConnectionConfigFactory.Find(key)) {
        const auto *target = factory->target<ProConnectorRow::ConfigFactory>();
        entries["configuration"] = target ? FunctionText(*target) : "not a function";
    }
    return entries;
}

// Joins the texts as EntriesOf does for registries with several functions: {"a", "b", "none"}
// becomes "a; b; none". The separator depends on what is joined so far, so an empty first text
// would leave no leading "; ".
std::string Functions(std::initializer_list<std::string> texts)
{
    std::string joined;
    for (const std::string &text : texts)
        joined += (joined.empty() ? "" : "; ") + text;
    return joined;
}

// What the registration must leave for each class; the layered class's entries are those its
// provider hands out.
Entries ExpectedOpenEdge()
{
    // Labels left out are checked as much as those present: an authentication entry, a database, a
    // parser, an extract validation or a dialog for this class would make the maps differ. The
    // "none" is the full dialect, which the class is registered without.
    return {{"known", "yes"},
        {"implementation",
            Functions({FunctionText(&Connect::factories::CreateConnection<ProgressOpenEdgeConnection>),
                FunctionText(&ProgressOpenEdgeConnection::GetBaseDialect), "none"})},
        {"protocol",
            Functions(
                {FunctionText(
                     &Connect::factories::ConstructProtocolWith<
                         Connect::factories::CreateNativeChoiceProtocol<&Connect::factories::CreateGenericOLEDBProtocol,
                             &Connect::factories::CreateProtocol<ProgressOpenEdgeODBCProtocol>>>),
                    FunctionText(&ProgressOpenEdgeODBCProtocol::NormalizeConnectionInfo),
                    FunctionText(&ProgressOpenEdgeODBCProtocol::DetectDriverBitness),
                    FunctionText(&SQLODBCProtocol::MatchesConnectionAttr)})},
        {"driver list", FunctionText(&ProgressOpenEdgeODBCProtocol::EnumerateSupportedDrivers)},
        {"keychain", FunctionText(&ProgressOpenEdgeConnection::ExtractKeychainAttributes)},
        {"properties", FunctionText(&ProgressOpenEdgeFormatter::FormatProperties)},
        {"table name", FunctionText(&ProgressOpenEdgeFormatter::FormatTableName)},
        {"files", FunctionText(&DataClassFormatter::GetConnectionFiles)},
        {"element", FunctionText(&ProgressOpenEdgeFormatter::OutputConnection)},
        {"resolve", FunctionText(&DataClassFormatter::ResolveConnection)},
        {"normalise", FunctionText(&ProgressOpenEdgeFormatter::NormaliseConnection)},
        {"validation", FunctionText(&ProgressOpenEdgeFormatter::ValidateConnectionImpl)},
        {"configuration", FunctionText(&Connect::factories::CreateConnectionConfig<ProgressOpenEdgeConnectionConfig>)}};
}

// The database functions are the single entry expected. With no "known" label, the test also
// checks that the run does not make this class a registered data connection.
Entries ExpectedAnalysisServices()
{
    return {{"database",
        Functions({FunctionText(&ODBOProtocol::CreateDatabase), FunctionText(&ODBOProtocol::DeleteDatabase),
            FunctionText(&ProtocolBase::ConfigureDatabase)})}};
}

// Outside test mode the empty map demands that the class is in none of the registries EntriesOf
// reads. In test mode it gains its protocol functions but still does not become a known class.
Entries ExpectedZombie(bool testMode)
{
    if (!testMode)
        return {};
    return {{"protocol",
        Functions({FunctionText(
                       &Connect::factories::ConstructProtocolWith<&Connect::factories::CreateProtocol<ZombieProtocol>>),
            FunctionText(&NullProtocol::NormalizeConnectionInfo), FunctionText(&NullProtocol::DetectDriverBitness),
            FunctionText(&ProtocolBase::MatchesConnectionAttr)})}};
}

// Most texts are read from a provider made here, so they follow a change in what the provider
// hands out. The configuration function is named directly, and a change to it has to be made here
// as well.
Entries ExpectedLayered()
{
    const Connect::SQLLayeredProvider provider;
    return {{"known", "yes"},
        {"implementation",
            Functions({FunctionText(provider.GetDataConnectionConstructor()),
                FunctionText(provider.GetSimpleDialectFunc()), FunctionText(provider.GetFullDialectFunc())})},
        {"protocol",
            Functions(
                {FunctionText(provider.GetProtocolConstructor()), FunctionText(provider.GetConnectionNormalizer()),
                    FunctionText(provider.GetBitnessDetector()), FunctionText(provider.GetConnectionMatcher())})},
        {"keychain", FunctionText(provider.GetKeychainAttributeExtractor())},
        {"parser", FunctionText(provider.GetParserFunc())},
        {"properties", FunctionText(provider.GetDataPropertyFormatter())},
        {"table name", FunctionText(provider.GetTableNameFormatter())},
        {"files", FunctionText(provider.GetConnectionGetFiles())},
        {"element", FunctionText(provider.GetConnectionFormatter())},
        {"resolve", FunctionText(provider.GetResolveConnectionFunc())},
        {"normalise", FunctionText(provider.GetNormaliseConnectionFunc())},
        {"validation", FunctionText(provider.GetConnectionValidator())},
        {"configuration", FunctionText(&Connect::factories::CreateConnectionConfig<CorvaneServerConnectionConfig>)}};
}

// The registries, feature flags and test mode are shared by the whole process, so the fixture puts
// them back on both sides of a test. Each test can then compare complete maps without regard to
// what ran before it.
class ConnectorRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the test as well as after it, since other code in the same process may
        // have registered these classes already.
        Forget();
        FeatureFlags::GetMutable().ResetForTesting();
        AppConfig::GetInstance().SetTestMode(false);
    }
    void TearDown() override
    {
        // The hook sits in a static registry and would outlive the test that set it. Removing it
        // here covers a test that leaves early, before its own reset; otherwise later registration
        // runs would throw too.
        ValidatingConnector::sKeychainAttributeRegistry.SetRegisterHookForTesting(nullptr);
        AppConfig::GetInstance().SetTestMode(false);
        FeatureFlags::GetMutable().ResetForTesting();
        StandInCallLog::Reset();
        Forget();
    }
    static void Forget()
    {
        for (const TString &key : {kOpenEdgeKey, kAnalysisKey, kZombieKey, kLayeredKey, kRowKey, kHortonWorksKey,
                 kMapRKey, kPrestoKey, kSparkKey})
            RegisterDataSources::ForgetClassForTesting(key);
    }
    // One platform registration run with the program's registrar installed.
    static void RunRegistration()
    {
        // Calling Install before each run is allowed because it keeps the one instance it made,
        // which the last test of the file checks.
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
    }
    static std::map<std::string, Entries> AllEntries()
    {
        // The names are those of the expected map in the first test, which looks them up with at,
        // so a name missing here throws instead of comparing as empty.
        return {{"openedge", EntriesOf(kOpenEdgeKey)}, {"analysis", EntriesOf(kAnalysisKey)},
            {"zombie", EntriesOf(kZombieKey)}, {"layered", EntriesOf(kLayeredKey)}};
    }
};

TEST_F(ConnectorRegistration, EachClassHasItsPhasesEntriesInAndOutOfTestModeAndASecondRunLeavesTheSame)
{
    // Forget has to be inside the loop. Registration adds entries, and those of the previous pass
    // would otherwise still be there, hiding anything the second pass fails to register.
    for (const bool testMode : {false, true}) {
        SCOPED_TRACE(testMode ? "test mode" : "not test mode");
        Forget();
        AppConfig::GetInstance().SetTestMode(testMode);
        // The counter goes on rising through the whole process, so the checks are made against its
        // value at the start of the pass: one more after the first run and two more after the
        // second.
        const int before = RegisterProDataServer::GetRegistrationCount();
        RunRegistration();
        EXPECT_EQ(RegisterProDataServer::GetRegistrationCount(), before + 1);

        const std::map<std::string, Entries> expected = {{"openedge", ExpectedOpenEdge()},
            {"analysis", ExpectedAnalysisServices()}, {"zombie", ExpectedZombie(testMode)},
            {"layered", ExpectedLayered()}};
        const std::map<std::string, Entries> first = AllEntries();
        for (const auto &[name, entries] : expected)
            EXPECT_EQ(first.at(name), entries) << name;

        // This run starts without Forget, on full registries. It must neither fail on the
        // duplicates nor change an entry, and it still counts as a run.
        RunRegistration();
        EXPECT_EQ(AllEntries(), first);
        EXPECT_EQ(RegisterProDataServer::GetRegistrationCount(), before + 2);
    }
}

// A Hive-family class's entries: the functions its provider hands out but for the protocol
// constructor, which is the registration's own, and the family's sign-in facts.
Entries ExpectedHiveFamily(
    const Connect::Provider &provider, const std::string &protocolConstructor, const char16_t *integrated, bool parser)
{
    // Three things do not come from the provider: the full dialect, which is "none", the matcher,
    // which is the one of SQLODBCProtocol, and the protocol constructor, which the caller passes
    // as text because Spark and Presto use another than their provider's.
    Entries entries = {{"known", "yes"},
        {"implementation",
            Functions({FunctionText(provider.GetDataConnectionConstructor()),
                FunctionText(provider.GetSimpleDialectFunc()), "none"})},
        {"protocol",
            Functions({protocolConstructor, FunctionText(provider.GetConnectionNormalizer()),
                FunctionText(provider.GetBitnessDetector()), FunctionText(&SQLODBCProtocol::MatchesConnectionAttr)})},
        {"auth required", "yes"}, {"properties", FunctionText(provider.GetDataPropertyFormatter())},
        {"table name", FunctionText(provider.GetTableNameFormatter())},
        {"files", FunctionText(provider.GetConnectionGetFiles())},
        {"element", FunctionText(provider.GetConnectionFormatter())},
        {"resolve", FunctionText(provider.GetResolveConnectionFunc())},
        {"normalise", FunctionText(provider.GetNormaliseConnectionFunc())},
        {"validation", FunctionText(provider.GetConnectionValidator())}};
    // A null attribute means the class must have no integrated authentication entry at all, which
    // is what Presto's caller asks for.
    if (integrated)
        entries["integrated"] = TString(integrated).toUtf8();
    if (parser)
        entries["parser"] = FunctionText(&HiveParser::ParseConnection);
    // A provider may give an empty factory, and then no configuration entry is expected. Otherwise
    // the function pointer is taken out just as EntriesOf does it, so that both sides produce the
    // same text.
    if (const auto factory = provider.GetConnectionConfigFactory()) {
        const auto *target = factory.target<ProConnectorRow::ConfigFactory>();
        entries["configuration"] = target ? FunctionText(*target) : "not a function";
    }
    return entries;
}

TEST_F(ConnectorRegistration, TheHiveFamilyClassesHaveTheirEntriesAndPrestosFeatureKeepsOnlyItsUnguardedOnes)
{
    const Connect::HortonWorksProvider hortonWorks;
    const Connect::MapRProvider mapR;
    const Connect::PrestoProvider presto;
    const Connect::SparkProvider spark;
    // The classes other than Presto are compared in both passes with the same tables, which shows
    // that Presto's flag does not affect their rows.
    for (const bool prestoOn : {false, true}) {
        SCOPED_TRACE(prestoOn ? "Presto on" : "Presto off");
        Forget();
        if (prestoOn)
            FeatureFlags::GetMutable().Enable(FeatureIds::kPrestoProvider);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kPrestoProvider);
        RunRegistration();

        EXPECT_EQ(EntriesOf(kHortonWorksKey),
            ExpectedHiveFamily(hortonWorks, FunctionText(hortonWorks.GetProtocolConstructor()),
                HiveConstants::valueAuthKerberos, true));
        EXPECT_EQ(EntriesOf(kMapRKey),
            ExpectedHiveFamily(
                mapR, FunctionText(mapR.GetProtocolConstructor()), HiveConstants::valueAuthKerberos, true));
        // The candidate drivers are tried in turn by the class's constructor, not the provider's.
        EXPECT_EQ(EntriesOf(kSparkKey),
            ExpectedHiveFamily(spark,
                FunctionText(&Connect::factories::ConstructProtocolWith<&SparkDriverResolver::NewProtocol>),
                SparkConstants::valueAuthKerberos, false));
        // The table is built for the feature being on and then cut down, so the guarded labels are
        // named in one place.
        Entries expectedPresto = ExpectedHiveFamily(presto,
            FunctionText(&Connect::factories::ConstructProtocolWith<&PrestoDriverResolver::NewProtocol>), nullptr,
            false);
        if (!prestoOn) {
            // With the feature off, "auth required" and "validation" remain, and "configuration"
            // if the provider has a factory. Presto thus keeps some entries although it is not a
            // known class, so an entry in one registry does not prove that the class can be used.
            for (const char *guarded : {"known", "implementation", "protocol", "properties", "table name", "files",
                     "element", "resolve", "normalise"})
                expectedPresto.erase(guarded);
        }
        EXPECT_EQ(EntriesOf(kPrestoKey), expectedPresto);
    }
}

// A registrar that records the classes whose implementations it is given.
class RecordingRegistrar : public RegisterDataSources
{
public:
    // The call is passed on to the base class after it is recorded. Without that the class would
    // not become known, and the later phases that ask for a known class would skip the row even
    // with the feature on.
    void RegisterConnectionImpl(const TString &className, ConnectionFactory factory, SimpleDialectFunc simpleDialect,
        FullDialectFunc fullDialect) override
    {
        classes.push_back(className.toUtf8());
        RegisterDataSources::RegisterConnectionImpl(className, factory, simpleDialect, fullDialect);
    }
    std::vector<std::string> classes;
};

// This function and the parser below serve to fill the row. The test looks at whether their
// entries exist, not at what they do when called.
RefCntPtr<DataConnection> CreateRowTestConnection(const AttributeMap &attributes)
{
    return new ProgressOpenEdgeConnection(attributes);
}

void ParseRowTestConnection(const DOMElement &, DataConnection &)
{ }

constexpr FeatureId kRowTestFeature = 1999000001;

TEST_F(ConnectorRegistration, AFeatureGuardedRowGoesThroughTheRegistrarItNamesAndTheKnownClassChecksFollow)
{
    // The feature belongs to this test alone, so it is registered before the loop turns it on and
    // off.
    FeatureFlags::GetMutable().RegisterFeature(kRowTestFeature, TString(u"RegistrationRowTest"), 3);
    struct Case
    {
        const char *name;
        bool ownRegistrar;
        bool featureOn;
    };
    // The cases lead to three outcomes: with the feature off neither registrar is given the class,
    // with it on and ownRegistrar false the run's registrar gets it, and with both true the
    // object's own one does.
    const Case cases[] = {
        {"feature off", false, false},
        {"feature on, the run's registrar", false, true},
        {"feature on, the object's own registrar", true, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Forget();
        if (row.featureOn)
            FeatureFlags::GetMutable().Enable(kRowTestFeature);
        else
            FeatureFlags::GetMutable().Disable(kRowTestFeature);
        // The row is built anew for each case because ownRegistrar is fixed when Implementation is
        // called. The feature is given to the implementation alone; the parser, extract validation
        // and dialog depend on it only through the class being known.
        const ProConnectorRow rows[] = {
            ProConnectorRow(u"registration-test-row")
                .Implementation(&CreateRowTestConnection, nullptr, nullptr, kRowTestFeature, row.ownRegistrar)
                .ProtocolFunctions(&ZombieProtocol::Create, nullptr, nullptr, nullptr)
                .Parser(&ParseRowTestConnection)
                .ExtractValidation(&DataClassValidator::ValidateExtractFile)
                .DialogConfiguration()
                .Configuration(&Connect::factories::CreateConnectionConfig<CorvaneServerConnectionConfig>),
        };
        // Two separate recorders, made fresh for each case, show which registrar the row went
        // through. Their order in the call matters: first the run's registrar, then the object's
        // own.
        RecordingRegistrar registrar;
        RecordingRegistrar self;
        ProConnectorPhases::RegisterAll({rows, 1}, registrar, self);

        const Entries entries = EntriesOf(kRowKey);
        // The protocol and the configuration do not ask the implementation's feature.
        EXPECT_EQ(entries.count("protocol"), 1u);
        EXPECT_EQ(entries.count("configuration"), 1u);
        // The phases that ask whether the class is known by then.
        for (const char *known : {"known", "implementation", "parser", "extract validation", "dialog"})
            EXPECT_EQ(entries.count(known), row.featureOn ? 1u : 0u) << known;
        const std::vector<std::string> through = {"registration-test-row"};
        // At most one of the lists is filled. In the third case, for example, registrar.classes is
        // empty and self.classes holds the row's name; in the first case both are empty.
        EXPECT_EQ(registrar.classes, row.featureOn && !row.ownRegistrar ? through : std::vector<std::string>());
        EXPECT_EQ(self.classes, row.featureOn && row.ownRegistrar ? through : std::vector<std::string>());
    }
}

TEST_F(ConnectorRegistration, ARegistryThatThrowsEndsTheRunKeepingTheEntriesMadeSoFar)
{
    // The hook throws for the OpenEdge key alone and lets other classes' keychain entries through,
    // so the run ends at a known point in the middle of the phases.
    ValidatingConnector::sKeychainAttributeRegistry.SetRegisterHookForTesting([](const TString &key) {
        if (key == kOpenEdgeKey)
            throw CorvaneException(TString(u"keychain registry full"));
    });
    const int before = RegisterProDataServer::GetRegistrationCount();
    // The exception is caught by hand so that its message can be compared, which shows that the
    // registry's own exception reached the caller unchanged. ADD_FAILURE does not stop the test,
    // so the checks below still run if nothing is thrown.
    try {
        RunRegistration();
        ADD_FAILURE() << "the run went on past the registry's failure";
    } catch (const CorvaneException &failure) {
        EXPECT_EQ(failure.GetMessage(), u"keychain registry full");
    }
    // The count stands still because a run is counted only when it gets to its end, although this
    // one has already left entries behind.
    EXPECT_EQ(RegisterProDataServer::GetRegistrationCount(), before);

    // Phases 1 to 4 came before the keychains; nothing after them (the formatters, the databases,
    // the configurations, the layered class).
    Entries expected = ExpectedOpenEdge();
    // What remains is "known", "implementation", "protocol" and "driver list". The keychain entry
    // is erased too, since the hook threw before it was stored.
    for (const char *later : {"keychain", "properties", "table name", "files", "element", "resolve", "normalise",
             "validation", "configuration"})
        expected.erase(later);
    EXPECT_EQ(EntriesOf(kOpenEdgeKey), expected);
    // This class has a database entry and no other, and that phase was not reached, so nothing of
    // it may be found.
    EXPECT_EQ(EntriesOf(kAnalysisKey), Entries());
    EXPECT_EQ(EntriesOf(kLayeredKey), Entries());

    // The second run starts on the half-filled registries without Forget. It must complete them,
    // which shows that a broken-off run does not stand in the way of a later one.
    ValidatingConnector::sKeychainAttributeRegistry.SetRegisterHookForTesting(nullptr);
    RunRegistration();
    EXPECT_EQ(EntriesOf(kOpenEdgeKey), ExpectedOpenEdge());
    EXPECT_EQ(EntriesOf(kLayeredKey), ExpectedLayered());
}

TEST_F(ConnectorRegistration, TheLayeredFeatureDecidesWhetherAllProvidersAndThenTheLayeredOnesAreEntered)
{
    // This test uses no full registration run. It takes the installed registrar from the shared
    // pointer and calls RegisterProviders on it directly, with a registry of its own.
    RegisterProDataServer::Install();
    RegisterDataSources *registrar = RegisterDataSources::extraDataSources.load();
    ASSERT_NE(registrar, nullptr);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        if (on)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLayeredProviders);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredProviders);
        // A new registry for each pass keeps the recorded classes and the providers of the "off"
        // pass out of the "on" pass.
        ProviderTesting::RecordingConnectorRegistry registry;
        // The platform's own providers of the classes the catalogue wraps.
        for (const char16_t *wrapped : {EssbaseConstants::valueClassAttr, FirebirdConstants::valueClassAttr,
                 NetezzaConstants::valueClassAttr, SalesforceConstants::valueClassAttr})
            registry.Connect::Registry::RegisterProvider(
                TString(wrapped), new Connect::DesktopConnectorProvider(TString(u"platform")));

        registrar->RegisterProviders(registry);
        // Vectors are compared, so the order of entry counts as well as the names. The layered
        // class and the remote domain class come last, after the other providers. The wrapped
        // classes appear once each, from RegisterProviders and not from the setup above.
        const std::vector<std::string> all = {"asterncluster", "aurora",
            TString(AWSEMRConstants::valueClassAttr).toUtf8(), "bigsql", "composite", "datastax", "db2", "essbase",
            TString(EXASolutionConstants::valueClassAttr).toUtf8(), "firebird", "googlecloudsql",
            TString(GreenplumConstants::valueClassAttr).toUtf8(), TString(HanaConstants::valueClassAttr).toUtf8(),
            TString(HiveConstants::valueClassAttr).toUtf8(), kHortonWorksKey.toUtf8(),
            TString(InformaticaConstants::valueClassAttr).toUtf8(), TString(KognitioConstants::valueClassAttr).toUtf8(),
            TString(MarkLogicConstants::valueClassAttr).toUtf8(), kMapRKey.toUtf8(), "memsql",
            TString(MonetDBConstants::valueClassAttr).toUtf8(), TString(OracleConstants::valueClassAttr).toUtf8(),
            "mysql", "netezza", TString(ParAccelConstants::valueClassAttr).toUtf8(),
            TString(PostgreSQLConstants::valueClassAttr).toUtf8(),
            TString(ProgressOpenEdgeConstants::valueClassAttr).toUtf8(),
            TString(RedShiftConstants::valueClassAttr).toUtf8(), "salesforce",
            TString(SnowflakeConstants::valueClassAttr).toUtf8(), kSparkKey.toUtf8(),
            TString(SplunkConstants::valueClassAttr).toUtf8(), TString(SQLServerConstants::valueClassAttr).toUtf8(),
            TString(SybaseASEConstants::valueClassAttr).toUtf8(), TString(SybaseIQConstants::valueClassAttr).toUtf8(),
            TString(VerticaConstants::valueClassAttr).toUtf8(), TString(SQLLayeredConstants::valueClassAttr).toUtf8(),
            TString(RemoteDomainConstants::valueClassAttr).toUtf8()};
        // SAP HANA is entered either way.
        EXPECT_EQ(
            registry.classes, on ? all : std::vector<std::string>{TString(HanaConstants::valueClassAttr).toUtf8()});
        // The registry itself is asked too, so the layered class must be there to be found and not
        // merely have been recorded.
        EXPECT_EQ(registry.FindProvider(kLayeredKey) != nullptr, on);
    }
}

TEST_F(ConnectorRegistration, ASecondInstallKeepsTheInstanceNamesItAgainAndWarnsOncePerOption)
{
    // The names are taken before and after Install, and the difference is what Install entered.
    // That avoids a fixed list of options here.
    const std::vector<TString> before = sDataConnectionOptions.GetClassNames();
    RegisterProDataServer::Install();
    RegisterDataSources *installed = RegisterDataSources::extraDataSources.load();
    ASSERT_NE(installed, nullptr);
    std::vector<std::string> entered;
    for (const TString &name : sDataConnectionOptions.GetClassNames()) {
        if (std::find(before.begin(), before.end(), name) == before.end())
            entered.push_back(name.toUtf8());
    }
    // With no names entered, the expected map would be empty and the comparison at the end would
    // hold without showing anything, so the test stops here.
    ASSERT_FALSE(entered.empty());

    CorTest::TempDir folder;
    const TPath logFile(folder.StdPath() / "log.txt");
    // The log is opened after the first Install and closed after the second, so it holds what the
    // second one writes. It must be closed before the file is read, or lines might still be
    // missing.
    LogImpl::Get().Open(logFile);
    // Clearing the pointer shows that the second Install sets it again. The comparison below then
    // proves that it is the same instance and not a new one.
    RegisterDataSources::extraDataSources = nullptr;
    RegisterProDataServer::Install();
    LogImpl::Get().Close();
    EXPECT_EQ(RegisterDataSources::extraDataSources.load(), installed);

    std::ifstream log(logFile.StdPath());
    std::map<std::string, int> warnings;
    // The marker may stand anywhere in the line, so whatever the log writes before it does not
    // matter. The rest of the line is taken as the option's name, which means that any text added
    // after the name would break the match.
    const std::string marker = "Warning: Option is being registered twice: ";
    for (std::string line; std::getline(log, line);) {
        const size_t found = line.find(marker);
        if (found != std::string::npos)
            ++warnings[line.substr(found + marker.size())];
    }
    // Comparing the whole maps catches a missing warning, one given twice, whose count would be 2,
    // and one for a name that the first Install did not enter.
    std::map<std::string, int> expected;
    for (const std::string &name : entered)
        expected[name] = 1;
    EXPECT_EQ(warnings, expected);
}

} // namespace connector_registration_test
