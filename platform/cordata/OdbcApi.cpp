/*
 * Puts the unixODBC C functions behind the OdbcApi interface and converts text lengths for them.
 * Nearly every method passes its arguments and return code straight through, so callers check the
 * codes and fetch diagnostics themselves. DriversW is the exception: it walks a list taken from
 * the installer library and keeps a position per environment under a mutex. DriverManager hands
 * out the one shared instance, and the OdbcText functions check input lengths and copy results out
 * of wide buffers.
 */
#include "platform/cordata/OdbcApi.h"

#include "platform/cordatamodel/DataSourceException.h"

#include <odbcinst.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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
    // For text attributes both lengths count bytes, not code units.
    SQLRETURN GetConnectAttrW(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
        SQLINTEGER *length) override
    {
        return ::SQLGetConnectAttrW(connection, attribute, value, bufferLength, length);
    }
    // Both string lengths here count code units, and inLength is a SQLSMALLINT, so a connection
    // string can have at most 32767 units.
    SQLRETURN DriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR *inConnectString, SQLSMALLINT inLength,
        SQLWCHAR *outConnectString, SQLSMALLINT outBufferLength, SQLSMALLINT *outLength,
        SQLUSMALLINT completion) override
    {
        return ::SQLDriverConnectW(
            connection, window, inConnectString, inLength, outConnectString, outBufferLength, outLength, completion);
    }
    SQLRETURN Disconnect(SQLHDBC connection) override { return SQLDisconnect(connection); }
    // For text answers bufferLength and the returned length count bytes: a buffer of 64 units is
    // passed as 128, and the result must be halved before it goes to OdbcText::Out.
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
    // The driver reads parameterValue and indicator when the statement executes, not here, so both
    // must stay alive and in place until then.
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
    // Unlike GetInfoW and ColAttributeW, the name's buffer size and length count code units.
    SQLRETURN DescribeColW(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLWCHAR *columnName,
        SQLSMALLINT bufferLength, SQLSMALLINT *nameLength, SQLSMALLINT *dataType, SQLULEN *columnSize,
        SQLSMALLINT *decimalDigits, SQLSMALLINT *nullable) override
    {
        return ::SQLDescribeColW(statement, columnNumber, columnName, bufferLength, nameLength, dataType, columnSize,
            decimalDigits, nullable);
    }
    // Text fields arrive in characterAttribute, with lengths in bytes; numeric fields arrive in
    // numericAttribute.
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
    // The target and indicator are written by later fetches, so they must outlive the binding,
    // which ends with SQL_UNBIND or a new binding of the column.
    SQLRETURN BindCol(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
        SQLLEN bufferLength, SQLLEN *indicator) override
    {
        return SQLBindCol(statement, columnNumber, targetType, targetValue, bufferLength, indicator);
    }
    SQLRETURN Fetch(SQLHSTMT statement) override { return SQLFetch(statement); }
    // Repeated calls for one long text or binary column return its successive pieces, so a loop
    // over them must not fetch in between.
    SQLRETURN GetData(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
        SQLLEN bufferLength, SQLLEN *indicator) override
    {
        return SQLGetData(statement, columnNumber, targetType, targetValue, bufferLength, indicator);
    }
    // Moving on discards whatever rows of the current result were not fetched.
    SQLRETURN MoreResults(SQLHSTMT statement) override { return SQLMoreResults(statement); }
    SQLRETURN RowCount(SQLHSTMT statement, SQLLEN *rowCount) override { return SQLRowCount(statement, rowCount); }
    SQLRETURN FreeStmt(SQLHSTMT statement, SQLUSMALLINT option) override { return SQLFreeStmt(statement, option); }
    // Takes no lock, so it can reach the driver manager while another thread is blocked in an
    // execute or fetch.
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
    // Records are numbered from 1, and lengths count code units. Read them before making another
    // call on the same handle, which may replace them.
    SQLRETURN GetDiagRecW(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recordNumber, SQLWCHAR *sqlState,
        SQLINTEGER *nativeError, SQLWCHAR *message, SQLSMALLINT bufferLength, SQLSMALLINT *messageLength) override
    {
        return ::SQLGetDiagRecW(
            handleType, handle, recordNumber, sqlState, nativeError, message, bufferLength, messageLength);
    }
    // unixODBC's SQLDrivers lists only the drivers whose names fit in about 1 KB together (some forty);
    // the installer's list holds them all. Each driver is answered as SQLDriversW answers it: its
    // section's bytes one code unit each, its keys as "key=value" texts ended by an empty one.
    SQLRETURN DriversW(SQLHENV environment, SQLUSMALLINT direction, SQLWCHAR *description,
        SQLSMALLINT descriptionBufferLength, SQLSMALLINT *descriptionLength, SQLWCHAR *attributes,
        SQLSMALLINT attributesBufferLength, SQLSMALLINT *attributesLength) override
    {
        // Held for the whole call, including the installer's file reads, so driver listings on
        // different environments run one after another.
        std::lock_guard<std::mutex> lock(m_driversMutex);
        // Creates an empty walk for an environment not seen before, so SQL_FETCH_NEXT without a
        // preceding SQL_FETCH_FIRST answers SQL_NO_DATA.
        DriverWalk &walk = m_driverWalks[environment];
        if (direction == SQL_FETCH_FIRST) {
            // The names are a snapshot: a driver installed during the walk shows up only after the
            // next SQL_FETCH_FIRST.
            walk.names = InstalledDriverNames();
            walk.next = 0;
        } else if (direction != SQL_FETCH_NEXT) {
            return SQL_ERROR;
        }
        if (walk.next >= walk.names.size()) {
            // This destroys the object behind walk, which must not be touched afterwards.
            m_driverWalks.erase(environment);
            return SQL_NO_DATA;
        }
        // The position advances even if the name is then cut short, so a retry with a larger
        // buffer and SQL_FETCH_NEXT gets the following driver, not this one.
        const std::string &name = walk.names[walk.next++];
        const bool nameFits = CopyBytes(name, description, descriptionBufferLength, descriptionLength);
        // The installer reads its whole file again for each key: a caller that wants names only
        // (most do) must not pay for every driver's registration.
        const bool attributesFit = (!attributes && !attributesLength) ||
            CopyBytes(DriverAttributes(name), attributes, attributesBufferLength, attributesLength);
        return nameFits && attributesFit ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    }
    // Goes straight to the driver manager, which keeps its own position for this walk;
    // m_driverWalks plays no part.
    SQLRETURN DataSourcesW(SQLHENV environment, SQLUSMALLINT direction, SQLWCHAR *name, SQLSMALLINT nameBufferLength,
        SQLSMALLINT *nameLength, SQLWCHAR *description, SQLSMALLINT descriptionBufferLength,
        SQLSMALLINT *descriptionLength) override
    {
        return ::SQLDataSourcesW(environment, direction, name, nameBufferLength, nameLength, description,
            descriptionBufferLength, descriptionLength);
    }

