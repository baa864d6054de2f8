#include "fuzz/FuzzTarget.h"

#include "sync/http/HttpHeader.h"

using namespace VizoRuze;

// Reply header text as libcurl hands it over. There is no writer: beyond "no crash", no entry may
// carry a line break (it would become a header of its own when passed on) or an empty name.
COR_FUZZ_TARGET(http_reply_headers)
{
    HttpResponseHeader header;
    header.Parse(std::string(CorFuzz::Bytes(data, size)));
    for (const auto &[name, value] : header.GetEntries()) {
        CorFuzz::Check(!name.empty(), "a header has an empty name");
        CorFuzz::Check(name.find_first_of(u"\r\n") == TString::npos && value.find_first_of(u"\r\n") == TString::npos,
            "a header keeps a line break");
        CorFuzz::Check(header.GetValue(name) == value, "a header does not look up as read");
    }
    header.GetResponseId();
}
