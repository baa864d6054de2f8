/*
 * Keeps the choices of a Google Analytics connection, from account, property and profile to
 * segment, dates, dimensions and measures, as text in attributes. Setters write into the map the
 * caller passes, while getters read the connection's own attributes. Lists fetched for these
 * choices are kept in CachedInformation; choosing an account or property drops the lists below it
 * and selects the first entry of the next level. Init fills in defaults, selects the first account
 * and then stores the finished map. Enumerating properties, profiles or segments first checks that
 * the choice above still resolves.
 */
#include "connectors/infrastructure/GoogleAnalyticsConnectionConfig.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/IDataConnectionModel.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/GoogleAnalyticsCompatibility.h"
#include "platform/cormixins/GoogleAnalyticsConnectionHelpers.h"
#include "platform/cormixins/GoogleAnalyticsDates.h"

#include <QDate>

#include <initializer_list>

namespace {

namespace Helpers = GoogleAnalyticsConnectionHelpers;
using AnalyticsInfoItem = GoogleAnalyticsConnectionConfigElements::GoogleBasicInfoItem;

// The range that grows by the days since the last refresh, which an incremental refresh reads.
constexpr int kIncrementalDateRange = 13;
// Google Analytics answers at most this many dimensions and measures in one request.
constexpr std::size_t kMaxSelectedDimensions = 7;
constexpr std::size_t kMaxSelectedMeasures = 10;

std::vector<AnalyticsInfoItem> InfoItems(const Helpers::NamedIds &entries)
{
    std::vector<AnalyticsInfoItem> items;
    for (const auto &entry : entries)
        items.emplace_back(entry);
    return items;
}

// A list of the service's kept until a choice above it changes, asked when none is kept; the
// cache is looked up only once the list may be had.
template<typename Cache>
DSConnectionConfig::ErrorCode CachedItems(bool allowed, const Cache &cache,
    Helpers::NamedIds (*ask)(const AttributeMap &, const TString &, const TString &), const AttributeMap &attributes,
    std::vector<AnalyticsInfoItem> &items)
{
    // Cleared before the check, so a caller that ignores the error code, as LookupBasicInfoItem
    // does, finds an empty list and not old entries.
    items.clear();
    if (!allowed)
        return DSConnectionConfig::ErrorCodeNotConnected;
    // The callers' lambdas return auto & so that this binds to the member itself and the
    // assignment below fills the cache. An empty answer is kept too, since an optional holding an
    // empty vector counts as set.
    std::optional<std::vector<AnalyticsInfoItem>> &kept = cache();
    if (!kept)
        kept = InfoItems(ask(attributes, TString(), TString()));
    items = *kept;
    return DSConnectionConfig::ErrorCodeDone;
}

bool AnyDiffers(const AttributeMap &previous, const AttributeMap &current, std::initializer_list<const char16_t *> keys)
{
    for (const char16_t *key : keys) {
        if (!DSConnectionConfig::IsEqual(previous, current, TString(key)))
            return true;
    }
    return false;
}

// Text that is not a whole number, such as 12.5, becomes a null integer and not 0, so it cannot be
// taken for a real size of zero.
DataValue SampleNumber(const TString &text)
{
    bool ok = false;
    const long long number = text.toLongLong(&ok);
    return ok ? DataValue(static_cast<std::int64_t>(number)) : DataValue::MakeNull(DT_INTEGER);
}

} // namespace

GoogleAnalyticsConnectionConfig::GoogleAnalyticsConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : IGoogleAnalyticsConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypeServer);
}

TString GoogleAnalyticsConnectionConfig::GetConnectionClass() const
{
    return TString(GoogleAnalyticsConstants::valueClassAttr);
}

// Without a stored account name the plain label is used, which avoids a caption with an empty
// place in it.
TString GoogleAnalyticsConnectionConfig::DefaultDataSourceCaption() const
{
    const TString label = LookupTStr(1656766529);
    const TString account = GetConnectionAttribute(GoogleAnalyticsConstants::attrAccountName);
    if (account.empty())
        return label;
    return LookupTFmtStr(1551704026).arg(label).arg(account);
}

