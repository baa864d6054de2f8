/*
 * Registers the connectors' providers by walking a constant table of steps in order.
 * RegisterProProviders passes the table from GetProviderSteps to RegisterProviderSteps, which
 * filters each step through IsStepOn, calls the step's maker and enters the result in the registry
 * under the step's connection class. Two maker templates serve the table: one builds a provider
 * from nothing, the other builds one around the provider already in the registry, so the
 * platform's own registration has to run before the wrapping steps.
 */
#include "connectors/infrastructure/RegisterProProviders.h"

#include "connectors/infrastructure/AWSEMRProvider.h"
#include "connectors/infrastructure/AsterNClusterProvider.h"
#include "connectors/infrastructure/AthenaProvider.h"
#include "connectors/infrastructure/BigSQLProvider.h"
#include "connectors/infrastructure/CompositeProvider.h"
#include "connectors/infrastructure/DB2Provider.h"
#include "connectors/infrastructure/DataStaxProvider.h"
#include "connectors/infrastructure/DelegatingProviders.h"
#include "connectors/infrastructure/DrillProvider.h"
#include "connectors/infrastructure/EXASolutionProvider.h"
#include "connectors/infrastructure/GreenplumProvider.h"
#include "connectors/infrastructure/HanaProvider.h"
#include "connectors/infrastructure/HiveProvider.h"
#include "connectors/infrastructure/HortonWorksProvider.h"
#include "connectors/infrastructure/InformaticaProvider.h"
#include "connectors/infrastructure/KognitioProvider.h"
#include "connectors/infrastructure/MapRProvider.h"
#include "connectors/infrastructure/MarkLogicProvider.h"
#include "connectors/infrastructure/MonetDBProvider.h"
#include "connectors/infrastructure/MySQLProviders.h"
#include "connectors/infrastructure/OracleProvider.h"
#include "connectors/infrastructure/ParAccelProvider.h"
#include "connectors/infrastructure/PostgreSQLProvider.h"
#include "connectors/infrastructure/PrestoProvider.h"
#include "connectors/infrastructure/ProgressOpenEdgeProvider.h"
#include "connectors/infrastructure/RedShiftProvider.h"
#include "connectors/infrastructure/SQLServerProvider.h"
#include "connectors/infrastructure/SharepointListsProvider.h"
#include "connectors/infrastructure/SnowflakeProvider.h"
#include "connectors/infrastructure/SparkProvider.h"
#include "connectors/infrastructure/SplunkProvider.h"
#include "connectors/infrastructure/SybaseASEProvider.h"
#include "connectors/infrastructure/SybaseIQProvider.h"
#include "connectors/infrastructure/VerticaProvider.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/CorvaneException.h"

#include <iterator>

