/*
 * Hands out JSON answers as text alone or as the parsed value alone, and replays the answers
 * already taken from a source before reading further ones.
 */
#include "platform/cordata/JSONPayloadSource.h"

#include "platform/corsys/CorvaneException.h"

#include <boost/json.hpp>

TString JSONPayloadSource::NextStringPayload()
{
    // This call and NextJSONPayload each consume an answer, so calling both reads two answers, not
    // two forms of one.
    const JSONPayload payload = NextPayload();
    return payload.text ? TString::fromUtf8(*payload.text) : TString();
}

std::shared_ptr<const boost::json::value> JSONPayloadSource::NextJSONPayload()
{
    return NextPayload().json;
}

RewindableJSONPayloadSource::RewindableJSONPayloadSource(RefCntPtr<JSONPayloadSource> inner, std::size_t maxPayloads)
    : m_inner(std::move(inner)), m_maxPayloads(maxPayloads)
{
    COR_CHECK(m_inner);
}

bool RewindableJSONPayloadSource::HasMorePayloads()
{
    if (m_position < m_kept.size())
        return true;
    // The limit counts kept answers, not reads: with 2, a Rewind lets both be read again, but a
    // third is never fetched.
    return m_kept.size() < m_maxPayloads && m_inner->HasMorePayloads();
}

JSONPayload RewindableJSONPayloadSource::NextPayload()
{
    if (m_position < m_kept.size())
        return m_kept[m_position++];
    if (!HasMorePayloads())
        throw CorvaneException(TString(u"The JSON answers were all read."));
    m_kept.push_back(m_inner->NextPayload());
    m_position = m_kept.size();
    return m_kept.back();
}
