#include "sync/core/TextHelpers.h"

#include "platform/corcore/TUUID.h"

#include <boost/uuid/uuid.hpp>

#include <algorithm>

namespace VizoRuze {

TString RangeToTString(const char *begin, const char *end)
{
    if (!begin || !end || end <= begin)
        return TString();
    return TString(begin, static_cast<TString::size_type>(end - begin));
}

TString IntToTString(int32_t value)
{
    return TString::number(value, 10, 0, u' ');
}

int32_t TStringToInt(const TString &text)
{
    return text.toInt(nullptr, 10);
}

std::string ToUtf8(const TString &text)
{
    return text.toUtf8();
}

TString UuidBytesToTString(const std::array<uint8_t, 16> &bytes)
{
    return TUUID(bytes).ToString(0);
}

TString UuidToTString(const boost::uuids::uuid &uuid)
{
    std::array<uint8_t, 16> bytes{};
    std::copy(uuid.begin(), uuid.end(), bytes.begin());
    return UuidBytesToTString(bytes);
}

} // namespace VizoRuze
