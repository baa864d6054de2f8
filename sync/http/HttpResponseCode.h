/*
 * Wraps a status number and answers the questions the senders ask of it; a default-made code is
 * 200 and so counts as success.
 */
#pragma once

#include <cstdint>

namespace VizoRuze {

// The status of a reply.
class HttpResponseCode
{
public:
    HttpResponseCode(uint32_t code = 200) : m_code(code) { }

    uint32_t GetCode() const { return m_code; }
    bool IsSuccess() const { return m_code >= 200 && m_code <= 299; }
    bool IsNotFound() const { return m_code == 404; }
    bool IsUnauthorized() const { return m_code == 401; }

private:
    uint32_t m_code;
};

} // namespace VizoRuze
