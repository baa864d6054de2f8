/*
 * Turns a downloaded definition file into a parsed document, a list of connections and a combined
 * set of authentication flags. The accessors that need the content go through Load, which lets one
 * thread read the file while others wait; afterwards the content fields no longer change and are
 * read without a lock. The flags are computed later under a mutex of their own, and
 * ResetAuthenticationFlags has them computed again.
 */
#include "sync/definitions/DataSourceDefinition.h"

#include "platform/corcore/TFile.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordoc/ArchiveFile.h"
#include "platform/cordoc/AutoTempFile.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/hub/ClientAdmin.h"

namespace VizoRuze {

namespace {

const char16_t kParsingErrorLog[] = u"Data source %1 encountered parsing error: %2";
const char16_t kPlainDocumentLog[] =
    u"Data source definition file has extension CDS and doesn't need to be extracted: %1";
const char16_t kNoDataSourceElement[] = u"The document has no data source element.";
const TString kPlainExtension(u"cds");

// Only with live query on may the service hand out a plain document; otherwise every file is a package.
bool IsPlainDocument(const TPath &path)
{
    if (!ClientAdmin::IsLiveQueryEnabled(0))
        return false;
    TString extension = path.Extension();
    // The extension matches with or without its leading dot, so ".cds" and "CDS" both count.
    if (!extension.empty() && extension.front() == u'.')
        extension.erase(0, 1);
    return extension.EqualsNoCase(kPlainExtension);
}

// Marks the load as over on every way out, after all its writes.
class LoadedMark
{
public:
    explicit LoadedMark(std::atomic<bool> &loaded) : m_loaded(loaded) { }
    // The release store pairs with the acquire load in Load: a thread that sees true also sees
    // every field LoadOnce wrote. As a destructor it also runs when LoadOnce throws.
    ~LoadedMark() { m_loaded.store(true, std::memory_order_release); }
    LoadedMark(const LoadedMark &) = delete;
    LoadedMark &operator=(const LoadedMark &) = delete;

private:
    std::atomic<bool> &m_loaded;
};

} // namespace

DataSourceDefinition::DataSourceDefinition(
    const TString &uri, std::shared_ptr<AutoTempFile> file, const Time &lastUpdate)
    : m_uri(uri), m_file(std::move(file)), m_lastUpdate(lastUpdate)
{
    // With the error set here, LoadOnce returns before it would use the missing file. The error
    // message stays empty in this case.
    m_hasParseError = !m_file || m_file->GetPath().IsEmpty();
}

DataSourceDefinition::~DataSourceDefinition() = default;

void DataSourceDefinition::Load()
{
    if (m_loaded.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_loadMutex);
    // Asked again under the mutex, since another thread may have finished the read while this one
    // waited. Relaxed order is enough here: the mark below is destroyed before the lock, so the
    // flag is set while the mutex is still held.
    if (m_loaded.load(std::memory_order_relaxed))
        return;
    // A failure part-way is not tried again: later questions see what was read until then.
    LoadedMark mark(m_loaded);
    LoadOnce();
}

void DataSourceDefinition::LoadOnce()
{
    if (m_archive || m_hasParseError)
        return;
    const TPath path = m_file->GetPath();
    if (IsPlainDocument(path)) {
        Logger::LogInfo(TFormatString(kPlainDocumentLog).arg(path.String()));
        m_archive = std::make_unique<ArchiveFile>(TString(), path);
    } else {
        try {
            m_archive = OpenArchiveDatasource(path, kArchiveModePackageOrDocument);
        } catch (const CorvaneException &exception) {
            RecordParseError(exception.GetConcatenatedMessages());
            return;
        }
    }

    // A document the reader refuses (broken, or with a document type declaration) is a parse error
    // like a package that cannot be opened, so that the windows can show it.
    if (!m_dom.SetFromXMLFile(m_archive->GetPath())) {
        Logger::LogError(TFormatString(kParsingErrorLog).arg(m_uri).arg(m_dom.GetConcatenatedErrors()));
        m_hasParseError = true;
        // The log gets all the reader's messages joined, the windows only the first one, so
        // RecordParseError, which uses one text for both, does not fit.
        m_parseError = m_dom.GetErrors().empty() ? TString() : m_dom.GetErrors().front();
        return;
    }
    const DOMElement *dataSource = m_dom.GetElement(TString(XMLTokens::tagDatasource));
    if (!dataSource) {
        RecordParseError(TString(kNoDataSourceElement));
        return;
    }
    const DOMElement *topConnection = dataSource->GetChild(TString(XMLTokens::tagConnection));
    // A data source without a connection is not a parse error; the class, the attributes and the
    // connection list just stay empty.
    if (!topConnection)
        return;
    m_attributes = topConnection->GetAttributes();
    m_class = topConnection->GetAttribute(TString(XMLTokens::attrClass));
    // Must be set before BuildConnections, which chooses between one and many connections by it.
    m_isFederated = Connect::Registry::IsFederatedConnection(m_class);
    BuildConnections(*topConnection);
    m_definitionFilePath = m_archive->GetPath().String();
}

void DataSourceDefinition::RecordParseError(const TString &message)
{
    Logger::LogError(TFormatString(kParsingErrorLog).arg(m_uri).arg(message));
    m_hasParseError = true;
    m_parseError = message;
}

// A plain definition gives one connection without an identity, made from the top element. A
// federated one gives one for each named connection in its list, or none when the list is absent.
void DataSourceDefinition::BuildConnections(const DOMElement &topConnection)
{
    m_connections.clear();
    if (!m_isFederated) {
        m_connections.push_back(std::make_shared<DataSourceConnection>(m_uri, topConnection, false));
        return;
    }
    const DOMElement *named = topConnection.GetChild(TString(XMLTokens::tagNamedConnections));
    if (!named)
        return;
    for (const DOMElement *child : named->GetChildren(TString(XMLTokens::tagNamedConnection)))
        m_connections.push_back(std::make_shared<DataSourceConnection>(m_uri, *child, true));
}

const DOM &DataSourceDefinition::GetDOM()
{
    Load();
    return m_dom;
}

TString DataSourceDefinition::GetDefinitionFilePath()
{
    Load();
    return m_definitionFilePath;
}

const std::vector<std::shared_ptr<DataSourceConnection>> &DataSourceDefinition::GetConnections()
{
    Load();
    return m_connections;
}

bool DataSourceDefinition::IsFederated()
{
    Load();
    return m_isFederated;
}

bool DataSourceDefinition::HasParseError()
{
    Load();
    return m_hasParseError;
}

TString DataSourceDefinition::GetParseError()
{
    Load();
    return m_parseError;
}

bool DataSourceDefinition::IsSingleConnection()
{
    Load();
    // A federated definition without any connection gives false.
    return !m_isFederated || m_connections.size() == 1;
}

std::shared_ptr<DataSourceConnection> DataSourceDefinition::FindConnection(const DataConnectionID &id)
{
    // The connection of a plain definition carries a default identity, which an empty id could
    // otherwise match.
    if (id.IsEmpty())
        return nullptr;
    for (const std::shared_ptr<DataSourceConnection> &connection : GetConnections()) {
        if (connection->GetConnectionId() == id)
            return connection;
    }
    return nullptr;
}

// The credential lookup runs while m_mutex is held, and that mutex is not recursive, so a lookup
// must not ask this definition about its flags.
DataSourceAuthenticationFlags DataSourceDefinition::GetFlagsLocked()
{
    if (m_flags != 0)
        return m_flags;
    m_connectionFlags.clear();
    if (m_isFederated) {
        for (const std::shared_ptr<DataSourceConnection> &connection : m_connections)
            m_connectionFlags.push_back(connection->GetAuthenticationFlags());
    } else {
        m_connectionFlags.push_back(ComputeAuthenticationFlags(m_uri, m_class, m_attributes, std::nullopt));
    }
    // Sets of 1 and 12 combine to 13, so such a definition is file-based and requires credentials
    // at the same time.
    for (const DataSourceAuthenticationFlags flags : m_connectionFlags)
        m_flags |= flags;
    return m_flags;
}

bool DataSourceDefinition::HasFlag(DataSourceAuthenticationFlags flag)
{
    // The file is read before m_mutex is taken, so a slow read does not hold up
    // ResetAuthenticationFlags.
    Load();
    std::lock_guard<std::mutex> lock(m_mutex);
    return (GetFlagsLocked() & flag) != 0;
}

bool DataSourceDefinition::RequiresCredentials()
{
    return HasFlag(AuthenticationFlags::kCredentialsNeeded);
}

bool DataSourceDefinition::IsFileBased()
{
    return HasFlag(AuthenticationFlags::kFileBased);
}

bool DataSourceDefinition::UsesWindowsAuthentication()
{
    return HasFlag(AuthenticationFlags::kIntegratedAuthentication);
}

bool DataSourceDefinition::HasStoredCredentials()
{
    constexpr DataSourceAuthenticationFlags kNeededAndStored =
        AuthenticationFlags::kCredentialsNeeded | AuthenticationFlags::kCredentialsStored;
    Load();
    std::lock_guard<std::mutex> lock(m_mutex);
    GetFlagsLocked();
    // Both bits (4 | 8 = 12) must be in the set of one connection: sets of 1 and 4 give false,
    // sets of 1 and 12 give true.
    for (const DataSourceAuthenticationFlags flags : m_connectionFlags) {
        if ((flags & kNeededAndStored) == kNeededAndStored)
            return true;
    }
    return false;
}

bool DataSourceDefinition::IsMissingCredentials(const DataConnectionID &id)
{
    const std::shared_ptr<DataSourceConnection> connection = FindConnection(id);
    if (!connection)
        return false;
    // Saved credentials change this answer at once, whereas the combined answers above keep theirs
    // until ResetAuthenticationFlags is called.
    const DataSourceAuthenticationFlags flags = connection->GetAuthenticationFlags();
    return (flags & AuthenticationFlags::kCredentialsNeeded) != 0 &&
        (flags & AuthenticationFlags::kCredentialsStored) == 0;
}

void DataSourceDefinition::ResetAuthenticationFlags()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clearing the combined set is enough, because GetFlagsLocked empties the list of single sets
    // before it fills it again.
    m_flags = 0;
}

std::vector<uint8_t> DataSourceDefinition::ReadFileContent() const
{
    // Does not go through Load, so the bytes can also be had from a file that failed to parse.
    if (!m_file || m_file->GetPath().IsEmpty())
        return std::vector<uint8_t>();
    return TFile::LoadBinaryFile(m_file->GetPath());
}

} // namespace VizoRuze
