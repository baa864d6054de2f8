/*
 * Opens a data source file that is either a zip package or a plain document. The first bytes
 * decide which: a plain document is only wrapped, while a package is listed and checked in full
 * before its entries are written to a fresh temporary folder. Any refusal is thrown as an
 * exception, and the local UnpackFolder then removes what was written so far. On success the
 * folder passes to the returned ArchiveFile, whose destructor deletes it, so the unpacked paths
 * hold only as long as that object lives.
 */
#include "platform/cordoc/ArchiveFile.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/FileDescriptor.h"
#include "platform/corsys/TFormatString.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr size_t kCopyBufferSize = 64 * 1024;
const TString kDocumentExtension(u".cds");

// Does not return, so callers carry on after a check without a return of their own, and a refusal
// anywhere unwinds through the owners of the archive and the folder.
[[noreturn]] void Refuse(const TPath &package, const TString &reason)
{
    throw CorvaneException(
        TFormatString(u"The data source package %1 cannot be opened: %2").arg(package.String()).arg(reason));
}

// Reads errno, so it belongs directly after the failed system call, before another call can change
// it.
TString SystemError()
{
    return TString::fromUtf8(std::strerror(errno));
}

// Packages start with a local file header, or with the end record when they hold nothing.
bool LooksLikeZip(const TPath &path)
{
    std::ifstream stream(path.StdPath(), std::ios::binary);
    if (!stream)
        throw CorvaneException(TFormatString(u"Cannot open the data source file %1.").arg(path.String()));
    char magic[4] = {};
    stream.read(magic, sizeof(magic));
    // A file shorter than four bytes, even an empty one, is no package but raises nothing; only a
    // file that cannot be opened does.
    if (stream.gcount() != static_cast<std::streamsize>(sizeof(magic)) || magic[0] != 'P' || magic[1] != 'K')
        return false;
    return (magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6);
}

// Owns the libzip handle for the time of the unpacking. A constructor that returns has a valid
// handle, because a failed open throws.
class ZipArchive
{
public:
    explicit ZipArchive(const TPath &path)
    {
        int errorCode = 0;
        // The stricter checks catch a truncated file at open instead of half-way through unpacking.
        m_archive = zip_open(path.Utf8().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
        if (m_archive)
            return;
        // There is no archive to ask for its error yet, so the code from zip_open is turned into
        // text through a zip_error_t. The text belongs to that object and is copied before
        // zip_error_fini frees it.
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const TString reason = TString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        Refuse(path, reason);
    }
    // Discarding frees the handle without writing anything back to the package.
    ~ZipArchive() { zip_discard(m_archive); }
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    zip_t *Get() const { return m_archive; }
    TString LastError() const { return TString::fromUtf8(zip_strerror(m_archive)); }

private:
    zip_t *m_archive = nullptr;
};

// Owns one opened entry. Get returns null when the entry could not be opened, which the caller has
// to check before reading.
class ZipEntryReader
{
public:
    ZipEntryReader(zip_t *archive, zip_uint64_t index) : m_file(zip_fopen_index(archive, index, 0)) { }
    ~ZipEntryReader()
    {
        if (m_file)
            zip_fclose(m_file);
    }
    ZipEntryReader(const ZipEntryReader &) = delete;
    ZipEntryReader &operator=(const ZipEntryReader &) = delete;

