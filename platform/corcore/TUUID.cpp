/*
 * Makes random identifiers from OpenSSL's generator and writes them as text. If the generator
 * fails, an exception is raised and no identifier results.
 */
#include "platform/corcore/TUUID.h"

#include "platform/corsys/CorvaneException.h"

#include <openssl/rand.h>

TUUID TUUID::CreateUUID()
{
    Bytes bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw CorvaneException(TString(u"TUUID::CreateUUID: the random source failed"));
    // The high four bits become the version, 4: 0xAB turns into 0x4B.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become the variant, binary 10: 0xFF turns into 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    return TUUID(bytes);
}

TString TUUID::ToString(int /*format*/) const
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    TString text;
    text.reserve(36);
    for (size_t index = 0; index < m_bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text.push_back(u'-');
        text.push_back(kDigits[m_bytes[index] >> 4]);
        text.push_back(kDigits[m_bytes[index] & 0x0F]);
    }
    return text;
}
