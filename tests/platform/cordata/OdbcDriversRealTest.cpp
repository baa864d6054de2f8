// Driver enumeration and the connection-string check against the real driver manager and the test
// driver list.
#include "platform/cordata/OdbcDrivers.h"

#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

namespace {

// Turns the outcome of the check into a number that tests can compare: the exception's type, or 0
// when the string is accepted.
int CheckType(const TString &connectString)
{
    try {
        OdbcDrivers::CheckConnectString(OdbcEnvironment::Process(), connectString);
    } catch (const DataSourceException &exception) {
        return exception.GetType();
    }
    return 0;
}

TEST(OdbcDriversReal, ListsTheTestDriverListWithRegistrations)
{
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    // The names come back as a set, so count() is 1 for a listed driver and 0 for a missing one.
    const std::set<TString> names = OdbcDrivers::EnumerateDrivers(DriverBitness64);
    for (const std::string &name : {odbc.postgresDriver, odbc.mariadbDriver, odbc.sqliteDriver, odbc.freetdsDriver})
        EXPECT_EQ(names.count(TString::fromUtf8(name)), 1u) << name;
    // These drivers are listed for 64 bits only.
    EXPECT_TRUE(OdbcDrivers::EnumerateDrivers(DriverBitness32).empty());

    bool found = false;
    for (const OdbcDriverInfo &driver :
        OdbcDrivers::EnumerateDriverDetails(OdbcEnvironment::Process(), DriverBitness64)) {
        if (driver.name != TString::fromUtf8(odbc.postgresDriver))
            continue;
        // Without this flag the test would pass if the driver were missing from the list, since
        // the checks in the loop would simply not run.
        found = true;
        EXPECT_EQ(driver.GetLibraryPath().toUtf8(), odbc.LibraryPath("postgres"));
        EXPECT_FALSE(driver.GetVersionText().empty());
    }
    EXPECT_TRUE(found);
}

// unixODBC's own SQLDrivers stops after about 1 KB of names; every registered driver is listed.
TEST(OdbcDriversReal, ListsEveryDriverOfALongList)
{
    const std::set<TString> names = OdbcDrivers::EnumerateDrivers(DriverBitness64);
    // The 40 numbered entries come on top of the drivers that the other tests use, so the total
    // must exceed 40.
    EXPECT_GT(names.size(), 40u);
    for (int index = 1; index <= 40; ++index) {
        // Numbers below 10 get a leading zero, so index 7 looks for the name ending in 07.
        const TString name =
            TString::fromUtf8("CorTest Long List Driver " + std::string(index < 10 ? "0" : "") + std::to_string(index));
        EXPECT_EQ(names.count(name), 1u) << name.toUtf8();
    }
}

TEST(OdbcDriversReal, ListsTheTestDataSource)
{
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    EXPECT_EQ(
        OdbcDrivers::EnumerateDataSources(OdbcEnvironment::Process()).count(TString::fromUtf8(odbc.sqliteDsn)), 1u);
}

// An installed driver or data source name passes. A library path in place of a driver name is
// refused with type 4 even though that library exists, while an unknown name, as driver or as data
// source, gives type 7.
TEST(OdbcDriversReal, ChecksConnectionStringsAgainstTheDriverManager)
{
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    EXPECT_EQ(CheckType(TString::fromUtf8("DRIVER={" + odbc.sqliteDriver + "};DATABASE=/tmp/x.db")), 0);
    EXPECT_EQ(CheckType(TString::fromUtf8("DSN=" + odbc.sqliteDsn)), 0);
    EXPECT_EQ(CheckType(TString::fromUtf8("DRIVER=" + odbc.LibraryPath("sqlite") + ";DATABASE=/tmp/x.db")), 4);
    EXPECT_EQ(CheckType(u"DRIVER={No Such Driver}"), 7);
    EXPECT_EQ(CheckType(u"DSN=NoSuchDataSource"), 7);
}

} // namespace
