/*
 * Answers ODBC calls from fields that a test fills beforehand and records what the code under test
 * passes in. DriverConnectW copies the scripted diagnostics to the connection handle, where
 * GetDiagRecW finds them. SetStmtAttrW and BindCol keep the caller's pointers, and Fetch hands
 * them to the test's callback, which can write rows straight into the caller's buffers, so both
 * have to be called before Fetch. A derived class adds version texts for GetInfoW, and a helper
 * opens a connection and runs a query with a chosen block size.
 */
#pragma once

// A FakeOdbcApi that plays one driver: handles are handed out, the driver list names one
// driver, connecting and the result description follow a script, and every call is counted.
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcDiagnostics.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "tests/platform/cordata/FakeOdbcApi.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

class ScriptedOdbcApi : public FakeOdbcApi
{
public:
    static constexpr const char16_t *kDriverName = u"Scripted Driver";

    // One result column as DescribeColW and ColAttributeW report it; its position in the vector
    // plus one is its ODBC column number.
    struct Column
    {
        TString name;
        SQLSMALLINT sqlType;
        SQLULEN size;
        SQLSMALLINT digits;
        SQLSMALLINT nullable;
        bool isUnsigned;
    };
    // The arguments of one BindCol call. The pointers belong to the code under test, so its
    // buffers must still be alive when the fetch callback writes through them.
    struct Binding
    {
        SQLSMALLINT cType;
        SQLPOINTER data;
        SQLLEN bufferLength;
        SQLLEN *indicators;
    };

    // Scripts.
    SQLRETURN connectResult = SQL_SUCCESS;
    // Records by handle, in the order GetDiagRecW numbers them. A test can add to it for a handle
    // it knows, but connecting replaces the entry of the connection handle.
    std::map<SQLHANDLE, std::vector<OdbcDiagRecord>> diagnostics;
    // Kept apart from the map above because the connection handle has no value until AllocHandle
    // has run; DriverConnectW files these under it.
    std::vector<OdbcDiagRecord> connectDiagnostics;
    std::vector<Column> columns;
    // Called for each SQLFetch with the bindings so far; returns the call's result.
    std::function<SQLRETURN(std::map<SQLUSMALLINT, Binding> &, SQLULEN *rowsFetched, SQLUSMALLINT *rowStatus)> fetch;

    // The one driver the driver list names.
    TString listedDriver = kDriverName;
    // What the code under test did.
    std::map<SQLINTEGER, SQLULEN> connectAttributes;
    // Values are kept as integers even where the attribute is a pointer, such as the rows-fetched
    // counter; Fetch casts those back.
    std::map<SQLINTEGER, SQLULEN> statementAttributes;
    std::vector<TString> connectStrings;
    SQLUSMALLINT completion = 0;
    // True if the last connect passed an output buffer or a nonzero length for one.
    bool outputBufferGiven = false;
    int cancels = 0;