namespace Connect {

namespace {

// Maker for a step that wraps nothing. The unnamed parameter is there only to fit
// ProviderStep::Maker, so that both kinds of step go through the same call; RegisterProviderSteps
// passes a null pointer for it.
template<typename ProviderClass>
RefCntPtr<Provider> MakeProvider(RefCntPtr<Provider>)
{
    return RefCntPtr<Provider>(new ProviderClass());
}

// A second run finds its own provider of the class and wraps the platform's again, not the wrap.
template<typename DelegatingProviderClass>
RefCntPtr<Provider> MakeDelegatingProvider(RefCntPtr<Provider> platformProvider)
{
    // Without this unwrapping each further run over the same registry would add a layer: after
    // three runs a call would pass through three delegating providers before it reached the
    // platform's. The cast gives null for a provider of another class, which is then wrapped as it
    // came. The registered pointer refers to the object platformProvider held, so it is not used
    // after the assignment.
    if (const auto *registered = dynamic_cast<const DelegatingProviderClass *>(platformProvider.get()))
        platformProvider = registered->GetWrappedProvider();
    return RefCntPtr<Provider>(new DelegatingProviderClass(std::move(platformProvider)));
}

// A connector that is compiled in names its provider with Make on its step.
constexpr ProviderStep kProviderSteps[] = {
    ProviderStep(AsterNClusterConstants::valueClassAttr).Make(&MakeProvider<AsterNClusterProvider>),
    ProviderStep(AthenaConstants::valueClassAttr)
        .OnlyWithOrInTestMode(FeatureIds::kAthenaProvider)
        .Make(&MakeProvider<AthenaProvider>),
    ProviderStep(AuroraConstants::valueClassAttr).Make(&MakeProvider<AuroraProvider>),
    ProviderStep(AWSEMRConstants::valueClassAttr).Make(&MakeProvider<AWSEMRProvider>),
    ProviderStep(BigQueryConstants::valueClassAttr),
    ProviderStep(BigSQLConstants::valueClassAttr).Make(&MakeProvider<BigSQLProvider>),
    ProviderStep(CompositeConstants::valueClassAttr).Make(&MakeProvider<CompositeProvider>),
    ProviderStep(CubeDenormConstants::valueClassAttr),
    ProviderStep(DataStaxConstants::valueClassAttr).Make(&MakeProvider<DataStaxProvider>),
    ProviderStep(DB2Constants::valueClassAttr).Make(&MakeProvider<DB2Provider>),
    ProviderStep(DrillConstants::valueClassAttr)
        .OnlyWithOrInTestMode(FeatureIds::kDrillProvider)
        .Make(&MakeProvider<DrillProvider>),
    ProviderStep(EssbaseConstants::valueClassAttr).Wraps(&MakeDelegatingProvider<EssbaseProvider>),
    ProviderStep(EXASolutionConstants::valueClassAttr).Make(&MakeProvider<EXASolutionProvider>),
    ProviderStep(FirebirdConstants::valueClassAttr).Wraps(&MakeDelegatingProvider<FirebirdProvider>),
    ProviderStep(GeminiConstants::valueClassAttr),
    ProviderStep(GoogleAnalyticsConstants::valueClassAttr),
    ProviderStep(GoogleCloudSQLConstants::valueClassAttr).Make(&MakeProvider<GoogleCloudSQLProvider>),
    ProviderStep(GreenplumConstants::valueClassAttr).Make(&MakeProvider<GreenplumProvider>),
    ProviderStep(HanaConstants::valueClassAttr).Always().Make(&MakeProvider<HanaProvider>),
    ProviderStep(HiveConstants::valueClassAttr).Make(&MakeProvider<HiveProvider>),
    ProviderStep(HortonWorksConstants::valueClassAttr).Make(&MakeProvider<HortonWorksProvider>),
    ProviderStep(InformaticaConstants::valueClassAttr).Make(&MakeProvider<InformaticaProvider>),
    ProviderStep(KognitioConstants::valueClassAttr).Make(&MakeProvider<KognitioProvider>),
    ProviderStep(MariaDBConstants::valueClassAttr)
        .OnlyWith(FeatureIds::kMariaDBProvider)
        .Make(&MakeProvider<MariaDBProvider>),
    ProviderStep(MarkLogicConstants::valueClassAttr).Make(&MakeProvider<MarkLogicProvider>),
    ProviderStep(MapRConstants::valueClassAttr).Make(&MakeProvider<MapRProvider>),
    ProviderStep(MemSQLConstants::valueClassAttr).Make(&MakeProvider<MemSQLProvider>),
    ProviderStep(MonetDBConstants::valueClassAttr).Make(&MakeProvider<MonetDBProvider>),
    ProviderStep(OracleConstants::valueClassAttr).Make(&MakeProvider<OracleProvider>),
    ProviderStep(MySQLConstants::valueClassAttr).Make(&MakeProvider<MySQLProvider>),
    ProviderStep(NetezzaConstants::valueClassAttr).Wraps(&MakeDelegatingProvider<NetezzaProvider>),
    ProviderStep(ParAccelConstants::valueClassAttr).Make(&MakeProvider<ParAccelProvider>),
    ProviderStep(PostgreSQLConstants::valueClassAttr).Make(&MakeProvider<PostgreSQLProvider>),
    ProviderStep(PrestoConstants::valueClassAttr)
        .OnlyWith(FeatureIds::kPrestoProvider)
        .Make(&MakeProvider<PrestoProvider>),
    ProviderStep(ProgressOpenEdgeConstants::valueClassAttr).Make(&MakeProvider<ProgressOpenEdgeProvider>),
    ProviderStep(RedShiftConstants::valueClassAttr).Make(&MakeProvider<RedShiftProvider>),
    ProviderStep(SalesforceConstants::valueClassAttr).Wraps(&MakeDelegatingProvider<SalesforceProvider>),
    ProviderStep(SapBWConstants::valueClassAttr),
    ProviderStep(SnowflakeConstants::valueClassAttr).Make(&MakeProvider<SnowflakeProvider>),
    ProviderStep(SparkConstants::valueClassAttr).Make(&MakeProvider<SparkProvider>),
    ProviderStep(SplunkConstants::valueClassAttr).Make(&MakeProvider<SplunkProvider>),
    ProviderStep(SQLServerConstants::valueClassAttr).Make(&MakeProvider<SQLServerProvider>),
    ProviderStep(SybaseASEConstants::valueClassAttr).Make(&MakeProvider<SybaseASEProvider>),
    ProviderStep(SybaseIQConstants::valueClassAttr).Make(&MakeProvider<SybaseIQProvider>),
    ProviderStep(TBIOConstants::valueClassAttr),
    ProviderStep(VectorWiseConstants::valueClassAttr),
    ProviderStep(VerticaConstants::valueClassAttr).Make(&MakeProvider<VerticaProvider>),
    // Last in both cases.
    ProviderStep(SharepointListsConstants::valueClassAttr)
        .Always()
        .OnlyWith(FeatureIds::kSharepointListsProvider)
        .Make(&MakeProvider<SharepointListsProvider>),
};

// Combines the caller's all switch, the step's feature and, where the step allows it, test mode.
// Three rows show the cases: Hana is marked Always and names no feature, so it is on even with all
// false; Sharepoint lists is marked Always too but still needs its feature; Athena with all true
// and its feature off is on only in test mode.
bool IsStepOn(const ProviderStep &step, bool all)
{
    // Tested first, so with all false a step not marked Always stays off whatever its feature or
    // test mode says.
    if (!all && !step.always)
        return false;
    // The zero test comes first, so the flags are not asked about a step that names no feature.
    if (step.feature == 0 || FeatureFlags::Get().IsOn(step.feature))
        return true;
    // Reached only when the step names a feature and that feature is off; a step built with
    // OnlyWith ends here as false without asking for test mode.
    return step.orInTestMode && AppConfig::GetInstance().IsTestMode();
}

} // namespace

// The count is taken from the array itself, so a new row needs no second change. The table has
// static storage, so the returned pointer stays valid for the whole run.
ProviderSteps GetProviderSteps()
{
    return {kProviderSteps, std::size(kProviderSteps)};
}

// Reads only the steps it is given, and their order in the array is the order of registration.
// Each provider is entered before the next step is looked at, so a flag that changes during the
// walk affects just the steps still to come.
void RegisterProviderSteps(IRegistry &registry, bool all, const ProviderSteps &steps)
{
    for (std::size_t index = 0; index < steps.count; ++index) {
        const ProviderStep &step = steps.steps[index];
        // The maker is tested first, so a row without one, such as BigQuery or Gemini, asks no
        // flag. A skipped step also leaves alone whatever the registry already holds for its
        // class.
        if (!step.make || !IsStepOn(step, all))
            continue;
        // The same key serves the look-up and the registration, so a wrapping provider is entered
        // under the very class whose provider it wraps.
        const TString connectionClass(step.connectionClass);
        // The platform's provider of the class, for a step that wraps it.
        RefCntPtr<Provider> prov;
        // For a step that does not wrap, prov stays null and the maker ignores it.
        if (step.wrapsPlatformProvider) {
            prov = registry.FindProvider(connectionClass);
            // Keeps a wrapping maker from being given null. The variable's name is part of the
            // behaviour, because the exception carries it: renaming prov would change what callers
            // see.
            COR_CHECK(prov);
        }
        // The maker runs to its end before RegisterProvider is entered, so if it throws, the class
        // keeps its earlier entry. Moving prov hands this function's reference to the maker, which
        // for a wrapping step passes it on to the new provider.
        registry.RegisterProvider(connectionClass, step.make(std::move(prov)));
    }
}

// With all false the table comes down to two candidates: Hana, and Sharepoint lists while its
// feature is on.
void RegisterProProviders(IRegistry &registry, bool all)
{
    RegisterProviderSteps(registry, all, GetProviderSteps());
}

} // namespace Connect
