/*
 * Turns the status of an OCI call into a normal return or an exception. For OCI_ERROR, CheckError
 * reads the number and text from the error handle, logs them as a block, and throws a type chosen
 * by the number; the failover status takes the same path with a fixed text, and an unexpected
 * status becomes a logic exception. LogColumnInfo and ThrowTypeMismatch stand apart from that
 * path.
 */
#include "connectors/oracle/OCICheckError.h"

#include "connectors/oracle/OCIProxy.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

namespace {

// ORA-01013, the error Oracle reports when the user cancels the running operation.
constexpr ub4 kOraCancelled = 1013;
// The status the client library gives when connect-time failover finds no backup instance.
constexpr sword kFailoverStatus = 25406;
// Counted in bytes, as OCIErrorGet expects; the buffer in ReadError holds half as many UTF-16
// units, 512.
constexpr ub4 kErrorBufferBytes = 1024;
constexpr std::uint32_t kOracleMessageId = 1467609195;
constexpr std::uint32_t kTypeMismatchId = 355717160;

constexpr const char16_t *kBlockHeader = u"\n--- OCI Error "
                                         u"--------------------------------------------------------------\n"
                                         u"Error Code:     0x%1\nFile:        %2, Line: %3";
constexpr const char16_t *kBlockFooter =
    u"----------------------------------------------------------------------------\n";
constexpr const char16_t *kFailoverText = u"Failover was unable to generate an address for a backup instance.";

struct OraTypeRow
{
    ub4 oraNumber;
    int type;
};

// What the caller is to make of an Oracle error; any other number is the ordinary failure.
constexpr OraTypeRow kOraTypes[] = {
    {1005, DataSourceExceptionTypes::kAuthenticationFailure},
    {1017, DataSourceExceptionTypes::kAuthenticationFailure},
    {28, DataSourceExceptionTypes::kLinkFailure},
    {1012, DataSourceExceptionTypes::kLinkFailure},
    {3113, DataSourceExceptionTypes::kLinkFailure},
    {3114, DataSourceExceptionTypes::kLinkFailure},
    {3135, DataSourceExceptionTypes::kLinkFailure},
    {12170, DataSourceExceptionTypes::kLinkFailure},
    {12154, DataSourceExceptionTypes::kConnectFailure},
    {12514, DataSourceExceptionTypes::kConnectFailure},
    {12541, DataSourceExceptionTypes::kConnectFailure},
    {1406, DataSourceExceptionTypes::kDataTruncated},
};

// Number 1017 gives kAuthenticationFailure, while 942, which has no row, gives kGeneral.
// Cancellation has no row either, because CheckError handles it before asking here.
int ExceptionTypeOf(ub4 oraNumber)
{
    for (const OraTypeRow &row : kOraTypes) {
        if (row.oraNumber == oraNumber)
            return row.type;
    }
    return DataSourceExceptionTypes::kGeneral;
}

// The number is logged in hexadecimal, so error 1017 shows as 3f9, whereas the exception's message
// carries it in decimal. The flush puts the block out before the caller throws.
void LogBlock(ub4 oraNumber, const char *file, int line, const TString &text)
{
    LogMessage(TLog::Warning,
        TFormatString(kBlockHeader)
            .arg(static_cast<unsigned long long>(oraNumber), 8, 16, u' ')
            .arg(GetSrcRelativePath(TString(file)))
            .arg(line));
    LogMessage(TLog::Warning, text);
    LogMessage(TLog::Warning, kBlockFooter);
    LogFlush();
}

// The error handle's first record: its number and text. The text is read to its NUL, and never
// past the buffer when the library wrote none.
TString ReadError(OCIError *error, ub4 &oraNumber)
{
    // Zero-filled, so if the library writes nothing the text is empty and the number 0, and
    // CheckError still throws, with kGeneral.
    char16_t buffer[kErrorBufferBytes / 2] = {};
    sb4 code = 0;
    // The bytes are taken as UTF-16, which holds only for a handle whose OCI environment was
    // created with that encoding.
    OCIProxy::GetSingleton()->OCIErrorGet(
        error, 1, nullptr, &code, reinterpret_cast<OraText *>(buffer), kErrorBufferBytes, OCI_HTYPE_ERROR);
    oraNumber = static_cast<ub4>(code);
    std::size_t units = 0;
    // Stops at index 511 at the latest, so a text without a NUL is cut to 511 units.
    while (units < kErrorBufferBytes / 2 - 1 && buffer[units] != u'\0')
        ++units;
    return TString(buffer, units);
}

} // namespace

