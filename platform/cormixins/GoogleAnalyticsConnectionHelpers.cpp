/*
 * Passes Google Analytics queries to a replaceable service and checks the answers before callers
 * see them. Each helper fetches the current service through GetService; answers that carry ids go
 * through a check that throws on the first empty one. Until SetService installs a service, a
 * built-in one refuses each request with an exception. The service pointer is the state shared
 * between threads, and a mutex guards it.
 */
#include "platform/cormixins/GoogleAnalyticsConnectionHelpers.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/UnavailableProtocol.h"
#include "platform/corsys/TFormatString.h"

#include <mutex>

namespace {

using GoogleAnalyticsConnectionHelpers::GoogleAnalyticsItem;
using GoogleAnalyticsConnectionHelpers::GoogleAnalyticsItemMap;
using GoogleAnalyticsConnectionHelpers::GoogleAnalyticsSegment;
using GoogleAnalyticsConnectionHelpers::MeasureSetDefinitions;
using GoogleAnalyticsConnectionHelpers::NamedIds;

// Stands in while no service is set, so the helpers never have to deal with a null service: a
// request ends in an exception that explains the situation.
class UnreachableAnalyticsService final : public GoogleAnalyticsConnectionHelpers::Service
{
public:
    NamedIds EnumerateAccounts(const AttributeMap &, const TString &, const TString &) override { Refuse(); }
    NamedIds EnumerateProperties(const AttributeMap &, const TString &, const TString &) override { Refuse(); }
    NamedIds EnumerateProfiles(const AttributeMap &, const TString &, const TString &) override { Refuse(); }
    std::vector<GoogleAnalyticsSegment> EnumerateSegments(const AttributeMap &) override { Refuse(); }
    GoogleAnalyticsItemMap LoadSelectedItems(GoogleAnalyticsItem::Type, const AttributeMap &) override { Refuse(); }
    GoogleAnalyticsItemMap LoadAllPossibleDimensions() override { Refuse(); }
    GoogleAnalyticsItemMap LoadAllPossibleMeasures(const AttributeMap &) override { Refuse(); }
    GoogleAnalyticsItemMap GetNonPartitionableItems(GoogleAnalyticsItem::Type, const AttributeMap &) override
    {
        Refuse();
    }
    bool DeaggregatingDimensionSelected(const AttributeMap &) override { Refuse(); }
    void RefreshDateRange(AttributeMap &) override { Refuse(); }
    MeasureSetDefinitions MeasureSets() override { Refuse(); }

private:
    // Being noreturn, it lets the overrides that return a value do without a return statement. The
    // exception type is the one UnavailableProtocol defines, whereas RefuseAnalyticsAnswer leaves
    // the type to the constructor's default.
    [[noreturn]] static void Refuse()
    {
        throw DataSourceException(
            TString(u"Google Analytics cannot be reached here: this client has no connector for its web interface."),
            UnavailableProtocol::kExceptionType);
    }
};

// Guards only the pointer below, not the calls made through it, so a service may be entered by
// several threads at once.
std::mutex g_analyticsServiceMutex;
std::shared_ptr<GoogleAnalyticsConnectionHelpers::Service> g_analyticsService;

// The argument names the kind of list and ends up in the message, as in "answered its accounts
// with an entry without an id".
[[noreturn]] void RefuseAnalyticsAnswer(const char16_t *list)
{
    throw DataSourceException(
        TFormatString(u"Google Analytics answered its %1 with an entry without an id.").arg(list));
}

// The id is the second half of each pair here, while in the item map below it is the key. One bad
// entry rejects the whole answer; an empty list passes.
NamedIds CheckedAnalyticsAnswer(NamedIds entries, const char16_t *list)
{
    for (const auto &entry : entries) {
        if (entry.second.empty())
            RefuseAnalyticsAnswer(list);
    }
    return entries;
}

GoogleAnalyticsItemMap CheckedAnalyticsAnswer(GoogleAnalyticsItemMap items, const char16_t *list)
{
    for (const auto &item : items) {
        if (item.first.empty())
            RefuseAnalyticsAnswer(list);
    }
    return items;
}

} // namespace

