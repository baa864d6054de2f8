// The matcher forms on given sets of installed names: one table of cases, and the prefix lists.
#include "connectors/frame/DriverMatchers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using namespace FrameTest;

// First stands ahead of Second, and the fallback cases depend on that order: with both installed
// and "Absent" requested, the expected answer is "CorTest First".
const DriverTable kTable{
    {VersionNumber(8, 1, 1), TString(u"CorTest First"), 2}, {VersionNumber(9, 0, 0), TString(u"CorTest Second"), 2}};

// The log prefix given here takes the place of %1 in the message. EachFormChoosesItsDriver
// searches the log for the two joined, so a change to either text must be made there as well.
TString MatchTable(const std::set<TString> &installed, const TString &requested)
{
    return DriverMatchers::MatchFromTable(installed, requested, kTable, TString(u"CorTestProtocol::MatchDriver"),
        TString(u"%1: Unable to locate any of the expected CorTest drivers."));
}

// The unnamed second parameter only gives this wrapper the signature MatcherCase::matcher needs.
// The newest-version form takes no request, so a case may pass one and still expect the highest
// version.
TString MatchNewest(const std::set<TString> &installed, const TString &)
{
    return DriverMatchers::MatchNewestVersion(installed, kNewestDriverPattern);
}

TString MatchFixed(const std::set<TString> &installed, const TString &requested)
{
    return DriverMatchers::MatchFixedName(installed, requested, u"CorTest Fixed");
}

TString MatchDB2(const std::set<TString> &installed, const TString &)
{
    return DriverMatchers::MatchByPrefixes(installed, DriverMatchers::DB2DriverPrefixes());
}

TString MatchBigSQL(const std::set<TString> &installed, const TString &)
{
    return DriverMatchers::MatchByPrefixes(installed, DriverMatchers::BigSQLDriverPrefixes());
}

