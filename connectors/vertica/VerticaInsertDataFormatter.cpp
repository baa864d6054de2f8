/*
 * Turns typed values into the bytes of one field and appends them to a line buffer that several
 * formatters can share. The numeric and date methods go through PrintNumber, while text is escaped
 * byte by byte straight into reserved room. Room is first reserved and then committed, and only
 * committed bytes count as part of the line. Field separators and row ends are not written here,
 * so the code that drives the formatters must add them between values.
 */
#include "connectors/vertica/VerticaInsertDataFormatter.h"

#include "platform/corcore/DateTime.h"
#include "platform/corquery/MetadataRecord.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Numbers and dates never need more.
constexpr std::size_t kNumberRoom = 64;

} // namespace

char *VerticaInsertDataFormatter::LineBuffer::Reserve(std::size_t bytes)
{
    const std::size_t used = static_cast<std::size_t>(m_used);
    // The size at least doubles, so repeated growth stays cheap: with 65530 of 65536 bytes used, a
    // request for 64 resizes to 131072. Resizing can move the storage, so a pointer from an
    // earlier Reserve must not be used after another one.
    if (m_bytes.size() - used < bytes)
        m_bytes.resize(std::max(used + bytes, m_bytes.size() * 2));
    return m_bytes.data() + used;
}

void VerticaInsertDataFormatter::LineBuffer::Append(const char *text, std::size_t length)
{
    std::memcpy(Reserve(length), text, length);
    Commit(length);
}

void VerticaInsertDataFormatter::PrintNumber(const char *format, ...)
{
    char *target = m_buffer->Reserve(kNumberRoom);
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(target, kNumberRoom, format, arguments);
    va_end(arguments);
    // The return value is the full length without the terminating zero, even when the output was
    // cut, so it is capped at 63. The zero itself is not committed and the next field overwrites
    // it.
    if (written > 0)
        m_buffer->Commit(std::min<std::size_t>(static_cast<std::size_t>(written), kNumberRoom - 1));
}

void VerticaInsertDataFormatter::WriteNull()
{
    // Text cannot be mistaken for this marker, because InspectString doubles a backslash.
    m_buffer->Append("\\N", 2);
}

void VerticaInsertDataFormatter::InspectSpecial(DataValueTypes::Special, DataType)
{
    WriteNull();
}

void VerticaInsertDataFormatter::InspectBool(bool value)
{
    if (value)
        m_buffer->Append("TRUE", 4);
    else
        m_buffer->Append("FALSE", 5);
}

void VerticaInsertDataFormatter::InspectInt(int64_t value)
{
    PrintNumber("%lld", static_cast<long long>(value));
}

void VerticaInsertDataFormatter::InspectReal(double value, int8_t precision, int8_t scale)
{
    // With a known scale of 2, 3.14159 is written as 3.14. If either number is -1, 17 significant
    // digits are used, enough to read the same double back.
    if (precision != -1 && scale != -1)
        PrintNumber("%.*f", static_cast<int>(scale), value);
    else
        PrintNumber("%.17G", value);
}

void VerticaInsertDataFormatter::InspectDate(const DateTime &value)
{
    if (!value.HasDate()) {
        WriteNull();
        return;
    }
    PrintNumber("%04d-%02d-%02d", value.GetYear(), value.GetMonth(), value.GetDay());
}

void VerticaInsertDataFormatter::InspectDatetime(const DateTime &value)
{
    const DateTime::Fields fields = value.GetFields();
    // The time column is tested first because its value needs no date; the HasDate test would turn
    // a bare time into a null.
    if (m_remoteType == OLEDBType::DBTYPE_DBTIME)
        PrintNumber("%02d:%02d:%02d", fields.hour, fields.minute, fields.second);
    else if (value.HasDate())
        PrintNumber("%04d-%02d-%02d %02d:%02d:%02d", fields.year, fields.month, fields.day, fields.hour, fields.minute,
            fields.second);
    else {
        WriteNull();
        return;
    }
    // Without the fraction, filters and joins on the loaded table would miss the rows.
    if (fields.microsecond != 0)
        PrintNumber(".%06d", fields.microsecond);
}

void VerticaInsertDataFormatter::InspectString(const Collation &, const TString &text)
{
    const std::string utf8 = text.toStdString();
    // An escape makes two bytes of one, so twice the length is the worst case and the pointer
    // stays valid for the whole loop.
    char *target = m_buffer->Reserve(utf8.size() * 2);
    std::size_t length = 0;
    // Bytes of multi-byte UTF-8 characters are all 128 or higher, so none of them can match a case
    // below.
    for (const char byte : utf8) {
        switch (byte) {
        case '\\':
        case '|':
            target[length++] = '\\';
            target[length++] = byte;
            break;
        case '\t':
            target[length++] = '\\';
            target[length++] = 't';
            break;
        case '\n':
            target[length++] = '\\';
            target[length++] = 'n';
            break;
        case '\r':
            target[length++] = '\\';
            target[length++] = 'r';
            break;
        default:
            target[length++] = byte;
            break;
        }
    }
    m_buffer->Commit(length);
}
