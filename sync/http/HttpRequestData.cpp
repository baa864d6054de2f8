/*
 * Keeps the request body as bytes and hands it out piece by piece, each Read going on where the
 * last one stopped.
 */
#include "sync/http/HttpRequestData.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace VizoRuze {

void HttpRequestData::SetText(const TString &text)
{
    const std::string utf8 = text.toUtf8();
    Write(reinterpret_cast<const uint8_t *>(utf8.data()), utf8.size());
}

size_t HttpRequestData::Write(const uint8_t *bytes, size_t count)
{
    if (!bytes || count == 0)
        return 0;
    m_bytes.assign(bytes, bytes + count);
    m_readPosition = 0;
    return count;
}

size_t HttpRequestData::Read(uint8_t *destination, size_t maximum)
{
    if (m_bytes.empty() || !destination)
        return 0;
    // The position never passes the size, so the subtraction cannot wrap. Ten bytes read with a
    // maximum of 4 give 4, 4, 2 and then 0.
    const size_t count = std::min<uint64_t>(m_bytes.size() - m_readPosition, maximum);
    std::memcpy(destination, m_bytes.data() + m_readPosition, count);
    m_readPosition += count;
    return count;
}

} // namespace VizoRuze
