#include "platform/cordata/OdbcApi.h"

#include "platform/cordatamodel/DataSourceException.h"

#include <limits>

namespace {

// Forwards every call to the unixODBC driver manager.
class UnixOdbcApi final : public OdbcApi
{
public:
    SQLRETURN AllocHandle(SQLSMALLINT handleType, SQLHANDLE inputHandle, SQLHANDLE *outputHandle) override
    {
        return SQLAllocHandle(handleType, inputHandle, outputHandle);
    }
    SQLRETURN FreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) override
    {
        return SQLFreeHandle(handleType, handle);
    }
    SQLRETURN SetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override
    {
        return SQLSetEnvAttr(environment, attribute, value, length);
    }
    SQLRETURN SetConnectAttrW(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override
    {
        return ::SQLSetConnectAttrW(connection, attribute, value, length);
    }
    SQLRETURN GetConnectAttrW(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
        SQLINTEGER *length) override
    {
        return ::SQLGetConnectAttrW(connection, attribute, value, bufferLength, length);
    }
    SQLRETURN DriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR *inConnectString, SQLSMALLINT inLength,
        SQLWCHAR *outConnectString, SQLSMALLINT outBufferLength, SQLSMALLINT *outLength,
        SQLUSMALLINT completion) override
    {
        return ::SQLDriverConnectW(
            connection, window, inConnectString, inLength, outConnectString, outBufferLength, outLength, completion);
    }
    SQLRETURN Disconnect(SQLHDBC connection) override { return SQLDisconnect(connection); }
    SQLRETURN GetInfoW(SQLHDBC connection, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
        SQLSMALLINT *length) override
    {
        return ::SQLGetInfoW(connection, infoType, value, bufferLength, length);
    }
    SQLRETURN EndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completionType) override
    {
        return SQLEndTran(handleType, handle, completionType);
    }
    SQLRETURN ExecDirectW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        return ::SQLExecDirectW(statement, text, length);
    }
    SQLRETURN PrepareW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        return ::SQLPrepareW(statement, text, length);
    }
    SQLRETURN Execute(SQLHSTMT statement) override { return SQLExecute(statement); }
    SQLRETURN BindParameter(SQLHSTMT statement, SQLUSMALLINT parameterNumber, SQLSMALLINT inputOutputType,
        SQLSMALLINT valueType, SQLSMALLINT parameterType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
        SQLPOINTER parameterValue, SQLLEN bufferLength, SQLLEN *indicator) override
    {
        return SQLBindParameter(statement, parameterNumber, inputOutputType, valueType, parameterType, columnSize,
            decimalDigits, parameterValue, bufferLength, indicator);
    }
    SQLRETURN NumResultCols(SQLHSTMT statement, SQLSMALLINT *columnCount) override
    {
        return SQLNumResultCols(statement, columnCount);
    }
    SQLRETURN DescribeColW(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLWCHAR *columnName,
        SQLSMALLINT bufferLength, SQLSMALLINT *nameLength, SQLSMALLINT *dataType, SQLULEN *columnSize,
        SQLSMALLINT *decimalDigits, SQLSMALLINT *nullable) override
    {
        return ::SQLDescribeColW(statement, columnNumber, columnName, bufferLength, nameLength, dataType, columnSize,
            decimalDigits, nullable);
    }
    SQLRETURN ColAttributeW(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier,
        SQLPOINTER characterAttribute, SQLSMALLINT bufferLength, SQLSMALLINT *stringLength,
        SQLLEN *numericAttribute) override
    {
        return ::SQLColAttributeW(
            statement, columnNumber, fieldIdentifier, characterAttribute, bufferLength, stringLength, numericAttribute);
    }
    SQLRETURN SetStmtAttrW(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override
    {
        return ::SQLSetStmtAttrW(statement, attribute, value, length);
    }
    SQLRETURN BindCol(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
        SQLLEN bufferLength, SQLLEN *indicator) override
    {
        return SQLBindCol(statement, columnNumber, targetType, targetValue, bufferLength, indicator);
    }
    SQLRETURN Fetch(SQLHSTMT statement) override { return SQLFetch(statement); }
    SQLRETURN GetData(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
        SQLLEN bufferLength, SQLLEN *indicator) override
    {
        return SQLGetData(statement, columnNumber, targetType, targetValue, bufferLength, indicator);
    }
    SQLRETURN MoreResults(SQLHSTMT statement) override { return SQLMoreResults(statement); }
    SQLRETURN RowCount(SQLHSTMT statement, SQLLEN *rowCount) override { return SQLRowCount(statement, rowCount); }
    SQLRETURN FreeStmt(SQLHSTMT statement, SQLUSMALLINT option) override { return SQLFreeStmt(statement, option); }
    SQLRETURN Cancel(SQLHSTMT statement) override { return SQLCancel(statement); }
    SQLRETURN TablesW(SQLHSTMT statement, SQLWCHAR *catalog, SQLSMALLINT catalogLength, SQLWCHAR *schema,
        SQLSMALLINT schemaLength, SQLWCHAR *table, SQLSMALLINT tableLength, SQLWCHAR *tableType,
        SQLSMALLINT tableTypeLength) override
    {
        return ::SQLTablesW(
            statement, catalog, catalogLength, schema, schemaLength, table, tableLength, tableType, tableTypeLength);
    }
    SQLRETURN GetTypeInfoW(SQLHSTMT statement, SQLSMALLINT dataType) override
    {
        return ::SQLGetTypeInfoW(statement, dataType);
    }
    SQLRETURN ColumnsW(SQLHSTMT statement, SQLWCHAR *catalog, SQLSMALLINT catalogLength, SQLWCHAR *schema,
        SQLSMALLINT schemaLength, SQLWCHAR *table, SQLSMALLINT tableLength, SQLWCHAR *column,
        SQLSMALLINT columnLength) override
    {
        return ::SQLColumnsW(
            statement, catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength);
    }
    SQLRETURN ForeignKeysW(SQLHSTMT statement, SQLWCHAR *primaryCatalog, SQLSMALLINT primaryCatalogLength,
        SQLWCHAR *primarySchema, SQLSMALLINT primarySchemaLength, SQLWCHAR *primaryTable,
        SQLSMALLINT primaryTableLength, SQLWCHAR *foreignCatalog, SQLSMALLINT foreignCatalogLength,
        SQLWCHAR *foreignSchema, SQLSMALLINT foreignSchemaLength, SQLWCHAR *foreignTable,
        SQLSMALLINT foreignTableLength) override
    {
        return ::SQLForeignKeysW(statement, primaryCatalog, primaryCatalogLength, primarySchema, primarySchemaLength,
            primaryTable, primaryTableLength, foreignCatalog, foreignCatalogLength, foreignSchema, foreignSchemaLength,
            foreignTable, foreignTableLength);
    }
    SQLRETURN ProceduresW(SQLHSTMT statement, SQLWCHAR *catalog, SQLSMALLINT catalogLength, SQLWCHAR *schema,
        SQLSMALLINT schemaLength, SQLWCHAR *procedure, SQLSMALLINT procedureLength) override
    {
        return ::SQLProceduresW(statement, catalog, catalogLength, schema, schemaLength, procedure, procedureLength);
    }
    SQLRETURN ProcedureColumnsW(SQLHSTMT statement, SQLWCHAR *catalog, SQLSMALLINT catalogLength, SQLWCHAR *schema,
        SQLSMALLINT schemaLength, SQLWCHAR *procedure, SQLSMALLINT procedureLength, SQLWCHAR *column,
        SQLSMALLINT columnLength) override
    {
        return ::SQLProcedureColumnsW(
            statement, catalog, catalogLength, schema, schemaLength, procedure, procedureLength, column, columnLength);
    }
    SQLRETURN GetDiagRecW(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recordNumber, SQLWCHAR *sqlState,
        SQLINTEGER *nativeError, SQLWCHAR *message, SQLSMALLINT bufferLength, SQLSMALLINT *messageLength) override
    {
        return ::SQLGetDiagRecW(
            handleType, handle, recordNumber, sqlState, nativeError, message, bufferLength, messageLength);
    }
    SQLRETURN DriversW(SQLHENV environment, SQLUSMALLINT direction, SQLWCHAR *description,
        SQLSMALLINT descriptionBufferLength, SQLSMALLINT *descriptionLength, SQLWCHAR *attributes,
        SQLSMALLINT attributesBufferLength, SQLSMALLINT *attributesLength) override
    {
        return ::SQLDriversW(environment, direction, description, descriptionBufferLength, descriptionLength,
            attributes, attributesBufferLength, attributesLength);
    }
    SQLRETURN DataSourcesW(SQLHENV environment, SQLUSMALLINT direction, SQLWCHAR *name, SQLSMALLINT nameBufferLength,
        SQLSMALLINT *nameLength, SQLWCHAR *description, SQLSMALLINT descriptionBufferLength,
        SQLSMALLINT *descriptionLength) override
    {
        return ::SQLDataSourcesW(environment, direction, name, nameBufferLength, nameLength, description,
            descriptionBufferLength, descriptionLength);
    }
};

