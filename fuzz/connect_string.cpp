#include "fuzz/FuzzTarget.h"

#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <map>

namespace {

void CheckBuiltPairsReadBack(const std::vector<std::string_view> &parts, bool alwaysBrace)
{
    ConnectStringPairs built;
    TString text;
    for (size_t partIndex = 0; partIndex + 1 < parts.size(); partIndex += 2) {
        const TString key = TString::fromUtf8(parts[partIndex]);
        const TString value = TString::fromUtf8(parts[partIndex + 1]);
        TString pair;
        try {
            pair = ODBCConnectString::FormatKeyValuePair(
                key, value, ODBCConnectStringConstants::SPECIAL_CHARS, alwaysBrace);
        } catch (const DataSourceException &) {
            continue;
        }
        if (!text.empty())
            text += ODBCConnectStringConstants::SEP_PARAM;
        text += pair;
        built.push_back(ConnectStringPair{key, value});
    }
    ConnectStringPairs parsed;
    try {
        parsed = ODBCConnectString::Parse(text);
    } catch (const DataSourceException &error) {
        CorFuzz::Fail(std::string("a built connection string does not parse: ") + error.what());
    }
    CorFuzz::Check(parsed.size() == built.size(), "a built connection string parses to another number of parts");
    for (size_t pairIndex = 0; pairIndex < built.size(); ++pairIndex) {
        const bool isDriver = ODBCConnectString::IsDriverKey(built[pairIndex].key);
        CorFuzz::Check(parsed[pairIndex].key == built[pairIndex].key, "a built key parses back as another key");
        // A DRIVER value already braced is written as it is, so it reads back without its braces.
        CorFuzz::Check(isDriver || parsed[pairIndex].value == built[pairIndex].value,
            "a built value parses back as another value");
    }
}

} // namespace

// The input is read as a connection string and as ODBC extras text; its NUL-separated parts are
// also keys and values that, once formatted, must parse back to themselves.
COR_FUZZ_TARGET(connect_string)
{
    const TString text = CorFuzz::Utf8Text(data, size);
    try {
        ODBCConnectString::Parse(text);
    } catch (const DataSourceException &) { }
    try {
        ODBCConnectString::CheckConnectString(text, {TString(u"PostgreSQL Unicode")}, {TString(u"fuzz")});
    } catch (const DataSourceException &) { }
    try {
        std::map<TString, TString> settings{{TString(u"SERVER"), TString(u"127.0.0.1")}, {TString(u"PWD"), TString()}};
        ODBCConnectString::ProcessConnectionExtras(settings, text);
    } catch (const DataSourceException &) { }
    // Redaction reads the extras itself and must cope with any text there.
    const AttributeMap attributes{
        {TString(ODBCConstants::attrODBCConnectStringExtras), text}, {TString(u"password"), TString(u"p")}};
    ConnectionSecrets::Redact(attributes);
    ConnectionSecrets::Values(attributes);

    const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
    CheckBuiltPairsReadBack(parts, false);
    CheckBuiltPairsReadBack(parts, true);
}
