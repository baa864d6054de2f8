#pragma once

// An SAP HANA server as a scripted driver manager plays it: its version answers, one result per
// statement (by a text the statement holds), statements that fail on cue, every statement and
// connection string recorded. No HANA server or driver exists here.
#include "connectors/hana/HanaConnection.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

#include <gtest/gtest.h>

namespace HanaTest {

using SQLServerTest::Cell;
using SQLServerTest::IntColumn;
using SQLServerTest::kNull;
using SQLServerTest::Result;
using SQLServerTest::T;
using SQLServerTest::TextColumn;

inline constexpr const char16_t *kDriver = u"HDBODBC";
inline constexpr const char16_t *kServer = u"hana.test";
inline constexpr char kPassword[] = "Hana-Secret-7";

class HanaScriptedApi : public SQLServerTest::SQLServerScriptedApi
{
public:
    HanaScriptedApi()
    {
        driverFile = u"libcortest-hdb.so";
        driverVersion = u"2.04.0167";
        dbmsName = u"HDB";
        dbmsVersion = u"2.00.040.00.1553674765";
        listedDriver = kDriver;
    }

    // A result of text columns named c1, c2, ... over the rows.
    static Result Texts(std::size_t columnCount, std::vector<std::vector<Cell>> rows)
    {
        Result result;
        for (std::size_t column = 1; column <= columnCount; ++column)
            result.columns.push_back(TextColumn(TString(u"c") + TString::number(static_cast<long long>(column))));
        result.rows = std::move(rows);
        return result;
    }
};

inline AttributeMap HanaAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, HanaConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, kServer}, {DataConnectionAttrs::attrPort, u"30015"},
        {DataConnectionAttrs::attrUsername, u"ANNA"}, {DataConnectionAttrs::attrPassword, TString::fromUtf8(kPassword)},
        {DataConnectionAttrs::attrAuthentication, HanaConstants::valueAuthUsernamePassword}};
}

// The attributes above with the changes in place.
inline AttributeMap HanaAttributesWith(const AttributeMap &changes)
{
    AttributeMap attributes = HanaAttributes();
    for (const auto &[key, value] : changes)
        attributes[key] = value;
    return attributes;
}

// The session of a test caches native queries, and the class must impersonate whenever a
// workgroup mode asks it to.
class HanaSessionTest : public FrameTest::ScriptedSessionTest<HanaScriptedApi>
{
protected:
    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        m_session->SetQueryCacheService(QueryCacheService::MakeNew(16, 64, true));
        DataConnectionAuthentication::sMustImpersonateValidators.Register(
            HanaConstants::valueClassAttr, &DataConnectionAuthentication::HasImpersonateAuthMode);
    }
    void TearDown() override
    {
        DataConnectionAuthentication::sMustImpersonateValidators.Remove(HanaConstants::valueClassAttr);
        ScriptedSessionTest::TearDown();
    }

    const FrameTest::ScopedDriverListing m_listing{FrameTest::Listing64({kDriver})};
};

// A session whose HANA connections connect through the protocol dispatcher.
class HanaConnectedTest : public HanaSessionTest
{
protected:
    void SetUp() override
    {
        // The dispatcher itself: the catalogue's constructor may open links on worker threads.
        Protocol::RegisterProtocol(HanaConstants::valueClassAttr, &HanaProtocolDispatcher::NewProtocol,
            &HanaProtocolDispatcher::NormalizeConnectionInfo, &HanaProtocolDispatcher::DetectDriverBitness,
            &HanaProtocolDispatcher::MatchesConnectionAttr);
        HanaSessionTest::SetUp();
    }

    RefCntPtr<HanaConnection> Connected(
        const AttributeMap &attributes = HanaAttributes(), RefCntPtr<SQLRelation> relation = nullptr)
    {
        RefCntPtr<HanaConnection> connection(new HanaConnection(attributes));
        if (relation)
            connection->SetRelation(std::move(relation));
        connection->Connect(false);
        return connection;
    }
    void ClearCache() { m_session->GetQueryCacheService()->Clear(); }
};

} // namespace HanaTest
