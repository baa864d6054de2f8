#pragma once

#include "connectors/oracle/ORAColumnInfo.h"
#include "platform/oci/OCIDefs.h"

namespace OCIWrapper {

// Turns an OCI status that is not plain success into the system's failures. Returns for success,
// success with information and no data. An error is read from the error handle, written to the
// log as a framed block (flushed before anything is thrown) and raised as a DataSourceException
// whose type says what failed, or as a CorvaneCancelException for a cancelled call (ORA-01013). The
// ORA number is stored at oraNumber when given. Any other status is the logic exception.
void CheckError(OCIError *error, sword status, const char *file, int line, ub4 *oraNumber = nullptr);

// The column's fields for diagnostics, one log line each.
void LogColumnInfo(const ORAColumnInfo &column);

// The exception for a value that the column's external type does not take.
[[noreturn]] void ThrowTypeMismatch();

} // namespace OCIWrapper

// The wrapper's checks name their own source file and the line of the call.
#define OCI_CHECK(error, status) ::OCIWrapper::CheckError((error), (status), __FILE__, __LINE__)
#define OCI_CHECK_NUMBER(error, status, oraNumber)                                                                     \
    ::OCIWrapper::CheckError((error), (status), __FILE__, __LINE__, (oraNumber))
