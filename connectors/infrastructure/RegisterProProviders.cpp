#include "connectors/infrastructure/RegisterProProviders.h"

#include "connectors/infrastructure/AWSEMRProvider.h"
#include "connectors/infrastructure/AsterNClusterProvider.h"
#include "connectors/infrastructure/BigSQLProvider.h"
#include "connectors/infrastructure/CompositeProvider.h"
#include "connectors/infrastructure/DB2Provider.h"
#include "connectors/infrastructure/DelegatingProviders.h"
#include "connectors/infrastructure/EXASolutionProvider.h"
#include "connectors/infrastructure/HiveProvider.h"
#include "connectors/infrastructure/InformaticaProvider.h"
#include "connectors/infrastructure/KognitioProvider.h"
#include "connectors/infrastructure/MonetDBProvider.h"
#include "connectors/infrastructure/MySQLProviders.h"
#include "connectors/infrastructure/PostgreSQLProvider.h"
#include "connectors/infrastructure/ProgressOpenEdgeProvider.h"
#include "connectors/infrastructure/RedShiftProvider.h"
#include "connectors/infrastructure/SQLServerProvider.h"
#include "connectors/infrastructure/SplunkProvider.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corsys/CorvaneException.h"

#include <iterator>

namespace Connect {

namespace {

template<typename ProviderClass>
RefCntPtr<Provider> MakeProvider(RefCntPtr<Provider>)
{
    return RefCntPtr<Provider>(new ProviderClass());
}

// A second run finds its own provider of the class and wraps the platform's again, not the wrap.
template<typename DelegatingProviderClass>
RefCntPtr<Provider> MakeDelegatingProvider(RefCntPtr<Provider> platformProvider)
{
    if (const auto *registered = dynamic_cast<const DelegatingProviderClass *>(platformProvider.get()))
        platformProvider = registered->GetWrappedProvider();
    return RefCntPtr<Provider>(new DelegatingProviderClass(std::move(platformProvider)));
}

// A connector that is compiled in names its provider with Make on its step.
constexpr ProviderStep kProviderSteps[] = {
    ProviderStep(AsterNClusterConstants::valueClassAttr).Make(&MakeProvider<AsterNClusterProvider>),
    ProviderStep(AthenaConstants::valueClassAttr).OnlyWithOrInTestMode(FeatureIds::kAthenaProvider),
    ProviderStep(AuroraConstants::valueClassAttr).Make(&MakeProvider<AuroraProvider>),
    ProviderStep(AWSEMRConstants::valueClassAttr).Make(&MakeProvider<AWSEMRProvider>),
    ProviderStep(BigQueryConstants::valueClassAttr),
    ProviderStep(BigSQLConstants::valueClassAttr).Make(&MakeProvider<BigSQLProvider>),
    ProviderStep(CompositeConstants::valueClassAttr).Make(&MakeProvider<CompositeProvider>),
    ProviderStep(CubeDenormConstants::valueClassAttr),
    ProviderStep(DataStaxConstants::valueClassAttr),
    ProviderStep(DB2Constants::valueClassAttr).Make(&MakeProvider<DB2Provider>),
    ProviderStep(DrillConstants::valueClassAttr).OnlyWithOrInTestMode(FeatureIds::kDrillProvider),
    ProviderStep(EssbaseConstants::valueClassAttr).Wraps(&MakeDelegatingProvider<EssbaseProvider>),
    ProviderStep(EXASolutionConstants::valueClassAttr).Make(&MakeProvider<EXASolutionProvider>),
    ProviderStep(FirebirdConstants::valueClassAttr).Wraps(&MakeDelegatingProvider<FirebirdProvider>),
    ProviderStep(GeminiConstants::valueClassAttr),
    ProviderStep(GoogleAnalyticsConstants::valueClassAttr),
    ProviderStep(GoogleCloudSQLConstants::valueClassAttr).Make(&MakeProvider<GoogleCloudSQLProvider>),
    ProviderStep(GreenplumConstants::valueClassAttr),
    ProviderStep(HanaConstants::valueClassAttr).Always(),
    ProviderStep(HiveConstants::valueClassAttr).Make(&MakeProvider<HiveProvider>),
    ProviderStep(HortonWorksConstants::valueClassAttr),
    ProviderStep(InformaticaConstants::valueClassAttr).Make(&MakeProvider<InformaticaProvider>),
    ProviderStep(KognitioConstants::valueClassAttr).Make(&MakeProvider<KognitioProvider>),
    ProviderStep(MariaDBConstants::valueClassAttr)
        .OnlyWith(FeatureIds::kMariaDBProvider)
        .Make(&MakeProvider<MariaDBProvider>),
    ProviderStep(MarkLogicConstants::valueClassAttr),
    ProviderStep(MapRConstants::valueClassAttr),
    ProviderStep(MemSQLConstants::valueClassAttr).Make(&MakeProvider<MemSQLProvider>),
    ProviderStep(MonetDBConstants::valueClassAttr).Make(&MakeProvider<MonetDBProvider>),
    ProviderStep(OracleConstants::valueClassAttr),
    ProviderStep(MySQLConstants::valueClassAttr).Make(&MakeProvider<MySQLProvider>),
    ProviderStep(NetezzaConstants::valueClassAttr).Wraps(&MakeDelegatingProvider<NetezzaProvider>),
    ProviderStep(ParAccelConstants::valueClassAttr),
    ProviderStep(PostgreSQLConstants::valueClassAttr).Make(&MakeProvider<PostgreSQLProvider>),
    ProviderStep(PrestoConstants::valueClassAttr).OnlyWith(FeatureIds::kPrestoProvider),
    ProviderStep(ProgressOpenEdgeConstants::valueClassAttr).Make(&MakeProvider<ProgressOpenEdgeProvider>),
    ProviderStep(RedShiftConstants::valueClassAttr).Make(&MakeProvider<RedShiftProvider>),
    ProviderStep(SalesforceConstants::valueClassAttr).Wraps(&MakeDelegatingProvider<SalesforceProvider>),
    ProviderStep(SapBWConstants::valueClassAttr),
    ProviderStep(SnowflakeConstants::valueClassAttr),
    ProviderStep(SparkConstants::valueClassAttr),
    ProviderStep(SplunkConstants::valueClassAttr).Make(&MakeProvider<SplunkProvider>),
    ProviderStep(SQLServerConstants::valueClassAttr).Make(&MakeProvider<SQLServerProvider>),
    ProviderStep(SybaseASEConstants::valueClassAttr),
    ProviderStep(SybaseIQConstants::valueClassAttr),
    ProviderStep(TBIOConstants::valueClassAttr),
    ProviderStep(VectorWiseConstants::valueClassAttr),
    ProviderStep(VerticaConstants::valueClassAttr),
    // Last in both cases.
    ProviderStep(SharepointListsConstants::valueClassAttr).Always().OnlyWith(FeatureIds::kSharepointListsProvider),
};

bool IsStepOn(const ProviderStep &step, bool all)
{
    if (!all && !step.always)
        return false;
    if (step.feature == 0 || FeatureFlags::Get().IsOn(step.feature))
        return true;
    return step.orInTestMode && AppConfig::GetInstance().IsTestMode();
}

} // namespace

ProviderSteps GetProviderSteps()
{
    return {kProviderSteps, std::size(kProviderSteps)};
}

void RegisterProviderSteps(IRegistry &registry, bool all, const ProviderSteps &steps)
{
    for (std::size_t index = 0; index < steps.count; ++index) {
        const ProviderStep &step = steps.steps[index];
        if (!step.make || !IsStepOn(step, all))
            continue;
        const TString connectionClass(step.connectionClass);
        // The platform's provider of the class, for a step that wraps it.
        RefCntPtr<Provider> prov;
        if (step.wrapsPlatformProvider) {
            prov = registry.FindProvider(connectionClass);
            COR_CHECK(prov);
        }
        registry.RegisterProvider(connectionClass, step.make(std::move(prov)));
    }
}

void RegisterProProviders(IRegistry &registry, bool all)
{
    RegisterProviderSteps(registry, all, GetProviderSteps());
}

} // namespace Connect