// Works on a copy of the attributes and stores it once at the end. Segment, dimensions and the
// unsampling choice get a default only where they are empty, but the account is replaced by the
// first one listed, which also replaces property and profile through SetAccount. With no accounts
// the stored choices stay as they are.
void GoogleAnalyticsConnectionConfig::Init(RefCntPtr<DSConnectorParams> params)
{
    IGoogleAnalyticsConnectionConfig::Init(std::move(params));
    AttributeMap attributes = GetConnectionAttributes();
    GoogleAnalytics::RefreshDateRange(attributes);
    if (LookupString(attributes, GoogleAnalyticsConstants::attrSegmentId).empty())
        attributes[GoogleAnalyticsConstants::attrSegmentId] = GoogleAnalyticsConstants::valueDefaultSegmentId;
    if (LookupString(attributes, GoogleAnalyticsConstants::attrDimensions).empty())
        attributes[GoogleAnalyticsConstants::attrDimensions] = GoogleAnalyticsConstants::valueDefaultDimensions;
    // The helper is asked directly because EnumerateAccounts would read the connection's own
    // attributes, not the map being built here.
    const Helpers::NamedIds accounts = Helpers::EnumerateAccounts(attributes, TString(), TString());
    if (!accounts.empty())
        SetAccount(attributes, GoogleBasicInfoItem(accounts.front()));
    if (LookupString(attributes, GoogleAnalyticsConstants::attrRequestUnsampling).empty())
        attributes[GoogleAnalyticsConstants::attrRequestUnsampling] = DataConnectionAttrs::valueYesAttr;
    // Has to follow the date range and dimension defaults, since the answer is computed from them
    // in this map.
    UpdateCanPartition(attributes);
    SetInitialConnectionAttributes(attributes);
}

// A connection without a model yet counts as not ready.
bool GoogleAnalyticsConnectionConfig::CanAnalyzeData() const
{
    const IDataConnectionModel *model = DataConnectionModel();
    return model && model->HasUsableSchema();
}

TString GoogleAnalyticsConnectionConfig::ConnectionTypeLabel() const
{
    return LookupTStr(1656766529);
}

TString GoogleAnalyticsConnectionConfig::ConnectionDescriptionLabel() const
{
    return GetConnectionAttribute(OAuthConstants::ATTR_USERNAME);
}

// The base of a chain: the property check includes this one, the profile check includes the
// property check, and the segment check equals the profile check. A changed account id therefore
// clears all four lists, while a changed profile id clears only profiles and segments.
bool GoogleAnalyticsConnectionConfig::ShouldClearAccountCache(
    const AttributeMap &previous, const AttributeMap &current) const
{
    return AnyDiffers(previous, current,
        {GoogleAnalyticsConstants::attrAccountId, GoogleAnalyticsConstants::attrDimensions,
            GoogleAnalyticsConstants::attrMetrics});
}

bool GoogleAnalyticsConnectionConfig::ShouldClearPropertyCache(
    const AttributeMap &previous, const AttributeMap &current) const
{
    return ShouldClearAccountCache(previous, current) ||
        AnyDiffers(previous, current, {GoogleAnalyticsConstants::attrPropertyId});
}

bool GoogleAnalyticsConnectionConfig::ShouldClearProfileCache(
    const AttributeMap &previous, const AttributeMap &current) const
{
    return ShouldClearPropertyCache(previous, current) ||
        AnyDiffers(previous, current, {GoogleAnalyticsConstants::attrProfileId});
}

// Not part of the chain above: it names its keys itself, and the measure check reuses it, so the
// two selections are cleared together.
bool GoogleAnalyticsConnectionConfig::ShouldClearSelectedDimensionCache(
    const AttributeMap &previous, const AttributeMap &current) const
{
    return AnyDiffers(previous, current,
        {GoogleAnalyticsConstants::attrAccountId, GoogleAnalyticsConstants::attrPropertyId,
            GoogleAnalyticsConstants::attrProfileId, GoogleAnalyticsConstants::attrDimensions,
            GoogleAnalyticsConstants::attrMetrics});
}

bool GoogleAnalyticsConnectionConfig::ShouldClearSelectedMeasureCache(
    const AttributeMap &previous, const AttributeMap &current) const
{
    return ShouldClearSelectedDimensionCache(previous, current);
}

bool GoogleAnalyticsConnectionConfig::ShouldClearSegmentCache(
    const AttributeMap &previous, const AttributeMap &current) const
{
    return ShouldClearProfileCache(previous, current);
}

