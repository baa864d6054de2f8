/*
 * Writes log events as text to a file that is emptied on opening. Each event is put together in
 * memory, with names and values escaped, and passed to stdio in one call.
 */
#include "platform/corcore/TruncateFileChannel.h"

#include "platform/corcore/TLogEvent.h"
#include "platform/corsys/CorvaneException.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace TLog {
namespace {

// A line feed becomes \x0a and a backslash is doubled, so written escapes cannot be confused with
// the text's own backslashes. Bytes from 0x80 up pass unchanged, which keeps UTF-8 characters
// whole.
void AppendEscaped(std::string &out, const TString &text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const char unit : text.toUtf8()) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(unit);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0F]);
        } else {
            out.push_back(unit);
        }
    }
}

} // namespace

TruncateFileChannel::TruncateFileChannel(const TPath &path, int mode, uint64_t maxFiles)
    : m_path(path), m_mode(mode), m_maxFiles(maxFiles)
{
    // O_NOFOLLOW makes the open fail if the path's last part is a symbolic link.
    const int descriptor = ::open(path.Utf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw CorvaneException(TString(u"Cannot open the log channel file ") + path.String());
    // A file that existed keeps its old mode through O_CREAT: take the others' rights away.
    if (::fchmod(descriptor, 0600) != 0 || (m_file = ::fdopen(descriptor, "w")) == nullptr) {
        ::close(descriptor);
        // A constructor that throws gets no destructor call, hence the close by hand; after a
        // successful fdopen, fclose closes the descriptor too.
        throw CorvaneException(TString(u"Cannot open the log channel file ") + path.String());
    }
}

TruncateFileChannel::~TruncateFileChannel()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

void TruncateFileChannel::Write(const Event &event)
{
    std::string entry = event.GetTimestamp().toUtf8();
    entry.push_back(' ');
    AppendEscaped(entry, event.GetName());
    entry.push_back('\n');
    if (event.GetValue() != nullptr) {
        for (const auto &[name, value] : event.GetValue()->GetMembers()) {
            entry += "    ";
            AppendEscaped(entry, name);
            entry += ": ";
            AppendEscaped(entry, value);
            entry.push_back('\n');
        }
    }
    // The entry may stay in stdio's buffer until Flush or the destructor's fclose.
    std::fwrite(entry.data(), 1, entry.size(), m_file);
}

void TruncateFileChannel::Flush()
{
    std::fflush(m_file);
}

} // namespace TLog
