/*
 * Reads customisation files into a process-wide list and merges from it the values that apply to a
 * class and driver; it also converts customisations to and from connection-string text. Loading
 * builds a complete new list before swapping it in, and lookups copy values out, both under one
 * mutex. A lookup before any load, or after a clear, finds nothing.
 */
#include "platform/cordata/DataConnectionCustomization.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ODBCConnectString.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace {

constexpr const char16_t *kFolderName = u"Customizations";
constexpr const char16_t *kRootTag = u"connection-customization";
constexpr const char16_t *kItemTag = u"customization";

// One parsed file; an empty driverName means its values hold for every driver of the class.
struct FileCustomizations
{
    TString className;
    TString driverName;
    DataConnectionCustomization::Customizations values;
};

// Guards s_files, which is replaced whole or cleared, never edited in place.
std::mutex s_filesMutex;
std::vector<FileCustomizations> s_files;

// Returns false, with file untouched, when the document as a whole is unusable. A bad item only
// loses itself, so a file may load with fewer values than it lists.
bool ReadFile(const TPath &path, FileCustomizations &file)
{
    DOM document;
    if (!document.SetFromXMLFile(path)) {
        LogMessage(TLog::Warning,
            TString(u"Skipping the customisation file \"") + path.String() + u"\": it is not well-formed.");
        return false;
    }
    const DOMElement *root = document.GetDocumentElement();
    if (!root || root->GetName() != kRootTag || root->GetAttribute(TString(u"class")).empty()) {
        LogMessage(TLog::Warning,
            TString(u"Skipping the customisation file \"") + path.String() + u"\": it names no connection class.");
        return false;
    }
    file.className = root->GetAttribute(TString(u"class"));
    file.driverName = root->GetAttribute(TString(u"driver"));
    for (const DOMElement *item : root->GetChildren(TString(kItemTag))) {
        const TString name = item->GetAttribute(TString(u"name")).trimmed();
        if (name.empty())
            continue;
        // Customisations travel in a connection's attributes as a connection string: a name that
        // cannot be a key there would make every connection of the class unreadable.
        if (!ODBCConnectString::IsWritableKey(name)) {
            LogMessage(TLog::Warning,
                TString(u"Skipping the customisation \"") + name + u"\" of \"" + path.String() +
                    u"\": it cannot be a connection-string key.");
            continue;
        }
        // A name repeated within the file keeps its last value.
        file.values[name] = item->GetAttribute(TString(u"value"));
    }
    return true;
}

std::vector<TPath> DefaultFolders()
{
    std::vector<TPath> folders;
    const AppConfig &config = AppConfig::GetInstance();
    for (const TPath &base : {config.GetUserRepositoryDir(), config.GetInstallRootDir()}) {
        if (!base.IsEmpty())
            folders.push_back(base / TPath(kFolderName));
    }
    return folders;
}

} // namespace

namespace DataConnectionCustomization {

Customizations UnflattenCustomizations(const TString &flattened)
{
    Customizations customizations;
    // A key that occurs twice keeps the later value.
    for (const ConnectStringPair &pair : ODBCConnectString::Parse(flattened))
        customizations[pair.key] = pair.value;
    return customizations;
}

TString FlattenCustomizations(const Customizations &customizations)
{
    ConnectStringPairs pairs;
    // The map iterates in key order, so equal customisations flatten to the same text whatever
    // order they were added in.
    for (const auto &[name, value] : customizations)
        pairs.push_back({name, value});
    return ODBCConnectString::Join(pairs);
}

std::size_t LoadCustomizationFiles()
{
    return LoadCustomizationFiles(DefaultFolders());
}

std::size_t LoadCustomizationFiles(const std::vector<TPath> &folders)
{
    std::vector<FileCustomizations> loaded;
    for (const TPath &folder : folders) {
        std::error_code error;
        std::vector<std::filesystem::path> paths;
        // The error_code overloads keep a missing or unreadable folder from throwing: the loop
        // ends and the remaining folders are still read.
        for (std::filesystem::directory_iterator entry(folder.StdPath(), error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->is_regular_file(error) &&
                TString::fromUtf8(entry->path().filename().string()).endsWith(kFileSuffix))
                paths.push_back(entry->path());
        }
        // A stable order, so that of two files for the same class the later name wins every time.
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path &path : paths) {
            FileCustomizations file;
            if (ReadFile(TPath(path), file))
                loaded.push_back(std::move(file));
        }
    }
    // Taken only after all files are read, so lookups never wait on the disk and see either the
    // old list or the new one, not a mixture.
    std::lock_guard<std::mutex> lock(s_filesMutex);
    s_files = std::move(loaded);
    return s_files.size();
}

Customizations GetFileCustomizations(const TString &className, const TString &driverName)
{
    std::lock_guard<std::mutex> lock(s_filesMutex);
    Customizations result;
    // Two passes over the list, so that values for a specific driver overwrite the general ones
    // wherever their files stand in it. If a general file sets a name to "no" and one for the
    // requested driver sets it to "yes", the result is "yes".
    for (const bool withDriver : {false, true}) {
        for (const FileCustomizations &file : s_files) {
            // The class must match exactly. The second test keeps files without a driver for the
            // first pass (withDriver false) and files with one for the second.
            if (file.className != className || file.driverName.empty() == withDriver)
                continue;
            // Driver names are compared without case; an empty driverName matches none here,
            // leaving only the general values.
            if (withDriver && !file.driverName.EqualsNoCase(driverName))
                continue;
            for (const auto &[name, value] : file.values)
                result[name] = value;
        }
    }
    return result;
}

void ClearFileCustomizations()
{
    std::lock_guard<std::mutex> lock(s_filesMutex);
    s_files.clear();
}

} // namespace DataConnectionCustomization