// May fetch the account list, because GetAccount looks the stored choice up in it. A stored id or
// name that the list lacks does not resolve to an entry.
bool GoogleAnalyticsConnectionConfig::ShouldEnumerateProperties()
{
    return ShouldEnumerateAccounts() && GetAccount(nullptr).IsValid();
}

// Each level asks the one above, so the calls run from profiles through properties to accounts and
// end at ShouldEnumerateAccounts.
bool GoogleAnalyticsConnectionConfig::ShouldEnumerateProfiles()
{
    return ShouldEnumerateProperties() && GetProperty(nullptr).IsValid();
}

// The profile alone is enough to check: GetProfile enumerates the profiles, and that already
// requires a valid account and property.
bool GoogleAnalyticsConnectionConfig::ShouldEnumerateSegments()
{
    return GetProfile(nullptr).IsValid();
}

bool GoogleAnalyticsConnectionConfig::ShouldEnumerateItems()
{
    return GetProfile(nullptr).IsValid();
}

// Property and profile are cleared here, although SetProperty would clear the profile as well,
// because SetProperty is not reached when the account has no properties. Otherwise the map would
// pair the new account with the former account's profile.
void GoogleAnalyticsConnectionConfig::SetAccount(AttributeMap &attributes, const GoogleBasicInfoItem &account)
{
    attributes[GoogleAnalyticsConstants::attrAccountName] = account.name;
    attributes[GoogleAnalyticsConstants::attrAccountId] = account.id;
    attributes.erase(GoogleAnalyticsConstants::attrPropertyName);
    attributes.erase(GoogleAnalyticsConstants::attrPropertyId);
    Information &information = CachedInformation();
    information.properties.reset();
    attributes.erase(GoogleAnalyticsConstants::attrProfileName);
    attributes.erase(GoogleAnalyticsConstants::attrProfileId);
    information.profiles.reset();
    information.segments.reset();
    // Asked with the map just changed, which the connection does not hold yet. The answer only
    // picks the first property and is not cached; EnumerateProperties fetches its own list later.
    const Helpers::NamedIds properties = Helpers::EnumerateProperties(attributes, TString(), TString());
    if (!properties.empty())
        SetProperty(attributes, GoogleBasicInfoItem(properties.front()));
}

GoogleAnalyticsConnectionConfig::GoogleBasicInfoItem GoogleAnalyticsConnectionConfig::GetAccount(int *index)
{
    return LookupBasicInfoItem(&GoogleAnalyticsConnectionConfig::EnumerateAccounts,
        TString(GoogleAnalyticsConstants::attrAccountId), TString(GoogleAnalyticsConstants::attrAccountName), index);
}

DSConnectionConfig::ErrorCode GoogleAnalyticsConnectionConfig::EnumerateAccounts(
    std::vector<GoogleBasicInfoItem> &accounts)
{
    return CachedItems(
        ShouldEnumerateAccounts(), [this]() -> auto & { return CachedInformation().accounts; },
        &Helpers::EnumerateAccounts, GetConnectionAttributes(), accounts);
}

// Selects the first profile of the new property in the same way. If there is none, the map is left
// without a profile.
void GoogleAnalyticsConnectionConfig::SetProperty(AttributeMap &attributes, const GoogleBasicInfoItem &property)
{
    attributes[GoogleAnalyticsConstants::attrPropertyName] = property.name;
    attributes[GoogleAnalyticsConstants::attrPropertyId] = property.id;
    attributes.erase(GoogleAnalyticsConstants::attrProfileName);
    attributes.erase(GoogleAnalyticsConstants::attrProfileId);
    Information &information = CachedInformation();
    information.profiles.reset();
    information.segments.reset();
    const Helpers::NamedIds profiles = Helpers::EnumerateProfiles(attributes, TString(), TString());
    if (!profiles.empty())
        SetProfile(attributes, GoogleBasicInfoItem(profiles.front()));
}

GoogleAnalyticsConnectionConfig::GoogleBasicInfoItem GoogleAnalyticsConnectionConfig::GetProperty(int *index)
{
    return LookupBasicInfoItem(&GoogleAnalyticsConnectionConfig::EnumerateProperties,
        TString(GoogleAnalyticsConstants::attrPropertyId), TString(GoogleAnalyticsConstants::attrPropertyName), index);
}

