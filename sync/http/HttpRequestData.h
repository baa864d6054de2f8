#pragma once

#include "platform/corsys/TString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VizoRuze {

// The body of one request as bytes, with the read position the upload callback advances.
class HttpRequestData
{
public:
    HttpRequestData() = default;
    HttpRequestData(const HttpRequestData &) = delete;
    HttpRequestData &operator=(const HttpRequestData &) = delete;

    // The text's UTF-8 form replaces the bytes; an empty text changes nothing.
    void SetText(const TString &text);
    // A null pointer or no bytes returns 0 and changes nothing; otherwise the bytes replace the
    // contents, the position goes back to 0, and the count is returned.
    size_t Write(const uint8_t *bytes, size_t count);
    // Copies at most maximum bytes from the position on and advances it; 0 once all was read.
    size_t Read(uint8_t *destination, size_t maximum);
    uint64_t GetSize() const { return m_bytes.size(); }
    const std::vector<uint8_t> &GetBytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_readPosition = 0;
};

} // namespace VizoRuze
