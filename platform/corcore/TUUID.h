#pragma once

#include "platform/corsys/TString.h"

#include <array>
#include <cstdint>

// A 128-bit identifier: random (version 4) from the system's cryptographic source, or kept from
// the bytes that a peer sent.
class TUUID
{
public:
    using Bytes = std::array<uint8_t, 16>;

    TUUID() = default;
    explicit TUUID(const Bytes &bytes) : m_bytes(bytes) { }

    static TUUID CreateUUID();

    // Format 0: 36 lower-case characters in the groups 8-4-4-4-12; the only form the system uses.
    TString ToString(int format = 0) const;
    const Bytes &GetBytes() const { return m_bytes; }

    bool operator==(const TUUID &other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const TUUID &other) const { return m_bytes != other.m_bytes; }

private:
    Bytes m_bytes{};
};
