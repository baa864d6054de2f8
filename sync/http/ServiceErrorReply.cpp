/*
 * Extracts the service's error details from a reply body. Both objects are found before the first
 * field is written, which is what lets a refused body leave the fields as they were.
 */
#include "sync/http/ServiceErrorReply.h"

#include "sync/core/JsonHelper.h"

#include <boost/json.hpp>

namespace VizoRuze {

bool ServiceErrorReply::Parse(const TString &body)
{
    JsonHelper::Object reply;
    JsonHelper::Object error;
    if (!JsonHelper::TryParseObject(body, reply) || !JsonHelper::TryGetObject(reply, TString(u"error"), error))
        return false;
    JsonHelper::TryGetString(error, TString(u"errorId"), errorId);
    JsonHelper::TryGetString(error, TString(u"message"), message);
    JsonHelper::TryGetString(error, TString(u"stack"), stack);
    return true;
}

} // namespace VizoRuze
