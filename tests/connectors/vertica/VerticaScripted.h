#pragma once

// A Vertica server as the scripted driver manager plays it: the driver listed under the name the
// connector asks for, statements answered or failed by a text they hold, and the session id.
#include "connectors/vertica/VerticaConnection.h"
#include "connectors/vertica/VerticaODBCProtocol.h"
#include "connectors/vertica/VerticaProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

namespace VerticaTest {

using SQLServerTest::IntColumn;
using SQLServerTest::Result;
using SQLServerTest::T;
using SQLServerTest::TextColumn;

inline constexpr const char16_t *kSessionQuery = u"V_MONITOR.CURRENT_SESSION";
inline constexpr const char16_t *kConfigQuery = u"GET_CONFIG_PARAMETER";
inline constexpr char kVerticaPassword[] = "Vt-Secret-7";

class VerticaScriptedApi : public SQLServerTest::SQLServerScriptedApi
{
public:
    VerticaScriptedApi()
    {
        listedDriver = VerticaConstants::sVerticaDriver;
        driverFile = u"libcortest-vertica.so";
        driverVersion = u"07.01.0002";
        dbmsName = u"Vertica Database";
        dbmsVersion = u"7.1.2";
        answers = {{kSessionQuery, {{TextColumn(u"SESSION_ID")}, {{T(u"v-node-0001-42")}}}}};
    }

    // How many load statements the server throttles before it takes one.
    int copyThrottles = 0;

    SQLRETURN ExecDirectW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        const TString sql = OdbcText::Out(text, length);
        if (sql.startsWith(u"COPY ") && copyThrottles > 0) {
            --copyThrottles;
            executed.push_back(sql);
            diagnostics[statement] = {{u"HYT00", 0, u"[CorTest] insufficient resources to execute plan"}};
            return SQL_ERROR;
        }
        return SQLServerScriptedApi::ExecDirectW(statement, text, length);
    }
};

inline AttributeMap VerticaScriptedAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, VerticaConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"vertica.test"}, {DataConnectionAttrs::attrPort, u"5433"},
        {DataConnectionAttrs::attrDatabase, u"vmart"}, {DataConnectionAttrs::attrUsername, u"dbadmin"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kVerticaPassword)}};
}

class VerticaScriptedTest : public FrameTest::ScriptedSessionTest<VerticaScriptedApi>
{
protected:
    // A connection of the attributes, connected through the registered protocol factory.
    RefCntPtr<VerticaConnection> Connected(const AttributeMap &attributes = VerticaScriptedAttributes())
    {
        RefCntPtr<VerticaConnection> connection(new VerticaConnection(attributes));
        connection->Connect(false);
        return connection;
    }
    ProtocolBase &ProtocolOf(const DataConnection &connection)
    {
        auto *protocol = dynamic_cast<ProtocolBase *>(connection.GetProtocol().GetPtr());
        EXPECT_NE(protocol, nullptr);
        return *protocol;
    }
};

} // namespace VerticaTest
