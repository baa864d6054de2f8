#pragma once

#include "platform/corcore/DataValueInspector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes one column's value of a row into the row's line of a COPY data file (fields separated
// by '|', rows ended by a line feed, backslash N for NULL): text as UTF-8 with backslash, '|',
// tab, line feed and carriage return escaped; numbers, dates and date-times as the server's COPY
// reads them. Spatial values and the remaining kind write an empty field.
class VerticaInsertDataFormatter : public DataValueInspector
{
public:
    // The text of the row being written, shared by the formatters of one load and emptied after
    // every row; it grows as a value needs.
    class LineBuffer
    {
    public:
        LineBuffer() : m_bytes(65536) { }
        std::uint64_t GetUsed() const { return m_used; }
        const char *GetData() const { return m_bytes.data(); }
        void Clear() { m_used = 0; }
        // At least this many bytes free behind the used part.
        char *Reserve(std::size_t bytes);
        void Commit(std::size_t bytes) { m_used += bytes; }
        void Append(const char *text, std::size_t length);
        void Append(char ch) { Append(&ch, 1); }

    private:
        std::uint64_t m_used = 0;
        std::vector<char> m_bytes;
    };

    VerticaInsertDataFormatter(std::int32_t remoteType, LineBuffer *buffer) : m_remoteType(remoteType), m_buffer(buffer)
    { }

    void InspectSpecial(DataValueTypes::Special kind, DataType type) override;
    void InspectBool(bool value) override;
    void InspectInt(int64_t value) override;
    void InspectReal(double value, int8_t precision, int8_t scale) override;
    void InspectDate(const DateTime &value) override;
    // A time column (remote type 134) gets the time of day; others the date and time. A fraction
    // of a second is written as microseconds; whole seconds have none.
    void InspectDatetime(const DateTime &value) override;
    void InspectString(const Collation &collation, const TString &text) override;

private:
    void PrintNumber(const char *format, ...);
    void WriteNull();

    std::int32_t m_remoteType;
    LineBuffer *m_buffer;
};
