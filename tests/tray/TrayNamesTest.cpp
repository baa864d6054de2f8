/*
 * Checks the service, instance and pipe names built from the user's identity, and the look-up with
 * its retries beneath them. ScriptedUserNames takes the place of the process-wide name source and
 * sleep function, answers from its maps and records the formats asked for and the pauses
 * requested. The tests therefore neither wait nor depend on the account that runs them. The hooks
 * point into the object, so its destructor removes them.
 */
#include "tray/core/TrayNames.h"

#include "platform/corcore/TSystem.h"
#include "platform/os/UserIdentity.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace VizoRuze;

namespace {

// Answers the name look-ups from a script: per format, the errors to fail with first, then the text.
class ScriptedUserNames
{
public:
    ScriptedUserNames()
    {
        Os::SetUserNameSourceForTesting([this](int format) {
            formats.push_back(format);
            // Indexing creates missing entries, so a format without a script has no errors and
            // answers with whatever names holds, an empty text by default.
            std::vector<int> &errors = failures[format];
            if (!errors.empty()) {
                const int error = errors.front();
                // Each error serves one call: {5, 5} fails twice and lets the third call through.
                errors.erase(errors.begin());
                return Os::UserNameAnswer{TString(), error};
            }
            return Os::UserNameAnswer{names[format], 0};
        });
        TSystem::SetSleepForTesting([this](uint32_t milliseconds) { sleeps.push_back(milliseconds); });
    }
    ~ScriptedUserNames()
    {
        Os::SetUserNameSourceForTesting({});
        TSystem::SetSleepForTesting({});
    }

    std::map<int, TString> names;
    std::map<int, std::vector<int>> failures;
    std::vector<int> formats;
    std::vector<uint32_t> sleeps;
};

} // namespace

// The part before the backslash goes behind the @, and "local" stands in when there is no
// backslash. With two backslashes both parts stay empty, and a leading one gives an empty domain
// rather than "local".
TEST(TrayApplicationNames, ServiceNameSplitsTheSamNameAtItsBackslash)
{
    struct Case
    {
        const char16_t *samName;
        const char16_t *serviceName;
    };
    const Case cases[] = {
        {u"WORKSTATION\\ann", u"Corvane Online sync service(ann@WORKSTATION)"},
        {u"ann", u"Corvane Online sync service(ann@local)"},
        {u"a\\b\\c", u"Corvane Online sync service(@)"},
        {u"\\ann", u"Corvane Online sync service(ann@)"},
        {u"", u"Corvane Online sync service(@local)"},
    };
    for (const Case &testCase : cases) {
        ScriptedUserNames userNames;
        userNames.names[Os::kNameSamCompatible] = TString(testCase.samName);
        EXPECT_EQ(TString(testCase.serviceName), GetServiceName()) << TString(testCase.samName).toUtf8();
        EXPECT_EQ(TString(testCase.samName), GetUserName());
    }
}

// The identifier is appended after a hyphen with its braces kept.
TEST(TrayApplicationNames, InstanceAndPipeNamesEndInTheUniqueIdentifier)
{
    ScriptedUserNames userNames;
    userNames.names[Os::kNameUniqueId] = TString(u"{0A1B2C3D-0000-0000-0000-000000000001}");
    EXPECT_EQ(QStringLiteral("Corvane Online sync client-{0A1B2C3D-0000-0000-0000-000000000001}"),
        GetSingleInstanceName(QStringLiteral("Corvane Online sync client")));
    EXPECT_EQ(
        QStringLiteral("Corvane Online sync service-{0A1B2C3D-0000-0000-0000-000000000001}"), GetRequestPipeName());
    // Engine's enumeration of the user's service instances relies on this beginning.
    EXPECT_TRUE(GetRequestPipeName().startsWith(QStringLiteral("Corvane Online sync service")));
    EXPECT_TRUE(GetServiceName().startsWith(u"Corvane Online sync service"));
}

TEST(TrayApplicationNames, UniquifyForUserRetriesTwiceThenGivesUpWithAnEmptyName)
{
    ScriptedUserNames userNames;
    userNames.names[Os::kNameUniqueId] = TString(u"{id}");
    // Three errors use up all three tries. No pause follows the last one, so two are recorded.
    userNames.failures[Os::kNameUniqueId] = {5, 5, 5};
    EXPECT_TRUE(UniquifyForUser(Os::kNameUniqueId).isEmpty());
    EXPECT_EQ((std::vector<uint32_t>{500, 500}), userNames.sleeps) << "500 ms between the three tries";
    EXPECT_EQ(3u, userNames.formats.size());

    // This object takes over both hooks, so the look-up below is recorded here and not in the
    // first one.
    ScriptedUserNames recovering;
    recovering.names[Os::kNameUniqueId] = TString(u"{id}");
    recovering.failures[Os::kNameUniqueId] = {5, 5};
    EXPECT_EQ(QStringLiteral("{id}"), UniquifyForUser(Os::kNameUniqueId)) << "the third try succeeds";
}

TEST(TrayApplicationNames, ANameNoDomainMapsFallsBackToTheLoginName)
{
    for (const int error : {Os::kErrorNoneMapped, Os::kErrorNoSuchDomain}) {
        ScriptedUserNames userNames;
        userNames.failures[Os::kNameSamCompatible] = {error};
        // Format -1 is the login name look-up; it has no scripted error, so it answers at once.
        userNames.names[-1] = TString(u"ann");
        EXPECT_EQ(QStringLiteral("ann"), UniquifyForUser(Os::kNameSamCompatible));
        // The login form is asked twice: first with the one-character buffer, then with the size it named.
        EXPECT_EQ((std::vector<int>{Os::kNameSamCompatible, -1, -1}), userNames.formats);
        EXPECT_TRUE(userNames.sleeps.empty()) << "giving the extended form up is no failed try";
    }
}

// The name has 700 characters, and having to fetch it with a larger buffer must not count as a
// failed try, so no pause is recorded.
TEST(TrayApplicationNames, ALongNameIsReadWhateverTheFirstBufferHolds)
{
    ScriptedUserNames userNames;
    const TString longName(std::u16string(700, u'x'));
    userNames.names[Os::kNameSamCompatible] = longName;
    EXPECT_EQ(longName.toQString(), UniquifyForUser(Os::kNameSamCompatible));
    EXPECT_TRUE(userNames.sleeps.empty());
}
