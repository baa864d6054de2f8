/*
 * Parses the input as a JSON object, runs the typed getters over it and checks that writing and
 * reading it back keeps its value. Input that does not parse as an object ends the target at once.
 * Otherwise the object goes through WalkGetters and then two rounds of writing and parsing.
 * Written gives the value expected after the first round, and SameValue compares with a small
 * tolerance for reals.
 */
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
        // Containers are rebuilt member by member because a non-finite real may sit at any depth:
        // an array of 1.5 and infinity becomes 1.5 and null, with its length unchanged.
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

// Boost.JSON 1.81 reads reals with long mantissas without correct rounding (it has no precise mode),
// so a real may come back one or two steps away; everything else must be equal.
bool SameValue(const boost::json::value &left, const boost::json::value &right)
{
    if (left.is_double() && right.is_double()) {
        // Equality is tested at left itself and after one and two moves towards right, so reals
        // two representable steps apart match and reals three apart do not.
        double step = left.get_double();
        for (int steps = 0; steps < 3; ++steps, step = std::nextafter(step, right.get_double())) {
            if (step == right.get_double())
                return true;
        }
        return false;
    }
    if (left.is_array() && right.is_array()) {
        const boost::json::array &a = left.get_array();
        const boost::json::array &b = right.get_array();
        if (a.size() != b.size())
            return false;
        for (size_t index = 0; index < a.size(); ++index) {
            if (!SameValue(a[index], b[index]))
                return false;
        }
        return true;
    }
    if (left.is_object() && right.is_object()) {
        const boost::json::object &a = left.get_object();
        const boost::json::object &b = right.get_object();
        if (a.size() != b.size())
            return false;
        // Equal sizes and unique keys make a one-way lookup enough: if each member of a is found
        // in b, b has no extra one. Member order does not count.
        for (const auto &member : a) {
            const boost::json::value *other = b.if_contains(member.key());
            if (!other || !SameValue(member.value(), *other))
                return false;
        }
        return true;
    }
    return left == right;
}

// Every typed getter over every member: each answers, or raises what its contract names.
void WalkGetters(const JsonHelper::Object &object, int depth)
{
    for (const auto &member : object) {
        // The length is passed with the pointer, so a key that holds a zero character is not cut
        // there.
        const TString key = TString::fromUtf8(std::string_view(member.key().data(), member.key().size()));
        bool flag = false;
        int32_t number = 0;
        TString text;
        JsonHelper::Object child;
        JsonHelper::Array array;
        std::vector<TString> list;
        Duration duration;
        Time time;
        // These four calls stand outside a try block: whatever kind the member has, an exception
        // from them leaves the walk and the target.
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
        // The root is depth 0 and the last descent starts at depth 7, so at most nine nested
        // objects are walked. Objects inside arrays are not entered.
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
    CorFuzz::Check(SameValue(boost::json::value(reread), Written(boost::json::value(object))),
        "the written text reads back as another value");
    JsonHelper::Object again;
    // This round is compared with reread directly, without Written: the nulls that replaced
    // non-finite reals are ordinary nulls by now.
    CorFuzz::Check(JsonHelper::TryParseObjectUtf8(JsonHelper::ToUtf8String(reread), again) &&
            SameValue(boost::json::value(again), boost::json::value(reread)),
        "writing the value read back gives another value");
}
