#pragma once

#include "platform/corsys/TString.h"

#include <filesystem>

// The platform's file path. Held as text with '/' separators; a '\' from a stored Windows-style
// path is read as a separator too.
class TPath
{
public:
    TPath() = default;
    TPath(const TString &path);
    TPath(const char16_t *path) : TPath(TString(path)) { }
    explicit TPath(const std::filesystem::path &path);

    bool IsEmpty() const { return m_path.empty(); }
    bool empty() const { return m_path.empty(); }
    const TString &String() const { return m_path; }
    TString NativeString() const { return m_path; }
    std::filesystem::path StdPath() const;
    std::string Utf8() const { return m_path.toUtf8(); }

    // Joins a relative part with one separator; an absolute part replaces the path.
    TPath &Append(const TPath &part);
    TPath Appended(const TPath &part) const
    {
        TPath copy(*this);
        return copy.Append(part);
    }
    TPath operator/(const TPath &part) const { return Appended(part); }

    // The folder above: empty for a path without a separator; "/" stays "/".
    TPath Parent() const;
    TString Filename() const;
    // The extension with its dot, or empty.
    TString Extension() const;
    TPath &RemoveFilename();
    bool IsAbsolute() const;

    bool operator==(const TPath &other) const { return m_path == other.m_path; }
    bool operator!=(const TPath &other) const { return m_path != other.m_path; }
    bool operator<(const TPath &other) const { return m_path < other.m_path; }

private:
    TString m_path;
};
