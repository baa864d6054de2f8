/*
 * Reads settings from a Vertica server and loads rows into it in bulk. InsertDataImpl writes the
 * rows to temporary text files of limited size, sends each with a COPY statement run by an
 * InsertDataTask, and finally compares the table's row count with the rows sent. A task the server
 * throttles waits until the tuple mover's table is empty and then sends its statement again.
 * GetServerConfigParameter keeps its answers for the protocol group, and LoadDefaultCollation
 * builds on it. The logging switch and the file size limit are shared by the whole process.
 */
#include "connectors/vertica/VerticaConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/vertica/VerticaDialect.h"
#include "connectors/vertica/VerticaInsertDataFormatter.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TFile.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordata/SQLInsertBindings.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cordoc/AutoTempDirectory.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

// The constructor's list starts this capability as false. RunConnectSteps then runs the check for
// it unless a customization has already settled it.
constexpr int kTempTables = 14;
constexpr int kCompilationKindRowLimit = 5;
constexpr int kRowLimitMagicNumber = 50000;
constexpr const char16_t *kParamAlias = u"ParamAlias";

// Relaxed order is enough for both values: each stands alone, and no other data is published
// through them.
std::atomic<bool> g_logProjectionQueries{false};
std::atomic<std::uint64_t> g_fileByteLimit{VerticaConnection::kDefaultFileByteLimit};

// The exception type InsertDataImpl throws for its own refusals: a wrong column order and a row
// count that does not match.
constexpr int kConfiguration = 4;
// The server's throttling of uploads.
constexpr int kThrottled = 11;
constexpr std::uint32_t kLoadCaption = 803253676;
constexpr int kLoadExecutionPolicy = 3;
constexpr std::uint32_t kCountMismatchText = 1741737393;
constexpr const char16_t *kTupleMoverTable = u"V_MONITOR.TUPLE_MOVER_OPERATIONS";
// Ten seconds between two looks at the tuple mover's table; a cancel signal cuts the wait short.
constexpr std::int64_t kTupleMoverPollMilliseconds = 10000;

// Only a refusal of the server class itself (type 2) reaches the caller as the driver gave it.
bool IsUnsupportedServer(const CorvaneException &failure)
{
    // The pointer form of the cast gives null for other exception classes, so those answer false
    // instead of throwing.
    const auto *dataSourceFailure = dynamic_cast<const DataSourceException *>(&failure);
    return dataSourceFailure && dataSourceFailure->GetType() == 2;
}

// RunQuery takes a description of the columns it is to return; this makes one for queries with a
// single value, at ordinal 0.
MetadataRecord OneColumn(const TString &name, DataType type)
{
    MetadataRecord column(MetadataRecordClass::Column, name, 0, type);
    column.SetOrdinal(0);
    column.SetCollation(GetUnknownCollation());
    return column;
}

// The first value of the first row; the typed null without one.
DataValue FirstValue(const RefCntPtr<TupleSource> &rows, DataType type)
{
    // Set before anything is read, so a null source, an empty result and a row without values
    // share one answer.
    DataValue value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, type);
    if (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row && row->GetValueCount() > 0)
            value = row->GetDataValue(0);
    }
    return value;
}

} // namespace

// The pairs override the base's capabilities by number. The last one is read from the feature
// flags while the connection is being built, so switching the flag later does not reach
// connections that already exist.
VerticaConnection::VerticaConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, VerticaDialect::Singleton(), VerticaConstants::valueClassAttr,
          {{11, true}, {14, false}, {60, false}, {28, true}, {33, false}, {34, true}, {45, false}, {52, true},
              {53, true}, {63, true}, {66, true}, {73, true}, {77, false}, {78, false}, {79, false}, {58, true},
              {76, true}, {88, false}, {90, false}, {92, false}, {26, true}, {27, true}, {367, true}, {368, false},
              {374, FeatureFlags::Get().IsOn(FeatureIds::kPostgreSQLCapability374)}})
{
    UseUnwrappedConnectFailures(&IsUnsupportedServer);
}

