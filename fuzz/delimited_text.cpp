#include "fuzz/FuzzTarget.h"

#include "platform/cordata/DelimitedTextReader.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<TString>>;

// Every record, or nothing when the reader refuses the text.
bool ReadAll(const std::string &text, Records &records)
{
    std::istringstream input(text);
    DelimitedTextReader reader(input);
    std::vector<TString> fields;
    try {
        while (reader.Next(fields)) {
            CorFuzz::Check(!fields.empty(), "a record has no field");
            CorFuzz::Check(fields.size() <= DelimitedTextReader::kMaxFieldCount, "a record has too many fields");
            CorFuzz::Check(reader.GetRecordNumber() == records.size() + 1, "the record number is off");
            records.push_back(fields);
        }
    } catch (const DataSourceException &) {
        return false;
    }
    return true;
}

// Every field quoted, inner quotes doubled: the form any reader of the format takes back whole.
std::string Write(const Records &records)
{
    std::string text;
    for (const std::vector<TString> &record : records) {
        for (std::size_t fieldIndex = 0; fieldIndex < record.size(); ++fieldIndex) {
            if (fieldIndex)
                text.push_back(',');
            text.push_back('"');
            for (char character : record[fieldIndex].toUtf8()) {
                if (character == '"')
                    text.push_back('"');
                text.push_back(character);
            }
            text.push_back('"');
        }
        text.push_back('\n');
    }
    return text;
}

} // namespace

// Delimited text is read as records or refused with a DataSourceException; what was read, written
// back quoted, reads back as the same records.
COR_FUZZ_TARGET(delimited_text)
{
    Records records;
    if (!ReadAll(std::string(CorFuzz::Bytes(data, size)), records))
        return;
    Records again;
    CorFuzz::Check(ReadAll(Write(records), again), "records written back are refused");
    CorFuzz::Check(again == records, "records written back read as other records");
}
