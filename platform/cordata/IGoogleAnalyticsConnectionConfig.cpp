#include "platform/cordata/IGoogleAnalyticsConnectionConfig.h"

#include "platform/cordata/DataSource.h"
#include "platform/cordatamodel/ConnectionFullName.h"

IGoogleAnalyticsConnectionConfig::IGoogleAnalyticsConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{ }

IGoogleAnalyticsConnectionConfig::~IGoogleAnalyticsConnectionConfig() = default;

IGoogleAnalyticsConnectionConfig::Information &IGoogleAnalyticsConnectionConfig::CachedInformation()
{
    return m_information[GetConnectionFullName().ToString()];
}

void IGoogleAnalyticsConnectionConfig::OnConnectionAttributesChanged(
    const AttributeMap &previous, const AttributeMap &current)
{
    Information &information = CachedInformation();
    if (ShouldClearAccountCache(previous, current))
        information.accounts.reset();
    if (ShouldClearPropertyCache(previous, current))
        information.properties.reset();
    if (ShouldClearProfileCache(previous, current))
        information.profiles.reset();
    if (ShouldClearSelectedDimensionCache(previous, current))
        information.selectedDimensions.reset();
    if (ShouldClearSelectedMeasureCache(previous, current))
        information.selectedMeasures.reset();
    if (ShouldClearSegmentCache(previous, current))
        information.segments.reset();
    if (ShouldClearMeasureSetCache(previous, current))
        information.measureSets.reset();
}
