#include "fuzz/FuzzTarget.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/JsonHelper.h"

#include <boost/json.hpp>

#include <cmath>
#include <exception>

using namespace VizoRuze;

namespace {

// The writer puts null where a real is not finite; the value read back must equal this form.
boost::json::value Written(const boost::json::value &item)
{
    if (item.is_double() && !std::isfinite(item.get_double()))
        return nullptr;
    if (item.is_array()) {
        boost::json::array copy;
        for (const boost::json::value &element : item.get_array())
            copy.push_back(Written(element));
        return copy;
    }
    if (item.is_object()) {
        boost::json::object copy;
        for (const auto &member : item.get_object())
            copy[member.key()] = Written(member.value());
        return copy;
    }
    return item;
}

// Every typed getter over every member: each answers, or raises what its contract names.
void WalkGetters(const JsonHelper::Object &object, int depth)
{
    for (const auto &member : object) {
        const TString key = TString::fromUtf8(std::string_view(member.key().data(), member.key().size()));
        bool flag = false;
        int32_t number = 0;
        TString text;
        JsonHelper::Object child;
        JsonHelper::Array array;
        std::vector<TString> list;
        Duration duration;
        Time time;
        JsonHelper::TryGetBool(object, key, flag);
        JsonHelper::TryGetInt(object, key, number);
        JsonHelper::TryGetString(object, key, text);
        JsonHelper::TryGetArray(object, key, array);
        try {
            JsonHelper::TryGetStringList(object, key, list);
        } catch (const std::runtime_error &) { // an element that is not a string, as documented
        }
        try {
            JsonHelper::TryReadDuration(object, key, duration);
        } catch (const DataSyncException &) { }
        try {
            JsonHelper::TryReadTime(object, key, time);
        } catch (const DataSyncException &) { }
        try {
            JsonHelper::GetBool(object, key);
        } catch (const DataSyncException &) { }
        try {
            JsonHelper::GetInt(object, key);
        } catch (const DataSyncException &) { }
        try {
            JsonHelper::GetString(object, key);
        } catch (const DataSyncException &) { }
        if (depth < 8 && JsonHelper::TryGetObject(object, key, child))
            WalkGetters(child, depth + 1);
    }
}

} // namespace

COR_FUZZ_TARGET(json_helper)
{
    JsonHelper::Object object;
    if (!JsonHelper::TryParseObjectUtf8(CorFuzz::Bytes(data, size), object))
        return;
    WalkGetters(object, 0);

    const std::string written = JsonHelper::ToUtf8String(object);
    JsonHelper::Object reread;
    CorFuzz::Check(JsonHelper::TryParseObjectUtf8(written, reread), "the written text does not parse");
    CorFuzz::Check(boost::json::value(reread) == Written(boost::json::value(object)),
        "the written text reads back as another value");
    CorFuzz::Check(JsonHelper::ToUtf8String(reread) == written, "writing the value read back gives another text");
}