    SQLRETURN AllocHandle(SQLSMALLINT handleType, SQLHANDLE, SQLHANDLE *outputHandle) override
    {
        // The handle value is the count of handles so far: the first is 1, the second 2. It is
        // pushed before it is counted, so no handle equals SQL_NULL_HANDLE, and since freeing
        // removes nothing, no value is given out twice.
        m_handles.push_back(handleType);
        *outputHandle = reinterpret_cast<SQLHANDLE>(static_cast<std::uintptr_t>(m_handles.size()));
        // DriverConnectW files its diagnostics under the connection handle allocated last,
        // whichever handle it is called with.
        if (handleType == SQL_HANDLE_DBC)
            m_connection = *outputHandle;
        return SQL_SUCCESS;
    }
    SQLRETURN FreeHandle(SQLSMALLINT, SQLHANDLE) override { return SQL_SUCCESS; }
    SQLRETURN SetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) override { return SQL_SUCCESS; }
    SQLRETURN SetConnectAttrW(SQLHDBC, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) override
    {
        // ODBC passes integer attributes inside the pointer argument itself, so the pointer's
        // value is the setting.
        connectAttributes[attribute] = reinterpret_cast<std::uintptr_t>(value);
        return SQL_SUCCESS;
    }
    SQLRETURN DriverConnectW(SQLHDBC, SQLHWND, SQLWCHAR *text, SQLSMALLINT length, SQLWCHAR *out, SQLSMALLINT outLength,
        SQLSMALLINT *, SQLUSMALLINT driverCompletion) override
    {
        // Recorded before the scripted result is returned, so a test can check the string of a
        // failed connect too.
        connectStrings.push_back(OdbcText::Out(text, length));
        completion = driverCompletion;
        outputBufferGiven = out != nullptr || outLength != 0;
        diagnostics[m_connection] = connectDiagnostics;
        return connectResult;
    }
    SQLRETURN Disconnect(SQLHDBC) override { return SQL_SUCCESS; }
    SQLRETURN DriversW(SQLHENV, SQLUSMALLINT direction, SQLWCHAR *description, SQLSMALLINT descriptionBuffer,
        SQLSMALLINT *descriptionLength, SQLWCHAR *attributes, SQLSMALLINT attributesBuffer,
        SQLSMALLINT *attributesLength) override
    {
        // The list has one entry: the first call yields it, and a following SQL_FETCH_NEXT gets
        // SQL_NO_DATA, which ends the caller's loop.
        if (direction != SQL_FETCH_FIRST)
            return SQL_NO_DATA;
        *descriptionLength = static_cast<SQLSMALLINT>(Copy(listedDriver, description, descriptionBuffer));
        // A caller that wants names only passes no attribute buffer, as SQLDriversW allows.
        if (attributesLength)
            *attributesLength = static_cast<SQLSMALLINT>(Copy(u"Driver=/opt/scripted.so", attributes, attributesBuffer));
        return SQL_SUCCESS;
    }
    SQLRETURN DataSourcesW(
        SQLHENV, SQLUSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLWCHAR *, SQLSMALLINT, SQLSMALLINT *) override
    {
        return SQL_NO_DATA;
    }
    SQLRETURN GetDiagRecW(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT recordNumber, SQLWCHAR *sqlState,
        SQLINTEGER *nativeError, SQLWCHAR *message, SQLSMALLINT bufferLength, SQLSMALLINT *messageLength) override
    {
        // Looking up a handle without records adds an empty list, which then answers SQL_NO_DATA.
        const std::vector<OdbcDiagRecord> &records = diagnostics[handle];
        // Record numbers count from 1. With two records, 1 and 2 are answered and 3 ends the
        // caller's loop.
        if (recordNumber > static_cast<SQLSMALLINT>(records.size()))
            return SQL_NO_DATA;
        const OdbcDiagRecord &record = records[recordNumber - 1];
        // An SQLSTATE has five characters, so six units leave room for the terminator.
        Copy(record.sqlState, sqlState, 6);
        *nativeError = record.nativeError;
        *messageLength = static_cast<SQLSMALLINT>(Copy(record.message, message, bufferLength));
        return SQL_SUCCESS;
    }

    SQLRETURN ExecDirectW(SQLHSTMT, SQLWCHAR *, SQLINTEGER) override { return SQL_SUCCESS; }
    SQLRETURN PrepareW(SQLHSTMT, SQLWCHAR *, SQLINTEGER) override { return SQL_SUCCESS; }
    SQLRETURN Execute(SQLHSTMT) override { return SQL_SUCCESS; }
    SQLRETURN NumResultCols(SQLHSTMT, SQLSMALLINT *columnCount) override
    {
        *columnCount = static_cast<SQLSMALLINT>(columns.size());
        return SQL_SUCCESS;
    }
    SQLRETURN DescribeColW(SQLHSTMT, SQLUSMALLINT columnNumber, SQLWCHAR *name, SQLSMALLINT bufferLength,
        SQLSMALLINT *nameLength, SQLSMALLINT *dataType, SQLULEN *columnSize, SQLSMALLINT *decimalDigits,
        SQLSMALLINT *nullable) override
    {
        // ODBC columns count from 1 here. A number beyond the script makes at() throw
        // std::out_of_range, which fails the test instead of reading past the vector.
        const Column &column = columns.at(columnNumber - 1);
        *nameLength = static_cast<SQLSMALLINT>(Copy(column.name, name, bufferLength));
        *dataType = column.sqlType;
        *columnSize = column.size;
        *decimalDigits = column.digits;
        *nullable = column.nullable;
        return SQL_SUCCESS;
    }
    SQLRETURN ColAttributeW(SQLHSTMT, SQLUSMALLINT columnNumber, SQLUSMALLINT field, SQLPOINTER, SQLSMALLINT,
        SQLSMALLINT *, SQLLEN *numeric) override
    {
        // Signedness is the one attribute scripted; a request for another gets an error, not an
        // invented value.
        if (field != SQL_DESC_UNSIGNED)
            return SQL_ERROR;
        *numeric = columns.at(columnNumber - 1).isUnsigned ? SQL_TRUE : SQL_FALSE;
        return SQL_SUCCESS;
    }
    SQLRETURN SetStmtAttrW(SQLHSTMT, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) override
    {
        statementAttributes[attribute] = reinterpret_cast<std::uintptr_t>(value);
        return SQL_SUCCESS;
    }
    SQLRETURN BindCol(SQLHSTMT, SQLUSMALLINT columnNumber, SQLSMALLINT cType, SQLPOINTER data, SQLLEN bufferLength,
        SQLLEN *indicators) override
    {
        // Binding a column again replaces its earlier entry. FreeStmt leaves the map alone, so
        // bindings last as long as this object.
        m_bindings[columnNumber] = Binding{cType, data, bufferLength, indicators};
        return SQL_SUCCESS;
    }
    SQLRETURN Fetch(SQLHSTMT) override
    {
        // Without a callback the result has columns but no rows.
        if (!fetch)
            return SQL_NO_DATA;
        // An attribute that was never set reads as 0 and so reaches the callback as a null
        // pointer; a callback must check for that unless the code under test sets both.
        return fetch(m_bindings, reinterpret_cast<SQLULEN *>(statementAttributes[SQL_ATTR_ROWS_FETCHED_PTR]),
            reinterpret_cast<SQLUSMALLINT *>(statementAttributes[SQL_ATTR_ROW_STATUS_PTR]));
    }
    SQLRETURN MoreResults(SQLHSTMT) override { return SQL_NO_DATA; }
    SQLRETURN RowCount(SQLHSTMT, SQLLEN *rowCount) override
    {
        *rowCount = 0;
        return SQL_SUCCESS;
    }
    SQLRETURN FreeStmt(SQLHSTMT, SQLUSMALLINT) override { return SQL_SUCCESS; }
    SQLRETURN Cancel(SQLHSTMT) override
    {
        ++cancels;
        return SQL_SUCCESS;
    }

    // Writes UTF-16 text with a terminator into a buffer of bufferUnits (or bytes for the
    // byte-counted calls, which the callers size generously); returns the full length.
    static std::size_t Copy(const std::u16string &text, SQLWCHAR *buffer, SQLSMALLINT bufferUnits)
    {
        if (buffer && bufferUnits > 0) {
            // One unit is held back for the terminator. Ten units of text in a buffer of five copy
            // four and a zero, while the return value is still 10, which tells the caller that the
            // text was cut.
            const std::size_t copied = std::min<std::size_t>(text.size(), static_cast<std::size_t>(bufferUnits) - 1);
            std::copy_n(text.begin(), copied, buffer);
            buffer[copied] = 0;
        }
        return text.size();
    }

