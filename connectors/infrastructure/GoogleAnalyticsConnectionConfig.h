#pragma once

#include "platform/cordata/IGoogleAnalyticsConnectionConfig.h"

#include <vector>

// The Google Analytics dialog: each choice of account, property and profile writes itself into
// the attributes, forgets what depends on it and takes the first of the level below. The lists
// come from GoogleAnalyticsConnectionHelpers and are kept in the information cache until a choice
// or the cache rules drop them. Dimensions are offered while fewer than 7 are selected, measures
// while fewer than 10 are.
class GoogleAnalyticsConnectionConfig final : public IGoogleAnalyticsConnectionConfig
{
public:
    GoogleAnalyticsConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);

    TString GetConnectionClass() const override;
    TString DefaultDataSourceCaption() const override;
    // Dates refreshed, the default segment and dimensions, the first account (and so the first
    // property and profile), unsampled data asked for, and whether an extract can be partitioned.
    void Init(RefCntPtr<DSConnectorParams> params) override;
    bool CanAnalyzeData() const override;
    TString ConnectionTypeLabel() const override;
    // The account the connection signed in as.
    TString ConnectionDescriptionLabel() const override;

    bool ShouldClearAccountCache(const AttributeMap &previous, const AttributeMap &current) const override;
    bool ShouldClearPropertyCache(const AttributeMap &previous, const AttributeMap &current) const override;
    bool ShouldClearProfileCache(const AttributeMap &previous, const AttributeMap &current) const override;
    bool ShouldClearSelectedDimensionCache(const AttributeMap &previous, const AttributeMap &current) const override;
    bool ShouldClearSelectedMeasureCache(const AttributeMap &previous, const AttributeMap &current) const override;
    bool ShouldClearSegmentCache(const AttributeMap &previous, const AttributeMap &current) const override;

    bool ShouldEnumerateAccounts() const override { return IsConnected(); }
    bool ShouldEnumerateProperties() override;
    bool ShouldEnumerateProfiles() override;
    bool ShouldEnumerateSegments() override;
    bool ShouldEnumerateItems() override;
    void SetAccount(AttributeMap &attributes, const GoogleBasicInfoItem &account) override;
    // The item of the stored id, else the first of the stored name, else an invalid one (index -1).
    GoogleBasicInfoItem GetAccount(int *index) override;
    // 1 and an empty list while the level above is not chosen (or, for accounts, not connected).
    ErrorCode EnumerateAccounts(std::vector<GoogleBasicInfoItem> &accounts) override;
    void SetProperty(AttributeMap &attributes, const GoogleBasicInfoItem &property) override;
    GoogleBasicInfoItem GetProperty(int *index) override;
    ErrorCode EnumerateProperties(std::vector<GoogleBasicInfoItem> &properties) override;
    void SetProfile(AttributeMap &attributes, const GoogleBasicInfoItem &profile) override;
    GoogleBasicInfoItem GetProfile(int *index) override;
    ErrorCode EnumerateProfiles(std::vector<GoogleBasicInfoItem> &profiles) override;
    QDate GetStartDate() const override;
    QDate GetEndDate() const override;
    void SetStartDate(AttributeMap &attributes, const QDate &date) override;
    void SetEndDate(AttributeMap &attributes, const QDate &date) override;
    GoogleAnalytics::DateRange GetDateRangeType() const override;
    // Incremental refresh goes with the range that grows by the days since the last refresh.
    void SetDateRangeType(AttributeMap &attributes, GoogleAnalytics::DateRange range) override;
    // By id alone.
    GoogleAnalyticsSegment GetSegment(int *index) override;
    void SetSegment(AttributeMap &attributes, const GoogleAnalyticsSegment &segment) override;
    void EnumerateSegments(std::vector<GoogleAnalyticsSegment> &segments) override;
    GoogleAnalyticsItemMap GetSelectedDimensions() override;
    GoogleAnalyticsItemMap GetSelectedMeasures() override;
    void SetSelectedDimensions(AttributeMap &attributes, const GoogleAnalyticsItemMap &dimensions) override;
    // Without a chosen profile the map stays as it was.
    void EnumerateDimensions(GoogleAnalyticsItemMap &dimensions) override;
    void EnumerateMeasures(GoogleAnalyticsItemMap &measures) override;
    void SetSelectedMeasures(AttributeMap &attributes, const GoogleAnalyticsItemMap &measures) override;
    // A predefined set replaces the metrics; the custom set keeps the user's.
    void SetMeasureSet(AttributeMap &attributes, const GoogleAnalyticsMeasureSet &measureSet) override;
    // By id, else the first (the custom set) at index 0.
    GoogleAnalyticsMeasureSet GetMeasureSet(int *index) override;
    // The custom set first, then the predefined ones.
    void EnumerateMeasureSets(std::vector<GoogleAnalyticsMeasureSet> &measureSets) override;
    // A size or space that is no number is NULL, not 0.
    void GetSamplingInfo(SamplingInfo &info) const override;
    bool IsRequestUnsampling() const override;
    void SetRequestUnsampling(AttributeMap &attributes, bool unsampled) override;
    bool IsSingleDay() const override;
    GoogleAnalyticsItemMap GetNonPartitionableItems(GoogleAnalyticsItem::Type type) const override;
    bool CanPartition() const override;
    // Only when no selected dimension forbids it, the selected measures allow it (or a
    // deaggregating dimension is selected), and the range is more than one day.
    void UpdateCanPartition(AttributeMap &attributes) override;

private:
    using Enumeration = ErrorCode (GoogleAnalyticsConnectionConfig::*)(std::vector<GoogleBasicInfoItem> &);

    GoogleBasicInfoItem LookupBasicInfoItem(
        Enumeration enumerate, const TString &idKey, const TString &nameKey, int *index);
    GoogleAnalyticsItemMap SelectedItems(GoogleAnalyticsItem::Type type);
    void MarkAvailability(GoogleAnalyticsItemMap &items, GoogleAnalyticsItem::Type type);
};
