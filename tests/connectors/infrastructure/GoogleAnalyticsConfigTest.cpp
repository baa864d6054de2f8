// The Google Analytics dialog: the account → property → profile cascade with its cache of lists,
// the rules that drop them, the limits on dimensions and measures, and whether an extract can be
// partitioned. Google Analytics itself is a scripted service behind the platform's helpers.
#include "connectors/infrastructure/GoogleAnalyticsConnectionConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/GoogleAnalyticsConnectionHelpers.h"
#include "platform/cormixins/UnavailableProtocol.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

#include <QDate>

#include <array>
#include <map>
#include <optional>
#include <set>

namespace ga_config_test {

namespace Attrs = GoogleAnalyticsConstants;
using GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsItem;
using GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsItemMap;
using GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsMeasureSet;
using GoogleAnalyticsConnectionConfigElements::GoogleAnalyticsSegment;
using GoogleAnalyticsConnectionConfigElements::GoogleBasicInfoItem;
using NamedIds = GoogleAnalyticsConnectionHelpers::NamedIds;

// Cuts a comma-separated attribute value into its keys in order, so "ga:userType,ga:dateHour"
// gives ga:userType and then ga:dateHour.
std::vector<TString> Split(const TString &text)
{
    std::vector<TString> parts;
    for (const TString &part : text.split(u',', false))
        parts.push_back(part);
    return parts;
}

// Google Analytics as a test scripts it: lists per parent id, a catalogue of items with their
// slices, and the items an extract cannot partition. Each call is counted.
class ScriptedAnalytics final : public GoogleAnalyticsConnectionHelpers::Service
{
public:
    // Accounts, properties and profiles are pairs of name first and id second. The tests overwrite
    // these lists after the setup is built, and the next service call reads the new contents.
    NamedIds accounts{{u"Shop", u"a1"}, {u"Blog", u"a2"}};
    // Keyed by account id. Property p3 hangs under a2 and has an empty profile list below, which
    // gives the tests a property with no profile to choose.
    std::map<TString, NamedIds> properties{
        {u"a1", {{u"shop.example", u"p1"}, {u"m.shop.example", u"p2"}}}, {u"a2", {{u"blog.example", u"p3"}}}};
    std::map<TString, NamedIds> profiles{
        {u"p1", {{u"All web site data", u"v1"}, {u"Filtered", u"v2"}}}, {u"p2", {{u"Mobile", u"v3"}}}, {u"p3", {}}};
    // Here the id comes first and the name second, the other way round from the account, property
    // and profile lists.
    std::vector<GoogleAnalyticsSegment> segments{{u"all-sessions", u"All Sessions"}, {u"-2", u"New Users"}};
    GoogleAnalyticsItemMap dimensions;
    GoogleAnalyticsItemMap measures;
    // One set serves dimensions and measures alike. An entry matters only when it is also selected
    // and present in the matching catalogue, because GetNonPartitionableItems starts from
    // Selected.
    std::set<TString> nonPartitionable{u"ga:users", u"ga:userType"};
    std::set<TString> deaggregating{u"ga:dateHour"};
    GoogleAnalyticsConnectionHelpers::MeasureSetDefinitions measureSets{
        {u"Audience", {u"audience", {u"ga:users", u"ga:sessions"}}}};
    // While this is set, a call that goes through Count throws it instead of answering. Reset it
    // to let the service answer again.
    std::optional<DataSourceException> failure;
    // Keyed by the label passed to Count. A label that was not counted yet reads as 0 through
    // operator[], so a test can expect zero calls without a special case.
    std::map<std::string, int> calls;