DSConnectionConfig::ErrorCode GoogleAnalyticsConnectionConfig::EnumerateProperties(
    std::vector<GoogleBasicInfoItem> &properties)
{
    return CachedItems(
        ShouldEnumerateProperties(), [this]() -> auto & { return CachedInformation().properties; },
        &Helpers::EnumerateProperties, GetConnectionAttributes(), properties);
}

// The end of the cascade: just the segment list is dropped, and the stored segment choice stays.
void GoogleAnalyticsConnectionConfig::SetProfile(AttributeMap &attributes, const GoogleBasicInfoItem &profile)
{
    attributes[GoogleAnalyticsConstants::attrProfileName] = profile.name;
    attributes[GoogleAnalyticsConstants::attrProfileId] = profile.id;
    CachedInformation().segments.reset();
}

GoogleAnalyticsConnectionConfig::GoogleBasicInfoItem GoogleAnalyticsConnectionConfig::GetProfile(int *index)
{
    return LookupBasicInfoItem(&GoogleAnalyticsConnectionConfig::EnumerateProfiles,
        TString(GoogleAnalyticsConstants::attrProfileId), TString(GoogleAnalyticsConstants::attrProfileName), index);
}

DSConnectionConfig::ErrorCode GoogleAnalyticsConnectionConfig::EnumerateProfiles(
    std::vector<GoogleBasicInfoItem> &profiles)
{
    return CachedItems(
        ShouldEnumerateProfiles(), [this]() -> auto & { return CachedInformation().profiles; },
        &Helpers::EnumerateProfiles, GetConnectionAttributes(), profiles);
}

// Start and end dates are kept as text; the setters write them with ToStringDate, the counterpart
// of the parser used here.
QDate GoogleAnalyticsConnectionConfig::GetStartDate() const
{
    return GoogleAnalytics::FromStringDate(GetConnectionAttribute(GoogleAnalyticsConstants::attrStartDate));
}

QDate GoogleAnalyticsConnectionConfig::GetEndDate() const
{
    return GoogleAnalytics::FromStringDate(GetConnectionAttribute(GoogleAnalyticsConstants::attrEndDate));
}

void GoogleAnalyticsConnectionConfig::SetStartDate(AttributeMap &attributes, const QDate &date)
{
    attributes[GoogleAnalyticsConstants::attrStartDate] = GoogleAnalytics::ToStringDate(date);
}

void GoogleAnalyticsConnectionConfig::SetEndDate(AttributeMap &attributes, const QDate &date)
{
    attributes[GoogleAnalyticsConstants::attrEndDate] = GoogleAnalytics::ToStringDate(date);
}

GoogleAnalytics::DateRange GoogleAnalyticsConnectionConfig::GetDateRangeType() const
{
    return GoogleAnalytics::ParseDateRangeType(GetConnectionAttribute(GoogleAnalyticsConstants::attrDateType));
}

// Writes the refresh flag on each call, so leaving the incremental range also turns it off. Range
// 13 stores the text 13 and true; range 5 stores 5 and false.
void GoogleAnalyticsConnectionConfig::SetDateRangeType(AttributeMap &attributes, GoogleAnalytics::DateRange range)
{
    const int number = static_cast<int>(range);
    attributes[GoogleAnalyticsConstants::attrDateType] = TString::number(number);
    attributes[GoogleAnalyticsConstants::attrIncrementalRefreshEnabled] =
        number == kIncrementalDateRange ? GoogleAnalyticsConstants::valueTrue : GoogleAnalyticsConstants::valueFalse;
}

// Matches by id alone. When nothing matches, or segments may not be enumerated, the index becomes
// -1 and an empty segment is returned; index may be null.
GoogleAnalyticsConnectionConfig::GoogleAnalyticsSegment GoogleAnalyticsConnectionConfig::GetSegment(int *index)
{
    std::vector<GoogleAnalyticsSegment> segments;
    EnumerateSegments(segments);
    const TString id = GetConnectionAttribute(GoogleAnalyticsConstants::attrSegmentId);
    for (std::size_t segmentIndex = 0; segmentIndex < segments.size(); ++segmentIndex) {
        if (segments[segmentIndex].id != id)
            continue;
        if (index)
            *index = static_cast<int>(segmentIndex);
        return segments[segmentIndex];
    }
    if (index)
        *index = -1;
    return GoogleAnalyticsSegment();
}

