#pragma once

// A Hive server and its driver manager played through the scripted driver: the drivers listed
// (names with their registered versions), the DBMS version, the rows each statement answers (one
// column of text, NULL or a number), statements that fail on cue, and every statement run.
#include "tests/platform/cordata/ScriptedOdbcApi.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace HiveTest {

class HiveScriptedApi : public ScriptedOdbcApi
{
public:
    // One row's value: text, NULL (empty) or, in an integer column, a number.
    using Cell = std::optional<TString>;
    struct Answer
    {
        std::vector<Cell> rows;
        // The column is a BIGINT, each cell its decimal text.
        bool integer = false;
    };

    TString dbmsVersion = u"0.13.0";
    TString driverVersion = u"02.01.0000";
    // Listed drivers and their registrations' "DriverVersion" (empty: none).
    std::vector<std::pair<TString, TString>> drivers{{kDriverName, TString()}};
    // Answers by the statement's exact text; others answer no rows.
    std::vector<std::pair<TString, Answer>> answers;
    // The failure of a statement that holds the marker.
    std::vector<std::pair<TString, OdbcDiagRecord>> failures;
    // The result columns a prepared statement describes, by its exact text.
    std::vector<std::pair<TString, std::vector<TString>>> described;
    // A statement holding this makes the driver throw, as no ODBC failure does.
    TString throwOn;
    std::vector<TString> executed;

    // Drivers whose links fail as a driver that cannot be loaded (IM003).
    std::vector<TString> unloadable;
    // Links refused as a wrong password is (28000).
    bool refuseSignIn = false;
    // The driver does not tell the server's version: an open link fails its session's start.
    bool withoutServerVersion = false;
    // The column listings (SQLColumns) in turn: each its rows of the listing's 18 columns as text;
    // past the last, none. Each listing first calls onColumnListing.
    std::vector<std::vector<std::vector<TString>>> columnListings;
    std::function<void()> onColumnListing;
    int columnListingCalls = 0;
    // The links open now and the connection handles not freed.
    std::set<SQLHANDLE> openLinks;
    int connectionHandles = 0;

    HiveScriptedApi() { connectDiagnostics = {}; }

