#pragma once

// The scripted driver manager the connector tests connect through when no driver of the connector
// is here: version answers, statements that fail on cue, a driver list that names the drivers a
// test gives (or fails), and a table listing that fails on cue.
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "tests/connectors/frame/ConnectorSessionTest.h"
#include "tests/platform/cordata/ScriptedOdbcApi.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace FrameTest {

// The name the newest-version test connector takes from the scripted list.
inline const TString kNewestDriver = u"CorTest Frame ODBC Driver 3.1";

class FrameScriptedApi : public ScriptedOdbcApi
{
public:
    TString dbmsVersion = u"15.4";
    // The failure of a statement, by a text it holds.
    std::vector<std::pair<TString, OdbcDiagRecord>> failures;
    // The failure of the table listing (SQLTables), when set.
    std::optional<OdbcDiagRecord> tablesFailure;
    bool listingFails = false;
    // The drivers listed after the scripted one.
    std::vector<TString> listedDrivers{kNewestDriver};
    std::vector<TString> executed;
    int tableListings = 0;

    SQLRETURN AllocHandle(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE *output) override
    {
        const SQLRETURN result = ScriptedOdbcApi::AllocHandle(handleType, input, output);
        if (handleType == SQL_HANDLE_ENV)
            m_environment = *output;
        return result;
    }
    SQLRETURN GetInfoW(
        SQLHDBC, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferBytes, SQLSMALLINT *lengthBytes) override
    {
        std::optional<TString> text;
        switch (infoType) {
        case SQL_DRIVER_NAME:
            text = u"libcortest-scripted.so";
            break;
        case SQL_DRIVER_VER:
            text = u"01.02.0003";
            break;
        case SQL_DBMS_NAME:
            text = u"Scripted";
            break;
        case SQL_DBMS_VER:
            text = dbmsVersion;
            break;
        case SQL_IDENTIFIER_QUOTE_CHAR:
            text = u"\"";
            break;
        default:
            break;
        }
        // Numbers are not scripted; a text needs its length's place.
        if (!text || !lengthBytes)
            return SQL_ERROR;
        Copy(*text, static_cast<SQLWCHAR *>(value), static_cast<SQLSMALLINT>(bufferBytes / sizeof(SQLWCHAR)));
        *lengthBytes = static_cast<SQLSMALLINT>(text->size() * sizeof(SQLWCHAR));
        return SQL_SUCCESS;
    }
    SQLRETURN ExecDirectW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        const TString sql = OdbcText::Out(text, length);
        executed.push_back(sql);
        for (const auto &[marker, record] : failures) {
            if (sql.contains(marker)) {
                diagnostics[statement] = {record};
                return SQL_ERROR;
            }
        }
        return SQL_SUCCESS;
    }
    SQLRETURN TablesW(SQLHSTMT statement, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
        SQLWCHAR *, SQLSMALLINT) override
    {
        ++tableListings;
        if (!tablesFailure)
            return SQL_SUCCESS;
        diagnostics[statement] = {*tablesFailure};
        return SQL_ERROR;
    }
    SQLRETURN ColumnsW(SQLHSTMT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
        SQLSMALLINT) override
    {
        return SQL_SUCCESS;
    }
    SQLRETURN EndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) override { return SQL_SUCCESS; }
    SQLRETURN DriversW(SQLHENV environment, SQLUSMALLINT direction, SQLWCHAR *description,
        SQLSMALLINT descriptionBuffer, SQLSMALLINT *descriptionLength, SQLWCHAR *attributes,
        SQLSMALLINT attributesBuffer, SQLSMALLINT *attributesLength) override
    {
        if (listingFails) {
            diagnostics[m_environment] = {{u"HY000", 0, u"[CorTest] the driver list cannot be read"}};
            return SQL_ERROR;
        }
        if (direction == SQL_FETCH_FIRST) {
            m_nextListed = 0;
            return ScriptedOdbcApi::DriversW(environment, direction, description, descriptionBuffer, descriptionLength,
                attributes, attributesBuffer, attributesLength);
        }
        if (m_nextListed >= listedDrivers.size())
            return SQL_NO_DATA;
        const TString &name = listedDrivers[m_nextListed++];
        *descriptionLength = static_cast<SQLSMALLINT>(Copy(name, description, descriptionBuffer));
        if (attributesLength)
            *attributesLength =
                static_cast<SQLSMALLINT>(Copy(u"Driver=/opt/cortest-listed.so", attributes, attributesBuffer));
        return SQL_SUCCESS;
    }

    int Executed(const TString &marker) const
    {
        int count = 0;
        for (const TString &sql : executed)
            count += sql.contains(marker) ? 1 : 0;
        return count;
    }

private:
    SQLHANDLE m_environment = SQL_NULL_HANDLE;
    std::size_t m_nextListed = 0;
};

inline constexpr char kScriptedPassword[] = "Scripted-Secret-9";
inline constexpr const char16_t *kScriptedServer = u"scripted.test";

// Connections of a test connect through a scripted driver manager of the given kind, in a session
// with its own pool, each test with fresh protocol groups and its own log.
template<class Api>
class ScriptedSessionTest : public ConnectorSessionTest
{
protected:
    void SetUp() override
    {
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
        ConnectorSessionTest::SetUp();
    }
    void TearDown() override
    {
        ConnectorSessionTest::TearDown();
        ODBCProtocolImpl::SetEnvironmentForTesting(nullptr);
    }

    Api m_api;
    OdbcEnvironment m_environment{m_api};
};

// The same over the frame's scripted driver manager.
class ScriptedConnectorTest : public ScriptedSessionTest<FrameScriptedApi>
{
protected:
    // The connect failure text naming the scripted server.
    static TString ConnectFailureText() { return LookupTFmtStr(869862986).arg(TString(kScriptedServer)); }

    // The connect fails with the connect failure over the driver's message, keeps no protocol and
    // shows the password nowhere; the failure's type, or -1 when it connected.
    int ExpectConnectFailure(DataConnection &connection, const TString &driverMessage)
    {
        int type = -1;
        try {
            connection.Connect(false);
            ADD_FAILURE() << "connected";
        } catch (const CorvaneException &failure) {
            const TString messages = failure.GetConcatenatedMessages();
            EXPECT_EQ(failure.GetMessage().toUtf8(),
                TString(LookupTFmtStr(869862986).arg(connection.GetServerName())).toUtf8());
            EXPECT_NE(messages.find(driverMessage), TString::npos) << messages.toUtf8();
            EXPECT_EQ(messages.toUtf8().find(kScriptedPassword), std::string::npos) << messages.toUtf8();
            const auto *dataSourceFailure = dynamic_cast<const DataSourceException *>(&failure);
            type = dataSourceFailure ? dataSourceFailure->GetType() : 0;
        }
        EXPECT_FALSE(connection.IsConnected());
        EXPECT_EQ(m_pool->GetPooledCount(), 0u);
        EXPECT_EQ(m_log.Text().find(kScriptedPassword), std::string::npos) << m_log.Text();
        return type;
    }
};

} // namespace FrameTest
