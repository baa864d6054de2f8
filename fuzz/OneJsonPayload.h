#pragma once

#include "platform/corcore/JsonParse.h"
#include "platform/cordata/JSONPayloadSource.h"

#include <boost/json.hpp>

#include <memory>
#include <optional>

namespace CorFuzz {

// The input as one JSON answer, parsed as every service reply is; none when it is no JSON object.
inline std::optional<JSONPayload> JsonAnswer(const uint8_t *data, size_t size)
{
    boost::json::object object;
    if (!CorJson::TryParseBoundedObject(std::string_view(reinterpret_cast<const char *>(data), size), object))
        return std::nullopt;
    JSONPayload payload;
    payload.text = std::make_shared<const std::string>(reinterpret_cast<const char *>(data), size);
    payload.json = std::make_shared<const boost::json::value>(std::move(object));
    return payload;
}

// A payload source of one answer.
class OneJsonPayload : public JSONPayloadSource
{
public:
    explicit OneJsonPayload(JSONPayload payload) : m_payload(std::move(payload)) { }
    bool HasMorePayloads() override { return !m_taken; }
    JSONPayload NextPayload() override
    {
        m_taken = true;
        return m_payload;
    }

private:
    JSONPayload m_payload;
    bool m_taken = false;
};

} // namespace CorFuzz