    // Links open on several threads at once (the candidate drivers' attempts): the calls of a
    // connect are serialised here.
    SQLRETURN AllocHandle(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE *output) override
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        connectionHandles += handleType == SQL_HANDLE_DBC ? 1 : 0;
        return ScriptedOdbcApi::AllocHandle(handleType, input, output);
    }
    SQLRETURN FreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) override
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        connectionHandles -= handleType == SQL_HANDLE_DBC ? 1 : 0;
        return ScriptedOdbcApi::FreeHandle(handleType, handle);
    }
    SQLRETURN Disconnect(SQLHDBC connection) override
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        openLinks.erase(connection);
        return ScriptedOdbcApi::Disconnect(connection);
    }
    SQLRETURN SetConnectAttrW(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return ScriptedOdbcApi::SetConnectAttrW(connection, attribute, value, length);
    }
    SQLRETURN DriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR *text, SQLSMALLINT length, SQLWCHAR *out,
        SQLSMALLINT outLength, SQLSMALLINT *outWritten, SQLUSMALLINT driverCompletion) override
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const TString connectString = OdbcText::Out(text, length);
        SQLRETURN result = ScriptedOdbcApi::DriverConnectW(
            connection, window, text, length, out, outLength, outWritten, driverCompletion);
        for (const TString &driver : unloadable) {
            if (connectString.contains(u"DRIVER={" + driver + u"}")) {
                diagnostics[connection] = {{u"IM003", 0, u"[unixODBC]Specified driver could not be loaded"}};
                result = SQL_ERROR;
            }
        }
        if (refuseSignIn) {
            diagnostics[connection] = {{u"28000", 0, u"password authentication failed"}};
            result = SQL_ERROR;
        }
        if (SQL_SUCCEEDED(result))
            openLinks.insert(connection);
        return result;
    }
    SQLRETURN GetDiagRecW(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recordNumber, SQLWCHAR *sqlState,
        SQLINTEGER *nativeError, SQLWCHAR *message, SQLSMALLINT bufferLength, SQLSMALLINT *messageLength) override
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return ScriptedOdbcApi::GetDiagRecW(
            handleType, handle, recordNumber, sqlState, nativeError, message, bufferLength, messageLength);
    }

    int Executed(const TString &text) const
    {
        int count = 0;
        for (const TString &sql : executed)
            count += sql == text ? 1 : 0;
        return count;
    }

    SQLRETURN GetInfoW(
        SQLHDBC, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferBytes, SQLSMALLINT *lengthBytes) override
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        std::optional<TString> text;
        switch (infoType) {
        case SQL_DRIVER_NAME:
            text = u"libcortest-hive.so";
            break;
        case SQL_DRIVER_VER:
            text = driverVersion;
            break;
        case SQL_DBMS_NAME:
            text = u"Apache Hive";
            break;
        case SQL_DBMS_VER:
            if (!withoutServerVersion)
                text = dbmsVersion;
            break;
        case SQL_IDENTIFIER_QUOTE_CHAR:
            text = u"`";
            break;
        default:
            break;
        }
        if (!text || !lengthBytes)
            return SQL_ERROR;
        Copy(*text, static_cast<SQLWCHAR *>(value), static_cast<SQLSMALLINT>(bufferBytes / sizeof(SQLWCHAR)));
        *lengthBytes = static_cast<SQLSMALLINT>(text->size() * sizeof(SQLWCHAR));
        return SQL_SUCCESS;
    }
    SQLRETURN EndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) override { return SQL_SUCCESS; }

    SQLRETURN DriversW(SQLHENV, SQLUSMALLINT direction, SQLWCHAR *description, SQLSMALLINT descriptionBuffer,
        SQLSMALLINT *descriptionLength, SQLWCHAR *attributes, SQLSMALLINT attributesBuffer,
        SQLSMALLINT *attributesLength) override
    {
        const std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (direction == SQL_FETCH_FIRST)
            m_nextDriver = 0;
        if (m_nextDriver >= drivers.size())
            return SQL_NO_DATA;
        const auto &[name, version] = drivers[m_nextDriver++];
        *descriptionLength = static_cast<SQLSMALLINT>(Copy(name, description, descriptionBuffer));
        // Attribute pairs end with a NUL each, the list with a second one.
        std::u16string pairs = u"Driver=/opt/cortest-hive.so";
        pairs.push_back(u'\0');
        if (!version.empty()) {
            pairs += u"DriverVersion=" + version;
            pairs.push_back(u'\0');
        }
        if (attributesLength)
            *attributesLength = static_cast<SQLSMALLINT>(CopyPairs(pairs, attributes, attributesBuffer));
        return SQL_SUCCESS;
    }

    SQLRETURN ExecDirectW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        const TString sql = OdbcText::Out(text, length);
        executed.push_back(sql);
        if (!throwOn.empty() && sql.contains(throwOn))
            throw std::runtime_error("the scripted driver broke down");
        for (const auto &[marker, record] : failures) {
            if (sql.contains(marker)) {
                diagnostics[statement] = {record};
                return SQL_ERROR;
            }
        }
        Answer answer;
        for (const auto &[statementText, scripted] : answers) {
            if (statementText == sql)
                answer = scripted;
        }
        Script(answer);
        return SQL_SUCCESS;
    }

    SQLRETURN ColumnsW(SQLHSTMT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *,
        SQLSMALLINT) override
    {
        if (onColumnListing)
            onColumnListing();
        const std::size_t call = static_cast<std::size_t>(columnListingCalls++);
        ScriptText(18, call < columnListings.size() ? columnListings[call] : std::vector<std::vector<TString>>{});
        return SQL_SUCCESS;
    }

    SQLRETURN PrepareW(SQLHSTMT, SQLWCHAR *text, SQLINTEGER length) override
    {
        const TString sql = OdbcText::Out(text, length);
        columns.clear();
        for (const auto &[statementText, names] : described) {
            if (statementText != sql)
                continue;
            for (const TString &name : names)
                columns.push_back({name, SQL_WVARCHAR, 64, 0, SQL_NULLABLE, false});
        }
        return SQL_SUCCESS;
    }

