#pragma once

#include "platform/corcore/DOM.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/TString.h"
#include "sync/config/DataConnectionID.h"
#include "sync/core/Time.h"
#include "sync/definitions/ConnectionHelpers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ArchiveFile;
class AutoTempFile;

namespace VizoRuze {

class DataSourceConnection;

// One downloaded definition of a data source (a plain data source document or a package holding
// one). Read on the first question that needs it and never again; shared between the windows and the
// refresh thread, so the read and the authentication flags are guarded.
//
// A file that cannot be opened or parsed raises nothing: HasParseError reports it and GetParseError
// keeps the first message for the windows.
class DataSourceDefinition
{
public:
    // Nothing is read here; no file, or a file with an empty path (a failed download), is a parse
    // error at once.
    DataSourceDefinition(const TString &uri, std::shared_ptr<AutoTempFile> file, const Time &lastUpdate);
    virtual ~DataSourceDefinition();
    DataSourceDefinition(const DataSourceDefinition &) = delete;
    DataSourceDefinition &operator=(const DataSourceDefinition &) = delete;

    // Opens and parses the file once; every accessor below that needs the content calls it.
    void Load();

    const TString &GetUri() const { return m_uri; }
    const DOM &GetDOM();
    // The parsed document inside the unpacked package, or the plain file; empty when not parsed.
    TString GetDefinitionFilePath();
    // In document order.
    const std::vector<std::shared_ptr<DataSourceConnection>> &GetConnections();
    bool IsFederated();
    bool HasParseError();
    TString GetParseError();
    // True when the definition is not federated or has exactly one connection.
    bool IsSingleConnection();
    const Time &GetLastUpdateTime() const { return m_lastUpdate; }
    std::shared_ptr<AutoTempFile> GetDefinitionFile() const { return m_file; }
    // The first connection with that identity; nothing for an empty identity.
    std::shared_ptr<DataSourceConnection> FindConnection(const DataConnectionID &id);

    bool RequiresCredentials();
    bool IsFileBased();
    bool UsesWindowsAuthentication();
    // Some connection needs credentials and has them stored.
    bool HasStoredCredentials();
    // The connection needs credentials that are not stored (asked afresh); false when there is none.
    bool IsMissingCredentials(const DataConnectionID &id);
    // After credentials were saved or deleted: the next question computes every set again.
    void ResetAuthenticationFlags();

    // The downloaded file's bytes as they are.
    std::vector<uint8_t> ReadFileContent() const;

private:
    void LoadOnce();
    void RecordParseError(const TString &message);
    void BuildConnections(const DOMElement &topConnection);
    // The OR of every connection's set, computing the sets when none is kept. Needs m_mutex held.
    DataSourceAuthenticationFlags GetFlagsLocked();
    bool HasFlag(DataSourceAuthenticationFlags flag);

    // Guards the computation and reset of the authentication flags.
    std::mutex m_mutex;
    // Guards the one read of the file; m_loaded tells the readers that it is over.
    std::mutex m_loadMutex;
    std::atomic<bool> m_loaded{false};

    TString m_uri;
    std::shared_ptr<AutoTempFile> m_file;
    std::unique_ptr<ArchiveFile> m_archive;
    DOM m_dom;
    Time m_lastUpdate;
    TString m_class;
    bool m_isFederated = false;
    AttributeMap m_attributes;
    std::vector<std::shared_ptr<DataSourceConnection>> m_connections;
    std::vector<DataSourceAuthenticationFlags> m_connectionFlags;
    DataSourceAuthenticationFlags m_flags = 0;
    bool m_hasParseError = false;
    TString m_parseError;
    TString m_definitionFilePath;
};

} // namespace VizoRuze
