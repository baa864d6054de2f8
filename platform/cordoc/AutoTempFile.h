#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

// How a temporary file is named and where it goes.
struct TempFileProperties
{
    TString prefix = TString(u"cor");
    // With its dot (".cds"); empty for none.
    TString extension;
    // Empty: the system's temporary folder.
    TPath folder;
};

// A temporary file that goes with its holder. The constructor creates a new empty file (readable by
// the user only); the destructor deletes it, and also the file SetPath points at, so that a download
// written next to the created file goes away with it.
class AutoTempFile
{
public:
    // A file that cannot be created raises CorvaneException naming the folder.
    explicit AutoTempFile(const TempFileProperties &properties = TempFileProperties());
    ~AutoTempFile();
    AutoTempFile(const AutoTempFile &) = delete;
    AutoTempFile &operator=(const AutoTempFile &) = delete;

    // Empty after SetPath with an empty path (a failed download).
    const TPath &GetPath() const { return m_path; }
    void SetPath(const TPath &path) { m_path = path; }

private:
    TPath m_createdPath;
    TPath m_path;
};