private:
    static std::size_t CopyPairs(const std::u16string &pairs, SQLWCHAR *buffer, SQLSMALLINT bufferUnits)
    {
        if (!buffer || bufferUnits <= 0)
            return pairs.size();
        const std::size_t copied = std::min<std::size_t>(pairs.size(), static_cast<std::size_t>(bufferUnits) - 1);
        std::copy_n(pairs.begin(), copied, buffer);
        buffer[copied] = 0;
        return copied;
    }

    void Script(const Answer &answer)
    {
        columns = {{u"_col0", static_cast<SQLSMALLINT>(answer.integer ? SQL_BIGINT : SQL_WVARCHAR),
            static_cast<SQLULEN>(answer.integer ? 19 : 512), 0, SQL_NULLABLE, false}};
        fetch = [this, answer, next = std::size_t{0}](
                    std::map<SQLUSMALLINT, Binding> &bindings, SQLULEN *rowsFetched, SQLUSMALLINT *status) mutable {
            if (next == answer.rows.size())
                return static_cast<SQLRETURN>(SQL_NO_DATA);
            const std::size_t count =
                std::min<std::size_t>(statementAttributes.at(SQL_ATTR_ROW_ARRAY_SIZE), answer.rows.size() - next);
            const Binding &binding = bindings.at(1);
            for (std::size_t rowIndex = 0; rowIndex < count; ++rowIndex) {
                const Cell &cell = answer.rows[next + rowIndex];
                status[rowIndex] = SQL_ROW_SUCCESS;
                auto *target =
                    static_cast<char *>(binding.data) + rowIndex * static_cast<std::size_t>(binding.bufferLength);
                if (!cell) {
                    binding.indicators[rowIndex] = SQL_NULL_DATA;
                } else if (answer.integer) {
                    const SQLBIGINT number = cell->toLongLong();
                    std::memcpy(target, &number, sizeof number);
                    binding.indicators[rowIndex] = sizeof number;
                } else {
                    const std::size_t bytes = std::min<std::size_t>(
                        cell->size() * sizeof(char16_t), static_cast<std::size_t>(binding.bufferLength));
                    std::memcpy(target, cell->data(), bytes);
                    binding.indicators[rowIndex] = static_cast<SQLLEN>(cell->size() * sizeof(char16_t));
                }
            }
            *rowsFetched = count;
            next += count;
            return static_cast<SQLRETURN>(SQL_SUCCESS);
        };
    }

    // Rows of text columns, each bound column filled from its row's cell.
    void ScriptText(std::size_t columnCount, std::vector<std::vector<TString>> rows)
    {
        columns.clear();
        for (std::size_t index = 0; index < columnCount; ++index)
            columns.push_back({TString(u"c") + TString::number(static_cast<int>(index + 1)), SQL_WVARCHAR, 128, 0,
                SQL_NULLABLE, false});
        fetch = [this, rows = std::move(rows), next = std::size_t{0}](
                    std::map<SQLUSMALLINT, Binding> &bindings, SQLULEN *rowsFetched, SQLUSMALLINT *status) mutable {
            if (next == rows.size())
                return static_cast<SQLRETURN>(SQL_NO_DATA);
            const std::size_t count =
                std::min<std::size_t>(statementAttributes.at(SQL_ATTR_ROW_ARRAY_SIZE), rows.size() - next);
            for (std::size_t rowIndex = 0; rowIndex < count; ++rowIndex) {
                status[rowIndex] = SQL_ROW_SUCCESS;
                const std::vector<TString> &row = rows[next + rowIndex];
                for (auto &[column, binding] : bindings) {
                    const TString cell = column <= row.size() ? row[column - 1] : TString();
                    auto *target =
                        static_cast<char *>(binding.data) + rowIndex * static_cast<std::size_t>(binding.bufferLength);
                    const std::size_t bytes = std::min<std::size_t>(
                        cell.size() * sizeof(char16_t), static_cast<std::size_t>(binding.bufferLength));
                    std::memcpy(target, cell.data(), bytes);
                    binding.indicators[rowIndex] = static_cast<SQLLEN>(cell.size() * sizeof(char16_t));
                }
            }
            *rowsFetched = count;
            next += count;
            return static_cast<SQLRETURN>(SQL_SUCCESS);
        };
    }

    std::recursive_mutex m_mutex;
    std::size_t m_nextDriver = 0;
};

// A builder's parts as the connection string joins them.
inline std::string Joined(const std::vector<TString> &parts)
{
    std::string text;
    for (const TString &part : parts)
        text += (text.empty() ? "" : ";") + part.toUtf8();
    return text;
}

// The answer of the rows, in order.
inline HiveScriptedApi::Answer Rows(std::vector<HiveScriptedApi::Cell> rows, bool integer = false)
{
    return HiveScriptedApi::Answer{std::move(rows), integer};
}

} // namespace HiveTest