    NamedIds EnumerateAccounts(const AttributeMap &, const TString &, const TString &) override
    {
        Count("accounts");
        return accounts;
    }
    NamedIds EnumerateProperties(const AttributeMap &attributes, const TString &, const TString &) override
    {
        Count("properties");
        // The parent id comes from the attributes passed in, not from the two string arguments. An
        // id without an entry gets an empty list through operator[], so it looks like an account
        // without properties rather than an error.
        return properties[LookupString(attributes, Attrs::attrAccountId)];
    }
    NamedIds EnumerateProfiles(const AttributeMap &attributes, const TString &, const TString &) override
    {
        Count("profiles");
        return profiles[LookupString(attributes, Attrs::attrPropertyId)];
    }
    std::vector<GoogleAnalyticsSegment> EnumerateSegments(const AttributeMap &) override
    {
        Count("segments");
        return segments;
    }
    GoogleAnalyticsItemMap LoadSelectedItems(GoogleAnalyticsItem::Type type, const AttributeMap &attributes) override
    {
        // The labels differ from "dimensions" and "measures", so reading the selected items and
        // reading the whole catalogue are counted apart.
        Count(type == GoogleAnalyticsItem::Dimension ? "selected dimensions" : "selected measures");
        return Selected(type, attributes);
    }
    GoogleAnalyticsItemMap LoadAllPossibleDimensions() override
    {
        Count("dimensions");
        return dimensions;
    }
    GoogleAnalyticsItemMap LoadAllPossibleMeasures(const AttributeMap &) override
    {
        Count("measures");
        return measures;
    }
    // Answers from the selection alone: of the chosen items of this type, those named in
    // nonPartitionable. It does not go through Count, so it leaves no entry in calls and ignores
    // failure.
    GoogleAnalyticsItemMap GetNonPartitionableItems(
        GoogleAnalyticsItem::Type type, const AttributeMap &attributes) override
    {
        GoogleAnalyticsItemMap forbidden;
        for (const auto &item : Selected(type, attributes)) {
            if (nonPartitionable.count(item.first))
                forbidden.insert(item);
        }
        return forbidden;
    }
    bool DeaggregatingDimensionSelected(const AttributeMap &attributes) override
    {
        // Looks at the dimensions only; one selected dimension that is listed in deaggregating is
        // enough. This too bypasses Count.
        for (const auto &item : Selected(GoogleAnalyticsItem::Dimension, attributes)) {
            if (deaggregating.count(item.first))
                return true;
        }
        return false;
    }
    // Range 7 is the last week, from the scripted today.
    void RefreshDateRange(AttributeMap &attributes) override
    {
        Count("refresh dates");
        // A date type other than 7 leaves both dates exactly as they were, but the call has still
        // been counted.
        if (LookupString(attributes, Attrs::attrDateType) != u"7")
            return;
        attributes[Attrs::attrStartDate] = u"2024-05-01";
        attributes[Attrs::attrEndDate] = u"2024-05-07";
    }
    GoogleAnalyticsConnectionHelpers::MeasureSetDefinitions MeasureSets() override
    {
        Count("measure sets");
        return measureSets;
    }

private:
    void Count(const std::string &call)
    {
        // The count goes up before the throw, so a failed call is counted too. The test of failed
        // answers relies on this when it expects three account calls, of which one succeeded.
        ++calls[call];
        if (failure)
            throw *failure;
    }
    // Resolves the comma-separated keys of the selection against the catalogue for that type. A
    // key the catalogue lacks is dropped silently, and since both catalogues start empty, a test
    // must fill them before a selection such as ga:date yields an item. The result is a map, so a
    // key named twice appears once.
    GoogleAnalyticsItemMap Selected(GoogleAnalyticsItem::Type type, const AttributeMap &attributes)
    {
        const GoogleAnalyticsItemMap &catalogue = type == GoogleAnalyticsItem::Dimension ? dimensions : measures;
        GoogleAnalyticsItemMap selected;
        for (const TString &key : Split(LookupString(
                 attributes, type == GoogleAnalyticsItem::Dimension ? Attrs::attrDimensions : Attrs::attrMetrics))) {
            const auto item = catalogue.find(key);
            if (item != catalogue.end())
                selected.insert(*item);
        }
        return selected;
    }
};

// Builds a catalogue entry whose name equals its id. The available flag is not set here, because
// the limits test reads it as an answer of the config.
GoogleAnalyticsItem Item(const TString &id, GoogleAnalyticsItem::Type type, std::set<TString> slices)
{
    GoogleAnalyticsItem item;
    item.id = id;
    item.name = id;
    item.type = type;
    item.slices = std::move(slices);
    return item;
}

// A complete stored choice: account a1, property p1, profile v2. The profile is deliberately the
// second of p1's two, so a test can tell a kept choice (v2, index 1) from a fallback to the first
// (v1, index 0).
AttributeMap Selection()
{
    return {{DataConnectionAttrs::attrClass, Attrs::valueClassAttr}, {DataConnectionAttrs::attrName, u"leaf"},
        {Attrs::attrAccountId, u"a1"}, {Attrs::attrAccountName, u"Shop"}, {Attrs::attrPropertyId, u"p1"},
        {Attrs::attrPropertyName, u"shop.example"}, {Attrs::attrProfileId, u"v2"},
        {Attrs::attrProfileName, u"Filtered"}, {Attrs::attrDimensions, u"ga:date"},
        {Attrs::attrMetrics, u"ga:sessions"}};
}

// Connects a config to its own scripted service. The service is installed globally, so a later
// setup replaces the one of an earlier setup, and destroying a setup leaves none installed. A test
// with several setups must therefore finish with one before it builds the next.
struct AnalyticsSetup
{
    // Shared with the helpers, so the test keeps a handle through which it can change the lists
    // and read the counts after SetService.
    std::shared_ptr<ScriptedAnalytics> analytics = std::make_shared<ScriptedAnalytics>();
    RefCntPtr<CorTest::ProtocolScript> script{new CorTest::ProtocolScript};
    RefCntPtr<DataSource> dataSource;
    RefCntPtr<GoogleAnalyticsConnectionConfig> config;