namespace GoogleAnalyticsConnectionHelpers {

NamedIds EnumerateAccounts(const AttributeMap &attributes, const TString &accessToken, const TString &refreshToken)
{
    return CheckedAnalyticsAnswer(GetService()->EnumerateAccounts(attributes, accessToken, refreshToken), u"accounts");
}

NamedIds EnumerateProperties(const AttributeMap &attributes, const TString &accessToken, const TString &refreshToken)
{
    return CheckedAnalyticsAnswer(
        GetService()->EnumerateProperties(attributes, accessToken, refreshToken), u"properties");
}

NamedIds EnumerateProfiles(const AttributeMap &attributes, const TString &accessToken, const TString &refreshToken)
{
    return CheckedAnalyticsAnswer(GetService()->EnumerateProfiles(attributes, accessToken, refreshToken), u"profiles");
}

// Segments come as a vector of objects and not as a map, so neither overload above fits and each
// segment's own IsValid decides.
std::vector<GoogleAnalyticsSegment> EnumerateSegments(const AttributeMap &attributes)
{
    std::vector<GoogleAnalyticsSegment> segments = GetService()->EnumerateSegments(attributes);
    for (const GoogleAnalyticsSegment &segment : segments) {
        if (!segment.IsValid())
            RefuseAnalyticsAnswer(u"segments");
    }
    return segments;
}

GoogleAnalyticsItemMap LoadSelectedItems(GoogleAnalyticsItem::Type type, const AttributeMap &attributes)
{
    return CheckedAnalyticsAnswer(GetService()->LoadSelectedItems(type, attributes), u"selected items");
}

GoogleAnalyticsItemMap LoadAllPossibleDimensions()
{
    return CheckedAnalyticsAnswer(GetService()->LoadAllPossibleDimensions(), u"dimensions");
}

GoogleAnalyticsItemMap LoadAllPossibleMeasures(const AttributeMap &attributes)
{
    return CheckedAnalyticsAnswer(GetService()->LoadAllPossibleMeasures(attributes), u"measures");
}

// Joins the map's keys in map order, with separators only between them: ids a, b and c give a, b,
// c with two separators, and an empty map gives empty text. The test on text stands for "not the
// first item", which relies on ids not being empty.
TString SerializeItemsForAttributes(const GoogleAnalyticsItemMap &items)
{
    TString text;
    for (const auto &item : items) {
        if (!text.empty())
            text += GoogleAnalyticsConstants::sItemSeparator;
        text += item.first;
    }
    return text;
}

// Compares the two dates as text and does not parse them: "today" twice is a single day, "today"
// and "yesterday" are not. An empty start gives false even when the end is empty too.
bool IsSingleDay(const AttributeMap &attributes)
{
    const TString start = LookupString(attributes, GoogleAnalyticsConstants::attrStartDate);
    return !start.empty() && start == LookupString(attributes, GoogleAnalyticsConstants::attrEndDate);
}

GoogleAnalyticsItemMap GetNonPartitionableItems(GoogleAnalyticsItem::Type type, const AttributeMap &attributes)
{
    return CheckedAnalyticsAnswer(
        GetService()->GetNonPartitionableItems(type, attributes), u"items an extract cannot partition");
}

// The answer is a plain bool with no ids in it, so it is returned unchecked.
bool DeaggregatingDimensionSelected(const AttributeMap &attributes)
{
    return GetService()->DeaggregatingDimensionSelected(attributes);
}

// A null service brings back the refusing one. The replaced service may be destroyed right here,
// under the lock, so its destructor must not call SetService or GetService.
void SetService(std::shared_ptr<Service> service)
{
    std::lock_guard<std::mutex> lock(g_analyticsServiceMutex);
    g_analyticsService = std::move(service);
}

// Returns a shared_ptr by value, so a service that SetService replaces in the middle of a call
// stays alive until that call is done.
std::shared_ptr<Service> GetService()
{
    static const std::shared_ptr<Service> unreachable = std::make_shared<UnreachableAnalyticsService>();
    std::lock_guard<std::mutex> lock(g_analyticsServiceMutex);
    return g_analyticsService ? g_analyticsService : unreachable;
}

} // namespace GoogleAnalyticsConnectionHelpers

namespace GoogleAnalyticsParser {

// Only the first part of each definition's value is checked; an empty one rejects all the sets.
GoogleAnalyticsConnectionHelpers::MeasureSetDefinitions ParseMeasureSets()
{
    GoogleAnalyticsConnectionHelpers::MeasureSetDefinitions sets =
        GoogleAnalyticsConnectionHelpers::GetService()->MeasureSets();
    for (const auto &set : sets) {
        if (set.second.first.empty())
            RefuseAnalyticsAnswer(u"measure sets");
    }
    return sets;
}

} // namespace GoogleAnalyticsParser
