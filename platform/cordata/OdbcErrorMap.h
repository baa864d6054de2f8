#pragma once

#include "platform/cordata/OdbcDiagnostics.h"

#include <cstddef>
#include <vector>

// Where a failed ODBC call happened: opening the link, or on an open link.
enum class OdbcCallPhase : unsigned char { Connect, Session, Any };

// One row of the ODBC error table: the records of a failed call that match it give the exception
// type. sqlState is a whole SQLSTATE or a class ending in '*' ("08*"); messageFragment, when set,
// must also occur in the record's text (any case); phase Any matches both phases.
struct OdbcErrorRule
{
    const char16_t *sqlState;
    const char16_t *messageFragment;
    OdbcCallPhase phase;
    int exceptionType;
};

// Maps the diagnostic records of a failed ODBC call to the platform's DataSourceException types.
// The table (OdbcErrorTable.cpp) is read in order; the first rule that any record matches wins.
// A call no rule matches is a connect failure (3) when opening the link, else a general failure
// (4).
namespace OdbcErrorMap {

// Not a DataSourceException type: the call was cancelled (QueryCancelledException).
constexpr int kCancelled = -1;

extern const OdbcErrorRule kRules[];
extern const std::size_t kRuleCount;

int Classify(const std::vector<OdbcDiagRecord> &records, OdbcCallPhase phase);

// Throws what Classify says: a QueryCancelledException, or a DataSourceException of the type with
// the context first and one stacked message per record, every secret masked in both. The first
// record's SQLSTATE is the exception's kAttrSqlState attribute.
[[noreturn]] void Throw(const std::vector<OdbcDiagRecord> &records, OdbcCallPhase phase, const TString &context,
    const std::vector<TString> &secrets);
// The records of the handle, then Throw.
[[noreturn]] void ThrowFromHandle(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle, OdbcCallPhase phase,
    const TString &context, const std::vector<TString> &secrets);

constexpr const char16_t *kAttrSqlState = u"odbc-sqlstate";

} // namespace OdbcErrorMap
