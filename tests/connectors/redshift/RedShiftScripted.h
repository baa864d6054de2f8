#pragma once

// A RedShift cluster as the scripted driver manager plays it: statements answered by a text they
// hold, failures on cue, and the ODBC foreign-key call answered with one key and counted.
#include "connectors/redshift/RedShiftConnection.h"
#include "connectors/redshift/RedShiftProtocol.h"
#include "platform/cordata/Protocol.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

namespace RedShiftTest {

using SQLServerTest::Cell;
using SQLServerTest::IntColumn;
using SQLServerTest::kNull;
using SQLServerTest::Result;
using SQLServerTest::T;
using SQLServerTest::TextColumn;
inline constexpr const char16_t *kSlicesQuery = u"stv_slices";
inline constexpr const char16_t *kTriggerQuery = u"pg_catalog.pg_trigger pt1";

class RedShiftScriptedApi : public SQLServerTest::SQLServerScriptedApi
{
public:
    RedShiftScriptedApi()
    {
        driverFile = u"libcortest-redshift.so";
        driverVersion = u"16.00.0000";
        dbmsName = u"PostgreSQL";
        dbmsVersion = u"8.0.2";
    }

    int foreignKeyCalls = 0;

    // The columns of SQLForeignKeys up to FK_NAME, with one key from sales.orders to crm.customers.
    SQLRETURN ForeignKeysW(SQLHSTMT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
        SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT) override
    {
        ++foreignKeyCalls;
        Result result;
        for (const char16_t *column : {u"PKTABLE_CAT", u"PKTABLE_SCHEM", u"PKTABLE_NAME", u"PKCOLUMN_NAME",
                 u"FKTABLE_CAT", u"FKTABLE_SCHEM", u"FKTABLE_NAME", u"FKCOLUMN_NAME"})
            result.columns.push_back(TextColumn(column));
        for (const char16_t *column : {u"KEY_SEQ", u"UPDATE_RULE", u"DELETE_RULE"})
            result.columns.push_back(IntColumn(column));
        result.columns.push_back(TextColumn(u"FK_NAME"));
        result.rows.push_back({kNull, T(u"crm"), T(u"customers"), T(u"id"), kNull, T(u"sales"), T(u"orders"),
            T(u"cust_id"), SQLBIGINT(1), SQLBIGINT(0), SQLBIGINT(0), T(u"fk_odbc")});
        Play(result);
        return SQL_SUCCESS;
    }
};

// The count of stv_slices the node probe reads.
inline Result Slices(SQLBIGINT count)
{
    return {{IntColumn(u"count")}, {{count}}};
}

inline AttributeMap RedShiftScriptedAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, RedShiftConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"cluster.test"}, {DataConnectionAttrs::attrPort, u"5439"},
        {DataConnectionAttrs::attrDatabase, u"dev"}, {DataConnectionAttrs::attrUsername, u"me"},
        {DataConnectionAttrs::attrPassword, u"Rs-Secret-3"}};
}

// The attributes asking for the foreign keys of sales.orders, whose one key the scripts answer.
inline AttributeMap OrdersTable()
{
    AttributeMap table = RedShiftScriptedAttributes();
    table[DataConnectionAttrs::attrSchema] = TString(u"sales");
    table[DataConnectionAttrs::attrTablename] = TString(u"orders");
    return table;
}

inline RefCntPtr<IProtocol> NewRedShiftProtocol(const AttributeMap &attributes)
{
    return RedShiftProtocol::NewProtocol(attributes);
}

// The scripted cluster in place of the process's driver manager, listing the driver given, and a
// session pool.
class RedShiftScriptedTest : public FrameTest::ScriptedSessionTest<RedShiftScriptedApi>
{
protected:
    explicit RedShiftScriptedTest(const TString &driver) { m_api.listedDriver = driver; }

    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        Protocol::RegisterProtocol(RedShiftConstants::valueClassAttr, &NewRedShiftProtocol,
            &RedShiftProtocol::NormalizeConnectionInfo, &RedShiftProtocol::DetectDriverBitness,
            &RedShiftProtocol::MatchesConnectionAttr);
        m_api.answers = {{kSlicesQuery, Slices(2)}};
    }

    RefCntPtr<RedShiftProtocol> NewProtocol(const AttributeMap &attributes = RedShiftScriptedAttributes())
    {
        RefCntPtr<IProtocol> made = RedShiftProtocol::NewProtocol(attributes);
        return RefCntPtr<RedShiftProtocol>(dynamic_cast<RedShiftProtocol *>(made.get()));
    }
};

} // namespace RedShiftTest