// One row of the table. The name doubles as the suffix of the generated test, so it must be unique
// and hold only letters, digits and underscores.
struct MatcherCase
{
    const char *name;
    std::function<TString(const std::set<TString> &, const TString &)> matcher;
    // Being a std::set, this loses the order and the duplicates of the initializer; a matcher sees
    // the names in sorted order however a case lists them.
    std::set<TString> installed;
    TString requested;
    TString expected;
    // Lines "… Unable to locate …" logged.
    int notFoundLines;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of a dump of the struct's bytes.
void PrintTo(const MatcherCase &matcherCase, std::ostream *out)
{
    *out << matcherCase.name;
}

class DriverMatchingForms : public ::testing::TestWithParam<MatcherCase>
{ };

TEST_P(DriverMatchingForms, EachFormChoosesItsDriver)
{
    const MatcherCase &matcherCase = GetParam();
    // The log must be open before the matcher runs, since the count below covers what this one
    // case wrote.
    PlatformLog log;
    EXPECT_EQ(
        matcherCase.matcher(matcherCase.installed, matcherCase.requested).toUtf8(), matcherCase.expected.toUtf8());
    // Checked for every form, so the newest, fixed and prefix forms also show that they do not
    // write the table form's message.
    EXPECT_EQ(log.LinesWith("CorTestProtocol::MatchDriver: Unable to locate any of the expected CorTest drivers."),
        matcherCase.notFoundLines)
        << log.Text();
}

// The DB2 and BigSQL cases hold only while this constant begins with the first entry of the prefix
// lists, which the last test spells out as plain text.
const TString kDb2 = TString(DB2Constants::valueDriverName);

// Several rows are chosen so that a simpler rule would give another answer. Among 1.5, 2.0 and
// 10.1-2 the newest is 10.1-2, although "2.0" sorts higher as text. A "}" inside a name is doubled
// before the outer braces go on, so "4.0 }x" ends as "4.0 }}x}". "IBM DATA SERVER…" sorts ahead of
// "IBM DB2…" in the set, yet the DB2 name wins because its prefix comes first in the list.
INSTANTIATE_TEST_SUITE_P(DriverMatching, DriverMatchingForms,
    ::testing::Values(MatcherCase{"TableTakesTheRequestedWhenInstalled", MatchTable, {u"CorTest First", u"Mine"},
                          u"Mine", u"Mine", 0},
        MatcherCase{"TableRequestedIsExactText", MatchTable, {u"CorTest First", u"Mine"}, u"mine", u"CorTest First", 0},
        MatcherCase{"TableFallsBackInTableOrder", MatchTable, {u"CorTest Second", u"CorTest First"}, u"Absent",
            u"CorTest First", 0},
        MatcherCase{"TableLaterEntry", MatchTable, {u"CorTest Second", u"Other"}, u"", u"CorTest Second", 0},
        MatcherCase{"TableNothingInstalledLogsOnce", MatchTable, {u"Other"}, u"Absent", u"", 1},
        MatcherCase{"NewestTakesTheHighestVersionBraced", MatchNewest,
            {u"CorTest Frame ODBC Driver 1.5", u"CorTest Frame ODBC Driver 2.0", u"CorTest Frame ODBC Driver 10.1-2"},
            u"", u"{CorTest Frame ODBC Driver 10.1-2}", 0},
        MatcherCase{"NewestIgnoresTheRequestAndCase", MatchNewest,
            {u"cortest frame odbc driver 3.0", u"CorTest Frame ODBC Driver 2.0"}, u"CorTest Frame ODBC Driver 2.0",
            u"{cortest frame odbc driver 3.0}", 0},
        MatcherCase{"NewestIsAnchored", MatchNewest, {u"My CorTest Frame ODBC Driver 9.0"}, u"", u"", 0},
        MatcherCase{"NewestNeedsAVersion", MatchNewest, {u"CorTest Frame ODBC Driver beta"}, u"", u"", 0},
        MatcherCase{"NewestBracesAClosingBrace", MatchNewest, {u"CorTest Frame ODBC Driver 4.0 }x"}, u"",
            u"{CorTest Frame ODBC Driver 4.0 }}x}", 0},
        MatcherCase{"FixedWithoutRequest", MatchFixed, {u"CorTest Fixed", u"Other"}, u"", u"CorTest Fixed", 0},
        MatcherCase{"FixedWithTheSameRequest", MatchFixed, {u"CorTest Fixed"}, u"CorTest Fixed", u"CorTest Fixed", 0},
        MatcherCase{"FixedWithAnotherRequest", MatchFixed, {u"CorTest Fixed", u"Other"}, u"Other", u"", 0},
        MatcherCase{"FixedIsCaseSensitive", MatchFixed, {u"cortest fixed"}, u"", u"", 0},
        MatcherCase{"DB2FirstPrefixOutranksTheSetOrder", MatchDB2,
            {u"IBM DATA SERVER DRIVER for ODBC - A", kDb2 + u" - Z"}, u"", kDb2 + u" - Z", 0},
        MatcherCase{"DB2SecondPrefix", MatchDB2, {u"IBM DATA SERVER DRIVER for ODBC - A", u"Other"}, u"",
            u"IBM DATA SERVER DRIVER for ODBC - A", 0},
        MatcherCase{
            "DB2SamePrefixTakesTheFirstInOrder", MatchDB2, {kDb2 + u" - B", kDb2 + u" - A"}, u"", kDb2 + u" - A", 0},
        MatcherCase{"DB2PrefixAfterTheFirstCharacterDoesNotMatch", MatchDB2,
            {u"X" + kDb2, u" IBM DATA SERVER DRIVER for ODBC"}, u"", u"", 0},
        MatcherCase{
            "BigSQLTakesTheFirstPrefixOnly", MatchBigSQL, {u"IBM DATA SERVER DRIVER for ODBC - A"}, u"", u"", 0},
        MatcherCase{"BigSQLFirstPrefix", MatchBigSQL, {kDb2, u"IBM DATA SERVER DRIVER for ODBC - A"}, u"", kDb2, 0}),
    [](const ::testing::TestParamInfo<MatcherCase> &info) { return info.param.name; });

// Calls both getters from six threads at once and compares addresses, not contents: equal lists
// built twice would still fail.
TEST(DriverMatchingPrefixLists, EachListIsMadeOnceForEveryThread)
{
    // Sized up front, so each thread writes only its own element and nothing reallocates; that is
    // why no lock is needed.
    std::vector<const std::vector<TString> *> db2(6, nullptr);
    std::vector<const std::vector<TString> *> bigSql(6, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < db2.size(); ++index) {
        // The index is captured by value because the loop variable moves on while the thread may
        // not have started yet.
        threads.emplace_back([&, index] {
            db2[index] = &DriverMatchers::DB2DriverPrefixes();
            bigSql[index] = &DriverMatchers::BigSQLDriverPrefixes();
        });
    }
    // Joining makes the threads' writes visible here, and must come before the pointers are read.
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t index = 0; index < db2.size(); ++index) {
        EXPECT_EQ(db2[index], &DriverMatchers::DB2DriverPrefixes());
        EXPECT_EQ(bigSql[index], &DriverMatchers::BigSQLDriverPrefixes());
    }
    // The order is part of the check, as an earlier prefix outranks a later one when both match.
    EXPECT_EQ(DriverMatchers::DB2DriverPrefixes(),
        (std::vector<TString>{TString(u"IBM DB2 ODBC DRIVER"), TString(u"IBM DATA SERVER DRIVER for ODBC")}));
    EXPECT_EQ(DriverMatchers::BigSQLDriverPrefixes(), std::vector<TString>{TString(u"IBM DB2 ODBC DRIVER")});
}

} // namespace