private:
    // One environment's listing: the names taken at SQL_FETCH_FIRST and the index of the next one
    // to hand out.
    struct DriverWalk
    {
        std::vector<std::string> names;
        std::size_t next = 0;
    };

    // The installer's driver list: "name\0name\0\0", in a buffer grown until it holds them all.
    static std::vector<std::string> InstalledDriverNames()
    {
        std::vector<char> buffer(16384);
        for (;;) {
            WORD written = 0;
            // A failed call gives an empty list, which DriversW reports as SQL_NO_DATA.
            if (!SQLGetInstalledDrivers(buffer.data(), static_cast<WORD>(buffer.size()), &written))
                return {};
            // A list that comes within two bytes of the buffer's size may have been cut, so it is
            // read again: with 16384 bytes, 16381 written is accepted and 16382 is not. At the
            // WORD limit the result is taken as it is.
            if (written + 2u < buffer.size() || buffer.size() >= std::numeric_limits<WORD>::max())
                break;
            // The installer takes the size as a WORD, so doubling goes 16384, 32768, then 65535
            // instead of 65536, which would wrap to 0.
            buffer.assign(std::min<std::size_t>(buffer.size() * 2, std::numeric_limits<WORD>::max()), 0);
        }
        std::vector<std::string> names;
        // Each step hops over one name and its NUL; the empty name at the end stops the walk, so
        // "A\0B\0\0" gives A and B.
        for (const char *name = buffer.data(); *name && name < buffer.data() + buffer.size();
             name += std::strlen(name) + 1)
            names.emplace_back(name);
        return names;
    }

    // A driver's keys as "key=value\0…\0\0", in the section's order.
    static std::string DriverAttributes(const std::string &driver)
    {
        std::vector<char> keys(8192);
        // A null key asks for the names of the section's keys, each ended by a NUL, instead of one
        // key's value.
        const int keysLength = SQLGetPrivateProfileString(
            driver.c_str(), nullptr, "", keys.data(), static_cast<int>(keys.size()), "ODBCINST.INI");
        std::string attributes;
        for (const char *key = keys.data(); keysLength > 0 && *key && key < keys.data() + keysLength;
             key += std::strlen(key) + 1) {
            std::vector<char> value(4096);
            const int valueLength = SQLGetPrivateProfileString(
                driver.c_str(), key, "", value.data(), static_cast<int>(value.size()), "ODBCINST.INI");
            // A negative length would turn into a huge size in the string constructor; clamped to
            // 0, it leaves the key with an empty value.
            attributes += std::string(key) + '=' + std::string(value.data(), std::max(valueLength, 0));
            attributes.push_back('\0');
        }
        // Adds the empty text that ends the list, present even when the driver has no keys.
        attributes.push_back('\0');
        return attributes;
    }

    // Copies bytes as code units, as much as fits with a terminator; the whole length in units goes
    // out. False when it did not fit.
    static bool CopyBytes(const std::string &bytes, SQLWCHAR *buffer, SQLSMALLINT bufferLength, SQLSMALLINT *length)
    {
        // An attribute list ends with its own empty text; the count leaves out the final terminator.
        const std::size_t units = bytes.size() > 1 && bytes.back() == '\0' ? bytes.size() - 1 : bytes.size();
        // Reports the full length even when the text is cut, so a caller can size a buffer of that
        // length plus one. It is capped at 32767, the most the type holds.
        if (length)
            *length = static_cast<SQLSMALLINT>(std::min<std::size_t>(units, std::numeric_limits<SQLSMALLINT>::max()));
        // With nowhere to write, only the length is given, and any text that is not empty counts
        // as not fitting.
        if (!buffer || bufferLength <= 0)
            return units == 0;
        // Keeps one unit for the terminator: "SQLite" into 5 units becomes "SQLi" and a NUL, with
        // 6 reported as the length.
        const std::size_t copied = std::min<std::size_t>(units, static_cast<std::size_t>(bufferLength) - 1);
        // Without the cast, a byte such as 0xE9 would be sign-extended to 0xFFE9 where char is
        // signed. Bytes are widened, not decoded, so a character of two UTF-8 bytes fills two
        // units.
        for (std::size_t index = 0; index < copied; ++index)
            buffer[index] = static_cast<unsigned char>(bytes[index]);
        buffer[copied] = 0;
        return copied == units;
    }

    // Guards m_driverWalks and the walks inside it; DriversW is their only user.
    std::mutex m_driversMutex;
    // Keyed by environment so that listings on separate environments do not disturb each other;
    // threads sharing one environment also share its position.
    std::map<SQLHENV, DriverWalk> m_driverWalks;
};

