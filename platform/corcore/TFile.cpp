/*
 * Reads files whole and writes them either in one replacing step or piece by piece through an
 * instance. Both loaders go through ReadWholeFile, which enforces the size limit and wipes its
 * working buffers; SaveTextFile and WriteUnsignedBinaryFile both go through ReplaceFileWithBytes.
 * An instance instead truncates the target at once, so its partial content is visible until the
 * last Write. Failed system calls are raised as CorvaneException with the path and the system's
 * error text.
 */
#include "platform/corcore/TFile.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Together with the process id it keeps temporary names apart when several threads save at the
// same time.
std::atomic<unsigned> s_temporaryCounter{0};

// The error number comes in as an argument, so it is read from errno before the message is built,
// which could change it.
[[noreturn]] void ThrowFileError(const char *what, const TPath &file, int error)
{
    throw CorvaneException(TString(what) + file.String() + u": " + TString(std::strerror(error)));
}

// The whole file; a file that cannot be read or holds more than maxBytes raises CorvaneException.
std::string ReadWholeFile(const TPath &file, size_t maxBytes)
{
    FileDescriptor input(::open(file.Utf8().c_str(), O_RDONLY | O_CLOEXEC));
    if (input.Get() < 0)
        ThrowFileError("Cannot open the file ", file, errno);
    struct stat status;
    if (::fstat(input.Get(), &status) != 0)
        ThrowFileError("Cannot read the file ", file, errno);
    if (!S_ISREG(status.st_mode))
        ThrowFileError("Not a regular file: ", file, EINVAL);

    // The bytes may be a secret's (a configuration holds a password): every buffer they pass through
    // is wiped, also when reading fails.
    std::string bytes;
    // Reserved up front so that a file of unchanging size never makes the string reallocate.
    bytes.reserve(std::min(static_cast<size_t>(status.st_size), maxBytes) + 1);
    char buffer[64 * 1024];
    struct WipedOnExit
    {
        char *data;
        size_t size;
        ~WipedOnExit() { OPENSSL_cleanse(data, size); }
    } wipedBuffer{buffer, sizeof(buffer)};
    try {
        for (;;) {
            const ssize_t count = ::read(input.Get(), buffer, sizeof(buffer));
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                ThrowFileError("Cannot read the file ", file, errno);
            }
            if (count == 0)
                break;
            // Checked while reading: the size seen by fstat may change under us.
            if (bytes.size() + static_cast<size_t>(count) > maxBytes)
                ThrowFileError("The file is too large: ", file, EFBIG);
            // Grown by hand, because append would free the old block without wiping it. With a
            // capacity of 1,001 and 500 bytes arriving, 2,502 are reserved, or maxBytes if that is
            // smaller; either is enough, since the check above has already passed.
            if (bytes.size() + static_cast<size_t>(count) > bytes.capacity()) {
                std::string larger;
                larger.reserve(std::min(2 * bytes.capacity() + static_cast<size_t>(count), maxBytes));
                larger.append(bytes);
                OPENSSL_cleanse(bytes.data(), bytes.size());
                bytes.swap(larger);
            }
            bytes.append(buffer, static_cast<size_t>(count));
        }
    } catch (...) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw;
    }
    return bytes;
}

} // namespace

std::vector<uint8_t> TFile::LoadBinaryFile(const TPath &file, size_t maxBytes)
{
    const std::string bytes = ReadWholeFile(file, maxBytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TString TFile::LoadTextFile(const TPath &file, size_t maxBytes)
{
    std::string bytes = ReadWholeFile(file, maxBytes);
    std::string_view text(bytes);
    // substr stops at the end of the text, so a file shorter than the mark is handled too.
    if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
        text.remove_prefix(kUtf8ByteOrderMark.size());
    TString converted = TString::fromUtf8(text);
    // text is a view into bytes, so the wipe has to follow the conversion.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return converted;
}

namespace {

// Writes beside the file and renames over it, so a reader never sees half a file.
void ReplaceFileWithBytes(const TPath &file, const char *data, size_t size)
{
    const std::string target = file.Utf8();
    std::string temporary;
    int descriptor = -1;
    // O_EXCL never follows or reuses a name someone else placed there; the umask applies as for any
    // new file.
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        // For the target a.xml this gives a name such as a.xml.tmp.4321.0. Lying in the same
        // folder, it is on the same file system, which rename needs.
        temporary = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(s_temporaryCounter++);
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another try, with the next counter value.
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    FileDescriptor output(descriptor);
    if (output.Get() < 0)
        ThrowFileError("Cannot create a file beside ", file, errno);

    size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(output.Get(), data + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Saved first, since unlink may overwrite errno.
            const int error = errno;
            ::unlink(temporary.c_str());
            ThrowFileError("Cannot write the file ", file, error);
        }
        written += static_cast<size_t>(count);
    }
    // The data is flushed to disk before the rename makes it visible under the final name. Release
    // gives the descriptor up, so output does not close it a second time.
    if (::fsync(output.Get()) != 0 || ::close(output.Release()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        ThrowFileError("Cannot write the file ", file, error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        ThrowFileError("Cannot replace the file ", file, error);
    }
}

} // namespace

void TFile::SaveTextFile(const TPath &file, const TString &text)
{
    const std::string bytes = text.toUtf8();
    ReplaceFileWithBytes(file, bytes.data(), bytes.size());
}

void TFile::WriteUnsignedBinaryFile(const TPath &file, const std::vector<unsigned char> &bytes)
{
    ReplaceFileWithBytes(file, reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

TFile::TFile(const TPath &file, int openMode) : m_path(file)
{
    if (openMode != kOpenWriteTruncate)
        ThrowFileError("Cannot open with this mode the file ", file, EINVAL);
    // 0600 applies only to a file created here; an existing one keeps its mode.
    m_descriptor.Reset(::open(file.Utf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!m_descriptor.IsValid())
        ThrowFileError("Cannot create the file ", file, errno);
}

TFile::~TFile() = default;

void TFile::Write(const void *data, size_t size)
{
    if (!m_descriptor.IsValid())
        ThrowFileError("Cannot write the closed file ", m_path, EBADF);
    const char *bytes = static_cast<const char *>(data);
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (written < size) {
        const ssize_t count = ::write(m_descriptor.Get(), bytes + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            ThrowFileError("Cannot write the file ", m_path, errno);
        written += static_cast<size_t>(count);
    }
}

// A second Close finds no valid descriptor and does nothing; a Write after Close raises an error.
void TFile::Close()
{
    if (m_descriptor.IsValid() && ::close(m_descriptor.Release()) != 0)
        ThrowFileError("Cannot write the file ", m_path, errno);
}
