#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// Bounds on what one package may unpack to. Packages come from outside: a small compressed file can
// expand to fill the disk.
struct ArchiveLimits
{
    // The definition packages hold the document and a few local files, not the extract.
    uint64_t maxUnpackedBytes = 1024ull * 1024ull * 1024ull;
    uint64_t maxEntryCount = 10000;
};

// The mode that opens a zip package or takes a plain data source document as it is.
inline constexpr int kArchiveModePackageOrDocument = 3;
// The mode that opens a zip package only (a plain document is refused) and hands the query caches
// it carries to the query-cache helper.
inline constexpr int kArchiveModePackageWithQueryCaches = 2;

namespace corvane::db {
// What a package's stored query caches are given to: the folder they were unpacked into.
class ExternalQueryCacheHelper
{
public:
    using Upload = std::function<void(const TPath &queryCacheFolder)>;
    explicit ExternalQueryCacheHelper(Upload upload) : m_upload(std::move(upload)) { }
    void UploadFrom(const TPath &queryCacheFolder) const
    {
        if (m_upload)
            m_upload(queryCacheFolder);
    }

private:
    Upload m_upload;
};
// The package's folder of stored query caches.
inline constexpr const char *kQueryCacheFolder = "QueryCaches";
} // namespace corvane::db

class ArchiveFile;

// Whether the file is a data source package rather than a plain document: by its first bytes when
// checkContents is true (a file that cannot be read is not a package), else by its extension.
bool IsArchiveDatasource(const TPath &path, bool checkContents);

// Opens the data source file at the path. A zip package is unpacked into a fresh temporary folder and
// its data source document (the ".cds" entry nearest the top) becomes the archive's path; any other
// file is taken as a plain document. A package that cannot be read, is truncated, or holds an entry
// with an absolute path, a ".." part or a link, or more than the limits allow, raises
// CorvaneException and leaves nothing unpacked. Mode 2 also refuses a plain document and, when the
// package holds a "QueryCaches" folder, hands that folder to the helper (when given) once all is
// unpacked. Other modes are not supported here and raise CorvaneException.
std::unique_ptr<ArchiveFile> OpenArchiveDatasource(
    const TPath &path, int mode, const ArchiveLimits &limits = ArchiveLimits());
std::unique_ptr<ArchiveFile> OpenArchiveDatasource(const TPath &path, int mode,
    const corvane::db::ExternalQueryCacheHelper *queryCacheHelper, const ArchiveLimits &limits = ArchiveLimits());

// An opened data source: a package unpacked into a folder of its own, or a plain data source document
// taken as it is. GetPath names the data source document either way.
class ArchiveFile
{
public:
    // Stands for a plain document: nothing is unpacked, and nothing is removed at the end.
    ArchiveFile(const TString &name, const TPath &path);
    // Removes the unpack folder with everything in it.
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

    const TString &GetName() const { return m_name; }
    const TPath &GetPath() const { return m_path; }
    // Empty for a plain document.
    const TPath &GetUnpackFolder() const { return m_unpackFolder; }
    bool IsPackage() const { return !m_unpackFolder.IsEmpty(); }
    // Each file and folder of the package by the name the package gives it ("Data/orders.csv",
    // also with '\' separators) to where it was unpacked; empty for a plain document. The
    // document reader renames the file paths of connections by it (DOM::SetPathRenames).
    const std::map<TString, TString> &GetPathRenames() const { return m_pathRenames; }

private:
    friend std::unique_ptr<ArchiveFile> OpenArchiveDatasource(
        const TPath &, int, const corvane::db::ExternalQueryCacheHelper *, const ArchiveLimits &);
    // Takes the unpack folder over.
    ArchiveFile(const TString &name, const TPath &path, const TPath &unpackFolder);

    TString m_name;
    TPath m_path;
    TPath m_unpackFolder;
    std::map<TString, TString> m_pathRenames;
};
