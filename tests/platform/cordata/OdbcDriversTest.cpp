/*
 * Checks the listing of ODBC drivers and the life of the environment handle against a scripted
 * driver manager. A test fills the fake's driver list, builds an OdbcEnvironment on it and calls
 * OdbcDrivers, which walks the list through DriversW. The fake keeps its place in the list between
 * calls, as the real one does per environment, and notes the buffer sizes it was given. From these
 * notes the tests see not just what was returned but also how it was asked for.
 */
#include "platform/cordata/OdbcDrivers.h"

#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/FakeOdbcApi.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct ListedDriver
{
    std::u16string name;
    // "key=value" entries, each ended by NUL, the list by a second NUL.
    std::u16string attributes;
};

// A driver manager with a scripted driver list; an entry that does not fit the caller's buffer is
// cut and reported with its full length, as SQLDriversW does.
class DriversApi : public FakeOdbcApi
{
public:
    std::vector<ListedDriver> drivers;
    // The size of the registration buffer in each call, including the last one that finds the end
    // of the list. Two drivers read in one pass therefore leave three entries.
    std::vector<SQLSMALLINT> bufferLengths;
    // Counts the calls that wanted the registration or its length; a call for names alone passes
    // null for both.
    int attributesAsked = 0;
    bool failListing = false;
    int environmentsFreed = 0;
    // Its address serves as the environment handle; the value is never used.
    int environmentHandle = 0;

    // Only an environment can be allocated, so code that tried to open a connection here would get
    // an error.
    SQLRETURN AllocHandle(SQLSMALLINT handleType, SQLHANDLE, SQLHANDLE *output) override
    {
        if (handleType != SQL_HANDLE_ENV)
            return SQL_ERROR;
        *output = &environmentHandle;
        return SQL_SUCCESS;
    }
    SQLRETURN FreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) override
    {
        if (handleType == SQL_HANDLE_ENV && handle == &environmentHandle)
            ++environmentsFreed;
        return SQL_SUCCESS;
    }
    SQLRETURN SetEnvAttr(SQLHENV, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) override
    {
        // ODBC passes this integer attribute in the pointer argument itself, so the pointer is
        // compared as a number and not followed.
        return attribute == SQL_ATTR_ODBC_VERSION && reinterpret_cast<SQLLEN>(value) == SQL_OV_ODBC3 ? SQL_SUCCESS
                                                                                                     : SQL_ERROR;
    }
    SQLRETURN GetDiagRecW(SQLSMALLINT, SQLHANDLE, SQLSMALLINT recordNumber, SQLWCHAR *sqlState, SQLINTEGER *nativeError,
        SQLWCHAR *message, SQLSMALLINT, SQLSMALLINT *messageLength) override
    {
        if (recordNumber > 1)
            return SQL_NO_DATA;
        const std::u16string state = u"HY000";
        const std::u16string text = u"ini file unreadable";
        std::copy(state.begin(), state.end(), sqlState);
        sqlState[5] = 0;
        *nativeError = 0;
        std::copy(text.begin(), text.end(), message);
        message[text.size()] = 0;
        *messageLength = static_cast<SQLSMALLINT>(text.size());
        return SQL_SUCCESS;
    }
    SQLRETURN DriversW(SQLHENV, SQLUSMALLINT direction, SQLWCHAR *description, SQLSMALLINT descriptionBuffer,
        SQLSMALLINT *descriptionLength, SQLWCHAR *attributes, SQLSMALLINT attributesBuffer,
        SQLSMALLINT *attributesLength) override
    {
        // Checked first, so a failed listing neither moves the position nor leaves a buffer size
        // behind.
        if (failListing)
            return SQL_ERROR;
        bufferLengths.push_back(attributesBuffer);
        if (attributes || attributesLength)
            ++attributesAsked;
        // There is no way to ask for the same entry again: each call moves on unless it starts
        // over with SQL_FETCH_FIRST. A caller whose buffer was too small has to go through the
        // list from the start.
        m_next = direction == SQL_FETCH_FIRST ? 0 : m_next + 1;
        if (m_next >= drivers.size())
            return SQL_NO_DATA;
        const bool nameFits = Copy(drivers[m_next].name, description, descriptionBuffer, descriptionLength);
        const bool attributesFit = Copy(drivers[m_next].attributes, attributes, attributesBuffer, attributesLength);
        return nameFits && attributesFit ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    }

private:
    static bool Copy(const std::u16string &text, SQLWCHAR *buffer, SQLSMALLINT bufferLength, SQLSMALLINT *length)
    {
        // A caller that passes neither a buffer nor a length wants nothing, so the text counts as
        // fitting. Otherwise a listing of names alone would be told on each entry that something
        // was cut.
        if (!buffer && !length)
            return true;
        // One place is kept for the terminator. With a buffer of 1024, a longer text is cut to
        // 1023 characters and its true length is still reported.
        const size_t copied = std::min<size_t>(text.size(), static_cast<size_t>(bufferLength) - 1);
        std::copy_n(text.begin(), copied, buffer);
        buffer[copied] = 0;
        *length = static_cast<SQLSMALLINT>(text.size());
        return copied == text.size();
    }

    size_t m_next = 0;
};