RefCntPtr<DataConnection> VerticaConnection::CloneImpl() const
{
    return new VerticaConnection(*this);
}

// One dialect serves whatever version the server reports. InsertDataImpl relies on this: it checks
// that the connection's dialect is a VerticaDialect.
const BaseDialect *VerticaConnection::GetDialectForVersion(const VersionNumber &)
{
    return VerticaDialect::Singleton();
}

AttributeMap VerticaConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(
        attributes, {DataConnectionAttrs::attrExpectedDriverVersion, DataConnectionAttrs::attrNativeODBCProtocol});
}

bool VerticaConnection::GetLogProjectionQueries()
{
    return g_logProjectionQueries.load(std::memory_order_relaxed);
}

void VerticaConnection::SetLogProjectionQueries(bool on)
{
    g_logProjectionQueries.store(on, std::memory_order_relaxed);
}

int VerticaConnection::GetMagicNumber(int magicNumber) const
{
    // Number 5 is answered here with 50000; other numbers go to the base.
    if (magicNumber == kCompilationKindRowLimit)
        return kRowLimitMagicNumber;
    return ConnectorConnection::GetMagicNumber(magicNumber);
}

void VerticaConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    ConnectorConnection::GetAllowableProtocolCustomizations(names);
    // The OLE DB protocol reaches the same ODBC driver: its customisations apply as well.
    const std::set<TString> odbc = SQLODBCProtocol::ListAllowableCustomizations();
    names.insert(odbc.begin(), odbc.end());
}

void VerticaConnection::SetAllowableCustomizations()
{
    // The base's customizations come first and temp tables are added to them. This registration is
    // what lets RunConnectSteps find the capability customized.
    ConnectorConnection::SetAllowableCustomizations();
    AddCustomizableCapability(kTempTables);
}

TString VerticaConnection::JoinFlagAlias(const TString &alias) const
{
    // Mangling is applied to the base's finished alias and not to the name passed in, so whatever
    // the base adds is covered too.
    return GetDialect()->MangleIdentifier(ConnectorConnection::JoinFlagAlias(alias));
}

std::vector<FieldName> VerticaConnection::IndexTable(
    const QualifiedName &, const std::vector<MetadataRecord> &, const std::vector<FieldName> &)
{
    // An empty list tells the caller that no fields were indexed. The arguments are ignored and
    // nothing is sent to the server; IndexTableImpl answers the same way.
    return {};
}

std::vector<FieldName> VerticaConnection::IndexTableImpl(
    const QualifiedName &, const TString &, const std::vector<MetadataRecord> &, const std::vector<FieldName> &)
{
    return {};
}

void VerticaConnection::RunConnectSteps(const ProtocolRef &)
{
    // A customized value wins: the check is skipped, so it cannot overwrite the choice.
    if (!IsCapabilityCustomized(kTempTables))
        CheckCreateTempTableCapability();
}

