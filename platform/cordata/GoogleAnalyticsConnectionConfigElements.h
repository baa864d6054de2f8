#pragma once

#include "platform/corsys/TString.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

// What the Google Analytics dialog chooses among.
namespace GoogleAnalyticsConnectionConfigElements {

// An account, a property or a profile.
struct GoogleBasicInfoItem
{
    TString name;
    TString id;

    GoogleBasicInfoItem() = default;
    GoogleBasicInfoItem(TString itemName, TString itemId) : name(std::move(itemName)), id(std::move(itemId)) { }
    // An enumeration's pair: the name, then the id.
    explicit GoogleBasicInfoItem(const std::pair<TString, TString> &pair) : name(pair.first), id(pair.second) { }

    bool IsValid() const { return !id.empty(); }
    bool operator==(const GoogleBasicInfoItem &other) const { return name == other.name && id == other.id; }
};

struct GoogleAnalyticsSegment
{
    TString id;
    TString name;

    bool IsValid() const { return !id.empty(); }
    bool operator==(const GoogleAnalyticsSegment &other) const { return id == other.id && name == other.name; }
};

// A predefined choice of measures, or the user's own (no metrics of its own).
struct GoogleAnalyticsMeasureSet
{
    TString name;
    TString id;
    std::vector<TString> metrics;

    GoogleAnalyticsMeasureSet() = default;
    GoogleAnalyticsMeasureSet(TString setName, TString setId, std::vector<TString> setMetrics)
        : name(std::move(setName)), id(std::move(setId)), metrics(std::move(setMetrics))
    { }
    bool operator==(const GoogleAnalyticsMeasureSet &other) const
    {
        return name == other.name && id == other.id && metrics == other.metrics;
    }
};

// One dimension or measure.
struct GoogleAnalyticsItem
{
    enum Type { Dimension = 0, Measure = 1 };

    TString id;
    TString name;
    Type type = Dimension;
    // Whether the dialog offers it with the current selection.
    bool available = true;
    // The slices of the data (groups of items that can be asked together) the item belongs to.
    std::set<TString> slices;

    bool operator==(const GoogleAnalyticsItem &other) const
    {
        return id == other.id && name == other.name && type == other.type && available == other.available &&
            slices == other.slices;
    }
};

// Items by their key.
using GoogleAnalyticsItemMap = std::map<TString, GoogleAnalyticsItem>;

} // namespace GoogleAnalyticsConnectionConfigElements

namespace GoogleAnalytics {
// The kind of a date range (a fixed range, the last days up to today, ...), by the platform's
// numbers.
enum DateRange : int {};
} // namespace GoogleAnalytics
