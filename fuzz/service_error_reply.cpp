// The body of an unsuccessful reply of the hosted service, as the HTTP client reads its error. The
// reader never raises; it refuses only a body that is no JSON object with an object "error", and
// then leaves every field empty; it takes each of the three members that is a string, and what it
// took, written as the service writes it, reads back as the same three texts.
#include "fuzz/FuzzTarget.h"

#include "sync/core/JsonHelper.h"
#include "sync/http/ServiceErrorReply.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

using namespace VizoRuze;

namespace {

TString ServiceErrorMember(const JsonHelper::Object &error, const char16_t *key)
{
    TString text;
    JsonHelper::TryGetString(error, TString(key), text);
    return text;
}

} // namespace

COR_FUZZ_TARGET(service_error_reply)
{
    const TString body = CorFuzz::Utf8Text(data, size);
    ServiceErrorReply reply;
    const bool read = reply.Parse(body);

    JsonHelper::Object object;
    JsonHelper::Object error;
    const bool hasError =
        JsonHelper::TryParseObject(body, object) && JsonHelper::TryGetObject(object, TString(u"error"), error);
    CorFuzz::Check(read == hasError, "a body was refused that holds an error object, or taken that holds none");
    if (!read) {
        CorFuzz::Check(reply.errorId.isEmpty() && reply.message.isEmpty() && reply.stack.isEmpty(),
            "a refused body filled a field");
        return;
    }
    CorFuzz::Check(reply.errorId == ServiceErrorMember(error, u"errorId") &&
            reply.message == ServiceErrorMember(error, u"message") &&
            reply.stack == ServiceErrorMember(error, u"stack"),
        "a field is not its member's text");

    boost::json::object written;
    written["error"] = boost::json::object{
        {"errorId", reply.errorId.toUtf8()}, {"message", reply.message.toUtf8()}, {"stack", reply.stack.toUtf8()}};
    ServiceErrorReply again;
    CorFuzz::Check(again.Parse(TString::fromUtf8(boost::json::serialize(written))), "a written error is refused");
    CorFuzz::Check(again.errorId == reply.errorId && again.message == reply.message && again.stack == reply.stack,
        "a written error reads back as other texts");
}