// Looks in three places, nearest first: the value stored for the protocol group, the query cache,
// then the server. Whatever is found in the last two is stored for the group, so later calls stop
// at the first.
DataValue VerticaConnection::GetServerConfigParameter(const TString &name, DataType type) const
{
    // For DefaultSessionLocale the key is "DefaultSessionLocale server param". The type is not
    // part of it, so callers should ask for a given parameter with one type.
    const TString key = name + u" server param";
    const AttributeMap attributes = GetConnectionInfo();
    if (IsProtocolGroupCapabilityDefined(attributes, key))
        return GetProtocolGroupCapability(attributes, key);

    // The name is the system's own ("DefaultSessionLocale"); quoted all the same.
    TString literal = name;
    literal.replace(u"'", u"''");
    // For DefaultSessionLocale this gives SELECT GET_CONFIG_PARAMETER('DefaultSessionLocale') AS
    // 'ParamAlias'. The alias has to equal the name in the column description below.
    const TString query =
        TFormatString(u"SELECT GET_CONFIG_PARAMETER('%1') AS '%2'").arg(literal).arg(TString(kParamAlias));
    const std::vector<MetadataRecord> columns{OneColumn(TString(kParamAlias), type)};

    // There may be no cache service. The lookup and the store are then both skipped and the query
    // goes straight to the server.
    const std::shared_ptr<const QueryCacheService> cache = QueryCacheService::Get();
    RefCntPtr<TupleSource> rows;
    if (cache) {
        unsigned rowCount = 0;
        std::unique_ptr<ExternalCacheHint> hint;
        rows = cache->GetCachedNativeQuery(attributes, query, 0, columns, rowCount, hint);
    }
    if (!rows) {
        const auto started = std::chrono::steady_clock::now();
        const DateTime startTime = IProtocol::Now();
        rows = GetOpenProtocol().RunQuery(RawQuery(query, false, false, false, true), columns);
        if (cache && rows) {
            const std::chrono::duration<float> elapsed = std::chrono::steady_clock::now() - started;
            // The cache also gets the time the query took and when it began. Reading goes on from
            // the source the cache returns, not from the one handed to it.
            rows = cache->AddCachedNativeQuery(attributes, query, rows, elapsed.count(), startTime);
        }
    }

    const DataValue value = FirstValue(rows, type);
    LogMessage(TLog::Information,
        TFormatString(u"VerticaConnection: server configuration parameter \"%1\" = %2")
            .arg(name)
            .arg(DataValueFormatter::Format(value)));
    // A null answer is stored like any other. A query that throws never gets here, so the next
    // call asks the server again.
    SetProtocolGroupCapability(attributes, key, value);
    return value;
}

DataValue VerticaConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    // One identifier whatever the name holds.
    TString quoted = name;
    // Doubles the quotes inside the name: a"b becomes show "a""b". Unlike configuration
    // parameters, the answer is not kept, so each call asks the server.
    quoted.replace(u"\"", u"\"\"");
    const RefCntPtr<TupleSource> rows = GetOpenProtocol().RunQuery(
        RawQuery(TString(u"show \"") + quoted + u"\"", false, false, false, true), {OneColumn(name, type)});
    const DataValue value = FirstValue(rows, type);
    LogMessage(TLog::Information, TString(u"server variable \"") + name + u"\" = " + DataValueFormatter::Format(value));
    return value;
}

void VerticaConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    // Set first as the fallback: if the parameter cannot be read or the locale lookup throws a
    // DataSourceException, the assignment below never happens and the binary collation stays.
    // Other exceptions propagate.
    collation = GetBinaryCollation();
    try {
        const TString locale = GetServerConfigParameter(TString(u"DefaultSessionLocale"), DT_STRING).GetString();
        LogMessage(TLog::Information, TString(u"Server collation \"") + locale + u"\" detected.");
        collation = VerticaDialect::Singleton()->GetCollationForLocale(locale);
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, TString(u"VerticaConnection:  Unable to discover collation."));
    }
}

// The format named here has to match what InsertDataImpl writes: a bar between columns, a newline
// after each row and the formatter's text for null. The table name is inserted as it comes, so the
// caller must have quoted it. ABORT ON ERROR makes one bad row fail the whole file instead of
// being dropped.
TString VerticaConnection::FormatCopyStatement(const TString &quotedTable, const TString &filePath)
{
    TString literal = filePath;
    literal.replace(u"'", u"''");
    // Two layers of escaping are at work. The four backslashes in the NULL line reach the server
    // as two, which its E'' literal reads as one, so the null marker is \N. The terminator's two
    // arrive as one, giving a newline.
    return TFormatString(u"COPY %1 FROM LOCAL '%2'\n"
                         u"DELIMITER '|'\n"
                         u"NULL E'\\\\N'\n"
                         u"DIRECT\n"
                         u"RECORD TERMINATOR E'\\n'\n"
                         u"ABORT ON ERROR\n")
        .arg(quotedTable)
        .arg(literal);
}

