#include "platform/corcore/HexEncode.h"

TString HexEncode(const TString &text)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const std::string bytes = text.toUtf8();
    TString literal;
    literal.reserve(bytes.size() * 2 + 3);
    literal += u"X'";
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        literal.push_back(kDigits[value >> 4]);
        literal.push_back(kDigits[value & 0x0f]);
    }
    literal.push_back(u'\'');
    return literal;
}
