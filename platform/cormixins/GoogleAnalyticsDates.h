#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/GoogleAnalyticsConnectionConfigElements.h"

class QDate;

// The dates of a Google Analytics connection's attributes, written yyyy-MM-dd.
namespace GoogleAnalytics {

// A text that is no such date gives a null date.
QDate FromStringDate(const TString &text);
// A null or invalid date gives the empty text.
TString ToStringDate(const QDate &date);
// The range kind's number in decimal; any other text gives 0.
DateRange ParseDateRangeType(const TString &text);
// Moves a range that counts from today to today's dates (GoogleAnalyticsConnectionHelpers' service).
void RefreshDateRange(AttributeMap &attributes);

} // namespace GoogleAnalytics