    explicit AnalyticsSetup(const AttributeMap &attributes = Selection(), bool connect = true)
    {
        // The service goes in before the config exists, so that connecting and each later listing
        // meet the scripted answers.
        GoogleAnalyticsConnectionHelpers::SetService(analytics);
        dataSource = new DataSource(TString(u"traffic"), CorTest::MakeScriptedSQLConnection(script, attributes));
        // The name given here is the same "leaf" that Selection() stores under attrName.
        config = new GoogleAnalyticsConnectionConfig(dataSource, nullptr, TString(u"leaf"));
        if (connect)
            config->Connect();
    }
    // Takes the service out again so that the next test does not start with this one's lists.
    ~AnalyticsSetup() { GoogleAnalyticsConnectionHelpers::SetService(nullptr); }

    int Calls(const std::string &call) { return analytics->calls[call]; }
    TString Attribute(const char16_t *key) { return config->GetConnectionAttribute(TString(key)); }
};

TEST(GAConfig, InitTakesTheFirstAccountPropertyAndProfileAndFillsTheDefaults)
{
    // Date type 7 makes the scripted refresh supply 2024-05-01 to 2024-05-07. The dimensions are
    // removed so that a default has to fill them, while the metrics stay to show that a stored
    // value is not overwritten.
    AttributeMap chosen = Selection();
    chosen[Attrs::attrDateType] = u"7";
    chosen.erase(Attrs::attrDimensions);
    AnalyticsSetup ga(chosen);
    // Blog now comes first, so Init must move from the stored a1 to a2, then to p3 and v9.
    // Property p3 needs a profile added here because the script gives it none by default.
    ga.analytics->accounts = {{u"Blog", u"a2"}, {u"Shop", u"a1"}};
    ga.analytics->properties[u"a2"] = {{u"blog.example", u"p3"}};
    ga.analytics->profiles[u"p3"] = {{u"Everything", u"v9"}};
    ga.config->Init(nullptr);
    EXPECT_EQ(ga.Attribute(Attrs::attrAccountId), TString(u"a2"));
    EXPECT_EQ(ga.Attribute(Attrs::attrPropertyId), TString(u"p3"));
    EXPECT_EQ(ga.Attribute(Attrs::attrProfileId), TString(u"v9"));
    EXPECT_EQ(ga.Attribute(Attrs::attrProfileName), TString(u"Everything"));
    EXPECT_EQ(ga.Attribute(Attrs::attrSegmentId), TString(Attrs::valueDefaultSegmentId));
    EXPECT_EQ(ga.Attribute(Attrs::attrDimensions), TString(Attrs::valueDefaultDimensions));
    EXPECT_EQ(ga.Attribute(Attrs::attrMetrics), TString(u"ga:sessions"));
    EXPECT_EQ(ga.Attribute(Attrs::attrRequestUnsampling), TString(DataConnectionAttrs::valueYesAttr));
    EXPECT_EQ(ga.Attribute(Attrs::attrStartDate), TString(u"2024-05-01"));
    EXPECT_EQ(ga.config->GetStartDate(), QDate(2024, 5, 1));
    EXPECT_EQ(ga.config->GetEndDate(), QDate(2024, 5, 7));
    // The dates span a week, and the scripted catalogues are empty, so no selected item can be
    // reported as forbidden.
    EXPECT_TRUE(ga.config->CanPartition());
    EXPECT_EQ(ga.config->DefaultDataSourceCaption(),
        TString(LookupTFmtStr(1551704026).arg(LookupTStr(1656766529)).arg(TString(u"Blog"))));

    // A choice of unsampled data stays; with no accounts the selection stays as it was.
    AttributeMap sampled = Selection();
    sampled[Attrs::attrRequestUnsampling] = DataConnectionAttrs::valueNoAttr;
    AnalyticsSetup keep(sampled);
    keep.analytics->accounts.clear();
    keep.config->Init(nullptr);
    EXPECT_FALSE(keep.config->IsRequestUnsampling());
    // Taking the first profile of p1 would have given v1, so v2 shows that Init left the selection
    // alone.
    EXPECT_EQ(keep.Attribute(Attrs::attrProfileId), TString(u"v2"));
}

TEST(GAConfig, AChoiceForgetsTheListsBelowItAndTakesTheFirstOfEach)
{
    AnalyticsSetup ga;
    std::vector<GoogleBasicInfoItem> items;
    std::vector<GoogleAnalyticsSegment> segments;
    // Asks for the four lists in cascade order. The same vector receives accounts, properties and
    // profiles in turn; what matters here is the return code and how often the service was
    // reached.
    auto askAll = [&] {
        EXPECT_EQ(ga.config->EnumerateAccounts(items), DSConnectionConfig::ErrorCodeDone);
        EXPECT_EQ(ga.config->EnumerateProperties(items), DSConnectionConfig::ErrorCodeDone);
        EXPECT_EQ(ga.config->EnumerateProfiles(items), DSConnectionConfig::ErrorCodeDone);
        ga.config->EnumerateSegments(segments);
    };
    askAll();
    // The second round is answered from the cache, which is why the four counts below are 1 and
    // not 2.
    askAll();
    EXPECT_EQ(ga.Calls("accounts"), 1);
    EXPECT_EQ(ga.Calls("properties"), 1);
    EXPECT_EQ(ga.Calls("profiles"), 1);
    EXPECT_EQ(ga.Calls("segments"), 1);

    // Another profile: only the segments go.
    AttributeMap attributes = ga.config->GetConnectionAttributes();
    ga.config->SetProfile(attributes, GoogleBasicInfoItem(u"All web site data", u"v1"));
    // Accounts, properties and profiles still come from the cache; the segments are fetched a
    // second time.
    askAll();
    EXPECT_EQ(ga.Calls("profiles"), 1);
    EXPECT_EQ(ga.Calls("segments"), 2);

    // Another account: its first property and that one's first profile are chosen directly, and
    // the kept properties, profiles and segments go.
    ga.config->SetAccount(attributes, GoogleBasicInfoItem(u"Shop", u"a1"));
    EXPECT_EQ(LookupString(attributes, Attrs::attrPropertyId), TString(u"p1"));
    EXPECT_EQ(LookupString(attributes, Attrs::attrProfileId), TString(u"v1"));
    // SetAccount itself asked the service for a1's properties and then for p1's profiles, taking
    // both counts from 1 to 2. Those answers are not kept for the Enumerate methods, so the next
    // round raises both to 3. The accounts stay at 1, since choosing one of them does not change
    // their list.
    EXPECT_EQ(ga.Calls("properties"), 2);
    EXPECT_EQ(ga.Calls("profiles"), 2);
    askAll();
    EXPECT_EQ(ga.Calls("accounts"), 1);
    EXPECT_EQ(ga.Calls("properties"), 3);
    EXPECT_EQ(ga.Calls("profiles"), 3);
    EXPECT_EQ(ga.Calls("segments"), 3);

    // An account without properties leaves none chosen, and nothing below can be listed.
    ga.config->SetAccount(attributes, GoogleBasicInfoItem(u"Blog", u"a2"));
    // Property p3 has an empty profile list, so the profile id left from the earlier choice is
    // removed from the attributes instead of pointing below another property.
    ga.config->SetProperty(attributes, GoogleBasicInfoItem(u"blog.example", u"p3"));
    EXPECT_EQ(attributes.count(Attrs::attrProfileId), 0u);
    ga.config->UpdateConnectionAttributes(attributes);
    EXPECT_FALSE(ga.config->ShouldEnumerateSegments());
    // An empty list is still a successful answer: the code is Done, and the entries that items
    // held before are gone.
    EXPECT_EQ(ga.config->EnumerateProfiles(items), DSConnectionConfig::ErrorCodeDone);
    EXPECT_TRUE(items.empty());
}

// Asks each ShouldClear rule directly with a before and an after map that differ in one attribute,
// then checks through the call counts that UpdateConnectionAttributes applies the rules.
TEST(GAConfig, TheCacheRulesDropTheListsThatDependOnTheChangedAttribute)
{
    AnalyticsSetup ga;
    const AttributeMap before = Selection();
    // accounts, properties, profiles, segments, selected dimensions, selected measures
    const struct
    {
        // The key whose value differs between the two maps. Each row of flags follows the cascade:
        // a changed property keeps the accounts and drops the five lists after them, a changed
        // profile keeps the properties as well, and a changed segment or account name drops
        // nothing.
        const char16_t *changed;
        std::array<bool, 6> cleared;
    } cases[] = {
        {Attrs::attrMetrics, {true, true, true, true, true, true}},
        {Attrs::attrDimensions, {true, true, true, true, true, true}},
        {Attrs::attrAccountId, {true, true, true, true, true, true}},
        {Attrs::attrPropertyId, {false, true, true, true, true, true}},
        {Attrs::attrProfileId, {false, false, true, true, true, true}},
        {Attrs::attrSegmentId, {false, false, false, false, false, false}},
        {Attrs::attrAccountName, {false, false, false, false, false, false}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(TString(entry.changed).toUtf8());
        AttributeMap after = before;
        // Replaces the value, or adds the key where Selection() has none, as with the segment id.
        // Both count as a change.
        after[entry.changed] = u"changed";
        // The order of these calls must match the columns of the table, because the arrays are
        // compared position by position.
        const std::array<bool, 6> answers{ga.config->ShouldClearAccountCache(before, after),
            ga.config->ShouldClearPropertyCache(before, after), ga.config->ShouldClearProfileCache(before, after),
            ga.config->ShouldClearSegmentCache(before, after),
            ga.config->ShouldClearSelectedDimensionCache(before, after),
            ga.config->ShouldClearSelectedMeasureCache(before, after)};
        EXPECT_EQ(answers, entry.cleared);
        // The measure sets do not depend on the selection, so none of these changes may drop them.
        EXPECT_FALSE(ga.config->ShouldClearMeasureSetCache(before, after));
    }

    // Applied by the platform when the attributes change: a new profile keeps accounts and properties.
    std::vector<GoogleBasicInfoItem> items;
    ga.config->EnumerateAccounts(items);
    ga.config->EnumerateProperties(items);
    ga.config->EnumerateProfiles(items);
    AttributeMap attributes = ga.config->GetConnectionAttributes();
    // The stored profile is v2, so v1 is a real change. The profile list is fetched a second time,
    // while accounts and properties are still answered from the cache.
    attributes[Attrs::attrProfileId] = u"v1";
    ga.config->UpdateConnectionAttributes(attributes);
    ga.config->EnumerateAccounts(items);
    ga.config->EnumerateProperties(items);
    ga.config->EnumerateProfiles(items);
    EXPECT_EQ(ga.Calls("accounts"), 1);
    EXPECT_EQ(ga.Calls("properties"), 1);
    EXPECT_EQ(ga.Calls("profiles"), 2);
}

TEST(GAConfig, AStoredChoiceIsFoundByIdThenByNameElseNothingIsChosenBelowIt)
{
    AttributeMap renamed = Selection();
    // The id matches none of p1's profiles, but the stored name "Filtered" does, so the lookup
    // lands on v2 at index 1. The index starts at 7 to show that it is really written.
    renamed[Attrs::attrProfileId] = u"gone";
    AnalyticsSetup byName(renamed);
    int index = 7;
    EXPECT_EQ(byName.config->GetProfile(&index), GoogleBasicInfoItem(u"Filtered", u"v2"));
    EXPECT_EQ(index, 1);

    // An id found later wins over a name found first.
    AttributeMap both = Selection();
    // The name now matches v1 at index 0 and the id matches v2 at index 1. A lookup that stopped
    // at the first match of either kind would return v1.
    both[Attrs::attrProfileName] = u"All web site data";
    AnalyticsSetup byId(both);
    EXPECT_EQ(byId.config->GetProfile(&index), GoogleBasicInfoItem(u"Filtered", u"v2"));
    EXPECT_EQ(index, 1);

    AttributeMap neither = Selection();
    neither[Attrs::attrProfileId] = u"gone";
    neither[Attrs::attrProfileName] = u"Gone too";
    AnalyticsSetup lost(neither);
    // With neither id nor name found, the result is invalid and the index is -1, even though p1
    // does have profiles. The lookup does not fall back to the first one.
    EXPECT_FALSE(lost.config->GetProfile(&index).IsValid());
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(lost.config->ShouldEnumerateSegments());
    EXPECT_FALSE(lost.config->ShouldEnumerateItems());
    // Filled beforehand to show that EnumerateSegments empties its output when no profile is
    // chosen.
    std::vector<GoogleAnalyticsSegment> segments{{u"stale", u"Stale"}};
    lost.config->EnumerateSegments(segments);
    EXPECT_TRUE(segments.empty());
    // The item lists behave differently from the segments: without a chosen profile,
    // EnumerateDimensions and EnumerateMeasures return without touching the map they are given, so
    // the entry survives.
    GoogleAnalyticsItemMap untouched{{u"kept", Item(u"kept", GoogleAnalyticsItem::Dimension, {})}};
    lost.config->EnumerateDimensions(untouched);
    lost.config->EnumerateMeasures(untouched);
    EXPECT_EQ(untouched.size(), 1u);
    EXPECT_TRUE(lost.config->GetSelectedDimensions().empty());
    // The sum is 0 only if the config held back these three requests itself, before reaching the
    // service.
    EXPECT_EQ(lost.Calls("segments") + lost.Calls("dimensions") + lost.Calls("selected dimensions"), 0);

    // Not connected: nothing is listed.
    AnalyticsSetup offline(Selection(), false);
    // The stale entry must go although the call fails, so that a caller that ignores the code does
    // not show an old list.
    std::vector<GoogleBasicInfoItem> items{GoogleBasicInfoItem(u"stale", u"x")};
    EXPECT_EQ(offline.config->EnumerateAccounts(items), DSConnectionConfig::ErrorCodeNotConnected);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(offline.config->EnumerateProfiles(items), DSConnectionConfig::ErrorCodeNotConnected);
    EXPECT_FALSE(offline.config->GetAccount(&index).IsValid());
    EXPECT_EQ(offline.Calls("accounts"), 0);
}

// Covers both sides of each limit. With 6 dimensions or 9 measures selected another can still be
// added; with 7 or 10 nothing is available any more. Below the limit an item must also share a
// slice with the selection.
TEST(GAConfig, ItemsAreOfferedBelowTheLimitsAsTheSelectionsSliceAllows)
{
    const struct
    {
        const char *name;
        GoogleAnalyticsItem::Type type;
        int selected;
        bool limited;
    } cases[] = {
        {"6 dimensions", GoogleAnalyticsItem::Dimension, 6, false},
        {"7 dimensions", GoogleAnalyticsItem::Dimension, 7, true},
        {"9 measures", GoogleAnalyticsItem::Measure, 9, false},
        {"10 measures", GoogleAnalyticsItem::Measure, 10, true},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        AnalyticsSetup ga;
        GoogleAnalyticsItemMap &catalogue =
            entry.type == GoogleAnalyticsItem::Dimension ? ga.analytics->dimensions : ga.analytics->measures;
        TString selection;
        for (int itemIndex = 0; itemIndex < entry.selected; ++itemIndex) {
            // Builds a selection such as "ga:picked0,ga:picked1", and a catalogue entry for each
            // key so that the service can resolve it.
            const TString id = u"ga:picked" + TString::number(itemIndex);
            catalogue[id] = Item(id, entry.type, {u"sessions", u"users"});
            selection += (itemIndex ? u"," : u"") + id;
        }
        // "users" is one of the slices of the picked items, so this item fits the selection. The
        // next one has only "adwords", which no picked item has, and is unavailable even below the
        // limit.
        catalogue[u"ga:sameSlice"] = Item(u"ga:sameSlice", entry.type, {u"users"});
        catalogue[u"ga:otherSlice"] = Item(u"ga:otherSlice", entry.type, {u"adwords"});
        AttributeMap attributes = Selection();
        attributes[entry.type == GoogleAnalyticsItem::Dimension ? Attrs::attrDimensions : Attrs::attrMetrics] =
            selection;
        // The Enumerate calls below take no attributes, so the selection has to be stored in the
        // config first.
        ga.config->UpdateConnectionAttributes(attributes);

        GoogleAnalyticsItemMap offered;
        if (entry.type == GoogleAnalyticsItem::Dimension)
            ga.config->EnumerateDimensions(offered);
        else
            ga.config->EnumerateMeasures(offered);
        // Unavailable items are listed too and only marked: with 6 selected the list has 6 + 2 = 8
        // entries.
        ASSERT_EQ(offered.size(), static_cast<std::size_t>(entry.selected) + 2);
        // At the limit the flag turns false for the selected items as well, not just for those
        // that could be added.
        EXPECT_EQ(offered.at(u"ga:picked0").available, !entry.limited);
        EXPECT_EQ(offered.at(u"ga:sameSlice").available, !entry.limited);
        EXPECT_FALSE(offered.at(u"ga:otherSlice").available);
    }
}

// Partitioning needs a range of more than one day and no forbidden dimension. A forbidden measure
// is acceptable only when a deaggregating dimension is selected with it.
TEST(GAConfig, AnExtractIsPartitionedOnlyWithoutForbiddenItemsOverMoreThanOneDay)
{
    // In the forbidden dimension row, ga:dateHour does not make up for ga:userType. In the last
    // row the same ga:dateHour does make up for the measure ga:users, so the answer is yes.
    const struct
    {
        const char *name;
        const char16_t *dimensions;
        const char16_t *metrics;
        const char16_t *endDate;
        bool canPartition;
    } cases[] = {
        {"plain", u"ga:date", u"ga:sessions", u"2024-05-07", true},
        {"single day", u"ga:date", u"ga:sessions", u"2024-05-01", false},
        {"forbidden dimension", u"ga:userType,ga:dateHour", u"ga:sessions", u"2024-05-07", false},
        {"forbidden measure", u"ga:date", u"ga:users", u"2024-05-07", false},
        {"forbidden measure, deaggregated", u"ga:dateHour", u"ga:users", u"2024-05-07", true},
    };
    // One setup serves all the rows, because UpdateCanPartition reads from and writes to the map
    // it is given. The catalogues must hold each key used in the table: a key missing there is
    // dropped by Selected, and a forbidden item would go unnoticed.
    AnalyticsSetup ga;
    for (const char16_t *id : {u"ga:date", u"ga:dateHour", u"ga:userType"})
        ga.analytics->dimensions[id] = Item(id, GoogleAnalyticsItem::Dimension, {});
    for (const char16_t *id : {u"ga:sessions", u"ga:users"})
        ga.analytics->measures[id] = Item(id, GoogleAnalyticsItem::Measure, {});
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        AttributeMap attributes{{Attrs::attrDimensions, entry.dimensions}, {Attrs::attrMetrics, entry.metrics},
            {Attrs::attrStartDate, u"2024-05-01"}, {Attrs::attrEndDate, entry.endDate}};
        ga.config->UpdateCanPartition(attributes);
        EXPECT_EQ(LookupString(attributes, Attrs::attrCanPartition),
            TString(entry.canPartition ? DataConnectionAttrs::valueYesAttr : DataConnectionAttrs::valueNoAttr));
    }
}

TEST(GAConfig, DatesRangesSegmentsMeasureSetsAndSampling)
{
    AnalyticsSetup ga;
    AttributeMap attributes;
    // Of these three ranges only 13 turns incremental refresh on; its neighbours must write an
    // explicit false. The loop ends on 14, which is the type read back further down.
    for (int range : {12, 13, 14}) {
        ga.config->SetDateRangeType(attributes, GoogleAnalytics::DateRange(range));
        EXPECT_EQ(LookupString(attributes, Attrs::attrDateType), TString::number(range));
        EXPECT_EQ(LookupString(attributes, Attrs::attrIncrementalRefreshEnabled),
            TString(range == 13 ? Attrs::valueTrue : Attrs::valueFalse));
    }
    ga.config->SetStartDate(attributes, QDate(2024, 2, 29));
    // A null date is stored as an empty text.
    ga.config->SetEndDate(attributes, QDate());
    EXPECT_EQ(LookupString(attributes, Attrs::attrStartDate), TString(u"2024-02-29"));
    EXPECT_EQ(LookupString(attributes, Attrs::attrEndDate), TString());
    // 30 February does not exist, so reading the end date back must give a null date and not one
    // moved into March. The start date, 29 February of a leap year, stays valid.
    attributes[Attrs::attrEndDate] = u"2024-02-30";
    ga.config->SetSegment(attributes, GoogleAnalyticsSegment{u"-2", u"New Users"});
    // These attributes hold dates and a segment but no account, property or profile.
    ga.config->SetInitialConnectionAttributes(attributes);
    EXPECT_EQ(ga.config->GetDateRangeType(), 14);
    EXPECT_EQ(ga.config->GetStartDate(), QDate(2024, 2, 29));
    EXPECT_TRUE(ga.config->GetEndDate().isNull());
    int index = 0;
    // The profile is no longer chosen, so there are no segments to look the choice up in.
    EXPECT_FALSE(ga.config->GetSegment(&index).IsValid());
    EXPECT_EQ(index, -1);

    AnalyticsSetup chosen;
    AttributeMap withSegment = Selection();
    withSegment[Attrs::attrSegmentId] = u"-2";
    chosen.config->UpdateConnectionAttributes(withSegment);
    EXPECT_EQ(chosen.config->GetSegment(&index), (GoogleAnalyticsSegment{u"-2", u"New Users"}));
    EXPECT_EQ(index, 1);

    std::vector<GoogleAnalyticsMeasureSet> sets;
    chosen.config->EnumerateMeasureSets(sets);
    // The script defines one measure set; the config puts its own custom entry in front, which
    // makes two.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], GoogleAnalyticsMeasureSet(LookupTStr(148764019), Attrs::valueCustomMeasureSetId, {}));
    EXPECT_EQ(sets[1], GoogleAnalyticsMeasureSet(u"Audience", u"audience", {u"ga:users", u"ga:sessions"}));
    AttributeMap measures = Selection();
    chosen.config->SetMeasureSet(measures, sets[1]);
    EXPECT_EQ(LookupString(measures, Attrs::attrMetrics), TString(u"ga:users,ga:sessions"));
    // The custom set carries no measures of its own, so choosing it changes the set id and keeps
    // the metrics the Audience set wrote.
    chosen.config->SetMeasureSet(measures, sets[0]);
    EXPECT_EQ(LookupString(measures, Attrs::attrMeasureSet), TString(Attrs::valueCustomMeasureSetId));
    EXPECT_EQ(LookupString(measures, Attrs::attrMetrics), TString(u"ga:users,ga:sessions"));
    chosen.config->UpdateConnectionAttributes(measures);
    EXPECT_EQ(chosen.config->GetMeasureSet(&index).id, TString(Attrs::valueCustomMeasureSetId));
    // A set id that is no longer defined falls back to the custom entry at index 0, not to an
    // invalid result. The index starts at -5 so that the 0 must come from the call.
    measures[Attrs::attrMeasureSet] = u"retired";
    chosen.config->UpdateConnectionAttributes(measures);
    index = -5;
    EXPECT_EQ(chosen.config->GetMeasureSet(&index), sets[0]);
    EXPECT_EQ(index, 0);
    // Choosing measures by hand removes the set id, since the metrics no longer come from a named
    // set.
    chosen.config->SetSelectedMeasures(
        measures, {{u"ga:bounces", Item(u"ga:bounces", GoogleAnalyticsItem::Measure, {})}});
    EXPECT_EQ(measures.count(Attrs::attrMeasureSet), 0u);
    EXPECT_EQ(LookupString(measures, Attrs::attrMetrics), TString(u"ga:bounces"));
    // One request served the listing and the lookups above, although the attributes were updated
    // in between.
    EXPECT_EQ(chosen.Calls("measure sets"), 1);

    AttributeMap sampling = Selection();
    // The flag is recognised in capitals. "12x" is not a whole number, so it becomes a null that
    // keeps the integer type, where "5000" becomes 5000.
    sampling[Attrs::attrResponseSampled] = u"YES";
    sampling[Attrs::attrSampleSize] = u"5000";
    sampling[Attrs::attrSampleSpace] = u"12x";
    chosen.config->UpdateConnectionAttributes(sampling);
    IGoogleAnalyticsConnectionConfig::SamplingInfo info;
    chosen.config->GetSamplingInfo(info);
    EXPECT_TRUE(info.at(Attrs::attrResponseSampled).GetBool());
    EXPECT_EQ(info.at(Attrs::attrSampleSize).GetInt(), 5000);
    EXPECT_TRUE(info.at(Attrs::attrSampleSpace).IsNull());
    EXPECT_EQ(info.at(Attrs::attrSampleSpace).GetDataType(), DT_INTEGER);
}

TEST(GAConfig, AMalformedOrFailedAnswerIsAClearErrorAndNothingIsKept)
{
    AnalyticsSetup ga;
    std::vector<GoogleBasicInfoItem> items;
    // One malformed entry fails the whole list; the good Shop entry beside it is not delivered
    // alone.
    ga.analytics->accounts = {{u"Shop", u"a1"}, {u"Nameless id", u""}};
    EXPECT_THROW(ga.config->EnumerateAccounts(items), DataSourceException);
    ga.analytics->accounts = {{u"Shop", u"a1"}};
    ga.analytics->failure = DataSourceException(TString(u"quota"), 11);
    EXPECT_THROW(ga.config->EnumerateAccounts(items), DataSourceException);
    ga.analytics->failure.reset();
    EXPECT_EQ(ga.config->EnumerateAccounts(items), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(items, std::vector<GoogleBasicInfoItem>{GoogleBasicInfoItem(u"Shop", u"a1")});
    // The malformed, the failed and the successful request each reached the service, so neither
    // error left anything in the cache.
    EXPECT_EQ(ga.Calls("accounts"), 3);

    ga.analytics->segments.push_back(GoogleAnalyticsSegment{u"", u"No id"});
    std::vector<GoogleAnalyticsSegment> segments;
    EXPECT_THROW(ga.config->EnumerateSegments(segments), DataSourceException);

    // Without Google Analytics' service the client says it cannot reach it.
    GoogleAnalyticsConnectionHelpers::SetService(nullptr);
    try {
        // This has to reach for the service again, because the malformed segment list was not
        // kept. Had it been cached, no exception would come.
        ga.config->EnumerateSegments(segments);
        FAIL() << "no exception";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), UnavailableProtocol::kExceptionType);
    }
}

