#pragma once

#include "platform/corsys/FileDescriptor.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Whole-file text reading and writing of the platform. Files are UTF-8. An instance is one file
// open for writing in pieces.
class TFile
{
public:
    // Created for the user alone (0600) or emptied; a link at the path is never followed.
    static constexpr int kOpenWriteTruncate = 10;

    // Failures raise CorvaneException naming the file.
    TFile(const TPath &file, int openMode);
    ~TFile();
    TFile(const TFile &) = delete;
    TFile &operator=(const TFile &) = delete;
    void Write(const void *data, size_t size);
    // Writes nothing more; a failure to close is a write failure.
    void Close();

    // Files the platform reads whole are settings and documents; a larger one is a fault.
    static constexpr size_t kDefaultMaxTextBytes = 64u * 1024u * 1024u;

    // The file's text. A UTF-8 byte-order mark is skipped; bytes that are not UTF-8 become U+FFFD.
    // A file that cannot be read, or holds more than maxBytes, raises CorvaneException naming it.
    static TString LoadTextFile(const TPath &file, size_t maxBytes = kDefaultMaxTextBytes);
    // The file's bytes as they are; the same failures as LoadTextFile.
    static std::vector<uint8_t> LoadBinaryFile(const TPath &file, size_t maxBytes = kDefaultMaxTextBytes);
    // Writes the text as UTF-8 without a byte-order mark. The file is replaced in one step (a
    // temporary file beside it renamed over it), so a reader never sees half a file and a failed
    // write leaves the old one. A failure raises CorvaneException naming the file.
    static void SaveTextFile(const TPath &file, const TString &text);
    // Writes the bytes as they are, replaced in one step as SaveTextFile does, with its failures.
    static void WriteUnsignedBinaryFile(const TPath &file, const std::vector<unsigned char> &bytes);

private:
    TPath m_path;
    FileDescriptor m_descriptor;
};