// Builds the three entries and the double NUL at the end. The NULs are added as counted strings,
// because one written inside a literal would end the text there. The version entry has spaces
// around its equals sign, which the reader must strip.
std::u16string Registration(const std::u16string &library)
{
    return u"Description=test" + std::u16string(1, u'\0') + u"Driver=" + library + std::u16string(1, u'\0') +
        u"DriverVersion = 13.02.0000" + std::u16string(2, u'\0');
}

TEST(OdbcDrivers, ListsTheDriverManagersDriversWithTheirRegistrations)
{
    DriversApi api;
    api.drivers = {{u"SQLite3 ODBC Driver", Registration(u"/usr/lib/libsqlite3odbc.so")},
        {u"PostgreSQL Unicode", Registration(u"/usr/lib/psqlodbcw.so")}};
    OdbcEnvironment environment(api);

    const std::vector<OdbcDriverInfo> details = OdbcDrivers::EnumerateDriverDetails(environment, DriverBitness64);
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[1].name, u"PostgreSQL Unicode");
    EXPECT_EQ(details[1].GetLibraryPath(), u"/usr/lib/psqlodbcw.so");
    EXPECT_EQ(details[1].GetDescription(), u"test");
    EXPECT_EQ(details[1].GetVersionText(), u"13.02.0000");
    // Keys are found regardless of case, since the entry is written as "Driver". A key that isn't
    // there gives an empty text.
    EXPECT_EQ(details[1].GetAttribute(u"driver"), u"/usr/lib/psqlodbcw.so");
    EXPECT_EQ(details[1].GetAttribute(u"Setup"), u"");

    // Names alone ask for no registration: the driver manager reads each one from its file.
    api.bufferLengths.clear();
    api.attributesAsked = 0;
    EXPECT_EQ(OdbcDrivers::EnumerateDrivers(environment, DriverBitness64),
        (std::set<TString>{u"PostgreSQL Unicode", u"SQLite3 ODBC Driver"}));
    // Two drivers and the end of the list make three calls, each with no room for a registration.
    EXPECT_EQ(api.bufferLengths, (std::vector<SQLSMALLINT>{0, 0, 0}));
    EXPECT_EQ(api.attributesAsked, 0);
}

TEST(OdbcDrivers, OtherBitnessListsNoneInA64BitProcess)
{
    DriversApi api;
    api.drivers = {{u"PostgreSQL Unicode", Registration(u"/usr/lib/psqlodbcw.so")}};
    OdbcEnvironment environment(api);
    EXPECT_FALSE(OdbcDrivers::CanRunOtherBitnessDrivers());
    EXPECT_TRUE(OdbcDrivers::EnumerateDrivers(environment, DriverBitness32).empty());
    // No call reached the driver manager: the bitness alone decides the answer.
    EXPECT_TRUE(api.bufferLengths.empty());
}

TEST(OdbcDrivers, ReadsAnOversizedRegistrationWholeByGrowingTheBuffer)
{
    DriversApi api;
    // The long entry is in the middle, so the test also shows that reading with a larger buffer
    // neither repeats the driver before it nor skips the one after it.
    const std::u16string longPath = u"/opt/" + std::u16string(3000, u'x') + u".so";
    api.drivers = {
        {u"First", Registration(u"/a.so")}, {u"Long", Registration(longPath)}, {u"Last", Registration(u"/b.so")}};
    OdbcEnvironment environment(api);

    const std::vector<OdbcDriverInfo> details = OdbcDrivers::EnumerateDriverDetails(environment, DriverBitness64);
    ASSERT_EQ(details.size(), 3u);
    EXPECT_EQ(details[1].GetLibraryPath(), TString(longPath));
    EXPECT_EQ(details[2].name, u"Last");
    // The last call still has the larger buffer, so the size isn't reset once the long entry has
    // been read.
    EXPECT_GT(api.bufferLengths.back(), 3000);
}

TEST(OdbcDrivers, ARegistrationBeyondTheBoundIsAnErrorNotAShortList)
{
    DriversApi api;
    // Past 20000 characters the reading gives up and throws; leaving the driver out silently would
    // look like a complete list.
    api.drivers = {{u"Huge", Registration(u"/" + std::u16string(20000, u'x'))}};
    OdbcEnvironment environment(api);
    EXPECT_THROW(OdbcDrivers::EnumerateDriverDetails(environment, DriverBitness64), DataSourceException);
    // The names alone never read it.
    EXPECT_EQ(OdbcDrivers::EnumerateDrivers(environment, DriverBitness64), (std::set<TString>{u"Huge"}));
}

TEST(OdbcDrivers, AFailedListingThrowsWithTheDiagnostics)
{
    DriversApi api;
    api.failListing = true;
    OdbcEnvironment environment(api);
    try {
        OdbcDrivers::EnumerateDrivers(environment, DriverBitness64);
        FAIL() << "nothing thrown";
    } catch (const DataSourceException &exception) {
        // Type 4 marks a failure of the listing itself, and the text of the driver manager's
        // record must be part of the message.
        EXPECT_EQ(exception.GetType(), 4);
        EXPECT_NE(exception.GetConcatenatedMessages().find(u"ini file unreadable"), TString::npos);
    }
}

TEST(OdbcDrivers, EnvironmentIsFreedOnceWithItsOwner)
{
    DriversApi api;
    {
        // The inner block ends the environment's life before the count is read, so the handle must
        // be released by the destructor, and exactly once.
        OdbcEnvironment environment(api);
        EXPECT_EQ(api.environmentsFreed, 0);
    }
    EXPECT_EQ(api.environmentsFreed, 1);
}

} // namespace
