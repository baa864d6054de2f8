#pragma once

#include "platform/corsys/TString.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string_view>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC functions must take UTF-16 code units");

// The ODBC C interface as the ODBC layer calls it: wide (W) functions only, one virtual per call, so
// that a scripted fake can stand in for drivers that do not exist on this machine. Arguments and
// results are those of the C functions of the same names.
class OdbcApi
{
public:
    virtual ~OdbcApi() = default;

    // The process's unixODBC driver manager.
    static OdbcApi &DriverManager();

    virtual SQLRETURN AllocHandle(SQLSMALLINT handleType, SQLHANDLE inputHandle, SQLHANDLE *outputHandle) = 0;
    virtual SQLRETURN FreeHandle(SQLSMALLINT handleType, SQLHANDLE handle) = 0;
    virtual SQLRETURN SetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) = 0;
    virtual SQLRETURN SetConnectAttrW(
        SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) = 0;
    virtual SQLRETURN GetConnectAttrW(
        SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER *length) = 0;

    virtual SQLRETURN DriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR *inConnectString,
        SQLSMALLINT inLength, SQLWCHAR *outConnectString, SQLSMALLINT outBufferLength, SQLSMALLINT *outLength,
        SQLUSMALLINT completion) = 0;
    virtual SQLRETURN Disconnect(SQLHDBC connection) = 0;
    virtual SQLRETURN GetInfoW(
        SQLHDBC connection, SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength, SQLSMALLINT *length) = 0;
    virtual SQLRETURN EndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completionType) = 0;

    virtual SQLRETURN ExecDirectW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) = 0;
    virtual SQLRETURN PrepareW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) = 0;
    virtual SQLRETURN Execute(SQLHSTMT statement) = 0;
    virtual SQLRETURN BindParameter(SQLHSTMT statement, SQLUSMALLINT parameterNumber, SQLSMALLINT inputOutputType,
        SQLSMALLINT valueType, SQLSMALLINT parameterType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
        SQLPOINTER parameterValue, SQLLEN bufferLength, SQLLEN *indicator) = 0;
    virtual SQLRETURN NumResultCols(SQLHSTMT statement, SQLSMALLINT *columnCount) = 0;
    virtual SQLRETURN DescribeColW(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLWCHAR *columnName,
        SQLSMALLINT bufferLength, SQLSMALLINT *nameLength, SQLSMALLINT *dataType, SQLULEN *columnSize,
        SQLSMALLINT *decimalDigits, SQLSMALLINT *nullable) = 0;
    virtual SQLRETURN ColAttributeW(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier,
        SQLPOINTER characterAttribute, SQLSMALLINT bufferLength, SQLSMALLINT *stringLength,
        SQLLEN *numericAttribute) = 0;
    virtual SQLRETURN SetStmtAttrW(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) = 0;
    virtual SQLRETURN BindCol(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLSMALLINT targetType,
        SQLPOINTER targetValue, SQLLEN bufferLength, SQLLEN *indicator) = 0;
    virtual SQLRETURN Fetch(SQLHSTMT statement) = 0;
    virtual SQLRETURN GetData(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLSMALLINT targetType,
        SQLPOINTER targetValue, SQLLEN bufferLength, SQLLEN *indicator) = 0;
    virtual SQLRETURN MoreResults(SQLHSTMT statement) = 0;
    virtual SQLRETURN RowCount(SQLHSTMT statement, SQLLEN *rowCount) = 0;
    // SQL_CLOSE, SQL_UNBIND or SQL_RESET_PARAMS.
    virtual SQLRETURN FreeStmt(SQLHSTMT statement, SQLUSMALLINT option) = 0;
    // Safe from another thread while the statement runs.
    virtual SQLRETURN Cancel(SQLHSTMT statement) = 0;

    // The driver's type list. Not pure: a fake that plays a driver answers as one without a list.
    virtual SQLRETURN GetTypeInfoW(SQLHSTMT statement, SQLSMALLINT dataType);
    virtual SQLRETURN TablesW(SQLHSTMT statement, SQLWCHAR *catalog, SQLSMALLINT catalogLength, SQLWCHAR *schema,
        SQLSMALLINT schemaLength, SQLWCHAR *table, SQLSMALLINT tableLength, SQLWCHAR *tableType,
        SQLSMALLINT tableTypeLength) = 0;
    virtual SQLRETURN ColumnsW(SQLHSTMT statement, SQLWCHAR *catalog, SQLSMALLINT catalogLength, SQLWCHAR *schema,
        SQLSMALLINT schemaLength, SQLWCHAR *table, SQLSMALLINT tableLength, SQLWCHAR *column,
        SQLSMALLINT columnLength) = 0;
    virtual SQLRETURN ForeignKeysW(SQLHSTMT statement, SQLWCHAR *primaryCatalog, SQLSMALLINT primaryCatalogLength,
        SQLWCHAR *primarySchema, SQLSMALLINT primarySchemaLength, SQLWCHAR *primaryTable,
        SQLSMALLINT primaryTableLength, SQLWCHAR *foreignCatalog, SQLSMALLINT foreignCatalogLength,
        SQLWCHAR *foreignSchema, SQLSMALLINT foreignSchemaLength, SQLWCHAR *foreignTable,
        SQLSMALLINT foreignTableLength) = 0;
    virtual SQLRETURN ProceduresW(SQLHSTMT statement, SQLWCHAR *catalog, SQLSMALLINT catalogLength, SQLWCHAR *schema,
        SQLSMALLINT schemaLength, SQLWCHAR *procedure, SQLSMALLINT procedureLength) = 0;
    virtual SQLRETURN ProcedureColumnsW(SQLHSTMT statement, SQLWCHAR *catalog, SQLSMALLINT catalogLength,
        SQLWCHAR *schema, SQLSMALLINT schemaLength, SQLWCHAR *procedure, SQLSMALLINT procedureLength, SQLWCHAR *column,
        SQLSMALLINT columnLength) = 0;

    virtual SQLRETURN GetDiagRecW(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recordNumber,
        SQLWCHAR *sqlState, SQLINTEGER *nativeError, SQLWCHAR *message, SQLSMALLINT bufferLength,
        SQLSMALLINT *messageLength) = 0;
    virtual SQLRETURN DriversW(SQLHENV environment, SQLUSMALLINT direction, SQLWCHAR *description,
        SQLSMALLINT descriptionBufferLength, SQLSMALLINT *descriptionLength, SQLWCHAR *attributes,
        SQLSMALLINT attributesBufferLength, SQLSMALLINT *attributesLength) = 0;
    virtual SQLRETURN DataSourcesW(SQLHENV environment, SQLUSMALLINT direction, SQLWCHAR *name,
        SQLSMALLINT nameBufferLength, SQLSMALLINT *nameLength, SQLWCHAR *description,
        SQLSMALLINT descriptionBufferLength, SQLSMALLINT *descriptionLength) = 0;
};

// UTF-16 text to and from the wide functions' SQLWCHAR buffers.
namespace OdbcText {

// The text as the wide functions take it. The C functions are declared without const; the
// driver manager does not write through input strings.
inline SQLWCHAR *In(const std::u16string &text)
{
    return reinterpret_cast<SQLWCHAR *>(const_cast<char16_t *>(text.c_str()));
}

// Lengths for input strings, given in code units rather than SQL_NTS so that a NUL inside never
// cuts a text short. A text too long for the argument throws a DataSourceException (type 4).
SQLSMALLINT ShortLength(const std::u16string &text);
SQLINTEGER LongLength(const std::u16string &text);

// Text of a given number of code units from a driver's buffer; a negative length reads to the
// first NUL.
TString Out(const SQLWCHAR *buffer, long long length);

} // namespace OdbcText
