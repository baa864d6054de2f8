#pragma once

#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordoc/ExtractWriter.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TPath.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class WorkbookEditor;
class WorkgroupConnection;

// Refreshes the extract of a published data source and publishes it. The interface lets a caller
// put a scripted stand-in in the platform's place.
class IExtractAction
{
public:
    // The refresh the service is told of: 0 full, 1 incremental.
    enum RefreshType { RefreshFull = 0, RefreshIncremental = 1 };
    // Gives the connection to publish over; called once, when the extract is ready.
    using UploadConnectionFactory = std::function<RefCntPtr<WorkgroupConnection>()>;
    // Installs the caller's connection validators for as long as the returned object lives. Called
    // before the first connection is validated; the object is released before the refresh returns,
    // on every path.
    using ValidatorGuardFactory = std::function<std::shared_ptr<void>()>;

    virtual ~IExtractAction() = default;

    // Reads the data source of the definition document at definitionFile, validates each connection
    // through its class's method (ValidatingConnector::sValidationMethods), connects, writes every
    // relation into a new extract and publishes it to the data source of that URI. Returns the number
    // of rows the extract holds. Failures: the connections' DataSourceException (a federated data
    // source's several failures as FederatedDataSourceException), QueryCancelledException when the
    // thread is cancelled, the server connection's exceptions for the publishing.
    virtual std::int64_t RefreshRemoteExtract(const UploadConnectionFactory &uploadConnectionFactory,
        const ValidatorGuardFactory &validatorGuardFactory, WorkbookEditor &editor,
        ValidatingConnector::Authenticator &authenticator, const TPath &definitionFile, const TString &dataSourceUri,
        RefreshType refreshType) = 0;
};

// The platform's extract action: the extract is a SQLite database, one table per table or query of
// the data source's relation, its rows streamed from the connection a block at a time.
class ExtractAction : public IExtractAction
{
public:
    // Rows handed from the fetch to the writer at a time; also bounds what is held in memory.
    static constexpr std::size_t kDefaultBlockRowCount = 2048;
    // Blocks that may wait between the fetch and the writer.
    static constexpr std::size_t kDefaultQueuedBlocks = 4;

    ExtractAction() = default;
    explicit ExtractAction(std::size_t blockRowCount) : m_blockRowCount(blockRowCount) { }

    std::int64_t RefreshRemoteExtract(const UploadConnectionFactory &uploadConnectionFactory,
        const ValidatorGuardFactory &validatorGuardFactory, WorkbookEditor &editor,
        ValidatingConnector::Authenticator &authenticator, const TPath &definitionFile, const TString &dataSourceUri,
        RefreshType refreshType) override;

    // What the fetching and writing threads did in the last refresh, summed over its relations.
    const ExtractWriter::WriteFigures &GetLastFigures() const { return m_lastFigures; }

    // The process-wide action a refresh uses: the platform's unless a stand-in was installed.
    static IExtractAction &GetInstance();
    // Not owned; null puts the platform's back.
    static void SetInstance(IExtractAction *action);

private:
    std::size_t m_blockRowCount = kDefaultBlockRowCount;
    ExtractWriter::WriteFigures m_lastFigures;
};
