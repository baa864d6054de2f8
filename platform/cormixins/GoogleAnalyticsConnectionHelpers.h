#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/GoogleAnalyticsConnectionConfigElements.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

// What Google Analytics answers a connection's dialog: the web interface's lists (accounts,
// properties, profiles, segments), its catalogue of dimensions and measures, and its rules of
// which items a partitioned extract cannot take.
//
// The answers are checked before a caller sees them: an account, property, profile, segment or
// item without an id is a DataSourceException (type 4) that names the list, never a value.
namespace GoogleAnalyticsConnectionHelpers {

using GoogleAnalyticsItem = GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsItem;
using GoogleAnalyticsItemMap = GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsItemMap;
using GoogleAnalyticsSegment = GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsSegment;
// Each entry's name, then its id.
using NamedIds = std::vector<std::pair<TString, TString>>;
// A predefined measure set's name → its id and metrics.
using MeasureSetDefinitions = std::map<TString, std::pair<TString, std::vector<TString>>>;

// The tokens given sign the request in; empty ones leave the attributes' own.
NamedIds EnumerateAccounts(const AttributeMap &attributes, const TString &accessToken, const TString &refreshToken);
// The properties of the attributes' account, and the profiles of their property.
NamedIds EnumerateProperties(const AttributeMap &attributes, const TString &accessToken, const TString &refreshToken);
NamedIds EnumerateProfiles(const AttributeMap &attributes, const TString &accessToken, const TString &refreshToken);
std::vector<GoogleAnalyticsSegment> EnumerateSegments(const AttributeMap &attributes);
// The items the attributes select (their dimensions or metrics), as the catalogue describes them.
GoogleAnalyticsItemMap LoadSelectedItems(GoogleAnalyticsItem::Type type, const AttributeMap &attributes);
GoogleAnalyticsItemMap LoadAllPossibleDimensions();
GoogleAnalyticsItemMap LoadAllPossibleMeasures(const AttributeMap &attributes);
// The items' keys as the dimensions and metrics attributes hold them.
TString SerializeItemsForAttributes(const GoogleAnalyticsItemMap &items);
// The date range is one day: a start date, and the same end date.
bool IsSingleDay(const AttributeMap &attributes);
// The selected items of the type that an extract cut into date ranges would count wrongly.
GoogleAnalyticsItemMap GetNonPartitionableItems(GoogleAnalyticsItem::Type type, const AttributeMap &attributes);
// A dimension is selected that splits the rows finely enough for such measures to add up.
bool DeaggregatingDimensionSelected(const AttributeMap &attributes);

// Google Analytics' side of the calls above. This client has no Google Analytics connector yet:
// until one installs its service, every call is refused (type 7, it cannot be reached here).
class Service
{
public:
    virtual ~Service() = default;
    virtual NamedIds EnumerateAccounts(
        const AttributeMap &attributes, const TString &accessToken, const TString &refreshToken) = 0;
    virtual NamedIds EnumerateProperties(
        const AttributeMap &attributes, const TString &accessToken, const TString &refreshToken) = 0;
    virtual NamedIds EnumerateProfiles(
        const AttributeMap &attributes, const TString &accessToken, const TString &refreshToken) = 0;
    virtual std::vector<GoogleAnalyticsSegment> EnumerateSegments(const AttributeMap &attributes) = 0;
    virtual GoogleAnalyticsItemMap LoadSelectedItems(
        GoogleAnalyticsItem::Type type, const AttributeMap &attributes) = 0;
    virtual GoogleAnalyticsItemMap LoadAllPossibleDimensions() = 0;
    virtual GoogleAnalyticsItemMap LoadAllPossibleMeasures(const AttributeMap &attributes) = 0;
    virtual GoogleAnalyticsItemMap GetNonPartitionableItems(
        GoogleAnalyticsItem::Type type, const AttributeMap &attributes) = 0;
    virtual bool DeaggregatingDimensionSelected(const AttributeMap &attributes) = 0;
    // Moves a date range that counts from today (the last days, this month) to today's dates.
    virtual void RefreshDateRange(AttributeMap &attributes) = 0;
    virtual MeasureSetDefinitions MeasureSets() = 0;
};
// Null puts back the refusing one.
void SetService(std::shared_ptr<Service> service);
std::shared_ptr<Service> GetService();

} // namespace GoogleAnalyticsConnectionHelpers

namespace GoogleAnalyticsParser {
// The predefined measure sets.
GoogleAnalyticsConnectionHelpers::MeasureSetDefinitions ParseMeasureSets();
} // namespace GoogleAnalyticsParser
