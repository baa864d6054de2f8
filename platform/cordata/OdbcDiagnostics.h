#pragma once

#include "platform/cordata/OdbcApi.h"
#include "platform/corsys/TString.h"

#include <vector>

class CorvaneException;
class DataSourceException;

// One diagnostic record of an ODBC handle.
struct OdbcDiagRecord
{
    TString sqlState;
    SQLINTEGER nativeError = 0;
    TString message;
};

namespace OdbcDiagnostics {

// Every diagnostic record of the handle, in order (at most 64; a driver could report endlessly).
std::vector<OdbcDiagRecord> Collect(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle);

// One line per record: "[SQLSTATE] (native error) message".
TString Describe(const std::vector<OdbcDiagRecord> &records);
// The driver's own message of one record's line as Describe writes it (and StackRecords stacks it);
// any other text as it stands.
TString DescribedMessage(const TString &line);

// The records with every occurrence of the given secrets masked (drivers echo connection strings).
std::vector<OdbcDiagRecord> Scrub(std::vector<OdbcDiagRecord> records, const std::vector<TString> &secrets);

// Stacks one message per record on the exception, secrets masked.
void StackRecords(
    CorvaneException &exception, const std::vector<OdbcDiagRecord> &records, const std::vector<TString> &secrets);

// A DataSourceException of the given type: the context first, then one stacked message per record,
// secrets masked in all of them.
DataSourceException MakeException(const std::vector<OdbcDiagRecord> &records, const TString &context, int exceptionType,
    const std::vector<TString> &secrets);

// Throws a DataSourceException of the given type: the context first, then one stacked message per
// diagnostic record of the handle, secrets masked.
[[noreturn]] void Throw(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle, const TString &context,
    int exceptionType, const std::vector<TString> &secrets = {});

} // namespace OdbcDiagnostics
