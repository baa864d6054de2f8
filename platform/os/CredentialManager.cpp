/*
 * Keeps a user's generic credentials in one JSON file, with each secret sealed by AES-256-GCM
 * under a key held in a separate file. The read, write, delete and enumerate calls check their
 * arguments, take a lock file (shared for reading, exclusive for changing), and load the whole
 * store. The key is checked against a sealed marker in the store before any secret is opened or
 * any change is saved, and a change rewrites the whole file. Results leave as a single heap block
 * that the caller returns to CredFree. Failures return false with the reason in errno.
 */
#include "platform/os/CredentialManager.h"

#include "platform/corsys/TString.h"
#include "platform/os/PrivateFiles.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QString>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <sys/random.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Os {

namespace {

// The names begin with a slash because they are appended directly to the folder's path.
constexpr char kStoreFile[] = "/credentials.json";
constexpr char kKeyFile[] = "/credentials.key";
constexpr char kLockFile[] = "/credentials.lock";
constexpr int kStoreVersion = 1;
// The sizes of AES-256-GCM: a 256-bit key, a 96-bit nonce and a 128-bit tag. They are part of the
// stored format, so changing one makes existing stores unreadable.
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Windows' limits of a generic credential's names.
constexpr size_t kMaxTargetNameLength = 32767;
constexpr size_t kMaxUserNameLength = 513;
// Far above what a user's credentials take; a larger file is not ours.
constexpr size_t kMaxStoreBytes = 16u * 1024u * 1024u;
// Binds each sealed secret to its record and to this format.
constexpr char kAssociatedDataPrefix[] = "CorSync generic credential 1";
// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 116444736000000000ull;

// The member names of the stored JSON. Renaming one makes existing files fail as corrupt, except
// the comment's: a missing comment is allowed, so old comments would be lost silently.
const QString kVersionKey = QStringLiteral("version");
const QString kCredentialsKey = QStringLiteral("credentials");
const QString kTargetKey = QStringLiteral("target");
const QString kTypeKey = QStringLiteral("type");
const QString kFlagsKey = QStringLiteral("flags");
const QString kPersistKey = QStringLiteral("persist");
const QString kUserNameKey = QStringLiteral("userName");
const QString kCommentKey = QStringLiteral("comment");
const QString kLastWrittenKey = QStringLiteral("lastWritten");
const QString kNonceKey = QStringLiteral("nonce");
const QString kSealedKey = QStringLiteral("sealed");
const QString kKeyCheckKey = QStringLiteral("keyCheck");

// One error per CredentialCall, indexed by its value, which must stay below the array's size. Zero
// means that the call runs normally.
std::array<std::atomic<int>, 4> s_failures{};

std::mutex &FolderMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by FolderMutex. While it is empty, the environment or the default location decides.
TPath &ChosenFolder()
{
    static TPath folder;
    return folder;
}

// Zeros over a buffer of secret bytes when it goes.
struct SecretBytes
{
    std::string bytes;
    // Wipes the buffer held at this moment only. A string that grew earlier would have left old
    // bytes behind, which is why Open sets the full size before it decrypts.
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// One credential as it is stored. The names and settings are in the clear and only the secret is
// sealed. Changing the type, target or user name requires a new Seal, because the seal covers
// them.
struct Record
{
    TString target;
    uint32_t type = CRED_TYPE_GENERIC;
    uint32_t flags = 0;
    uint32_t persist = CRED_PERSIST_LOCAL_MACHINE;
    TString userName;
    // Absent and empty are different: without a comment, the JSON member is left out and the
    // caller's Comment is not set.
    std::optional<TString> comment;
    // In 100 ns units since 1601, as FileTimeNow returns it.
    uint64_t lastWritten = 0;
    std::string nonce;
    std::string sealed; // ciphertext, then the tag
};

bool Fail(int error)
{
    // Returns false so that callers can set the error and leave in one statement. Besides errno
    // values, errno also carries the ERROR_ codes.
    errno = error;
    return false;
}

bool InjectedFailure(CredentialCall call)
{
    const int error = s_failures[static_cast<size_t>(call)].load();
    if (error == 0)
        return false;
    errno = error;
    return true;
}

size_t Length(const char16_t *text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

uint64_t FileTimeNow()
{
    const auto since1970 =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    // Microseconds times 10 are 100 ns units. One second after the start of 1970 gives 10000000 +
    // 116444736000000000 = 116444736010000000.
    return kFileTimeEpochOffset + static_cast<uint64_t>(since1970.count()) * 10u;
}

std::string Folder()
{
    return GetCredentialStoreFolder().Utf8();
}

std::string AssociatedData(const Record &record)
{
    // sizeof includes the prefix's NUL, which separates it from the type. The NULs between the
    // fields keep their borders distinct: target "ab" with user "c" differs from target "a" with
    // user "bc". Seal and Open must build identical bytes, so any change here makes the stored
    // secrets fail to open.
    std::string data(kAssociatedDataPrefix, sizeof(kAssociatedDataPrefix));
    data += std::to_string(record.type);
    data.push_back('\0');
    data += record.target.toUtf8();
    data.push_back('\0');
    data += record.userName.toUtf8();
    return data;
}

bool RandomBytes(std::string &bytes, size_t count)
{
    bytes.assign(count, '\0');
    size_t done = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on until the buffer is full.
    while (done < count) {
        const ssize_t got = ::getrandom(bytes.data() + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

struct CipherContext
{
    // May be null when allocation fails; StartCipher tests for that, and freeing null is allowed.
    // The struct must not be copied, as two destructors would free the same context.
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(context); }
};

const unsigned char *Bytes(const std::string &text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

// Key, nonce and the record's associated data given to a fresh AES-256-GCM context.
bool StartCipher(CipherContext &cipher, bool encrypt, const std::string &key, const Record &record)
{
    const std::string associated = AssociatedData(record);
    int length = 0;
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are the
    // key and nonce given. The update without an output buffer feeds in the associated data, which
    // is authenticated but not encrypted and has to come before any of the secret.
    return cipher.context && init(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
        init(cipher.context, nullptr, nullptr, Bytes(key), Bytes(record.nonce)) == 1 &&
        update(cipher.context, nullptr, &length, Bytes(associated), static_cast<int>(associated.size())) == 1;
}

bool Seal(const std::string &key, Record &record, const uint8_t *secret, size_t secretSize)
{
    // A fresh nonce for every seal, also when a credential is rewritten: GCM loses its protection
    // when a nonce repeats under the same key. The type, target and user name must already be set
    // in the record, since StartCipher reads them.
    if (!RandomBytes(record.nonce, kNonceBytes))
        return false;
    CipherContext cipher;
    if (!StartCipher(cipher, true, key, record))
        return Fail(EIO);
    // The ciphertext is as long as the secret and the tag follows it, so a 5-byte secret takes 21
    // bytes and an empty one 16.
    std::string sealed(secretSize + kTagBytes, '\0');
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    int length = 0;
    // An empty secret, such as the key check, may come with a null pointer and skips this step;
    // its tag still covers the associated data.
    if (secretSize > 0 && EVP_EncryptUpdate(cipher.context, out, &length, secret, static_cast<int>(secretSize)) != 1)
        return Fail(EIO);
    int finalLength = 0;
    // The tag exists only after the final step, which adds no bytes of its own in GCM.
    if (EVP_EncryptFinal_ex(cipher.context, out + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), out + secretSize) != 1)
        return Fail(EIO);
    record.sealed = std::move(sealed);
    return true;
}

// The secret of a record; false (ERROR_CORRUPT_CREDENTIAL) when it was changed or sealed under
// another key.
bool Open(const std::string &key, const Record &record, SecretBytes &secret)
{
    // Checked before the subtraction below, which would wrap around for fewer than 16 bytes.
    if (record.nonce.size() != kNonceBytes || record.sealed.size() < kTagBytes)
        return Fail(ERROR_CORRUPT_CREDENTIAL);
    const size_t secretSize = record.sealed.size() - kTagBytes;
    std::string tag = record.sealed.substr(secretSize);
    CipherContext cipher;
    if (!StartCipher(cipher, false, key, record))
        return Fail(EIO);
    secret.bytes.assign(secretSize, '\0');
    auto *out = reinterpret_cast<unsigned char *>(secret.bytes.data());
    int length = 0;
    int finalLength = 0;
    // The tag has to be set before the final step, because that step compares it and fails on a
    // mismatch.
    const bool opened =
        (secretSize == 0 ||
            EVP_DecryptUpdate(cipher.context, out, &length, Bytes(record.sealed), static_cast<int>(secretSize)) == 1) &&
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(cipher.context, out + length, &finalLength) == 1;
    // Decryption has already written its output before the tag is compared, so unverified bytes
    // are wiped and never reach the caller.
    if (!opened) {
        OPENSSL_cleanse(secret.bytes.data(), secret.bytes.size());
        secret.bytes.clear();
        return Fail(ERROR_CORRUPT_CREDENTIAL);
    }
    return true;
}

// The user's key; created only when asked for and only while the store holds no record, so that a
// lost key never silently orphans records.
bool LoadKey(SecretBytes &key, bool create, bool storeIsEmpty)
{
    const std::string file = Folder() + kKeyFile;
    switch (PrivateFiles::ReadFile(file, kKeyBytes, key.bytes)) {
    case PrivateFiles::ReadResult::kRead:
        // The read limit is the key's exact length, so a longer file is reported as too large and
        // a shorter one fails here.
        return key.bytes.size() == kKeyBytes ? true : Fail(ERROR_CORRUPT_CREDENTIAL);
    case PrivateFiles::ReadResult::kMissing:
        break;
    case PrivateFiles::ReadResult::kTooLarge:
        return Fail(ERROR_CORRUPT_CREDENTIAL);
    case PrivateFiles::ReadResult::kFailed:
        return false;
    }
    // Without a key file, a store that holds records counts as corrupt, whether or not creation
    // was asked for. Only an empty store goes on to make a key or reports ERROR_NOT_FOUND.
    if (!create || !storeIsEmpty)
        return Fail(storeIsEmpty ? ERROR_NOT_FOUND : ERROR_CORRUPT_CREDENTIAL);
    // The key is used only once it has been written; otherwise secrets could be sealed under a key
    // that is lost when the process ends. Only CredWriteW asks for creation, and it holds the
    // exclusive lock, so two processes do not each make one.
    return RandomBytes(key.bytes, kKeyBytes) && PrivateFiles::ReplaceFile(file, key.bytes);
}

// The key check is an empty secret sealed under the key (type 0 and no target: no record's data
// matches it). A key that does not open it is another one: nothing is read or written with it.
bool UnlockKey(SecretBytes &key, const Record &keyCheck, bool create, bool storeIsEmpty)
{
    if (!LoadKey(key, create, storeIsEmpty))
        return false;
    // Without a key check the key cannot be verified. That is accepted only for an empty store,
    // whose check CredWriteW then seals itself.
    if (keyCheck.sealed.empty())
        return storeIsEmpty ? true : Fail(ERROR_CORRUPT_CREDENTIAL);
    // The result is empty and is dropped; what counts is whether the tag matches.
    SecretBytes empty;
    return Open(key.bytes, keyCheck, empty);
}

bool ReadNumber(const QJsonObject &object, const QString &key, uint32_t &value)
{
    const QJsonValue member = object.value(key);
    // JSON numbers arrive as doubles, and converting one outside the range of uint32_t is
    // undefined, so the range is tested first. A fraction is cut off: 2.7 reads as 2.
    if (!member.isDouble() || member.toDouble() < 0 || member.toDouble() > 4294967295.0)
        return false;
    value = static_cast<uint32_t>(member.toDouble());
    return true;
}

bool ReadBytes(const QJsonObject &object, const QString &key, std::string &bytes)
{
    const QJsonValue member = object.value(key);
    if (!member.isString())
        return false;
    // Strict decoding: one invalid character fails the member instead of giving shortened bytes
    // that would only be noticed later, when opening the secret.
    const auto decoded =
        QByteArray::fromBase64Encoding(member.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    bytes.assign(decoded.decoded.constData(), static_cast<size_t>(decoded.decoded.size()));
    return true;
}

bool ReadRecord(const QJsonObject &object, Record &record)
{
    const QJsonValue target = object.value(kTargetKey);
    const QJsonValue userName = object.value(kUserNameKey);
    const QJsonValue comment = object.value(kCommentKey);
    const QJsonValue lastWritten = object.value(kLastWrittenKey);
    // Only the comment may be missing; if it is there, it has to be a string like the others.
    if (!target.isString() || !userName.isString() || !(comment.isUndefined() || comment.isString()) ||
        !lastWritten.isString())
        return false;
    record.target = TString::fromQString(target.toString());
    record.userName = TString::fromQString(userName.toString());
    if (comment.isString())
        record.comment = TString::fromQString(comment.toString());
    bool ok = false;
    // The time is stored as decimal text, and ok turns false for anything that is not a whole
    // unsigned number.
    record.lastWritten = lastWritten.toString().toULongLong(&ok);
    // This checks form only. Whether the nonce and the sealed bytes fit the key shows when Open
    // runs, so a record with a damaged secret still loads and can be deleted or replaced.
    return ok && !record.target.empty() && ReadNumber(object, kTypeKey, record.type) &&
        ReadNumber(object, kFlagsKey, record.flags) && ReadNumber(object, kPersistKey, record.persist) &&
        ReadBytes(object, kNonceKey, record.nonce) && ReadBytes(object, kSealedKey, record.sealed);
}

Record EmptyKeyCheck()
{
    Record keyCheck;
    // A Record starts out as generic, so the type has to be set to 0. Sealing and opening the key
    // check both begin with this record, which keeps their associated data equal.
    keyCheck.type = 0;
    keyCheck.target.clear();
    return keyCheck;
}

// The store's records and its key check; a missing file is an empty store. A file that does not
// read is left as it is and every call fails with ERROR_CORRUPT_CREDENTIAL: replacing it would lose
// what it holds.
bool LoadStore(std::vector<Record> &records, Record &keyCheck)
{
    // The outputs are reset first, so a missing file leaves no records and an unsealed key check.
    records.clear();
    keyCheck = EmptyKeyCheck();
    std::string content;
    switch (PrivateFiles::ReadFile(Folder() + kStoreFile, kMaxStoreBytes, content)) {
    case PrivateFiles::ReadResult::kRead:
        break;
    case PrivateFiles::ReadResult::kMissing:
        return true;
    case PrivateFiles::ReadResult::kTooLarge:
        return Fail(ERROR_CORRUPT_CREDENTIAL);
    case PrivateFiles::ReadResult::kFailed:
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(content.data(), static_cast<int>(content.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Fail(ERROR_CORRUPT_CREDENTIAL);
    const QJsonObject root = document.object();
    // A missing or non-numeric version reads as -1 and is refused like a different one.
    if (root.value(kVersionKey).toInt(-1) != kStoreVersion || !root.value(kCredentialsKey).isArray() ||
        !root.value(kKeyCheckKey).isObject())
        return Fail(ERROR_CORRUPT_CREDENTIAL);
    const QJsonObject check = root.value(kKeyCheckKey).toObject();
    // An empty sealed value must not pass, because UnlockKey takes it to mean that no key check
    // exists yet.
    if (!ReadBytes(check, kNonceKey, keyCheck.nonce) || !ReadBytes(check, kSealedKey, keyCheck.sealed) ||
        keyCheck.sealed.empty())
        return Fail(ERROR_CORRUPT_CREDENTIAL);
    // One bad entry fails the whole load. Skipping it would make the next save drop it from the
    // file.
    for (const QJsonValue &entry : root.value(kCredentialsKey).toArray()) {
        Record record;
        if (!entry.isObject() || !ReadRecord(entry.toObject(), record))
            return Fail(ERROR_CORRUPT_CREDENTIAL);
        records.push_back(std::move(record));
    }
    return true;
}

QString Base64(const std::string &bytes)
{
    return QString::fromLatin1(QByteArray(bytes.data(), static_cast<int>(bytes.size())).toBase64());
}

// Writes the complete store, so callers must pass every record that is to survive, together with
// the key check that belongs to the current key.
bool SaveStore(const std::vector<Record> &records, const Record &keyCheck)
{
    QJsonArray entries;
    for (const Record &record : records) {
        QJsonObject entry;
        entry.insert(kTargetKey, record.target.toQString());
        // Every 32-bit value fits into a double exactly.
        entry.insert(kTypeKey, static_cast<double>(record.type));
        entry.insert(kFlagsKey, static_cast<double>(record.flags));
        entry.insert(kPersistKey, static_cast<double>(record.persist));
        entry.insert(kUserNameKey, record.userName.toQString());
        if (record.comment)
            entry.insert(kCommentKey, record.comment->toQString());
        // Written as text because present-day times are above 2^53, about 9.0e15, beyond which a
        // double no longer holds every integer.
        entry.insert(kLastWrittenKey, QString::number(record.lastWritten));
        entry.insert(kNonceKey, Base64(record.nonce));
        entry.insert(kSealedKey, Base64(record.sealed));
        entries.append(entry);
    }
    QJsonObject root;
    root.insert(kVersionKey, kStoreVersion);
    root.insert(kCredentialsKey, entries);
    QJsonObject check;
    check.insert(kNonceKey, Base64(keyCheck.nonce));
    check.insert(kSealedKey, Base64(keyCheck.sealed));
    root.insert(kKeyCheckKey, check);
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    return PrivateFiles::ReplaceFile(Folder() + kStoreFile, std::string(text.constData(), text.size()));
}

// Runs one call on the store under its lock, in a folder that is ours.
template<typename Body>
bool WithStore(PrivateFiles::FileLock::Mode mode, Body body)
{
    // The folder has to exist first, since the lock file is inside it. The lock is held until body
    // has returned, so a change loads, edits and saves without another holder of the lock in
    // between. body must not call back into WithStore.
    const std::string folder = Folder();
    if (!PrivateFiles::EnsurePrivateFolder(folder))
        return false;
    PrivateFiles::FileLock lock(folder + kLockFile, mode);
    if (!lock.IsHeld())
        return false;
    return body();
}

bool Matches(const Record &record, const TString &filter)
{
    if (!filter.empty() && filter.back() == u'*') {
        const TString prefix = filter.left(filter.size() - 1);
        return record.target.size() >= prefix.size() && record.target.left(prefix.size()).EqualsNoCase(prefix);
    }
    return record.target.EqualsNoCase(filter);
}

// Hands out credentials as Windows does: one block holding the pointer array (for enumerations),
// the structures, their texts and their secrets, behind a header that keeps the block's size so
// that CredFree can zero all of it.
struct BlockHeader
{
    // The size of the whole block, header included.
    size_t size;
    uint64_t magic;
};
// Lets CredFree recognise a pointer that came from AllocateBlock.
constexpr uint64_t kBlockMagic = 0x43524544424c4b31ull;
// The header's size rounded up to the strictest alignment, so that what follows is aligned for any
// type. With an alignment of 16, a 16-byte header takes 16 bytes and a 24-byte one would take 32.
constexpr size_t kHeaderBytes =
    (sizeof(BlockHeader) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

struct OpenedRecord
{
    // Points into the caller's loaded records, so that vector must neither change nor go away
    // while this is in use.
    const Record *record;
    SecretBytes secret;
};

size_t TextBytes(const TString &text)
{
    // Includes the terminating NUL: "abc" takes 8 bytes.
    return (text.size() + 1) * sizeof(char16_t);
}

// Copies the text to the cursor and moves it past the terminator. There is no bounds check; the
// room comes from AllocateBlock's size sum.
char16_t *PlaceText(char *&cursor, const TString &text)
{
    auto *placed = reinterpret_cast<char16_t *>(cursor);
    std::memcpy(placed, text.data(), text.size() * sizeof(char16_t));
    placed[text.size()] = 0;
    cursor += TextBytes(text);
    return placed;
}

// Null with ENOMEM when it cannot be allocated.
char *AllocateBlock(const std::vector<OpenedRecord> &opened, bool withArray, CREDENTIALW ***array)
{
    // This sum must match the placement below piece by piece. A field added to the one and not to
    // the other would write past the block's end.
    size_t size =
        kHeaderBytes + (withArray ? opened.size() * sizeof(CREDENTIALW *) : 0) + opened.size() * sizeof(CREDENTIALW);
    for (const OpenedRecord &entry : opened) {
        size += TextBytes(entry.record->target) + TextBytes(entry.record->userName) + entry.secret.bytes.size();
        if (entry.record->comment)
            size += TextBytes(*entry.record->comment);
    }
    char *block = static_cast<char *>(std::calloc(1, size));
    if (!block) {
        errno = ENOMEM;
        return nullptr;
    }
    new (block) BlockHeader{size, kBlockMagic};
    char *cursor = block + kHeaderBytes;
    // Either the pointer array or the first structure comes directly after the header. In both
    // cases the pointer handed out lies kHeaderBytes into the block, which is where CredFree
    // expects it.
    if (withArray) {
        *array = reinterpret_cast<CREDENTIALW **>(cursor);
        cursor += opened.size() * sizeof(CREDENTIALW *);
    }
    auto *structures = reinterpret_cast<CREDENTIALW *>(cursor);
    cursor += opened.size() * sizeof(CREDENTIALW);
    for (size_t index = 0; index < opened.size(); ++index) {
        const Record &record = *opened[index].record;
        CREDENTIALW *credential = new (structures + index) CREDENTIALW();
        credential->Flags = record.flags;
        credential->Type = record.type;
        credential->Persist = record.persist;
        credential->LastWritten = record.lastWritten;
        credential->TargetName = PlaceText(cursor, record.target);
        credential->UserName = PlaceText(cursor, record.userName);
        if (record.comment)
            credential->Comment = PlaceText(cursor, *record.comment);
        if (withArray)
            (*array)[index] = credential;
    }
    // Secrets last: texts keep their 2-byte alignment above.
    for (size_t index = 0; index < opened.size(); ++index) {
        const std::string &secret = opened[index].secret.bytes;
        structures[index].CredentialBlobSize = static_cast<uint32_t>(secret.size());
        // An empty secret gets size 0 and no pointer assigned.
        if (!secret.empty()) {
            structures[index].CredentialBlob = reinterpret_cast<uint8_t *>(cursor);
            std::memcpy(cursor, secret.data(), secret.size());
            cursor += secret.size();
        }
    }
    return block;
}

bool ValidCredential(const CREDENTIALW *credential)
{
    // Attributes and an alias are refused because a Record has no place for them, and accepting
    // them would lose them silently.
    if (!credential || credential->Type != CRED_TYPE_GENERIC || !credential->TargetName ||
        credential->AttributeCount != 0 || credential->Attributes || credential->TargetAlias)
        return false;
    // The lengths count UTF-16 units without the terminator. A null user name is allowed and
    // counts as empty.
    const size_t targetLength = Length(credential->TargetName);
    const size_t userLength = credential->UserName ? Length(credential->UserName) : 0;
    // A null blob is accepted only with size 0, and persist has to lie between 1 and 3. Checking
    // the blob's size here also keeps it within the range of the int that Seal passes on.
    return targetLength > 0 && targetLength <= kMaxTargetNameLength && userLength <= kMaxUserNameLength &&
        credential->CredentialBlobSize <= CRED_MAX_CREDENTIAL_BLOB_SIZE &&
        (credential->CredentialBlobSize == 0 || credential->CredentialBlob) && credential->Persist >= 1 &&
        credential->Persist <= 3;
}

} // namespace

TPath GetCredentialStoreFolder()
{
    {
        // The folder set by the program comes first, then a non-empty CORSYNC_CREDENTIAL_DIR, then
        // the user's configuration folder. The path is returned as a copy made under the lock.
        std::lock_guard<std::mutex> lock(FolderMutex());
        if (!ChosenFolder().IsEmpty())
            return ChosenFolder();
    }
    if (const char *folder = std::getenv("CORSYNC_CREDENTIAL_DIR"); folder && *folder)
        return TPath(TString::fromUtf8(folder));
    return TPath(TString::fromQString(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)))
        .Append(TPath(u"Corvane/credentials"));
}

void SetCredentialStoreFolder(const TPath &folder)
{
    std::lock_guard<std::mutex> lock(FolderMutex());
    ChosenFolder() = folder;
}

void SetCredentialFailureForTesting(CredentialCall call, int error)
{
    // Stays in force for each later call of that kind until 0 is stored.
    s_failures[static_cast<size_t>(call)].store(error);
}

bool CredReadW(const char16_t *targetName, uint32_t type, uint32_t flags, CREDENTIALW **credential)
{
    if (!targetName || !credential || type != CRED_TYPE_GENERIC || flags != 0)
        return Fail(EINVAL);
    *credential = nullptr;
    // Comes after the argument checks and the reset of the output, so an injected failure looks to
    // the caller like a real one.
    if (InjectedFailure(CredentialCall::kRead))
        return false;
    const TString target(targetName);
    // Readers share the lock with each other and wait only for a writer.
    return WithStore(PrivateFiles::FileLock::kShared, [&] {
        std::vector<Record> records;
        Record keyCheck;
        if (!LoadStore(records, keyCheck))
            return false;
        for (const Record &record : records) {
            // Targets are compared without regard to case, the same rule that writing and deleting
            // use.
            if (record.type != type || !record.target.EqualsNoCase(target))
                continue;
            SecretBytes key;
            std::vector<OpenedRecord> opened(1);
            opened[0].record = &record;
            // The key is loaded only once a record was found, so an unknown target reports
            // ERROR_NOT_FOUND even when the key file is missing. Creation is off: reading never
            // makes a key.
            if (!UnlockKey(key, keyCheck, false, false) || !Open(key.bytes, record, opened[0].secret))
                return false;
            char *block = AllocateBlock(opened, false, nullptr);
            if (!block)
                return false;
            *credential = reinterpret_cast<CREDENTIALW *>(block + kHeaderBytes);
            return true;
        }
        return Fail(ERROR_NOT_FOUND);
    });
}

bool CredWriteW(const CREDENTIALW *credential, uint32_t flags)
{
    // Everything is validated before the lock is taken, so a bad argument touches no file.
    if (!ValidCredential(credential) || flags != 0)
        return Fail(EINVAL);
    if (InjectedFailure(CredentialCall::kWrite))
        return false;
    return WithStore(PrivateFiles::FileLock::kExclusive, [&] {
        std::vector<Record> records;
        Record keyCheck;
        if (!LoadStore(records, keyCheck))
            return false;
        // With no record left nothing can be orphaned: the key there (or a new one) starts afresh.
        if (records.empty())
            keyCheck = EmptyKeyCheck();
        SecretBytes key;
        if (!UnlockKey(key, keyCheck, true, records.empty()))
            return false;
        // True only when the store had no records. The check is sealed under the key just loaded
        // or created and is saved together with the first record.
        if (keyCheck.sealed.empty() && !Seal(key.bytes, keyCheck, nullptr, 0))
            return false;
        // The fields are filled in before Seal, which binds the secret to the type, target and
        // user name.
        Record record;
        record.target = TString(credential->TargetName);
        record.type = credential->Type;
        record.flags = credential->Flags;
        record.persist = credential->Persist;
        record.userName = credential->UserName ? TString(credential->UserName) : TString();
        if (credential->Comment)
            record.comment = TString(credential->Comment);
        record.lastWritten = FileTimeNow();
        if (!Seal(key.bytes, record, credential->CredentialBlob, credential->CredentialBlobSize))
            return false;
        bool replaced = false;
        // A record with the same type and target is replaced as a whole. The new spelling of the
        // target applies, and a write without a comment removes the old comment.
        for (Record &existing : records) {
            if (existing.type == record.type && existing.target.EqualsNoCase(record.target)) {
                existing = record;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            records.push_back(record);
        return SaveStore(records, keyCheck);
    });
}

bool CredDeleteW(const char16_t *targetName, uint32_t type, uint32_t flags)
{
    if (!targetName || type != CRED_TYPE_GENERIC || flags != 0)
        return Fail(EINVAL);
    if (InjectedFailure(CredentialCall::kDelete))
        return false;
    const TString target(targetName);
    return WithStore(PrivateFiles::FileLock::kExclusive, [&] {
        std::vector<Record> records;
        Record keyCheck;
        if (!LoadStore(records, keyCheck))
            return false;
        for (auto record = records.begin(); record != records.end(); ++record) {
            if (record->type == type && record->target.EqualsNoCase(target)) {
                // Refused under a key that does not open the store, as reads and writes are: a key
                // being replaced, or a restored backup, must not cost records for good.
                SecretBytes key;
                // Only the key check is opened, not the record's secret, so a record whose own
                // secret is damaged can still be deleted.
                if (!UnlockKey(key, keyCheck, false, false))
                    return false;
                // erase invalidates the iterator, so the loop must end here. Deleting the last
                // record leaves the old key check in the file; the next write replaces it.
                records.erase(record);
                return SaveStore(records, keyCheck);
            }
        }
        return Fail(ERROR_NOT_FOUND);
    });
}

bool CredEnumerateW(const char16_t *filter, uint32_t flags, uint32_t *count, CREDENTIALW ***credentials)
{
    // Exactly two forms are valid: a filter with no flags, or a null filter with
    // CRED_ENUMERATE_ALL_CREDENTIALS.
    if (!count || !credentials || (filter && flags != 0) || (!filter && flags != CRED_ENUMERATE_ALL_CREDENTIALS))
        return Fail(EINVAL);
    *count = 0;
    *credentials = nullptr;
    if (InjectedFailure(CredentialCall::kEnumerate))
        return false;
    // An empty optional means every record, which differs from an empty filter text: that matches
    // nothing, as no stored target is empty.
    const std::optional<TString> pattern = filter ? std::optional<TString>(TString(filter)) : std::nullopt;
    return WithStore(PrivateFiles::FileLock::kShared, [&] {
        std::vector<Record> records;
        Record keyCheck;
        if (!LoadStore(records, keyCheck))
            return false;
        // Reserved: an entry is never moved once its secret is in it.
        std::vector<OpenedRecord> opened;
        opened.reserve(records.size());
        for (const Record &record : records) {
            if (!pattern || Matches(record, *pattern))
                opened.push_back(OpenedRecord{&record, SecretBytes()});
        }
        // No match is a failure and not an empty list. It is reported before the key is needed.
        if (opened.empty())
            return Fail(ERROR_NOT_FOUND);
        SecretBytes key;
        if (!UnlockKey(key, keyCheck, false, false))
            return false;
        // One secret that does not open fails the whole call. The outputs are set only at the end,
        // so the caller then still sees a count of 0 and a null array.
        for (OpenedRecord &entry : opened) {
            if (!Open(key.bytes, *entry.record, entry.secret))
                return false;
        }
        // The array lies in the same block as the structures, texts and secrets, so a single
        // CredFree on it releases everything. The entries must not be freed one by one.
        CREDENTIALW **array = nullptr;
        if (!AllocateBlock(opened, true, &array))
            return false;
        *count = static_cast<uint32_t>(opened.size());
        *credentials = array;
        return true;
    });
}

void CredFree(void *buffer)
{
    if (!buffer)
        return;
    // Valid only for the pointer that a read or enumeration handed out, since the header is looked
    // for directly before it.
    char *block = static_cast<char *>(buffer) - kHeaderBytes;
    const auto *header = reinterpret_cast<const BlockHeader *>(block);
    // Stops the process rather than wiping and freeing memory with an unknown size.
    if (header->magic != kBlockMagic)
        std::abort();
    // The size is read from the header before the wipe clears it. All of the block is zeroed, the
    // names as well as the secrets.
    OPENSSL_cleanse(block, header->size);
    std::free(block);
}

} // namespace Os
