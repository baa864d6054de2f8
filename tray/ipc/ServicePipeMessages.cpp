/*
 * Builds the tray's requests as JSON text and reads integer members back more strictly than the
 * general JSON helper does. The two builders fill an object member by member under the shared wire
 * keys and turn it into text. MaxFrameBytes gives the length limit a frame reader is set up with.
 */
#include "tray/ipc/ServicePipeMessages.h"

#include "platform/corcore/JsonParse.h"
#include "sync/core/JsonHelper.h"

#include <boost/json/object.hpp>

#include <charconv>
#include <string_view>

namespace VizoRuze::ServicePipe {

std::size_t MaxFrameBytes()
{
    return 2 * CorJson::kMaxJsonTextBytes;
}

bool TryGetWireInt(const JsonHelper::Object &object, const char16_t *key, int32_t &out)
{
    const TString name(key);
    const std::string utf8Key = name.toUtf8();
    const auto member = object.find(utf8Key);
    if (member == object.end())
        return false;
    // Only strings get the strict parse below; a number, a boolean or another type goes to the
    // helper.
    if (!member->value().is_string())
        return JsonHelper::TryGetInt(object, name, out);
    const boost::json::string &text = member->value().get_string();
    const std::string_view digits(text.data(), text.size());
    // from_chars takes a leading minus and no blanks, plus sign or other decoration.
    int32_t number = 0;
    // The parse must also end at the text's end: "12x" yields 12 but stops at the x, and
    // "3000000000" reports out of range. Both are refused, and out keeps the caller's value.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return false;
    out = number;
    return true;
}

TString MakeRequest(const char16_t *kind)
{
    JsonHelper::Object request;
    JsonHelper::AddString(request, TString(kRequestKey), TString(kind));
    return JsonHelper::ToString(request);
}

TString MakeRefreshRequest(const TString &uri, int32_t refreshType, const Duration &timeout)
{
    JsonHelper::Object request;
    JsonHelper::AddString(request, TString(kRequestKey), TString(kRefreshDataSourceRequest));
    JsonHelper::AddString(request, TString(kDataSourceUriKey), uri);
    JsonHelper::AddInt(request, TString(kRefreshTypeKey), refreshType);
    JsonHelper::AddDuration(request, TString(kTimeDurationKey), timeout);
    return JsonHelper::ToString(request);
}

} // namespace VizoRuze::ServicePipe
