/*
 * Turns the diagnostic records of an ODBC handle into exception text with the secrets masked.
 * Throw chains the steps: Collect reads the records, MakeException puts the masked context first,
 * and StackRecords runs Scrub and adds one Describe line per record. DescribedMessage goes the
 * other way and takes the driver's message out of such a line. Records must be collected before
 * the next ODBC call on the handle, since that call replaces them.
 */
#include "platform/cordata/OdbcDiagnostics.h"

#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <algorithm>
#include <limits>

namespace {

constexpr SQLSMALLINT kMaxRecords = 64;
constexpr SQLSMALLINT kFirstMessageBuffer = 1024;

} // namespace

namespace OdbcDiagnostics {

std::vector<OdbcDiagRecord> Collect(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<OdbcDiagRecord> records;
    if (!handle)
        return records;
    for (SQLSMALLINT recordNumber = 1; recordNumber <= kMaxRecords; ++recordNumber) {
        SQLWCHAR sqlState[6] = {};
        SQLINTEGER nativeError = 0;
        std::vector<SQLWCHAR> message(kFirstMessageBuffer);
        SQLSMALLINT messageLength = 0;
        SQLRETURN result = api.GetDiagRecW(handleType, handle, recordNumber, sqlState, &nativeError, message.data(),
            static_cast<SQLSMALLINT>(message.size()), &messageLength);
        // The length excludes the terminator, so 1023 units fit the first buffer and 1024 do not.
        // A message of 1500 is read again into 1501 units. A reported 32767 is not retried,
        // because one more would overflow SQLSMALLINT.
        if (result == SQL_SUCCESS_WITH_INFO && messageLength >= static_cast<SQLSMALLINT>(message.size()) &&
            messageLength < std::numeric_limits<SQLSMALLINT>::max()) {
            message.assign(static_cast<size_t>(messageLength) + 1, 0);
            result = api.GetDiagRecW(handleType, handle, recordNumber, sqlState, &nativeError, message.data(),
                static_cast<SQLSMALLINT>(message.size()), &messageLength);
        }
        // SQL_NO_DATA ends the list here; an error does too, and the records read so far are kept.
        if (!SQL_SUCCEEDED(result))
            break;
        OdbcDiagRecord record;
        record.sqlState = OdbcText::Out(sqlState, -1);
        record.nativeError = nativeError;
        // The reported length can exceed the buffer when the text was cut, so it is held between 0
        // and the last unit before the terminator.
        const long long length = std::min<long long>(std::max<SQLSMALLINT>(messageLength, 0), message.size() - 1);
        record.message = OdbcText::Out(message.data(), length);
        records.push_back(std::move(record));
    }
    return records;
}

TString Describe(const std::vector<OdbcDiagRecord> &records)
{
    TString text;
    for (const OdbcDiagRecord &record : records) {
        if (!text.empty())
            text += u"\n";
        text += u"[" + record.sqlState + u"] (" + TString::number(static_cast<long long>(record.nativeError)) + u") " +
            record.message;
    }
    return text;
}

TString DescribedMessage(const TString &line)
{
    if (!line.startsWith(u"["))
        return line;
    // In "[08001] (17) lost (2) links" the search for ") " starts at the 1 of 17, so it stops
    // right after that number and the later bracket stays in the message.
    const std::size_t state = line.find(u"] (");
    const std::size_t native = state == TString::npos ? TString::npos : line.find(u") ", state + 3);
    return native == TString::npos ? line : TString(line.substr(native + 2));
}

std::vector<OdbcDiagRecord> Scrub(std::vector<OdbcDiagRecord> records, const std::vector<TString> &secrets)
{
    for (OdbcDiagRecord &record : records)
        record.message = SecretRedaction::ScrubSecretValues(std::move(record.message), secrets);
    return records;
}

void StackRecords(
    CorvaneException &exception, const std::vector<OdbcDiagRecord> &records, const std::vector<TString> &secrets)
{
    for (const OdbcDiagRecord &record : Scrub(records, secrets))
        exception.StackMessage(Describe({record}));
}

DataSourceException MakeException(const std::vector<OdbcDiagRecord> &records, const TString &context, int exceptionType,
    const std::vector<TString> &secrets)
{
    DataSourceException exception(SecretRedaction::ScrubSecretValues(context, secrets), exceptionType);
    StackRecords(exception, records, secrets);
    return exception;
}

void Throw(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle, const TString &context, int exceptionType,
    const std::vector<TString> &secrets)
{
    throw MakeException(Collect(api, handleType, handle), context, exceptionType, secrets);
}

} // namespace OdbcDiagnostics
