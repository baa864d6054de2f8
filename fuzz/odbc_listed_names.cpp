#include "fuzz/FuzzTarget.h"

#include "platform/cordata/OdbcDrivers.h"

#include <algorithm>

// A name as the driver manager lists it: UTF-8 bytes widened to code units are read as UTF-8,
// every other text stays as it came; reading twice changes nothing more unless the first reading
// gave bytes again, and no text makes it fail.
COR_FUZZ_TARGET(odbc_listed_names)
{
    // Both forms reach it: the bytes widened one by one, and the input's own UTF-16 units.
    TString widened;
    for (const char byte : CorFuzz::Bytes(data, size))
        widened.push_back(static_cast<unsigned char>(byte));
    const TString decoded = OdbcDrivers::FromListedBytes(widened);
    const std::string bytes(CorFuzz::Bytes(data, size));
    const TString asUtf8 = TString::fromUtf8(bytes);
    if (asUtf8.toUtf8() == bytes)
        CorFuzz::Check(decoded == asUtf8, "UTF-8 bytes are not read as UTF-8");
    else
        CorFuzz::Check(decoded == widened, "bytes that are not UTF-8 are changed");

    const TString units = CorFuzz::Utf16Text(data, size);
    const TString read = OdbcDrivers::FromListedBytes(units);
    const bool anyWide = std::any_of(units.begin(), units.end(), [](char16_t unit) { return unit > 0xFF; });
    CorFuzz::Check(!anyWide || read == units, "a text of wide units is changed");
    CorFuzz::Check(read == units || read.size() < units.size(), "a read text is longer than its bytes");
}
