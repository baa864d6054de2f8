/*
 * Checks how the diagnostic records of an ODBC handle are collected, put into words and thrown,
 * without a driver. Each test scripts a fake ODBC interface and hands it to OdbcDiagnostics
 * together with a dummy handle. The fake numbers its records from 1 and answers SQL_NO_DATA past
 * the last one, which ends a collection. It also counts its calls, so that a test can show that it
 * was not asked at all.
 */
#include "platform/cordata/OdbcDiagnostics.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/FakeOdbcApi.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Reports the scripted records, honouring the caller's buffer as a driver must.
class DiagnosticsApi : public FakeOdbcApi
{
public:
    std::vector<OdbcDiagRecord> records;
    // When set, every record number gets the same answer and SQL_NO_DATA never comes.
    bool endless = false;
    int calls = 0;

    SQLRETURN GetDiagRecW(SQLSMALLINT, SQLHANDLE, SQLSMALLINT recordNumber, SQLWCHAR *sqlState, SQLINTEGER *nativeError,
        SQLWCHAR *message, SQLSMALLINT bufferLength, SQLSMALLINT *messageLength) override
    {
        ++calls;
        // Record numbers start at 1, so number 2 with two records is still answered from index 1,
        // and number 3 ends the list.
        if (!endless && recordNumber > static_cast<SQLSMALLINT>(records.size()))
            return SQL_NO_DATA;
        const OdbcDiagRecord record = endless ? OdbcDiagRecord{u"HY000", 1, u"again"} : records[recordNumber - 1];
        std::copy(record.sqlState.begin(), record.sqlState.end(), sqlState);
        // A SQLSTATE has five characters, so its terminator belongs at index 5.
        sqlState[5] = 0;
        *nativeError = record.nativeError;
        // One place is kept for the terminator, so a buffer of 512 takes 511 characters of a
        // 3000-character message. The full 3000 is still reported, which tells the caller how
        // large a buffer to bring for a second try.
        const size_t copied = std::min<size_t>(record.message.size(), static_cast<size_t>(bufferLength) - 1);
        std::copy_n(record.message.begin(), copied, message);
        message[copied] = 0;
        *messageLength = static_cast<SQLSMALLINT>(record.message.size());
        return copied < record.message.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    }
};

// The address of a static gives a handle that isn't null and stays valid; the fake ignores its
// value.
SQLHANDLE FakeHandle()
{
    static int handle;
    return &handle;
}

TEST(OdbcDiagnostics, CollectsEveryRecordWhole)
{
    DiagnosticsApi api;
    // Long enough to check that a message cut at a first, smaller buffer is read again in full.
    const TString longMessage(3000, u'm');
    api.records = {{u"08001", 101, u"could not connect"}, {u"01000", 0, longMessage}};
    const std::vector<OdbcDiagRecord> records = OdbcDiagnostics::Collect(api, SQL_HANDLE_DBC, FakeHandle());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].sqlState, u"08001");
    EXPECT_EQ(records[0].nativeError, 101);
    EXPECT_EQ(records[0].message, u"could not connect");
    EXPECT_EQ(records[1].message, longMessage);
    EXPECT_EQ(OdbcDiagnostics::Describe({records[0]}).toUtf8(), "[08001] (101) could not connect");
}

TEST(OdbcDiagnostics, StopsAtABoundWhenADriverNeverEnds)
{
    DiagnosticsApi api;
    api.endless = true;
    // Collecting gives up after 64 records, so a driver that never reports an end can't hold the
    // caller in a loop.
    EXPECT_EQ(OdbcDiagnostics::Collect(api, SQL_HANDLE_STMT, FakeHandle()).size(), 64u);
}

TEST(OdbcDiagnostics, NoHandleHasNoRecords)
{
    DiagnosticsApi api;
    EXPECT_TRUE(OdbcDiagnostics::Collect(api, SQL_HANDLE_DBC, SQL_NULL_HANDLE).empty());
    EXPECT_EQ(api.calls, 0);
}

TEST(OdbcDiagnostics, ThrowStacksRecordsWithSecretsMasked)
{
    DiagnosticsApi api;
    // Inside braces a closing brace is doubled, so the secret s3}cret appears here as s3}}cret. A
    // search for the plain form would miss it; the second record holds the plain form, and both
    // must be masked.
    api.records = {{u"28P01", 7, u"password authentication failed; string was PWD={s3}}cret}"},
        {u"01S00", 0, u"Invalid attribute PWD=s3}cret"}};
    try {
        OdbcDiagnostics::Throw(api, SQL_HANDLE_DBC, FakeHandle(), u"Connecting with s3}cret failed.", 3, {u"s3}cret"});
        FAIL() << "nothing thrown";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), 3);
        // The context message comes first, then the two records in the driver's order.
        ASSERT_EQ(exception.GetMessages().size(), 3u);
        EXPECT_EQ(exception.GetMessages()[0].toUtf8(), "Connecting with ******** failed.");
        EXPECT_EQ(exception.GetMessages()[1].toUtf8(),
            "[28P01] (7) password authentication failed; string was PWD={********}");
        EXPECT_EQ(exception.GetMessages()[2].toUtf8(), "[01S00] (0) Invalid attribute PWD=********");
        EXPECT_EQ(std::string(exception.what()).find("s3}cret"), std::string::npos);
    }
}

} // namespace
