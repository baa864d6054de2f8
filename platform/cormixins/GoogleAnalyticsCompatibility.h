#pragma once

#include "platform/cordata/GoogleAnalyticsConnectionConfigElements.h"

#include <set>

// Which further dimensions and measures can be asked together with those selected: Google
// Analytics answers only items of one slice of its data at a time.
class GoogleAnalyticsCompatibility
{
public:
    using GoogleAnalyticsItem = GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsItem;
    using GoogleAnalyticsItemMap = GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsItemMap;

    void AddDimensions(const GoogleAnalyticsItemMap &dimensions);
    void AddMeasures(const GoogleAnalyticsItemMap &measures);
    // The slices every selected item belongs to.
    void CalculateSliceIntersection();
    // A selected item stays available; another is while nothing is selected, or when it belongs to
    // a slice that holds every selected item.
    bool IsItemAvailable(const GoogleAnalyticsItem &item) const;

private:
    GoogleAnalyticsItemMap m_selected;
    std::set<TString> m_sharedSlices;
};