void GoogleAnalyticsConnectionConfig::SetSegment(AttributeMap &attributes, const GoogleAnalyticsSegment &segment)
{
    attributes[GoogleAnalyticsConstants::attrSegmentId] = segment.id;
    attributes[GoogleAnalyticsConstants::attrSegmentName] = segment.name;
}

// Reports no error code: without a valid profile the list is just empty. Otherwise it is fetched
// once and kept until a setter or a cache check drops it.
void GoogleAnalyticsConnectionConfig::EnumerateSegments(std::vector<GoogleAnalyticsSegment> &segments)
{
    segments.clear();
    if (!ShouldEnumerateSegments())
        return;
    Information &information = CachedInformation();
    if (!information.segments)
        information.segments = Helpers::EnumerateSegments(GetConnectionAttributes());
    segments = *information.segments;
}

GoogleAnalyticsConnectionConfig::GoogleAnalyticsItemMap GoogleAnalyticsConnectionConfig::GetSelectedDimensions()
{
    return SelectedItems(GoogleAnalyticsItem::Dimension);
}

GoogleAnalyticsConnectionConfig::GoogleAnalyticsItemMap GoogleAnalyticsConnectionConfig::GetSelectedMeasures()
{
    return SelectedItems(GoogleAnalyticsItem::Measure);
}

// The kept selection is dropped because it was parsed from the former text; SelectedItems parses
// the connection's attributes again when next asked.
void GoogleAnalyticsConnectionConfig::SetSelectedDimensions(
    AttributeMap &attributes, const GoogleAnalyticsItemMap &dimensions)
{
    CachedInformation().selectedDimensions.reset();
    attributes[GoogleAnalyticsConstants::attrDimensions] = Helpers::SerializeItemsForAttributes(dimensions);
}

// Without a valid profile the caller's map is left untouched, not cleared. The full map is built
// and marked aside and swapped in last, so an exception on the way also leaves the caller's map as
// it was.
void GoogleAnalyticsConnectionConfig::EnumerateDimensions(GoogleAnalyticsItemMap &dimensions)
{
    if (!ShouldEnumerateItems())
        return;
    GoogleAnalyticsItemMap all = Helpers::LoadAllPossibleDimensions();
    MarkAvailability(all, GoogleAnalyticsItem::Dimension);
    dimensions.swap(all);
}

// Unlike the dimensions, the possible measures depend on the connection's attributes, so these are
// passed along.
void GoogleAnalyticsConnectionConfig::EnumerateMeasures(GoogleAnalyticsItemMap &measures)
{
    if (!ShouldEnumerateItems())
        return;
    GoogleAnalyticsItemMap all = Helpers::LoadAllPossibleMeasures(GetConnectionAttributes());
    MarkAvailability(all, GoogleAnalyticsItem::Measure);
    measures.swap(all);
}

void GoogleAnalyticsConnectionConfig::SetSelectedMeasures(
    AttributeMap &attributes, const GoogleAnalyticsItemMap &measures)
{
    CachedInformation().selectedMeasures.reset();
    attributes[GoogleAnalyticsConstants::attrMetrics] = Helpers::SerializeItemsForAttributes(measures);
    // A selection made by hand no longer belongs to a named set. With the id gone, GetMeasureSet
    // falls back to the custom set.
    attributes.erase(GoogleAnalyticsConstants::attrMeasureSet);
}

void GoogleAnalyticsConnectionConfig::SetMeasureSet(
    AttributeMap &attributes, const GoogleAnalyticsMeasureSet &measureSet)
{
    attributes[GoogleAnalyticsConstants::attrMeasureSet] = measureSet.id;
    // The custom set has no metrics of its own, so the measures already selected stay. Going on
    // would overwrite them with an empty text.
    if (measureSet.id == GoogleAnalyticsConstants::valueCustomMeasureSetId)
        return;
    CachedInformation().selectedMeasures.reset();
    TString metrics;
    for (const TString &metric : measureSet.metrics) {
        // The separator goes only between metrics: A and B give A, separator, B, with none at
        // either end.
        if (!metrics.empty())
            metrics += GoogleAnalyticsConstants::sItemSeparator;
        metrics += metric;
    }
    attributes[GoogleAnalyticsConstants::attrMetrics] = metrics;
}

