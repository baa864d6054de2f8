/*
 * Splits a byte stream into records of UTF-16 fields. Get consumes a byte and Peek looks at the
 * next one; both answer -1 at the end of the input or without a buffer. Next collects bytes in one
 * string and converts a field only when it is complete, so a multi-byte character is never cut in
 * two. Input that ends without a line feed still yields its last record, and m_atEnd makes later
 * calls return false.
 */
#include "platform/cordata/DelimitedTextReader.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

namespace {

[[noreturn]] void Refuse(const char16_t *what, std::size_t record)
{
    throw DataSourceException(TFormatString(u"The text file cannot be read at record %1: %2.")
                                  .arg(TString::number(static_cast<unsigned long long>(record)))
                                  .arg(TString(what)),
        DataSourceExceptionTypes::kGeneral);
}

} // namespace

// Only an ASCII delimiter can be matched against single UTF-8 bytes; a wider one falls back to the
// comma.
DelimitedTextReader::DelimitedTextReader(std::istream &input, char16_t delimiter)
    : m_input(input.rdbuf()), m_delimiter(delimiter < 0x80 ? static_cast<char>(delimiter) : ',')
{ }

int DelimitedTextReader::Get()
{
    if (!m_input)
        return -1;
    const auto character = m_input->sbumpc();
    return character == std::char_traits<char>::eof() ? -1 : static_cast<unsigned char>(character);
}

int DelimitedTextReader::Peek()
{
    if (!m_input)
        return -1;
    const auto character = m_input->sgetc();
    return character == std::char_traits<char>::eof() ? -1 : static_cast<unsigned char>(character);
}

bool DelimitedTextReader::Next(std::vector<TString> &fields)
{
    fields.clear();
    if (m_atEnd)
        return false;
    int character = Get();
    // The end of input right after a line feed is not a record: a,b and one line feed give one
    // record, not two.
    if (character < 0) {
        m_atEnd = true;
        return false;
    }
    ++m_recordNumber;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    const auto endField = [&] {
        if (fields.size() >= kMaxFieldCount)
            Refuse(u"too many fields", m_recordNumber);
        // A quoted field keeps a trailing carriage return, which may be content; the main loop
        // skips the one before its line feed instead.
        if (!quoted && !field.empty() && field.back() == '\r')
            field.pop_back();
        fields.push_back(TString::fromUtf8(field));
        field.clear();
        quoted = false;
        fieldStarted = false;
    };
    for (;; character = Get()) {
        if (character < 0) {
            m_atEnd = true;
            endField();
            return true;
        }
        if (!fieldStarted && character == '"') {
            quoted = true;
            fieldStarted = true;
            // Up to the closing quote; a doubled quote is one quote.
            for (;;) {
                const int inner = Get();
                if (inner < 0)
                    Refuse(u"a quoted field is not closed", m_recordNumber);
                if (inner == '"') {
                    if (Peek() != '"')
                        break;
                    // Consumes the second quote of a pair, leaving one to store: "a""b" reads as
                    // a"b.
                    Get();
                }
                if (field.size() >= kMaxFieldBytes)
                    Refuse(u"a field is too long", m_recordNumber);
                field.push_back(static_cast<char>(inner));
            }
            continue;
        }
        fieldStarted = true;
        if (character == m_delimiter) {
            endField();
            continue;
        }
        if (character == '\n') {
            endField();
            return true;
        }
        if (quoted) {
            // Text after a closing quote belongs to the field, as spreadsheet programs read it.
            if (character == '\r' && Peek() == '\n')
                continue;
        }
        if (field.size() >= kMaxFieldBytes)
            Refuse(u"a field is too long", m_recordNumber);
        field.push_back(static_cast<char>(character));
    }
}
