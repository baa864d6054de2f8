#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/GoogleAnalyticsConnectionConfigElements.h"

#include <map>
#include <optional>
#include <vector>

class QDate;

// The configuration of a Google Analytics connection: the dialog picks an account, a property and
// a profile, then a segment, a date range, the dimensions and measures (or a predefined measure
// set) and whether unsampled data is asked for. The lists fetched are kept in an information
// cache per connection (its full name), which the cache rules clear when the attributes change.
class IGoogleAnalyticsConnectionConfig : public DSConnectionConfig
{
public:
    using GoogleBasicInfoItem = GoogleAnalyticsConnectionConfigElements::GoogleBasicInfoItem;
    using GoogleAnalyticsSegment = GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsSegment;
    using GoogleAnalyticsMeasureSet = GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsMeasureSet;
    using GoogleAnalyticsItem = GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsItem;
    using GoogleAnalyticsItemMap = GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsItemMap;
    using SamplingInfo = std::map<TString, DataValue>;

    IGoogleAnalyticsConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~IGoogleAnalyticsConnectionConfig() override;

    // Whether a list can be had now; the later ones look up the choice above them, which may ask
    // for its list.
    virtual bool ShouldEnumerateAccounts() const = 0;
    virtual bool ShouldEnumerateProperties() = 0;
    virtual bool ShouldEnumerateProfiles() = 0;
    virtual bool ShouldEnumerateSegments() = 0;
    // The gate of the dimensions and measures.
    virtual bool ShouldEnumerateItems() = 0;
    // The Set... operations write the choice into the attributes given; the Get... ones read the
    // connection's, writing the chosen item's index in its list (-1: none) when asked.
    virtual void SetAccount(AttributeMap &attributes, const GoogleBasicInfoItem &account) = 0;
    virtual GoogleBasicInfoItem GetAccount(int *index) = 0;
    virtual ErrorCode EnumerateAccounts(std::vector<GoogleBasicInfoItem> &accounts) = 0;
    virtual void SetProperty(AttributeMap &attributes, const GoogleBasicInfoItem &property) = 0;
    virtual GoogleBasicInfoItem GetProperty(int *index) = 0;
    virtual ErrorCode EnumerateProperties(std::vector<GoogleBasicInfoItem> &properties) = 0;
    virtual void SetProfile(AttributeMap &attributes, const GoogleBasicInfoItem &profile) = 0;
    virtual GoogleBasicInfoItem GetProfile(int *index) = 0;
    virtual ErrorCode EnumerateProfiles(std::vector<GoogleBasicInfoItem> &profiles) = 0;
    virtual QDate GetStartDate() const = 0;
    virtual QDate GetEndDate() const = 0;
    virtual void SetStartDate(AttributeMap &attributes, const QDate &date) = 0;
    virtual void SetEndDate(AttributeMap &attributes, const QDate &date) = 0;
    virtual GoogleAnalytics::DateRange GetDateRangeType() const = 0;
    virtual void SetDateRangeType(AttributeMap &attributes, GoogleAnalytics::DateRange range) = 0;
    virtual GoogleAnalyticsSegment GetSegment(int *index) = 0;
    virtual void SetSegment(AttributeMap &attributes, const GoogleAnalyticsSegment &segment) = 0;
    virtual void EnumerateSegments(std::vector<GoogleAnalyticsSegment> &segments) = 0;
    virtual GoogleAnalyticsItemMap GetSelectedDimensions() = 0;
    virtual GoogleAnalyticsItemMap GetSelectedMeasures() = 0;
    virtual void SetSelectedDimensions(AttributeMap &attributes, const GoogleAnalyticsItemMap &dimensions) = 0;
    // Every item there is, each marked whether the dialog offers it with the current selection.
    virtual void EnumerateDimensions(GoogleAnalyticsItemMap &dimensions) = 0;
    virtual void EnumerateMeasures(GoogleAnalyticsItemMap &measures) = 0;
    virtual void SetSelectedMeasures(AttributeMap &attributes, const GoogleAnalyticsItemMap &measures) = 0;
    virtual void SetMeasureSet(AttributeMap &attributes, const GoogleAnalyticsMeasureSet &measureSet) = 0;
    virtual GoogleAnalyticsMeasureSet GetMeasureSet(int *index) = 0;
    virtual void EnumerateMeasureSets(std::vector<GoogleAnalyticsMeasureSet> &measureSets) = 0;
    // Whether the last answer was sampled, and its sample's size and space, by attribute name.
    virtual void GetSamplingInfo(SamplingInfo &info) const = 0;
    virtual bool IsRequestUnsampling() const = 0;
    virtual void SetRequestUnsampling(AttributeMap &attributes, bool unsampled) = 0;
    virtual bool IsSingleDay() const = 0;
    virtual GoogleAnalyticsItemMap GetNonPartitionableItems(GoogleAnalyticsItem::Type type) const = 0;
    virtual bool CanPartition() const = 0;
    virtual void UpdateCanPartition(AttributeMap &attributes) = 0;

    // Which kept lists a change of the attributes from the first map to the second drops. Here
    // none; measure sets are the platform's own and no attribute changes them.
    virtual bool ShouldClearAccountCache(const AttributeMap &, const AttributeMap &) const { return false; }
    virtual bool ShouldClearPropertyCache(const AttributeMap &, const AttributeMap &) const { return false; }
    virtual bool ShouldClearProfileCache(const AttributeMap &, const AttributeMap &) const { return false; }
    virtual bool ShouldClearSelectedDimensionCache(const AttributeMap &, const AttributeMap &) const { return false; }
    virtual bool ShouldClearSelectedMeasureCache(const AttributeMap &, const AttributeMap &) const { return false; }
    virtual bool ShouldClearSegmentCache(const AttributeMap &, const AttributeMap &) const { return false; }
    virtual bool ShouldClearMeasureSetCache(const AttributeMap &, const AttributeMap &) const { return false; }

protected:
    // The seven kept lists of one connection; an empty optional is no entry.
    struct Information
    {
        std::optional<std::vector<GoogleBasicInfoItem>> accounts;
        std::optional<std::vector<GoogleBasicInfoItem>> properties;
        std::optional<std::vector<GoogleBasicInfoItem>> profiles;
        std::optional<GoogleAnalyticsItemMap> selectedDimensions;
        std::optional<GoogleAnalyticsItemMap> selectedMeasures;
        std::optional<std::vector<GoogleAnalyticsMeasureSet>> measureSets;
        std::optional<std::vector<GoogleAnalyticsSegment>> segments;
    };
    // The lists kept for the connection's full name.
    Information &CachedInformation();

    void OnConnectionAttributesChanged(const AttributeMap &previous, const AttributeMap &current) override;

private:
    std::map<TString, Information> m_information;
};