// An unknown or absent id gives index 0, the custom set. There is no -1 here as there is for
// segments.
GoogleAnalyticsConnectionConfig::GoogleAnalyticsMeasureSet GoogleAnalyticsConnectionConfig::GetMeasureSet(int *index)
{
    std::vector<GoogleAnalyticsMeasureSet> measureSets;
    EnumerateMeasureSets(measureSets);
    const TString id = GetConnectionAttribute(GoogleAnalyticsConstants::attrMeasureSet);
    std::size_t found = 0;
    for (std::size_t setIndex = 0; setIndex < measureSets.size(); ++setIndex) {
        if (measureSets[setIndex].id == id) {
            found = setIndex;
            break;
        }
    }
    if (index)
        *index = static_cast<int>(found);
    // Indexing is valid even when nothing matched, because EnumerateMeasureSets puts the custom
    // set first and so returns at least one entry.
    return measureSets[found];
}

void GoogleAnalyticsConnectionConfig::EnumerateMeasureSets(std::vector<GoogleAnalyticsMeasureSet> &measureSets)
{
    measureSets.clear();
    Information &information = CachedInformation();
    if (!information.measureSets) {
        // The custom set has to stay first, since GetMeasureSet uses position 0 as its fallback.
        // The parsed sets follow, each with its id and metrics taken from the definition pair.
        std::vector<GoogleAnalyticsMeasureSet> sets{GoogleAnalyticsMeasureSet(
            LookupTStr(148764019), TString(GoogleAnalyticsConstants::valueCustomMeasureSetId), {})};
        for (const auto &[name, definition] : GoogleAnalyticsParser::ParseMeasureSets())
            sets.emplace_back(name, definition.first, definition.second);
        information.measureSets = std::move(sets);
    }
    measureSets = *information.measureSets;
}

// Lower-cases the sampled flag before comparing, so the case in which it was stored does not
// matter. The two sizes go through SampleNumber and may be null.
void GoogleAnalyticsConnectionConfig::GetSamplingInfo(SamplingInfo &info) const
{
    info[GoogleAnalyticsConstants::attrResponseSampled] =
        DataValue(GetConnectionAttribute(GoogleAnalyticsConstants::attrResponseSampled).toLower() ==
            DataSourceAttrs::valueYesAttr);
    info[GoogleAnalyticsConstants::attrSampleSize] =
        SampleNumber(GetConnectionAttribute(GoogleAnalyticsConstants::attrSampleSize));
    info[GoogleAnalyticsConstants::attrSampleSpace] =
        SampleNumber(GetConnectionAttribute(GoogleAnalyticsConstants::attrSampleSpace));
}

// Compares the exact text, so a value other than the one SetRequestUnsampling writes for true, or
// none, means no.
bool GoogleAnalyticsConnectionConfig::IsRequestUnsampling() const
{
    return GetConnectionAttribute(GoogleAnalyticsConstants::attrRequestUnsampling) == DataConnectionAttrs::valueYesAttr;
}

void GoogleAnalyticsConnectionConfig::SetRequestUnsampling(AttributeMap &attributes, bool unsampled)
{
    attributes[GoogleAnalyticsConstants::attrRequestUnsampling] =
        unsampled ? DataConnectionAttrs::valueYesAttr : DataConnectionAttrs::valueNoAttr;
}

bool GoogleAnalyticsConnectionConfig::IsSingleDay() const
{
    return Helpers::IsSingleDay(GetConnectionAttributes());
}

GoogleAnalyticsConnectionConfig::GoogleAnalyticsItemMap GoogleAnalyticsConnectionConfig::GetNonPartitionableItems(
    GoogleAnalyticsItem::Type type) const
{
    return Helpers::GetNonPartitionableItems(type, GetConnectionAttributes());
}

// Reads the stored answer and computes nothing. The setters for dates, dimensions and measures do
// not refresh it, so UpdateCanPartition has to run on the map after they changed it.
bool GoogleAnalyticsConnectionConfig::CanPartition() const
{
    return GetConnectionAttribute(GoogleAnalyticsConstants::attrCanPartition) == DataConnectionAttrs::valueYesAttr;
}

