#pragma once

// A SQL Server as a scripted driver manager plays it: the version answers, one result per
// statement (chosen by a text the statement holds), statements that fail on cue, and every
// statement recorded in order.
#include "connectors/infrastructure/SQLServerProvider.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/platform/cordata/ScriptedOdbcApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <variant>

namespace SQLServerTest {

// One value as the server sends it: NULL, an integer or a text.
using Cell = std::variant<std::monostate, SQLBIGINT, std::u16string>;

struct Result
{
    std::vector<ScriptedOdbcApi::Column> columns;
    std::vector<std::vector<Cell>> rows;
};

// A text column and an integer column of a result.
inline const Cell kNull = std::monostate{};
inline Cell T(const char16_t *text)
{
    return std::u16string(text);
}

inline ScriptedOdbcApi::Column TextColumn(const TString &name)
{
    return {name, SQL_WVARCHAR, 256, 0, SQL_NULLABLE, false};
}
inline ScriptedOdbcApi::Column IntColumn(const TString &name)
{
    return {name, SQL_INTEGER, 10, 0, SQL_NULLABLE, false};
}

class SQLServerScriptedApi : public VersionedOdbcApi
{
public:
    SQLServerScriptedApi()
    {
        driverFile = u"libcortest-tds.so";
        driverVersion = u"17.10.0005";
        dbmsName = u"Microsoft SQL Server";
        dbmsVersion = u"15.00.2000";
    }

    // The result of the first entry whose text the statement holds; none: no result set.
    std::vector<std::pair<TString, Result>> answers;
    // The failure of a statement, by a text it holds (checked before the answers).
    std::vector<std::pair<TString, OdbcDiagRecord>> failures;
    std::vector<TString> executed;

    SQLRETURN EndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) override { return SQL_SUCCESS; }
    SQLRETURN ExecDirectW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        return Run(statement, OdbcText::Out(text, length));
    }
    SQLRETURN PrepareW(SQLHSTMT, SQLWCHAR *text, SQLINTEGER length) override
    {
        m_prepared = OdbcText::Out(text, length);
        return SQL_SUCCESS;
    }
    SQLRETURN Execute(SQLHSTMT statement) override { return Run(statement, m_prepared); }

    // How many statements held the text.
    int Executed(const TString &marker) const
    {
        int count = 0;
        for (const TString &sql : executed)
            count += sql.contains(marker) ? 1 : 0;
        return count;
    }
    // The last statement that held the text; empty when none did.
    TString LastWith(const TString &marker) const
    {
        for (auto it = executed.rbegin(); it != executed.rend(); ++it) {
            if (it->contains(marker))
                return *it;
        }
        return TString();
    }

protected:
    SQLRETURN Run(SQLHSTMT statement, const TString &sql)
    {
        executed.push_back(sql);
        columns.clear();
        fetch = nullptr;
        for (const auto &[marker, record] : failures) {
            if (sql.contains(marker)) {
                diagnostics[statement] = {record};
                return SQL_ERROR;
            }
        }
        for (const auto &[marker, result] : answers) {
            if (sql.contains(marker)) {
                Play(result);
                break;
            }
        }
        return SQL_SUCCESS;
    }

    // Hands out the rows, as many to a fetch as the row-array size asks, into what is bound.
    void Play(const Result &result)
    {
        columns = result.columns;
        fetch = [this, rows = result.rows, next = std::size_t{0}](
                    std::map<SQLUSMALLINT, Binding> &bindings, SQLULEN *rowsFetched, SQLUSMALLINT *status) mutable {
            if (next == rows.size())
                return static_cast<SQLRETURN>(SQL_NO_DATA);
            const std::size_t count =
                std::min<std::size_t>(statementAttributes.at(SQL_ATTR_ROW_ARRAY_SIZE), rows.size() - next);
            for (std::size_t rowIndex = 0; rowIndex < count; ++rowIndex) {
                status[rowIndex] = SQL_ROW_SUCCESS;
                const std::vector<Cell> &row = rows[next + rowIndex];
                for (std::size_t column = 0; column < row.size(); ++column)
                    Write(bindings.at(static_cast<SQLUSMALLINT>(column + 1)), rowIndex, row[column]);
            }
            *rowsFetched = count;
            next += count;
            return static_cast<SQLRETURN>(SQL_SUCCESS);
        };
    }

    static void Write(const Binding &binding, std::size_t rowIndex, const Cell &cell)
    {
        auto *target = static_cast<char *>(binding.data) + rowIndex * static_cast<std::size_t>(binding.bufferLength);
        if (std::holds_alternative<std::monostate>(cell)) {
            binding.indicators[rowIndex] = SQL_NULL_DATA;
        } else if (const auto *number = std::get_if<SQLBIGINT>(&cell)) {
            std::memcpy(target, number, sizeof *number);
            binding.indicators[rowIndex] = sizeof *number;
        } else {
            const std::u16string &text = std::get<std::u16string>(cell);
            const std::size_t bytes = text.size() * sizeof(char16_t);
            std::memcpy(target, text.data(), bytes);
            std::memset(target + bytes, 0, sizeof(char16_t));
            binding.indicators[rowIndex] = static_cast<SQLLEN>(bytes);
        }
    }

    TString m_prepared;
};