template<class Length>
Length CheckedLength(const std::u16string &text)
{
    if (text.size() > static_cast<size_t>(std::numeric_limits<Length>::max()))
        throw DataSourceException(TString(u"A text of ") +
                TString::number(static_cast<unsigned long long>(text.size())) +
                u" characters is too long for the ODBC call.",
            4);
    return static_cast<Length>(text.size());
}

} // namespace

SQLRETURN OdbcApi::GetTypeInfoW(SQLHSTMT, SQLSMALLINT)
{
    return SQL_ERROR;
}

OdbcApi &OdbcApi::DriverManager()
{
    static UnixOdbcApi driverManager;
    return driverManager;
}

namespace OdbcText {

SQLSMALLINT ShortLength(const std::u16string &text)
{
    return CheckedLength<SQLSMALLINT>(text);
}

SQLINTEGER LongLength(const std::u16string &text)
{
    return CheckedLength<SQLINTEGER>(text);
}

TString Out(const SQLWCHAR *buffer, long long length)
{
    TString text;
    if (!buffer)
        return text;
    // Copied unit by unit: SQLWCHAR and char16_t are distinct types of the same size.
    for (long long index = 0; length < 0 ? buffer[index] != 0 : index < length; ++index)
        text.push_back(static_cast<char16_t>(buffer[index]));
    return text;
}

} // namespace OdbcText