void VerticaConnection::SetFileByteLimitForTesting(std::uint64_t bytes)
{
    // Zero restores the default. An insert already under way keeps the limit it read at its start.
    g_fileByteLimit.store(bytes == 0 ? kDefaultFileByteLimit : bytes, std::memory_order_relaxed);
}

// Works in rounds of one file: write, load, delete. The closing check compares the count of the
// whole table with the rows sent, so the table must be empty beforehand: with 10 rows already
// there and 100 sent, the count is 110 and the insert fails.
void VerticaConnection::InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
    RefCntPtr<TupleSource> rows, const AttributeMap &)
{
    const auto *verticaDialect = dynamic_cast<const VerticaDialect *>(GetDialect());
    COR_CHECK(verticaDialect);
    COR_CHECK(rows);

    SQLInsertBindings bindings(columns, *rows);
    // The COPY statement names no columns, so values land by position. A source in another order
    // would fill the wrong columns, hence the refusal before anything is written.
    if (!bindings.IsIdentityMapping()) {
        bindings.LogBindings();
        throw DataSourceException(TString(u"InsertData: source tuples have incorrect column order"), kConfiguration);
    }
    const unsigned columnCount = rows->GetColumnCount();
    const std::vector<std::int32_t> remoteTypes = bindings.RetrieveRemoteTypes(*this, name);
    // The formatters keep a pointer to this one buffer and append their fields to it in turn. It
    // is declared before them so that it outlives them. A column without a remote type gets 0.
    VerticaInsertDataFormatter::LineBuffer line;
    std::vector<VerticaInsertDataFormatter> formatters;
    for (unsigned column = 0; column < columnCount; ++column)
        formatters.emplace_back(column < remoteTypes.size() ? remoteTypes[column] : 0, &line);

    AutoTempDirectory folder{TempFileProperties()};
    const TString quotedTable = QuoteQualifiedName(name);
    // Read once, so files of one insert share a limit even if it is changed meanwhile.
    const std::uint64_t byteLimit = g_fileByteLimit.load(std::memory_order_relaxed);
    std::uint64_t totalSent = 0;
    unsigned fileIndex = 0;
    RefCntPtr<Tuple> lastTuple;
    // One pass makes and loads one file. An empty source makes none and sends no COPY, but the
    // count below still runs and must then be 0.
    while (rows->HasMoreTuples()) {
        char fileName[32];
        // Pads to at least three digits: table000.tbl, table001.tbl, and later table1000.tbl. The
        // longest possible name takes 20 bytes with its terminator, well within the buffer.
        std::snprintf(fileName, sizeof fileName, "table%03u.tbl", fileIndex);
        const TPath file = JoinPath(folder.GetPath(), TString::fromUtf8(fileName));
        std::uint64_t fileRows = 0;
        std::uint64_t fileBytes = 0;
        try {
            TFile output(file, TFile::kOpenWriteTruncate);
            // The limit is tested before a row is taken, so a file ends on a whole row and may run
            // past the limit by part of one. With a limit of 100 and rows of 40 bytes, the third
            // row is still written at 80, and the file closes at 120.
            while (rows->HasMoreTuples() && fileBytes < byteLimit) {
                lastTuple = rows->NextTuple();
                COR_CHECK(lastTuple);
                ++fileRows;
                for (unsigned column = 0; column < columnCount; ++column) {
                    if (column > 0)
                        line.Append('|');
                    // A tuple shorter than the column count is filled up with nulls, which keeps
                    // the number of fields the same on each line.
                    if (column < lastTuple->GetValueCount())
                        lastTuple->GetDataValue(column).Accept(formatters[column]);
                    else
                        formatters[column].InspectSpecial(DataValueTypes::SPECIAL_NULL, DT_UNKNOWN);
                }
                line.Append('\n');
                // The buffer holds exactly one row here. Its size has to be added to fileBytes
                // before Clear empties it for the next row.
                output.Write(line.GetData(), static_cast<std::size_t>(line.GetUsed()));
                fileBytes += line.GetUsed();
                line.Clear();
            }
            // The server's client reads the data by path, so it must be closed before the COPY
            // starts. Closing inside the try lets a failure here remove the file as well.
            output.Close();
        } catch (const CorvaneCancelException &) {
            // Caught ahead of the general handler, so a cancelled insert removes its file without
            // logging a warning.
            RemovePath(file);
            throw;
        } catch (const CorvaneException &failure) {
            LogMessage(TLog::Warning,
                TFormatString(u"VerticaConnection::InsertDataImpl( \"%1\" ) error: %2")
                    .arg(file.String())
                    .arg(failure.GetMessage()));
            RemovePath(file);
            throw;
        } catch (...) {
            RemovePath(file);
            throw;
        }
        LogMessage(TLog::Information,
            TFormatString(u"Inserting %1 tuples into %2")
                .arg(TString::number(static_cast<unsigned long long>(fileRows)))
                .arg(name.GetFullValue()));

        try {
            const RefCntPtr<InsertDataTask> task(new InsertDataTask(GetProtocol().Get(),
                RawQuery(FormatCopyStatement(quotedTable, file.String()), true, false, false, true)));
            // Tests run the task without the progress display and simply wait. On both paths
            // CheckExceptions then brings the task's failure to this thread, where the handlers
            // below expect it.
            const AppConfig &config = AppConfig::GetInstance();
            if (config.GetUnitTestFlag() || config.IsTestMode())
                AsyncTaskSvc::Wait(AsyncTaskSvc::Execute(task));
            else
                AsyncTaskSvc::ExecuteTaskWithProgress(LookupTStr(kLoadCaption), task, kLoadExecutionPolicy);
            task->CheckExceptions();
        } catch (const CorvaneCancelException &) {
            RemovePath(file);
            throw;
        } catch (DataSourceException &failure) {
            folder.Detach();
            RemovePath(file);
            // The exception is caught by non-const reference, so the details are added to the very
            // object that throw; passes on. The last tuple is the last one written to this file,
            // not necessarily the row the server refused.
            AddInsertDataErrorDetails(failure, name, fileRows, lastTuple.get());
            throw;
        }
        // Deleted as soon as it is loaded, so a large insert keeps no more than one data file on
        // disk at a time.
        RemovePath(file);
        totalSent += fileRows;
        ++fileIndex;
    }

    const TString countQuery =
        FormatSelect(TString(u"COUNT(*) AS \"COUNT\""), &quotedTable, nullptr, nullptr, nullptr, nullptr, -1.0f, 1);
    const RefCntPtr<TupleSource> counted =
        GetOpenProtocol().RunQuery(RawQuery(countQuery, false, false, false, true), {});
    // Stays -1 if the query returns no value, which the check below treats as a failure even when
    // nothing was sent.
    std::int64_t count = -1;
    while (counted && counted->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = counted->NextTuple();
        if (row && row->GetValueCount() > 0)
            count = row->GetDataValue(0).GetInt();
    }
    LogMessage(TLog::Information,
        TFormatString(u"Table now contains %1 rows").arg(TString::number(static_cast<long long>(count))));
    const TString sent = TString::number(static_cast<unsigned long long>(totalSent));
    // The sign is tested before the cast, because -1 as an unsigned number would be
    // 18446744073709551615.
    if (count < 0 || static_cast<std::uint64_t>(count) != totalSent) {
        // The folder's path goes to the log for whoever looks into the mismatch, and Detach has to
        // come before the throw, which destroys the folder object on its way out.
        LogMessage(TLog::Information,
            TFormatString(u"Expected %1 rows!  See logs in %2").arg(sent).arg(folder.GetPath().String()));
        folder.Detach();
        throw DataSourceException(LookupTStr(kCountMismatchText), kConfiguration);
    }
    LogMessage(TLog::Information, TFormatString(u"Inserted %1 tuples into %2").arg(sent).arg(name.GetFullValue()));
}

