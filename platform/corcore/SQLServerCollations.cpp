/*
 * Turns a server's collation name into a platform one by finding its language designator in a
 * fixed table and then reading the options that follow it. The translation itself keeps no state.
 * The rest manages which object answers: a test instance is looked up first, and the process's own
 * is created only when a call finds none installed.
 */
#include "platform/corcore/SQLServerCollations.h"

#include "platform/corcore/Collation.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

struct CollationLanguageRow
{
    const char16_t *designator;
    const char16_t *locale;
};

// The servers' collation designators and the locales they sort as.
constexpr CollationLanguageRow kCollationLanguages[] = {
    {u"Latin1_General", u"LEN_RUS"},
    {u"Arabic", u"LAR_RSA"},
    {u"Chinese_PRC", u"LZH_RCN"},
    {u"Chinese_Taiwan_Stroke", u"LZH_RTW"},
    {u"Cyrillic_General", u"LRU_RRU"},
    {u"Czech", u"LCS_RCZ"},
    {u"Danish_Norwegian", u"LDA_RDK"},
    {u"Finnish_Swedish", u"LFI_RFI"},
    {u"French", u"LFR_RFR"},
    {u"German_PhoneBook", u"LDE_RDE"},
    {u"Greek", u"LEL_RGR"},
    {u"Hebrew", u"LHE_RIL"},
    {u"Japanese", u"LJA_RJP"},
    {u"Korean_Wansung", u"LKO_RKR"},
    {u"Modern_Spanish", u"LES_RES"},
    {u"Polish", u"LPL_RPL"},
    {u"Thai", u"LTH_RTH"},
    {u"Turkish", u"LTR_RTR"},
    {u"Vietnamese", u"LVI_RVN"},
};

// Not owned. The release store in SetTestInstance pairs with the acquire load in GetInstance, so a
// thread that sees the pointer also sees the object's construction.
std::atomic<SQLServerCollations *> s_testInstance{nullptr};
std::atomic<size_t> s_constructed{0};

bool StartsWithNoCase(std::u16string_view text, std::u16string_view start)
{
    return text.size() >= start.size() && TString(text.substr(0, start.size())).EqualsNoCase(TString(start));
}

// The name's parts after its designator, split at '_'.
std::vector<TString> OptionParts(std::u16string_view rest)
{
    std::vector<TString> parts;
    size_t begin = 0;
    // For "_CP1_CI_AS" the empty text before the first '_' is skipped, giving CP1, CI and AS.
    // After the last part, end is rest.size(), so begin passes it and the loop stops.
    while (begin <= rest.size()) {
        const size_t end = std::min(rest.find(u'_', begin), rest.size());
        if (end > begin)
            parts.emplace_back(rest.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

} // namespace

SQLServerCollations::SQLServerCollations()
{
    // Test instances are counted too.
    s_constructed.fetch_add(1, std::memory_order_relaxed);
}

SQLServerCollations::~SQLServerCollations() = default;

SQLServerCollations &SQLServerCollations::GetInstance()
{
    if (SQLServerCollations *test = s_testInstance.load(std::memory_order_acquire))
        return *test;
    // A creation that throws leaves the flag unset: a later call tries again.
    static std::once_flag created;
    static std::unique_ptr<SQLServerCollations> instance;
    std::call_once(created, [] { instance = std::make_unique<SQLServerCollations>(); });
    return *instance;
}

void SQLServerCollations::SetTestInstance(SQLServerCollations *instance)
{
    s_testInstance.store(instance, std::memory_order_release);
}

size_t SQLServerCollations::ConstructedCount()
{
    return s_constructed.load(std::memory_order_relaxed);
}

TString SQLServerCollations::TranslateCollationName(const TString &name) const
{
    std::u16string_view view(name);
    // "SQL_Latin1_General_CP1_CI_AS" goes on as "Latin1_General_CP1_CI_AS".
    if (StartsWithNoCase(view, u"SQL_"))
        view.remove_prefix(4);
    for (const CollationLanguageRow &row : kCollationLanguages) {
        const std::u16string_view designator(row.designator);
        // The designator must end the name or be followed by '_', so that a longer word starting
        // with "Czech" is not taken for Czech.
        if (!StartsWithNoCase(view, designator) || (view.size() > designator.size() && view[designator.size()] != u'_'))
            continue;
        bool caseInsensitive = false;
        bool accentInsensitive = false;
        for (const TString &part : OptionParts(view.substr(designator.size()))) {
            // A binary sort decides at once, whatever other options the name has.
            if (part.EqualsNoCase(u"BIN") || part.EqualsNoCase(u"BIN2"))
                return TString(Collation::s_binary);
            caseInsensitive = caseInsensitive || part.EqualsNoCase(u"CI");
            accentInsensitive = accentInsensitive || part.EqualsNoCase(u"AI");
        }
        // Without CI the AI option has no effect. "Japanese_XJIS_140_CI_AS" has CI but no AI and
        // gives "LJA_RJP_S2"; with CI_AI it would end in "_S1".
        if (!caseInsensitive)
            return TString(row.locale);
        return TString(row.locale) + (accentInsensitive ? u"_S1" : u"_S2");
    }
    return TString(Collation::s_unknown);
}
