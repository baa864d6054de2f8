#pragma once

#include "platform/corsys/TString.h"

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

// Reads delimited text (comma-separated by default) a record at a time: fields split at the
// delimiter, a field in double quotes may hold delimiters, line breaks and doubled quotes, and a
// record ends at a line feed (a carriage return before it is dropped). UTF-8 in, UTF-16 out
// (invalid bytes become U+FFFD). The input comes from users' files, so a field and a record are
// bounded: past the bounds, or on a quote that is never closed, Next raises DataSourceException
// naming the record.
class DelimitedTextReader
{
public:
    static constexpr std::size_t kMaxFieldBytes = 16u * 1024u * 1024u;
    static constexpr std::size_t kMaxFieldCount = 4096;

    explicit DelimitedTextReader(std::istream &input, char16_t delimiter = u',');

    // The next record into fields; false at the end of the input (fields then empty).
    bool Next(std::vector<TString> &fields);
    // Records read so far (the one Next returned last is this number).
    std::size_t GetRecordNumber() const { return m_recordNumber; }

private:
    int Get();
    int Peek();

    // Read through the buffer itself: a formatted get per character costs a sentry each.
    std::streambuf *m_input;
    char m_delimiter;
    std::size_t m_recordNumber = 0;
    bool m_atEnd = false;
};