VerticaConnection::InsertDataTask::InsertDataTask(RefCntPtr<IProtocol> protocol, RawQuery statement)
    : m_protocol(std::move(protocol)), m_statement(std::move(statement))
{ }

// May run while ExecuteImpl is busy on another thread. The event is copied under the mutex and
// signalled after its release, so the lock is not held during the signal. Before ExecuteImpl has
// stored an event there is nothing to signal, and the base's Cancel acts alone.
TaskCancelResult VerticaConnection::InsertDataTask::Cancel()
{
    LogMessage(TLog::Information, TString(u"--> VerticaConnection::InsertDataTask: CANCEL <--"));
    RefCntPtr<TCancelEvent> event;
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        event = m_cancelEvent;
    }
    if (event)
        event->Signal();
    return ComputeTask::Cancel();
}

void VerticaConnection::InsertDataTask::ExecuteImpl()
{
    {
        // Declared before the lock, so it is destroyed after it: the event swapped out of the
        // member is released once the mutex is free.
        RefCntPtr<TCancelEvent> event = CancelMgr::GetCancelEvent();
        std::lock_guard<std::mutex> lock(m_eventMutex);
        std::swap(m_cancelEvent, event);
    }
    COR_CHECK(m_protocol);
    // Repeats the same statement after a throttling refusal (type 11). The loop ends with a
    // successful load, with another failure, or with an exception from the wait. The data file
    // must exist throughout, which holds because InsertDataImpl deletes it after the task has
    // finished.
    for (;;) {
        try {
            m_protocol->RunQuery(m_statement, {});
            return;
        } catch (const DataSourceException &failure) {
            if (failure.GetType() != kThrottled)
                throw;
            LogMessage(TLog::Warning, TString(u"Throttling upload due to insufficient server resources."));
            WaitForTupleMover(failure);
            LogMessage(TLog::Warning,
                TFormatString(u"No pending operations in %1, attempting upload again.").arg(TString(kTupleMoverTable)));
        }
    }
}