inline constexpr const char16_t *kEditionQuery = u"SERVERPROPERTY('EngineEdition')";
inline constexpr const char16_t *kEditionKey = u"SQL Server Edition";
inline constexpr char kTdsPassword[] = "Tds-Secret-4";

inline Result Edition(Cell value)
{
    return {{IntColumn(u"EngineEdition")}, {{std::move(value)}}};
}

inline AttributeMap TdsAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, SQLServerConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"tds.test"}, {DataConnectionAttrs::attrDatabase, u"sales"},
        {DataConnectionAttrs::attrUsername, u"me"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kTdsPassword)},
        {DataConnectionAttrs::attrExpectedDriverVersion, ScriptedOdbcApi::kDriverName}};
}

// One column of the connection metadata with the date attributes given.
inline std::shared_ptr<const DataConnection::MetadataList> DateColumns(bool dateTime2OrDate, bool dateTime2)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(u"stamp"), 0, DT_DATETIME);
    column.SetAttribute(SQLServerConstants::attrIsDateTime2orDate, DataValue(dateTime2OrDate));
    column.SetAttribute(SQLServerConstants::attrIsDateTime2, DataValue(dateTime2));
    return std::make_shared<const DataConnection::MetadataList>(DataConnection::MetadataList{column});
}

// A connection of the class over the scripted server, its protocol made by the dispatcher.
class ScriptedServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dispatcher itself: the catalogue's constructor opens links on worker threads, whose
        // last reference may go after this test's driver manager has.
        Protocol::RegisterProtocol(SQLServerConstants::valueClassAttr, &SQLServerProtocolDispatcher::NewProtocol,
            &SQLServerProtocolDispatcher::NormalizeConnectionInfo, &SQLServerProtocolDispatcher::DetectDriverBitness,
            &SQLServerProtocolDispatcher::MatchesConnectionAttr);
        DataConnection::ForgetProtocolGroupsForTesting();
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
        m_session->SetProtocolPool(m_pool);
        m_api.answers = {{kEditionQuery, Edition(SQLBIGINT(3))}};
    }
    void TearDown() override
    {
        m_pool->CloseAllProtocols();
        ODBCProtocolImpl::SetEnvironmentForTesting(nullptr);
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    RefCntPtr<SQLServerConnection> Connected(const AttributeMap &attributes = TdsAttributes(),
        std::shared_ptr<const DataConnection::MetadataList> metadata = nullptr)
    {
        RefCntPtr<SQLServerConnection> connection(new SQLServerConnection(attributes));
        if (metadata)
            connection->SetConnectionMetadata(std::move(metadata), true);
        connection->Connect(false);
        return connection;
    }

    static bool EditionStored(const SQLServerConnection &connection)
    {
        return DataConnection::IsProtocolGroupCapabilityDefined(connection.GetConnectionAttributes(), kEditionKey);
    }

    FrameTest::PlatformLog m_log;
    SQLServerScriptedApi m_api;
    OdbcEnvironment m_environment{m_api};
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

} // namespace SQLServerTest