TEST(GAConfig, TheDialogsTextsAndTheConnectionsAccount)
{
    AttributeMap signedIn = Selection();
    signedIn[OAuthConstants::ATTR_USERNAME] = u"analyst@example.test";
    // Without an account name the caption is the plain connector label; with one, as in the Init
    // test, it is formatted together with the name.
    signedIn.erase(Attrs::attrAccountName);
    AnalyticsSetup ga(signedIn);
    EXPECT_EQ(ga.config->GetConnectionClass(), TString(Attrs::valueClassAttr));
    EXPECT_EQ(ga.config->GetConnectionType(), DSConnectionConfig::ConnectionTypeServer);
    EXPECT_EQ(ga.config->ConnectionTypeLabel(), LookupTStr(1656766529));
    EXPECT_EQ(ga.config->DefaultDataSourceCaption(), LookupTStr(1656766529));
    EXPECT_EQ(ga.config->ConnectionDescriptionLabel(), TString(u"analyst@example.test"));
    EXPECT_TRUE(ga.config->CanAnalyzeData());
    AnalyticsSetup offline(Selection(), false);
    // The selection is complete here, so the missing connection alone makes the answer no.
    EXPECT_FALSE(offline.config->CanAnalyzeData());
    // The expected texts in these tests come from LookupTStr themselves, so equality says nothing
    // about the wording. This checks that none of the three ids gives a text starting with "[[".
    for (uint32_t id : {1656766529u, 1551704026u, 148764019u})
        EXPECT_FALSE(LookupTStr(id).startsWith(u"[[")) << id;
}

} // namespace ga_config_test