    zip_file_t *Get() const { return m_file; }
    // Closing reports a checksum that does not match.
    int Close()
    {
        const int result = zip_fclose(m_file);
        // Cleared so that the destructor does not close the entry a second time.
        m_file = nullptr;
        return result;
    }

private:
    zip_file_t *m_file;
};

// A fresh folder of our own, removed again unless the unpacking succeeds.
class UnpackFolder
{
public:
    explicit UnpackFolder(const TPath &package)
    {
        std::error_code error;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error)
            Refuse(package, TString(u"the temporary folder is not known"));
        std::string pattern = (temporary / "corpkg-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so afterwards the pattern holds the name of
        // the real folder. m_folder is set only once that folder exists.
        if (!mkdtemp(pattern.data()))
            Refuse(package, TFormatString(u"cannot create a folder to unpack into: %1").arg(SystemError()));
        m_folder = pattern;
    }
    ~UnpackFolder()
    {
        if (m_folder.empty())
            return;
        // The error code keeps a failed removal from throwing, as this may run while a refusal is
        // already unwinding the stack.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    UnpackFolder(const UnpackFolder &) = delete;
    UnpackFolder &operator=(const UnpackFolder &) = delete;

    const std::filesystem::path &Path() const { return m_folder; }
    // Leaves m_folder empty, which tells the destructor that the folder now belongs to someone
    // else.
    std::filesystem::path Release() { return std::exchange(m_folder, std::filesystem::path()); }

private:
    std::filesystem::path m_folder;
};

struct PackageEntry
{
    // Entries are read by this index and not by name, since the name below may differ from the one
    // in the package once its separators are replaced.
    zip_uint64_t index = 0;
    // With '/' separators only.
    std::string name;
    bool isFolder = false;
    // The number of parts in the name: 1 for "a.cds", 2 for "Data/a.cds".
    size_t depth = 0;
    // The uncompressed size the package declares; an entry that inflates beyond it stops there.
    uint64_t declaredSize = 0;
};

// Gives one part more than there are separators, and keeps empty parts: "a//b" gives "a", "" and
// "b", and "Data/" gives "Data" and "".
std::vector<std::string> SplitEntryName(const std::string &name)
{
    std::vector<std::string> parts(1);
    for (const char character : name) {
        if (character == '/' || character == '\\')
            parts.emplace_back();
        else
            parts.back() += character;
    }
    return parts;
}

// Why an entry may not be unpacked, or empty when it may. Packages made on Windows may separate with
// '\', so both separators count.
TString CheckEntryName(const std::string &name)
{
    const TString shown = TString::fromUtf8(name);
    if (name.empty())
        return TString(u"an entry has no name");
    // ASCII letters only: std::isalpha follows the user's locale.
    const bool driveLetter = name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
    // Appending an absolute path with the filesystem operator / would replace the unpack folder
    // instead of extending it.
    if (name[0] == '/' || name[0] == '\\' || driveLetter)
        return TFormatString(u"the entry \"%1\" has an absolute path").arg(shown);
    for (const std::string &part : SplitEntryName(name)) {
        // Whole parts are compared, so "a..b" is accepted while "Data\..\x" is refused.
        if (part == "..")
            return TFormatString(u"the entry \"%1\" reaches outside the package").arg(shown);
    }
    return TString();
}

// Links and device or pipe entries are refused: only files and folders are unpacked.
bool IsSpecialEntry(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The upper attribute bits are read as a Unix mode only when the entry says it was made on
    // Unix; other entries count as ordinary ones.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return false;
    // The upper 16 bits hold the mode: attributes of 0xA1FF0000 give 0xA1FF, whose type bits
    // 0xA000 mean a symbolic link. A type of 0 means none was recorded and is accepted.
    const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Checks every entry before a single one is unpacked, and returns them in package order with '/'
// separators. The first entry that breaks a rule refuses the whole package.
std::vector<PackageEntry> ListEntries(const ZipArchive &archive, const TPath &package, const ArchiveLimits &limits)
{
    const zip_int64_t count = zip_get_num_entries(archive.Get(), 0);
    if (count < 0)
        Refuse(package, archive.LastError());
    // The count is known not to be negative here, so the cast keeps its value.
    if (static_cast<uint64_t>(count) > limits.maxEntryCount)
        Refuse(package,
            TFormatString(u"it holds more than %1 entries").arg(static_cast<unsigned long long>(limits.maxEntryCount)));
    std::vector<PackageEntry> entries;
    uint64_t declaredBytes = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.Get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            Refuse(package, archive.LastError());
        const std::string name(stat.name);
        const TString nameProblem = CheckEntryName(name);
        if (!nameProblem.empty())
            Refuse(package, nameProblem);
        if (IsSpecialEntry(archive.Get(), index))
            Refuse(package, TFormatString(u"the entry \"%1\" is a link").arg(TString::fromUtf8(name)));
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            Refuse(package, TFormatString(u"the entry \"%1\" is encrypted").arg(TString::fromUtf8(name)));
        // The declared sizes refuse an oversized package early; the bytes actually read are counted
        // again while unpacking, since a package may lie about them.
        const uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        // Compared by subtraction because a sum could overflow. declaredBytes never exceeds the
        // limit, so the difference cannot wrap: with a limit of 100 and 60 bytes declared, an
        // entry of 50 is more than the 40 left and is refused.
        if (size > limits.maxUnpackedBytes - declaredBytes)
            Refuse(package,
                TFormatString(u"it unpacks to more than %1 bytes")
                    .arg(static_cast<unsigned long long>(limits.maxUnpackedBytes)));
        declaredBytes += size;

        PackageEntry entry;
        entry.index = index;
        entry.name = name;
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        // CheckEntryName has refused empty names, so there is a last character to look at. It must
        // be read after the replacement, or a folder named "Data\" would pass for a file.
        entry.isFolder = entry.name.back() == '/';
        entry.depth = SplitEntryName(entry.name).size();
        entry.declaredSize = size;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Finds the document nearest the top of the package, or null when there is none. The result points
// into the given vector, which must outlive it and stay unchanged.
const PackageEntry *FindDocument(const std::vector<PackageEntry> &entries)
{
    const PackageEntry *document = nullptr;
    for (const PackageEntry &entry : entries) {
        if (entry.isFolder || !TString::fromUtf8(entry.name).endsWith(kDocumentExtension, TString::CaseInsensitive))
            continue;
        // The strict comparison keeps the first of several documents at the same depth.
        if (!document || entry.depth < document->depth)
            document = &entry;
    }
    return document;
}

// A single write may take fewer bytes than asked, so it goes on from where the last one stopped,
// and repeats a call that a signal interrupted.
void WriteAll(int descriptor, const char *bytes, size_t length, const TPath &package, const std::string &name)
{
    while (length > 0) {
        const ssize_t written = write(descriptor, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Refuse(package, TFormatString(u"cannot write \"%1\": %2").arg(TString::fromUtf8(name)).arg(SystemError()));
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

// Writes one entry below the folder. unpackedBytes is the running total over all entries, so the
// caller must pass the same variable each time for the package limit to hold.
void UnpackEntry(const ZipArchive &archive, const PackageEntry &entry, const std::filesystem::path &folder,
    const TPath &package, const ArchiveLimits &limits, uint64_t &unpackedBytes)
{
    const TString shown = TString::fromUtf8(entry.name);
    const std::filesystem::path target = folder / entry.name;
    std::error_code error;
    // A package need not list its folders, so a file's parent is created here as well; a folder
    // that already exists is no error.
    std::filesystem::create_directories(entry.isFolder ? target : target.parent_path(), error);
    if (error)
        Refuse(package, TFormatString(u"cannot create the folder of \"%1\"").arg(shown));
    if (entry.isFolder)
        return;
    // Only we write into the fresh folder, and never a link; O_EXCL still refuses a second entry of
    // the same name instead of overwriting the first.
    FileDescriptor output(open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (output.Get() < 0)
        Refuse(package, TFormatString(u"cannot create \"%1\": %2").arg(shown).arg(SystemError()));
    ZipEntryReader input(archive.Get(), entry.index);
    if (!input.Get())
        Refuse(package, TFormatString(u"the entry \"%1\" cannot be read: %2").arg(shown).arg(archive.LastError()));
    std::vector<char> buffer(kCopyBufferSize);
    uint64_t entryBytes = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(input.Get(), buffer.data(), buffer.size());
        if (read < 0) {
            Refuse(package,
                TFormatString(u"the entry \"%1\" cannot be read: %2")
                    .arg(shown)
                    .arg(TString::fromUtf8(zip_file_strerror(input.Get()))));
        }
        if (read == 0)
            break;
        // libzip notices a wrong size only at the entry's end, after every byte was written.
        if (static_cast<uint64_t>(read) > entry.declaredSize - entryBytes)
            Refuse(package,
                TFormatString(u"the entry \"%1\" holds more than the %2 bytes it declares")
                    .arg(shown)
                    .arg(static_cast<unsigned long long>(entry.declaredSize)));
        entryBytes += static_cast<uint64_t>(read);
        // Counts the bytes really read against what is left of the package limit, in the same way
        // as ListEntries does with the declared sizes.
        if (static_cast<uint64_t>(read) > limits.maxUnpackedBytes - unpackedBytes)
            Refuse(package,
                TFormatString(u"it unpacks to more than %1 bytes")
                    .arg(static_cast<unsigned long long>(limits.maxUnpackedBytes)));
        unpackedBytes += static_cast<uint64_t>(read);
        WriteAll(output.Get(), buffer.data(), static_cast<size_t>(read), package, entry.name);
    }
    // Closed by hand because the destructor would drop the result.
    if (input.Close() != 0)
        Refuse(package, TFormatString(u"the entry \"%1\" is damaged").arg(shown));
}

// Every entry and the folders above it, by its name in the package with either separator.
std::map<TString, TString> PathRenames(const std::vector<PackageEntry> &entries, const std::filesystem::path &folder)
{
    std::map<TString, TString> renames;
    for (const PackageEntry &entry : entries) {
        std::string name = entry.name;
        // A folder's name ends in '/', but is entered without it.
        while (!name.empty() && name.back() == '/')
            name.pop_back();
        const auto add = [&renames, &folder](const std::string &prefix) {
            std::string windows = prefix;
            std::replace(windows.begin(), windows.end(), '/', '\\');
            const TString target = TString::fromUtf8((folder / prefix).string());
            // emplace keeps an existing key, so a folder shared by several entries is entered
            // once, and a name without separators, being the same in both spellings, gives a
            // single key.
            renames.emplace(TString::fromUtf8(prefix), target);
            renames.emplace(TString::fromUtf8(windows), target);
        };
        // Adds each folder above the entry: "Data/x/o.csv" adds "Data" and "Data/x" here, and the
        // full name after the loop.
        for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            add(name.substr(0, slash));
        if (!name.empty())
            add(name);
    }
    return renames;
}

} // namespace

ArchiveFile::ArchiveFile(const TString &name, const TPath &path) : m_name(name), m_path(path)
{ }

ArchiveFile::ArchiveFile(const TString &name, const TPath &path, const TPath &unpackFolder)
    : m_name(name), m_path(path), m_unpackFolder(unpackFolder)
{ }

ArchiveFile::~ArchiveFile()
{
    // A plain document has no unpack folder, and its file belongs to the user, so nothing is
    // deleted.
    if (m_unpackFolder.IsEmpty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_unpackFolder.StdPath(), ignored);
}

bool IsArchiveDatasource(const TPath &path, bool checkContents)
{
    // The extension is judged from the name alone, without opening the file.
    if (!checkContents)
        return path.String().toLower().endsWith(u".cdsx");
    try {
        return LooksLikeZip(path);
    } catch (const CorvaneException &) {
        // Unlike here, OpenArchiveDatasource lets this exception through to its caller.
        return false;
    }
}

// Without a helper, mode 2 still insists on a package but hands its query caches to no one.
std::unique_ptr<ArchiveFile> OpenArchiveDatasource(const TPath &path, int mode, const ArchiveLimits &limits)
{
    return OpenArchiveDatasource(path, mode, nullptr, limits);
}

std::unique_ptr<ArchiveFile> OpenArchiveDatasource(const TPath &path, int mode,
    const corvane::db::ExternalQueryCacheHelper *queryCacheHelper, const ArchiveLimits &limits)
{
    if (mode != kArchiveModePackageOrDocument && mode != kArchiveModePackageWithQueryCaches)
        throw CorvaneException(TFormatString(u"The archive mode %1 is not supported.").arg(mode));
    if (!LooksLikeZip(path)) {
        if (mode == kArchiveModePackageWithQueryCaches)
            Refuse(path, TString(u"it is not a package"));
        return std::make_unique<ArchiveFile>(TString(), path);
    }

    const ZipArchive archive(path);
    const std::vector<PackageEntry> entries = ListEntries(archive, path, limits);
    const PackageEntry *document = FindDocument(entries);
    if (!document)
        Refuse(path, TString(u"it holds no data source document"));

    // Created only after the listing has passed and a document was found, so a package refused
    // earlier never touches the disk.
    UnpackFolder folder(path);
    uint64_t unpackedBytes = 0;
    for (const PackageEntry &entry : entries)
        UnpackEntry(archive, entry, folder.Path(), path, limits, unpackedBytes);
    // The constructor that takes the folder over is private and open to this friend function, but
    // not to std::make_unique.
    std::unique_ptr<ArchiveFile> opened(
        new ArchiveFile(path.Filename(), TPath(folder.Path() / document->name), TPath(folder.Path())));
    opened->m_pathRenames = PathRenames(entries, folder.Path());
    const std::filesystem::path queryCaches = folder.Path() / corvane::db::kQueryCacheFolder;
    // From here only the ArchiveFile owns the folder. Without the release, the local UnpackFolder
    // would delete it on return.
    folder.Release();
    std::error_code error;
    // Runs last, when all entries are on disk. If the upload throws, the ArchiveFile removes the
    // folder. The error code makes a missing folder count as false instead of raising.
    if (mode == kArchiveModePackageWithQueryCaches && queryCacheHelper &&
        std::filesystem::is_directory(queryCaches, error))
        queryCacheHelper->UploadFrom(TPath(queryCaches));
    return opened;
}