// Returns once the monitoring table has no rows. The throttling failure is passed in so that it
// can be reported if the table cannot be queried.
void VerticaConnection::InsertDataTask::WaitForTupleMover(const DataSourceException &throttling)
{
    const RawQuery monitor(TString(u"select * from ") + kTupleMoverTable, false, false, false, true);
    RefCntPtr<TCancelEvent> event;
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        event = m_cancelEvent;
    }
    for (;;) {
        // Tested on each pass because the wait below ends the same way for a signal and for a
        // timeout; this call is what turns a cancel into an exception.
        CancelMgr::ThrowIfCancelled();
        bool pending = false;
        try {
            const RefCntPtr<TupleSource> operations = m_protocol->RunQuery(monitor, {});
            // One row of any kind counts as pending work. A null source counts as none, and the
            // upload is tried again.
            pending = operations && operations->HasMoreTuples();
        } catch (const CorvaneCancelException &) {
            throw;
        } catch (const CorvaneException &failure) {
            LogMessage(TLog::Warning,
                TFormatString(u"Unable to query %1 system table to track progress. Error was: %2")
                    .arg(TString(kTupleMoverTable))
                    .arg(failure.GetMessage()));
            // The caller gets the original refusal, since that is why the load stopped. A plain
            // throw; here would pass on the monitoring failure instead.
            throw DataSourceException(throttling);
        }
        if (!pending)
            return;
        CancelMgr::WaitForSignal(event, kTupleMoverPollMilliseconds);
    }
}
