#include "fuzz/FuzzTarget.h"

#include "platform/cordata/OLEDBConnectString.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

// Formats the pairs it can, joins them with ';' and reads them back: the same keys and values in
// the same order, so that no value ever ends its pair early or adds a key.
void CheckFormattedPairsReadBack(const ConnectStringPairs &pairs, const char *what)
{
    ConnectStringPairs written;
    TString text;
    for (const ConnectStringPair &pair : pairs) {
        TString part;
        try {
            part = OLEDBConnectString::FormatKeyValuePair(pair.key, pair.value);
        } catch (const DataSourceException &) {
            continue;
        }
        if (!text.empty())
            text += u";";
        text += part;
        written.push_back(pair);
    }
    ConnectStringPairs read;
    try {
        read = OLEDBConnectString::Parse(text);
    } catch (const DataSourceException &error) {
        CorFuzz::Fail(std::string(what) + ": a written OLE DB string does not parse: " + error.what());
    }
    CorFuzz::Check(read.size() == written.size(), "a written OLE DB string reads back as another number of pairs");
    for (std::size_t index = 0; index < written.size(); ++index) {
        CorFuzz::Check(read[index].key == written[index].key, "a written key reads back as another key");
        CorFuzz::Check(read[index].value == written[index].value, "a written value reads back as another value");
    }
}

} // namespace

// The input as an OLE DB connection string: read without a crash, and what it reads is written and
// read back unchanged. Its NUL-separated parts as keys and values: written, they read back as
// written.
COR_FUZZ_TARGET(oledb_connect_string)
{
    const TString text = CorFuzz::Utf8Text(data, size);
    try {
        CheckFormattedPairsReadBack(OLEDBConnectString::Parse(text), "parsed pairs");
    } catch (const DataSourceException &) { }

    const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
    ConnectStringPairs pairs;
    for (std::size_t index = 0; index + 1 < parts.size(); index += 2)
        pairs.push_back({TString::fromUtf8(parts[index]), TString::fromUtf8(parts[index + 1])});
    CheckFormattedPairsReadBack(pairs, "NUL-separated pairs");
}
