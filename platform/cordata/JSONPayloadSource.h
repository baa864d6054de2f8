#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <boost/json/fwd.hpp>

#include <memory>
#include <string>
#include <vector>

// One JSON answer: its text as received (UTF-8) and the parsed value, always an object.
struct JSONPayload
{
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const boost::json::value> json;
};

// A stream of JSON answers (the pages of a listing, the ranges of a result). Callers ask
// HasMorePayloads before each NextPayload.
class JSONPayloadSource : public RefCntObject
{
public:
    ~JSONPayloadSource() override = default;
    virtual bool HasMorePayloads() = 0;
    virtual JSONPayload NextPayload() = 0;
    TString NextStringPayload();
    std::shared_ptr<const boost::json::value> NextJSONPayload();
};

// Keeps the answers of an inner source so that they can be read again from the start: after
// Rewind the kept answers come first, then the inner source's further ones. With a count, at most
// that many answers are taken from the inner source.
class RewindableJSONPayloadSource : public JSONPayloadSource
{
public:
    explicit RewindableJSONPayloadSource(RefCntPtr<JSONPayloadSource> inner, std::size_t maxPayloads = SIZE_MAX);

    bool HasMorePayloads() override;
    JSONPayload NextPayload() override;
    void Rewind() { m_position = 0; }

private:
    RefCntPtr<JSONPayloadSource> m_inner;
    std::size_t m_maxPayloads;
    std::vector<JSONPayload> m_kept;
    std::size_t m_position = 0;
};