// Compares before narrowing, since a cast alone could yield a wrong or negative length. For
// SQLSMALLINT 32767 units pass and 32768 throw. The message gives only the count, because the text
// may be a connection string with a password.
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

// The answer for implementations that do not override it; UnixOdbcApi does, and asks the driver.
SQLRETURN OdbcApi::GetTypeInfoW(SQLHSTMT, SQLSMALLINT)
{
    return SQL_ERROR;
}

// Built on the first call, which C++ makes thread-safe for a local static. All callers share this
// object and therefore its driver walks.
OdbcApi &OdbcApi::DriverManager()
{
    static UnixOdbcApi driverManager;
    return driverManager;
}

namespace OdbcText {

// For arguments typed SQLSMALLINT, such as connection strings and catalog names.
SQLSMALLINT ShortLength(const std::u16string &text)
{
    return CheckedLength<SQLSMALLINT>(text);
}

// For arguments typed SQLINTEGER, such as the statement text of ExecDirectW and PrepareW.
SQLINTEGER LongLength(const std::u16string &text)
{
    return CheckedLength<SQLINTEGER>(text);
}

// A length of zero or more is copied exactly, NULs included, so it must not exceed what the buffer
// holds: a call that cut its text may still report the full length. A negative length needs a
// terminated buffer. A null buffer gives an empty text.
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
