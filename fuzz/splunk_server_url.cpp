#include "fuzz/FuzzTarget.h"

#include "connectors/splunk/SplunkConnection.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

// A Splunk server and port, as a data source names them, become one URL value of the driver's
// connection string whatever they hold: encoded (no blank, brace or control character), with a
// scheme, and read back as the one pair written. What makes no URL is refused with a type 4 error.
COR_FUZZ_TARGET(splunk_server_url)
{
    const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
    auto part = [&parts](
                    std::size_t index) { return index < parts.size() ? TString::fromUtf8(parts[index]) : TString(); };
    TString url;
    try {
        url = SplunkProtocol::ServerUrl(part(0), part(1));
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "a refused server is of another type");
        return;
    }
    CorFuzz::Check(url.contains(u"://"), "the URL has no scheme");
    for (char16_t ch : url)
        CorFuzz::Check(ch > u' ' && ch != u'{' && ch != u'}' && ch < 0x7F, "the URL holds a character as it stands");
    const TString pair =
        ODBCConnectString::FormatKeyValuePair(u"URL", url, ODBCConnectStringConstants::SPECIAL_CHARS, false);
    const ConnectStringPairs read = ODBCConnectString::Parse(pair);
    CorFuzz::Check(read.size() == 1 && read.front().key == u"URL" && read.front().value == url,
        "the URL is not one value of its key");
}
