/*
 * Keeps logins, pooled connection tokens, data source credentials and the proxy password as
 * generic records of the credential store. A record's name joins a fixed prefix, the normalized
 * service address and, except for the login and proxy records, the client name with "_". Since the
 * parts may hold "_" themselves, the calls that list records by prefix check whose a record is
 * before they use or delete it. Data source calls load the login first, because its client name is
 * part of their record names. Blobs and login texts are wiped once they have been used.
 */
#include "sync/storage/SecureStorage.h"

#include "platform/os/CredentialManager.h"
#include "platform/os/PrivateFiles.h"
#include "platform/os/ProcessApi.h"
#include "sync/config/DataConnectionID.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/records/ClientLoginInformation.h"

#include <cerrno>

namespace VizoRuze {

namespace {

const TString kSeparator(u"_");
const TString kCorvane(u"CORVANE");
const TString kLogin(u"LOGIN");
const TString kConnections(u"CONNECTIONS");
const TString kDataSource(u"DATA_SOURCE");
const TString kProxy(u"PROXY");
// At the end of a filter it makes the enumeration match by prefix.
const TString kWildcard(u"*");
// As Windows writes a generic credential of the client.
constexpr uint32_t kCredentialFlags = 2;

const ExceptionFactory &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

// An empty part after the first still adds its separator, which the prefix searches rely on:
// {CORVANE, CONNECTIONS, host, ann, ""} gives "CORVANE_CONNECTIONS_host_ann_".
TString Join(std::initializer_list<TString> parts)
{
    TString joined;
    for (const TString &part : parts) {
        if (!joined.empty())
            joined += kSeparator;
        joined += part;
    }
    return joined;
}

// UTF-16 little-endian, no terminator.
std::vector<uint8_t> ToBlob(const TString &text)
{
    std::vector<uint8_t> blob;
    // Reserving the full size keeps the vector from growing, which would leave pieces of the
    // secret in freed memory that the later wipe does not reach.
    blob.reserve(text.size() * 2);
    for (char16_t unit : text) {
        // The low byte goes first: 0x20AC is stored as AC 20.
        blob.push_back(static_cast<uint8_t>(unit & 0xff));
        blob.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return blob;
}

// An odd byte count cannot come from our writer: the record is corrupt, and no shortened secret is
// made of it.
[[noreturn]] void ThrowCorruptRecord()
{
    // Sets the error by hand so that the message fetched next describes a corrupt record and not
    // some earlier failure.
    Os::SetLastError(Os::ERROR_CORRUPT_CREDENTIAL);
    const TString message = Os::GetLastErrorMessage();
    Logger::LogError(TString(u"Error reading credentials from secure storage, message is ") + message);
    throw Factory().CreateSecureStorageException(109, message);
}

TString SecretOf(const Os::CREDENTIALW &credential)
{
    if (credential.CredentialBlobSize % 2 != 0)
        ThrowCorruptRecord();
    // The length comes from the blob's size alone: 6 bytes give 3 units, and an empty blob gives
    // an empty text.
    TString text(credential.CredentialBlobSize / 2, u'\0');
    // Rebuilds each unit from its low and high byte, the reverse of ToBlob: AC 20 becomes 0x20AC
    // again.
    for (size_t index = 0; index < text.size(); ++index)
        text[index] = static_cast<char16_t>(credential.CredentialBlob[2 * index] |
            (static_cast<char16_t>(credential.CredentialBlob[2 * index + 1]) << 8));
    return text;
}

TString UserNameOf(const Os::CREDENTIALW &credential)
{
    // A record may have no user name; it then reads as an empty one.
    return credential.UserName ? TString(credential.UserName) : TString();
}

// The port is a number, so "<host>:<port>" names one host and port even when the host holds ':'.
TString ProxyAddressOf(const SecureStorage::ProxyAccount &proxy)
{
    return proxy.host + u":" + TString::number(proxy.port);
}

void ZeroBlob(Os::CREDENTIALW &credential)
{
    if (credential.CredentialBlob)
        WipeBuffer(credential.CredentialBlob, credential.CredentialBlobSize);
}

// The records of one filter; every blob is zeroed before the block is freed.
class Enumeration
{
public:
    // True with the records; false when there is none. Other failures leave the last error set and
    // return false with Failed() true.
    explicit Enumeration(const TString &filter)
    {
        if (Os::CredEnumerateW(filter.c_str(), 0, &m_count, &m_credentials))
            return;
        // Finding no record is an ordinary empty result, so only other errors count as a failure.
        m_failed = Os::GetLastError() != Os::ERROR_NOT_FOUND;
        // With a count of 0 the destructor's loop does not touch the record array after a failed
        // call.
        m_count = 0;
    }
    ~Enumeration()
    {
        for (uint32_t index = 0; index < m_count; ++index)
            ZeroBlob(*m_credentials[index]);
        Os::CredFree(m_credentials);
    }
    // Copying is ruled out because two objects would free the same block.
    Enumeration(const Enumeration &) = delete;
    Enumeration &operator=(const Enumeration &) = delete;

    bool Failed() const { return m_failed; }
    uint32_t Count() const { return m_count; }
    // The record lives in the enumerated block, so the reference and the strings it points to end
    // with this object; callers copy what they need longer.
    const Os::CREDENTIALW &operator[](uint32_t index) const { return *m_credentials[index]; }

private:
    uint32_t m_count = 0;
    Os::CREDENTIALW **m_credentials = nullptr;
    bool m_failed = false;
};

// The login a record's text holds; the text is wiped. Null, logged without the text, when it is
// no login.
ClientLoginInformation::Ptr TryReadLogin(TString &text)
{
    try {
        ClientLoginInformation::Ptr login = ClientLoginInformation::FromJsonText(text);
        WipeText(text);
        return login;
    } catch (const DataSyncException &) {
        WipeText(text);
        return nullptr;
    }
}

// The login of a record that may not be ours; null when it does not read.
ClientLoginInformation::Ptr TryReadRecordLogin(const Os::CREDENTIALW &record)
{
    // Tested here because SecretOf throws on an odd size, and another client's damaged record must
    // not stop the caller.
    if (record.CredentialBlobSize % 2 != 0)
        return nullptr;
    TString text = SecretOf(record);
    return TryReadLogin(text);
}

// Unlike TryReadLogin, this passes a parse failure on to the caller; the text is wiped on both
// ways out.
ClientLoginInformation::Ptr ReadLogin(TString &text)
{
    try {
        ClientLoginInformation::Ptr login = ClientLoginInformation::FromJsonText(text);
        WipeText(text);
        return login;
    } catch (...) {
        WipeText(text);
        throw;
    }
}

// What follows the client's part of a target name could belong to no other client when it holds no
// "_": another client's records always add their own "_" after the common prefix.
bool HasNoSeparator(const TString &remainder)
{
    // For client "ann" the prefix ends in "ann_". A record of client "ann_b" with identity "x"
    // leaves "b_x", which holds a "_", while ann's own identity "x" leaves just "x".
    return remainder.find(u'_') == TString::npos;
}

} // namespace

SecureStorage::SecureStorage(const TString &serviceUrl) : m_serverKey(NormalizeServerKey(serviceUrl))
{ }

SecureStorage::~SecureStorage() = default;

TString SecureStorage::NormalizeServerKey(const TString &serviceUrl)
{
    const TString lower = serviceUrl.toLower();
    const size_t scheme = lower.find(u"://");
    // The 3 skips "://" itself; an address without a scheme is used whole.
    return scheme == TString::npos ? lower : lower.mid(scheme + 3);
}

void SecureStorage::CredentialDeleter::operator()(Os::CREDENTIALW *credential) const
{
    if (!credential)
        return;
    // Zeroed before the release so that the secret does not stay behind in freed memory.
    ZeroBlob(*credential);
    Os::CredFree(credential);
}

TString SecureStorage::LoginTarget() const
{
    return Join({kCorvane, kLogin, m_serverKey});
}

// With an empty identity the name ends in "_", and the callers use it as the prefix of the
// client's token records.
TString SecureStorage::ConnectionTarget(const TString &clientName, const TString &identity) const
{
    return Join({kCorvane, kConnections, m_serverKey, clientName, identity});
}

// An empty address gives the prefix of the client's data source records, as DeleteAllCredentials
// uses it.
TString SecureStorage::DataSourceTarget(const TString &loginKey, const TString &dataSourceUri) const
{
    return Join({kCorvane, kDataSource, m_serverKey, loginKey, dataSourceUri});
}

TString SecureStorage::DataConnectionTarget(
    const TString &loginKey, const TString &dataSourceUri, const DataConnectionID &connection) const
{
    // A connection without a name shares the record of its data source, so saving or deleting one
    // affects the other.
    if (connection.GetName().empty())
        return DataSourceTarget(loginKey, dataSourceUri);
    return Join({kCorvane, kDataSource, m_serverKey, loginKey, dataSourceUri, connection.GetName()});
}

// There is one proxy record for each service, so saving for another proxy replaces the earlier
// password.
TString SecureStorage::ProxyTarget() const
{
    return Join({kCorvane, kProxy, m_serverKey});
}

// Returns true with the record, false when there is none, and throws 109 for other errors, so
// callers can tell an absent record from a store that cannot be read.
bool SecureStorage::ReadCredential(const TString &targetName, CredentialPtr &credential) const
{
    Os::CREDENTIALW *read = nullptr;
    if (Os::CredReadW(targetName.c_str(), Os::CRED_TYPE_GENERIC, 0, &read)) {
        // From here the pointer's deleter wipes and frees the block on each way out.
        credential.reset(read);
        return true;
    }
    if (Os::GetLastError() == Os::ERROR_NOT_FOUND) {
        // Nothing stored is the normal state before a sign-in, asked for every few seconds: no error.
        Logger::LogDebug(
            TString(u"Error reading credentials from secure storage, but last error message is not found"));
        return false;
    }
    const TString message = Os::GetLastErrorMessage();
    Logger::LogError(TString(u"Error reading credentials from secure storage, message is ") + message);
    throw Factory().CreateSecureStorageException(109, message);
}

void SecureStorage::WriteCredential(
    const TString &targetName, const TString &userName, const TString &secret, const TString &comment) const
{
    std::vector<uint8_t> blob = ToBlob(secret);
    Os::CREDENTIALW credential;
    credential.Flags = kCredentialFlags;
    credential.Type = Os::CRED_TYPE_GENERIC;
    // The structure's fields are not const, hence the casts. They borrow the caller's strings,
    // which outlive the call.
    credential.TargetName = const_cast<char16_t *>(targetName.c_str());
    credential.CredentialBlobSize = static_cast<uint32_t>(blob.size());
    credential.CredentialBlob = blob.data();
    credential.Persist = Os::CRED_PERSIST_LOCAL_MACHINE;
    credential.UserName = const_cast<char16_t *>(userName.c_str());
    // Only the proxy record passes a comment; for the others the field keeps its default.
    if (!comment.empty())
        credential.Comment = const_cast<char16_t *>(comment.c_str());
    const bool written = Os::CredWriteW(&credential, 0);
    // Taken before the wipe, which could change the last error, and put back below so that the
    // message fits the failed write.
    const int error = Os::GetLastError();
    WipeBuffer(blob.data(), blob.size());
    if (written)
        return;
    Os::SetLastError(error);
    throw Factory().CreateSecureStorageException(143, Os::GetLastErrorMessage());
}

bool SecureStorage::DeleteCredential(const TString &targetName) const
{
    if (Os::CredDeleteW(targetName.c_str(), Os::CRED_TYPE_GENERIC, 0))
        return true;
    // Deleting what is not there returns false instead of throwing, so a deletion can be repeated.
    if (Os::GetLastError() == Os::ERROR_NOT_FOUND)
        return false;
    throw Factory().CreateSecureStorageException(88, Os::GetLastErrorMessage());
}

// Null means either no login or a storage failure, which is logged and not passed on. Other
// exceptions from ReadLogin still reach the caller.
SecureStorage::LoginPtr SecureStorage::LoadClientLoginInformation() const
{
    const TString target = LoginTarget();
    CredentialPtr credential;
    try {
        if (!ReadCredential(target, credential)) {
            Logger::LogInfo(TString(u"There is no credential found for key ") + target);
            return nullptr;
        }
        TString text = SecretOf(*credential);
        // Wipes and frees the record before parsing, so that the text is the only copy left from
        // the read, and ReadLogin wipes that.
        credential.reset();
        return ReadLogin(text);
    } catch (const SecureStorageException &) {
        Logger::LogError(TString(u"Secure storage exception thrown while loading client login information"));
        return nullptr;
    }
}

// Turns the null of LoadClientLoginInformation into error 100. Since that null also covers a
// failed read, 100 does not prove that the record is absent.
SecureStorage::LoginPtr SecureStorage::GetClientLoginInformation() const
{
    LoginPtr login = LoadClientLoginInformation();
    if (login)
        return login;
    Logger::LogError(
        TString(u"Failed to load client login information from secure storage, throwing a VizoRuze exception"));
    throw Factory().CreateSecureStorageException(
        100, TString(u"The login information of the client was not found in secure storage"));
}

// The e-mail address is stored in clear as the record's user name, and the whole login, as JSON,
// is the secret. The JSON text is wiped whether or not the write succeeds.
void SecureStorage::WriteLoginRecord(const TString &targetName, const LoginPtr &login) const
{
    TString text = login->ToJsonText();
    try {
        WriteCredential(targetName, login->GetUserEmail(), text);
    } catch (...) {
        WipeText(text);
        throw;
    }
    WipeText(text);
}

void SecureStorage::SaveClientLoginInformation(const LoginPtr &login) const
{
    WriteLoginRecord(LoginTarget(), login);
}

void SecureStorage::DeleteLogin() const
{
    DeleteCredential(LoginTarget());
}

// Sets type only when it returns true; a login without an authorization counts as none.
bool SecureStorage::GetStoredAuthorizationType(AuthorizationData::TYPE &type) const
{
    const LoginPtr login = LoadClientLoginInformation();
    if (!login || !login->GetAuthorization())
        return false;
    type = login->GetAuthorization()->GetType();
    return true;
}

// Reads the store on each call and throws 100 without a login, so the data source calls that use
// it fail before they touch a record.
TString SecureStorage::GetLoginKey() const
{
    return GetClientLoginInformation()->GetClientName();
}

void SecureStorage::SaveConnectionTokens(const TString &clientName, const std::vector<LoginPtr> &logins) const
{
    // Each token is its own record: if a write throws, the ones before it stay saved.
    for (const LoginPtr &login : logins)
        SaveConnectionToken(clientName, login);
}

void SecureStorage::SaveConnectionToken(const TString &clientName, const LoginPtr &login) const
{
    // The login must carry an authorization, whose identity names the record. A second login with
    // the same identity replaces the first.
    WriteLoginRecord(ConnectionTarget(clientName, login->GetAuthorization()->GetIdentity()), login);
}

bool SecureStorage::LoadConnectionTokens(const TString &clientName, std::vector<LoginPtr> &logins) const
{
    logins.clear();
    const TString prefix = ConnectionTarget(clientName, TString());
    const Enumeration records(prefix + kWildcard);
    if (records.Failed())
        throw Factory().CreateSecureStorageException(101, Os::GetLastErrorMessage());
    for (uint32_t index = 0; index < records.Count(); ++index) {
        const Os::CREDENTIALW &record = records[index];
        const TString target(record.TargetName);
        LoginPtr login;
        // Without a "_" in the remainder the record can only be this client's. With one, it may be
        // an identity that holds "_" or another client's record, so a failure to read is skipped.
        if (HasNoSeparator(target.mid(prefix.size()))) {
            // Only this client's: a record that does not read fails the whole load.
            TString text = SecretOf(record);
            login = ReadLogin(text);
        } else if (!(login = TryReadRecordLogin(record))) {
            Logger::LogWarning(TString(u"Skipped a pooled connection record that does not read: ") + target);
            continue;
        }
        // The client name inside the login decides, because the record's name can be read in two
        // ways.
        if (login->GetClientName() == clientName)
            logins.push_back(std::move(login));
    }
    return !logins.empty();
}

SecureStorage::LoginPtr SecureStorage::LoadConnectionToken(const TString &clientName, const TString &identity) const
{
    Os::CREDENTIALW *read = nullptr;
    // Calls the store directly instead of ReadCredential, so that a store error also gives null
    // and is neither logged nor thrown.
    if (!Os::CredReadW(ConnectionTarget(clientName, identity).c_str(), Os::CRED_TYPE_GENERIC, 0, &read))
        return nullptr;
    const CredentialPtr credential(read);
    LoginPtr login = TryReadRecordLogin(*credential);
    // The name alone is ambiguous: client "a_b" with identity "c" and client "a" with identity
    // "b_c" both end in "a_b_c". The login's own client name settles it.
    return login && login->GetClientName() == clientName ? login : nullptr;
}

// Runs body once, under the lock when it can be had. A wait that runs out is the one lock failure
// that throws and leaves body unrun; the others are logged and body runs without the lock.
void SecureStorage::WithConnectionTokenLocked(const TString &clientName, const TString &identity,
    std::chrono::milliseconds maxWait, const std::function<void()> &body) const
{
    const std::string folder = Os::GetCredentialStoreFolder().Utf8();
    if (!Os::PrivateFiles::EnsurePrivateFolder(folder)) {
        Logger::LogWarning(TString(u"The pooled token set cannot be locked: ") + Os::GetLastErrorMessage());
        body();
        return;
    }
    // The set's byte: FNV-1a of its record's name, so that both engines of the user pick the same
    // one. Two sets that share a byte only wait for each other.
    std::uint32_t key = 2166136261u;
    // The cast keeps bytes from 0x80 up from being sign-extended: 0xE9 must enter as 0xE9, not as
    // 0xFFFFFFE9. The product wraps at 32 bits, as the hash expects.
    for (const char byte : ConnectionTarget(clientName, identity).toUtf8())
        key = (key ^ static_cast<unsigned char>(byte)) * 16777619u;
    // The mask clears the top bit, so that the offset stays positive as a signed 32-bit number:
    // 0x80000005 becomes 5.
    const Os::PrivateFiles::FileByteLock lock(folder + "/connection-sets.lock", key & 0x7fffffffu, maxWait);
    if (!lock.IsHeld()) {
        // errno belongs to the lock attempt, so it is tested before any other call can change it.
        if (errno == ETIMEDOUT) {
            throw Factory().CreateExceptionWithArgument(11, 86,
                TString(u"The token set is being signed in with by another engine of this user, which did not finish "
                        u"within ") +
                    TString::number(static_cast<long long>(maxWait.count())) + u" ms.");
        }
        Logger::LogWarning(TString(u"The pooled token set cannot be locked: ") + Os::GetLastErrorMessage());
    }
    // The lock object lives until this function returns, so it covers the whole of body, even when
    // body throws.
    body();
}

void SecureStorage::DeleteConnectionTokens(const TString &clientName) const
{
    const TString prefix = ConnectionTarget(clientName, TString());
    // Names are copied out first, so that the enumerated secrets are wiped and freed before the
    // deletions start.
    std::vector<TString> targets;
    {
        const Enumeration records(prefix + kWildcard);
        if (records.Failed())
            throw Factory().CreateSecureStorageException(111, TString());
        for (uint32_t index = 0; index < records.Count(); ++index) {
            const Os::CREDENTIALW &record = records[index];
            const TString target(record.TargetName);
            const LoginPtr login = TryReadRecordLogin(record);
            // A login that reads is judged by its client name. One that does not is taken only
            // when its name can belong to no other client, so an unreadable record with "_" in the
            // remainder stays.
            const bool ours = login ? login->GetClientName() == clientName : HasNoSeparator(target.mid(prefix.size()));
            if (ours)
                targets.push_back(target);
        }
    }
    for (const TString &target : targets)
        DeleteCredential(target);
}

void SecureStorage::SaveUserCredentials(const TString &targetName, std::unique_ptr<UserCredentials> credentials) const
{
    WriteCredential(targetName, credentials->GetUserName().Get(), credentials->GetPassword().Get());
}

std::unique_ptr<UserCredentials> SecureStorage::LoadUserCredentials(
    const TString &targetName, bool createIfMissing) const
{
    Logger::LogInfo(TString(u"Try loading data connection credentials for key ") + targetName + u".");
    CredentialPtr credential;
    // createIfMissing covers only an absent record; a store that cannot be read throws 109 either
    // way.
    if (!ReadCredential(targetName, credential))
        return createIfMissing ? UserCredentials::MakeEmpty() : nullptr;
    TString password = SecretOf(*credential);
    TString userName = UserNameOf(*credential);
    credential.reset();
    return UserCredentials::MakeUnique(SecureString::Make(userName), SecureString::Make(password));
}

void SecureStorage::SaveDataSourceCredentials(
    const TString &dataSourceUri, std::unique_ptr<UserCredentials> credentials) const
{
    SaveUserCredentials(DataSourceTarget(GetLoginKey(), dataSourceUri), std::move(credentials));
}

void SecureStorage::SaveDataConnectionCredentials(const TString &dataSourceUri, const DataConnectionID &connection,
    std::unique_ptr<UserCredentials> credentials) const
{
    SaveUserCredentials(DataConnectionTarget(GetLoginKey(), dataSourceUri, connection), std::move(credentials));
}

std::unique_ptr<UserCredentials> SecureStorage::LoadDataSourceCredentials(
    const TString &dataSourceUri, bool createIfMissing) const
{
    return LoadUserCredentials(DataSourceTarget(GetLoginKey(), dataSourceUri), createIfMissing);
}

std::unique_ptr<UserCredentials> SecureStorage::LoadDataConnectionCredentialsForConnection(
    const TString &dataSourceUri, const DataConnectionID &connection, bool createIfMissing) const
{
    return LoadUserCredentials(DataConnectionTarget(GetLoginKey(), dataSourceUri, connection), createIfMissing);
}

bool SecureStorage::HasDataSourceCredentials(const TString &dataSourceUri) const
{
    CredentialPtr credential;
    // The whole record is read just to learn that it exists; the pointer's deleter wipes it on
    // return. A failed read throws instead of answering false.
    return ReadCredential(DataSourceTarget(GetLoginKey(), dataSourceUri), credential);
}

void SecureStorage::DeleteDataSourceCredentials(const TString &dataSourceUri) const
{
    // A missing record is no error here, but a missing login is, since the record's name cannot be
    // built without it.
    DeleteCredential(DataSourceTarget(GetLoginKey(), dataSourceUri));
}

void SecureStorage::DeleteDataConnectionCredentials(
    const TString &dataSourceUri, const DataConnectionID &connection) const
{
    DeleteCredential(DataConnectionTarget(GetLoginKey(), dataSourceUri, connection));
}

void SecureStorage::DeleteClientLogin() const
{
    const LoginPtr login = LoadClientLoginInformation();
    if (!login)
        return;
    // Tokens go before the login, which supplies the client name needed to find them. If a
    // deletion throws, the login is still there and the call can be repeated.
    DeleteConnectionTokens(login->GetClientName());
    DeleteLogin();
}

void SecureStorage::SetKnownDataSourceUriProvider(KnownDataSourceUriProvider provider)
{
    // Guards the provider against DeleteAllCredentials, which may be calling it on another thread.
    std::lock_guard<std::mutex> lock(m_providerMutex);
    m_knownUriProvider = std::move(provider);
}

void SecureStorage::DeleteAllCredentials() const
{
    const LoginPtr login = LoadClientLoginInformation();
    if (!login)
        return;
    const TString loginKey = login->GetClientName();
    const TString prefix = DataSourceTarget(loginKey, TString());
    std::set<TString> remainders;
    {
        const Enumeration records(prefix + kWildcard);
        if (records.Failed())
            throw Factory().CreateSecureStorageException(109, Os::GetLastErrorMessage());
        // Keeps only the part after the prefix, that is "<address>" or "<address>_<connection>",
        // copied so that the records can be freed before anything is deleted.
        for (uint32_t index = 0; index < records.Count(); ++index)
            remainders.insert(TString(records[index].TargetName).mid(prefix.size()));
    }
    std::set<TString> knownUris;
    {
        std::lock_guard<std::mutex> lock(m_providerMutex);
        // The provider runs with the mutex held, so it must not call
        // SetKnownDataSourceUriProvider. Without a provider, just the remainders that hold no "_"
        // are deleted below.
        if (m_knownUriProvider)
            knownUris = m_knownUriProvider();
    }
    for (const TString &remainder : remainders) {
        // A remainder with "_" might belong to a client whose name begins with ours, so it needs a
        // known address to match. With "ds_1" known, "ds_1" and "ds_1_conn" are deleted but
        // "ds_10" stays.
        bool ours = HasNoSeparator(remainder) || knownUris.count(remainder) != 0;
        for (auto uri = knownUris.begin(); !ours && uri != knownUris.end(); ++uri)
            ours = remainder.startsWith(*uri + kSeparator);
        if (ours)
            DeleteCredential(DataSourceTarget(loginKey, remainder));
    }
    // Comes last because the login supplies the key used above: if a deletion throws, a later call
    // can still find the records that are left.
    DeleteClientLogin();
}

void SecureStorage::SaveProxyPassword(const ProxyAccount &proxy, const SecureString &password) const
{
    // The address goes into the record's comment, where LoadProxyPassword compares it. It holds at
    // least ":" and the port, so it is not dropped as empty.
    WriteCredential(ProxyTarget(), proxy.userName, password.Get(), ProxyAddressOf(proxy));
}

// Gives the password out only to the proxy it was saved for: one stored for "p:8080" gives null
// when "p:3128" asks, as it does for another user name.
SecureString::Ptr SecureStorage::LoadProxyPassword(const ProxyAccount &proxy) const
{
    CredentialPtr credential;
    if (!ReadCredential(ProxyTarget(), credential))
        return nullptr;
    // A record of an older client has no address: it goes to no proxy.
    if (UserNameOf(*credential) != proxy.userName || !credential->Comment ||
        TString(credential->Comment) != ProxyAddressOf(proxy))
        return nullptr;
    // Reached only after the user name and address match, so the secret is not turned into text
    // for any other proxy.
    TString password = SecretOf(*credential);
    return SecureString::Make(password);
}

// False means that there was no record; other store failures throw 88.
bool SecureStorage::DeleteProxyPassword() const
{
    return DeleteCredential(ProxyTarget());
}

} // namespace VizoRuze