// A non-partitionable dimension or a single-day range rules partitioning out. A non-partitionable
// measure does so only while no deaggregating dimension is selected: with one selected and a range
// of several days, the answer is yes.
void GoogleAnalyticsConnectionConfig::UpdateCanPartition(AttributeMap &attributes)
{
    const bool canPartition = Helpers::GetNonPartitionableItems(GoogleAnalyticsItem::Dimension, attributes).empty() &&
        (Helpers::GetNonPartitionableItems(GoogleAnalyticsItem::Measure, attributes).empty() ||
            Helpers::DeaggregatingDimensionSelected(attributes)) &&
        !Helpers::IsSingleDay(attributes);
    attributes[GoogleAnalyticsConstants::attrCanPartition] =
        canPartition ? DataConnectionAttrs::valueYesAttr : DataConnectionAttrs::valueNoAttr;
}

// Finds the stored choice in a freshly enumerated or cached list. An id match ends the search and
// beats a name match found earlier: with the name at position 0 and the id at position 2, the
// result is 2. If no id matches, the first item with the stored name is taken. Without either,
// index becomes -1 and an empty item is returned.
GoogleAnalyticsConnectionConfig::GoogleBasicInfoItem GoogleAnalyticsConnectionConfig::LookupBasicInfoItem(
    Enumeration enumerate, const TString &idKey, const TString &nameKey, int *index)
{
    std::vector<GoogleBasicInfoItem> items;
    (this->*enumerate)(items);
    const TString id = GetConnectionAttribute(idKey);
    const TString name = GetConnectionAttribute(nameKey);
    int found = -1;
    for (std::size_t itemIndex = 0; itemIndex < items.size(); ++itemIndex) {
        if (!id.empty() && items[itemIndex].id.compare(id) == 0) {
            found = static_cast<int>(itemIndex);
            break;
        }
        // Nothing stored matches no item, also one without a name.
        if (found < 0 && !name.empty() && items[itemIndex].name == name)
            found = static_cast<int>(itemIndex);
    }
    if (index)
        *index = found;
    return found < 0 ? GoogleBasicInfoItem() : items[static_cast<std::size_t>(found)];
}

// The reference picks the cache of the requested type, so one code path fills either. Without a
// valid profile nothing is cached and an empty map is returned, which lets a later call load the
// selection.
GoogleAnalyticsConnectionConfig::GoogleAnalyticsItemMap GoogleAnalyticsConnectionConfig::SelectedItems(
    GoogleAnalyticsItem::Type type)
{
    if (!ShouldEnumerateItems())
        return GoogleAnalyticsItemMap();
    Information &information = CachedInformation();
    std::optional<GoogleAnalyticsItemMap> &cached =
        type == GoogleAnalyticsItem::Dimension ? information.selectedDimensions : information.selectedMeasures;
    if (!cached)
        cached = Helpers::LoadSelectedItems(type, GetConnectionAttributes());
    return *cached;
}

// Marks items against the whole current selection, dimensions and measures together, since both
// narrow what can still be combined. The intersection is calculated after both were added and
// before the first item is tested.
void GoogleAnalyticsConnectionConfig::MarkAvailability(GoogleAnalyticsItemMap &items, GoogleAnalyticsItem::Type type)
{
    const GoogleAnalyticsItemMap dimensions = GetSelectedDimensions();
    const GoogleAnalyticsItemMap measures = GetSelectedMeasures();
    GoogleAnalyticsCompatibility compatibility;
    compatibility.AddDimensions(dimensions);
    compatibility.AddMeasures(measures);
    compatibility.CalculateSliceIntersection();
    // Strictly below the limit, so that one more item still fits. With 6 dimensions selected,
    // compatible ones stay available; with 7, each dimension in the map is marked unavailable,
    // including those already selected. For measures the same step lies between 9 and 10.
    const bool belowLimit = type == GoogleAnalyticsItem::Dimension ? dimensions.size() < kMaxSelectedDimensions
                                                                   : measures.size() < kMaxSelectedMeasures;
    for (auto &entry : items)
        entry.second.available = belowLimit && compatibility.IsItemAvailable(entry.second);
}
