/*
 * Gives tests a scripted stored-procedure catalogue and a registered Sybase ASE protocol, so that
 * sessions open without a real server. A test fills procedureColumns, or sets
 * procedureColumnsFail, before the code under test asks for the catalogue; the override turns
 * those entries into a result set and hands it to the inherited Play. The fixture's SetUp has to
 * run before a connection is made, since it registers the factory under the class that
 * SybaseAttributes names.
 */
#pragma once

// A Sybase ASE server as the scripted driver manager plays it: statements answered by a text they
// hold, and the procedure-columns catalogue call answered from a script.
#include "connectors/sybase/SybaseASEProtocol.h"
#include "platform/cordata/Protocol.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

namespace SybaseTest {

using SQLServerTest::Cell;
using SQLServerTest::IntColumn;
using SQLServerTest::kNull;
using SQLServerTest::Result;
using SQLServerTest::T;
using SQLServerTest::TextColumn;
inline constexpr char kSybasePassword[] = "Ase-Secret-9";

class SybaseScriptedApi : public SQLServerTest::SQLServerScriptedApi
{
public:
    SybaseScriptedApi()
    {
        listedDriver = SybaseASEConstants::valueDriverName;
        driverFile = u"libcortest-ase.so";
        dbmsName = u"Scripted ASE";
        dbmsVersion = u"16.0";
    }

    // The rows of SQLProcedureColumns: name, kind (SQL_PARAM_INPUT, ...), SQL type.
    struct ProcedureColumn
    {
        const char16_t *name;
        SQLBIGINT kind;
        SQLBIGINT sqlType;
    };
    std::vector<ProcedureColumn> procedureColumns;
    bool procedureColumnsFail = false;
    // Failed calls count too, because the counter is raised before procedureColumnsFail is looked
    // at.
    int procedureColumnCalls = 0;

    SQLRETURN ProcedureColumnsW(SQLHSTMT statement, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
        SQLWCHAR *procedure, SQLSMALLINT procedureLength, SQLWCHAR *, SQLSMALLINT) override
    {
        ++procedureColumnCalls;
        if (procedureColumnsFail) {
            // Stored under the statement handle before SQL_ERROR is returned, so that the
            // diagnostics are in place when the caller asks for them.
            diagnostics[statement] = {OdbcDiagRecord{u"42000", 2812, u"Stored procedure not found."}};
            return SQL_ERROR;
        }
        // The requested name is only echoed into PROCEDURE_NAME. It filters nothing, so whatever
        // procedure is asked for gets the same scripted columns.
        const std::u16string name = OdbcText::Out(procedure, procedureLength);
        Result result;
        // The columns are added in the order in which the row initialiser below lists its cells; a
        // new column needs a cell at the same position.
        for (const char16_t *column : {u"PROCEDURE_CAT", u"PROCEDURE_SCHEM", u"PROCEDURE_NAME", u"COLUMN_NAME"})
            result.columns.push_back(TextColumn(column));
        for (const char16_t *column : {u"COLUMN_TYPE", u"DATA_TYPE"})
            result.columns.push_back(IntColumn(column));
        result.columns.push_back(TextColumn(u"TYPE_NAME"));
        result.columns.push_back(IntColumn(u"COLUMN_SIZE"));
        for (const ProcedureColumn &column : procedureColumns) {
            // SQL_INTEGER is reported as int with size 10. Any other type becomes varchar with
            // size 30, even a numeric one, while DATA_TYPE still carries the scripted sqlType.
            const bool number = column.sqlType == SQL_INTEGER;
            result.rows.push_back({kNull, T(u"dbo"), name, T(column.name), column.kind, column.sqlType,
                T(number ? u"int" : u"varchar"), SQLBIGINT(number ? 10 : 30)});
        }
        Play(result);
        return SQL_SUCCESS;
    }
};

inline AttributeMap SybaseAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, SybaseASEConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"ase.test"}, {DataConnectionAttrs::attrPort, u"5000"},
        {DataConnectionAttrs::attrDatabase, u"sales"}, {DataConnectionAttrs::attrUsername, u"me"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kSybasePassword)}};
}

inline RefCntPtr<IProtocol> NewSybaseProtocol(const AttributeMap &attributes)
{
    return new SybaseASEProtocol(attributes);
}

// The scripted server in place of the process's driver manager, and a session pool.
class SybaseScriptedTest : public FrameTest::ScriptedSessionTest<SybaseScriptedApi>
{
protected:
    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        Protocol::RegisterProtocol(SybaseASEConstants::valueClassAttr, &NewSybaseProtocol,
            &SybaseASEProtocol::NormalizeConnectionInfo, &SybaseASEProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr);
    }
};

} // namespace SybaseTest
