/*
 * Collects the selected items and narrows their slices to those they share, against which further
 * items are tested. CalculateSliceIntersection has to run after the last Add call and before
 * IsItemAvailable, since adding does not update the shared slices.
 */
#include "platform/cormixins/GoogleAnalyticsCompatibility.h"

#include <algorithm>
#include <iterator>

// An id that is already selected keeps its first entry, as insert does not overwrite.
void GoogleAnalyticsCompatibility::AddDimensions(const GoogleAnalyticsItemMap &dimensions)
{
    m_selected.insert(dimensions.begin(), dimensions.end());
}

void GoogleAnalyticsCompatibility::AddMeasures(const GoogleAnalyticsItemMap &measures)
{
    m_selected.insert(measures.begin(), measures.end());
}

void GoogleAnalyticsCompatibility::CalculateSliceIntersection()
{
    // The first item seeds the result, because intersecting with an empty set would stay empty.
    // Slices {a, b} and then {b, c} leave {b}.
    m_sharedSlices.clear();
    bool first = true;
    for (const auto &entry : m_selected) {
        const std::set<TString> &slices = entry.second.slices;
        if (first) {
            m_sharedSlices = slices;
            first = false;
            continue;
        }
        std::set<TString> shared;
        std::set_intersection(m_sharedSlices.begin(), m_sharedSlices.end(), slices.begin(), slices.end(),
            std::inserter(shared, shared.end()));
        m_sharedSlices.swap(shared);
    }
}

// An unselected item without slices is refused once anything is selected.
bool GoogleAnalyticsCompatibility::IsItemAvailable(const GoogleAnalyticsItem &item) const
{
    if (m_selected.empty() || m_selected.count(item.id) != 0)
        return true;
    return std::any_of(item.slices.begin(), item.slices.end(),
        [this](const TString &slice) { return m_sharedSlices.count(slice) != 0; });
}
