#include "fuzz/FuzzTarget.h"

#include "connectors/hive/ImpalaSelectInto.h"
#include "platform/cordatamodel/ConnectorConstants.h"

#include <algorithm>

namespace {

// The shortest decimal writing of the number a text of an optional minus and digits writes
// ("-007" gives "-7", "-0" gives "0"); empty for any other text.
TString Canonical(const TString &text)
{
    const bool negative = text.startsWith(u"-");
    const TString digits = negative ? text.mid(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return TString();
    std::size_t first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0')
        ++first;
    const TString magnitude = digits.mid(first);
    return negative && magnitude != u"0" ? TString(u"-") + magnitude : magnitude;
}

} // namespace

// A connection's ORDER BY limit, as a data source names it, is the number its text writes or the
// default: never a number read from part of the text, never a wrapped one.
COR_FUZZ_TARGET(order_by_limit)
{
    const TString text = CorFuzz::Utf8Text(data, size);
    const int32_t limit = ImpalaSelectInto::ParseOrderByLimit(text);
    CorFuzz::Check(
        TString::number(static_cast<long long>(limit)) == Canonical(text) || limit == HiveConstants::sOrderByLimit,
        "a text that is no 32-bit number gives a limit other than the default");
}