namespace OCIWrapper {

// Returns only for the three statuses below and otherwise throws. `error` is read for OCI_ERROR
// alone; `oraNumber` may be null and is left untouched on success and on an unexpected status.
void CheckError(OCIError *error, sword status, const char *file, int line, ub4 *oraNumber)
{
    // OCI_NO_DATA is how a fetch reports its end, so it passes silently, and a caller that needs
    // to know must test the status itself.
    if (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO || status == OCI_NO_DATA)
        return;
    if (status == OCI_ERROR) {
        ub4 number = 0;
        const TString text = ReadError(error, number);
        LogBlock(number, file, line, text);
        // Stored before the throw, so a caller that catches the exception can still read the
        // number.
        if (oraNumber)
            *oraNumber = number;
        const TString message =
            LookupTFmtStr(kOracleMessageId).arg(static_cast<unsigned long long>(number)).arg(text).str();
        // Tested first so that a cancelled query leaves as a CorvaneCancelException and not as a
        // data source failure.
        if (number == kOraCancelled)
            throw CorvaneCancelException(message, false);
        throw DataSourceException(message, ExceptionTypeOf(number));
    }
    if (status == kFailoverStatus) {
        // No error record is read here: the status itself is the failure, and its number is shown.
        const ub4 number = static_cast<ub4>(kFailoverStatus);
        LogMessage(TLog::Warning, TString(u"Oracle error ORA-") + TString::number(status) + u"\n");
        LogBlock(number, file, line, TString(kFailoverText));
        if (oraNumber)
            *oraNumber = number;
        throw DataSourceException(LookupTFmtStr(kOracleMessageId)
                                      .arg(static_cast<unsigned long long>(number), 5, 10, u'0')
                                      .arg(kFailoverText)
                                      .str(),
            DataSourceExceptionTypes::kConnectFailure);
    }
    // Reached by statuses such as OCI_INVALID_HANDLE, which point to misuse of the library rather
    // than to a server error, so no error record is read.
    LogMessage(TLog::Warning, TString(u"Unexpected Oracle error ORA-") + TString::number(status, 10, 5, u' '));
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"false"));
}

// Writes one log line per field; the line break at the end of the last one leaves a gap before the
// next column.
void LogColumnInfo(const ORAColumnInfo &column)
{
    LogMessage(TString(u"    Index = ") + TString::number(column.Index));
    LogMessage(TString(u"    Name = \"") + column.Name + u"\"");
    LogMessage(TString(u"    rawType = ") + TString::number(column.rawType));
    LogMessage(TString(u"    bindType = ") + TString::number(column.bindType));
    LogMessage(TString(u"    length = ") + TString::number(column.length));
    LogMessage(TString(u"    precision = ") + TString::number(column.precision));
    LogMessage(TString(u"    scale = ") + TString::number(column.scale));
    LogMessage(TString(u"    charset = ") + TString::number(column.charset));
    LogMessage(TString(u"    charform = ") + TString::number(column.charform));
    LogMessage(column.trim ? TString(u"    trim = true") : TString(u"    trim = false"));
    LogMessage(column.nullable ? TString(u"    nullable = true\n") : TString(u"    nullable = false\n"));
}

void ThrowTypeMismatch()
{
    throw CorvaneException(LookupTStr(kTypeMismatchId));
}

} // namespace OCIWrapper