private:
    // The type of each handle given out; the size of the list supplies the next handle value.
    std::vector<SQLSMALLINT> m_handles;
    SQLHANDLE m_connection = SQL_NULL_HANDLE;
    std::map<SQLUSMALLINT, Binding> m_bindings;
};

// The scripted driver with texts for its version answers (SQLGetInfoW); numeric answers are not
// scripted and fail, as does a text asked for without room for its length.
class VersionedOdbcApi : public ScriptedOdbcApi
{
public:
    TString driverFile = u"libcortest-scripted.so";
    TString driverVersion = u"01.02.0003";
    TString dbmsName = u"Scripted";
    TString dbmsVersion = u"15.4";

    SQLRETURN GetInfoW(
        SQLHDBC, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferBytes, SQLSMALLINT *lengthBytes) override
    {
        const TString *text = nullptr;
        // Declared outside the switch because text may point to it until the copy below is done.
        const TString quote(u"\"");
        switch (infoType) {
        case SQL_DRIVER_NAME:
            text = &driverFile;
            break;
        case SQL_DRIVER_VER:
            text = &driverVersion;
            break;
        case SQL_DBMS_NAME:
            text = &dbmsName;
            break;
        case SQL_DBMS_VER:
            text = &dbmsVersion;
            break;
        case SQL_IDENTIFIER_QUOTE_CHAR:
            text = &quote;
            break;
        default:
            break;
        }
        // A null text means that the switch knew no answer for this infoType.
        if (!text || !lengthBytes)
            return SQL_ERROR;
        // SQLGetInfoW counts in bytes but Copy counts in units, hence the division here and the
        // multiplication below. With two-byte units, "15.4" is reported as 8 bytes, without its
        // terminator.
        Copy(*text, static_cast<SQLWCHAR *>(value), static_cast<SQLSMALLINT>(bufferBytes / sizeof(SQLWCHAR)));
        *lengthBytes = static_cast<SQLSMALLINT>(text->size() * sizeof(SQLWCHAR));
        return SQL_SUCCESS;
    }
};

// A query on a new link to the scripted driver of the environment, its rows fetched blockRows at a
// time; the result keeps the link.
inline RefCntPtr<OdbcTupleSource> RunScriptedQuery(OdbcEnvironment &environment, std::size_t blockRows)
{
    OdbcQueryOptions options;
    options.blockRows = blockRows;
    // The braces around the driver name are connection string quoting, which lets it contain a
    // blank.
    return OdbcConnection::Open(environment, TString(u"DRIVER={") + ScriptedOdbcApi::kDriverName + u"}")
        ->Execute(u"SELECT", options);
}
