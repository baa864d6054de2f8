/*
 * Converts a stored sign-in record to JSON text and back. Write builds an object from the record
 * and serializes it; TryRead parses within bounds, checks the type of each member it knows and
 * fills a local record that replaces the caller's only at the end. Both keep their JSON in a
 * WipedObject, so its strings are overwritten on every way out.
 */
#include "platform/corworkgroup/OnlineCredentialRecord.h"

#include "platform/corcore/JsonParse.h"

#include <boost/json.hpp>
#include <openssl/crypto.h>

#include <optional>

namespace OnlineCredentialRecord {
namespace {

// Descends through objects and arrays, so secrets inside the token sets are reached as well. Only
// string values are overwritten; member names, numbers and flags stay.
void WipeValue(boost::json::value &value)
{
    if (value.is_string()) {
        boost::json::string &text = value.get_string();
        OPENSSL_cleanse(text.data(), text.size());
    } else if (value.is_object()) {
        for (auto &member : value.get_object())
            WipeValue(member.value());
    } else if (value.is_array()) {
        for (boost::json::value &element : value.get_array())
            WipeValue(element);
    }
}

struct WipedObject
{
    boost::json::object object;
    // This body runs before the member is destroyed, while the strings still own their memory.
    ~WipedObject()
    {
        for (auto &member : object)
            WipeValue(member.value());
    }
};

// A missing member is nothing; one of another type refuses the text.
bool ReadText(const boost::json::object &object, const char *key, TString &out, bool required = false)
{
    // A missing member leaves the output untouched, so the caller's default stands; it is a
    // failure only when required.
    const boost::json::value *value = object.if_contains(key);
    if (!value)
        return !required;
    if (!value->is_string())
        return false;
    const boost::json::string &text = value->get_string();
    out = TString::fromUtf8(std::string_view(text.data(), text.size()));
    return true;
}

bool ReadBool(const boost::json::object &object, const char *key, bool &out, bool required = false)
{
    const boost::json::value *value = object.if_contains(key);
    if (!value)
        return !required;
    if (!value->is_bool())
        return false;
    out = value->get_bool();
    return true;
}

// Each member is optional, so an empty object is a valid set. A failure may leave the set half
// filled, which is harmless only because TryRead then drops its local record.
bool ReadTokenSet(const boost::json::value &value, WorkgroupConnection::WorkgroupTokens &tokens)
{
    if (!value.is_object())
        return false;
    const boost::json::object &set = value.get_object();
    return ReadText(set, "serverPod", tokens.serverPod) && ReadText(set, "site", tokens.site) &&
        ReadText(set, "userEmail", tokens.userEmail) && ReadText(set, "refreshToken", tokens.refreshToken) &&
        ReadText(set, "deviceId", tokens.deviceId) && ReadText(set, "authorizationId", tokens.authorizationId) &&
        ReadBool(set, "useSsl", tokens.useSsl);
}

std::string Utf8(const TString &text)
{
    return text.toUtf8();
}

} // namespace

std::string Write(const WorkgroupConnection::OnlineCredential &record)
{
    WipedObject stored;
    boost::json::object &object = stored.object;
    object["displayName"] = Utf8(record.m_displayName);
    object["hasUserCredentials"] = record.m_hasUserCredentials;
    object["siteUri"] = Utf8(record.m_siteUri);
    object["userName"] = Utf8(record.m_userName);
    // Held in a named string so that this copy can be overwritten once the object has its own.
    std::string password = Utf8(record.m_password);
    object["password"] = password;
    OPENSSL_cleanse(password.data(), password.size());
    // An invalid time is left out; TryRead takes a missing member as no time but refuses one that
    // is not an integer.
    if (record.m_timeStamp.isValid())
        object["savedAt"] = record.m_timeStamp.toMSecsSinceEpoch();
    boost::json::array tokens;
    for (const WorkgroupConnection::WorkgroupTokens &set : record.m_tokens) {
        std::string refreshToken = Utf8(set.refreshToken);
        tokens.push_back(boost::json::object{{"serverPod", Utf8(set.serverPod)}, {"site", Utf8(set.site)},
            {"userEmail", Utf8(set.userEmail)}, {"refreshToken", refreshToken}, {"deviceId", Utf8(set.deviceId)},
            {"authorizationId", Utf8(set.authorizationId)}, {"useSsl", set.useSsl}});
        OPENSSL_cleanse(refreshToken.data(), refreshToken.size());
    }
    // Moved, not copied, so that the token strings end up inside the object that wipes them.
    object["tokens"] = std::move(tokens);
    return boost::json::serialize(object);
}

bool TryRead(std::string_view utf8, WorkgroupConnection::OnlineCredential &record)
{
    WipedObject parsed;
    if (!CorJson::TryParseBoundedObject(utf8, parsed.object))
        return false;
    const boost::json::object &object = parsed.object;
    WorkgroupConnection::OnlineCredential read;
    // Only the display name and the credentials flag are required, so an empty object is refused.
    if (!ReadText(object, "displayName", read.m_displayName, true) ||
        !ReadBool(object, "hasUserCredentials", read.m_hasUserCredentials, true) ||
        !ReadText(object, "siteUri", read.m_siteUri) || !ReadText(object, "userName", read.m_userName) ||
        !ReadText(object, "password", read.m_password))
        return false;
    if (const boost::json::value *savedAt = object.if_contains("savedAt")) {
        if (!savedAt->is_int64())
            return false;
        // The number counts milliseconds since the epoch, so the instant is kept whatever the zone
        // of the saved time; it comes back in UTC.
        const QDateTime timeStamp = QDateTime::fromMSecsSinceEpoch(savedAt->get_int64(), Qt::UTC);
        if (!timeStamp.isValid())
            return false;
        read.m_timeStamp = timeStamp;
    }
    if (const boost::json::value *tokens = object.if_contains("tokens")) {
        // The limit is tested before the loop, so an oversized list is refused before any set is
        // built.
        if (!tokens->is_array() || tokens->get_array().size() > kMaxTokenSets)
            return false;
        for (const boost::json::value &element : tokens->get_array()) {
            read.m_tokens.emplace_back();
            if (!ReadTokenSet(element, read.m_tokens.back()))
                return false;
        }
    }
    // Reached only after every check has passed; on failure the caller's record is unchanged.
    record = std::move(read);
    return true;
}

} // namespace OnlineCredentialRecord
