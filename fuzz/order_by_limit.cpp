#include "fuzz/FuzzTarget.h"

#include "connectors/hive/ImpalaSelectInto.h"
#include "platform/cordatamodel/ConnectorConstants.h"

// A connection's ORDER BY limit, as a data source names it, is the number its text writes exactly
// or the default: never a number read from part of the text, never a wrapped one.
COR_FUZZ_TARGET(order_by_limit)
{
    const TString text = CorFuzz::Utf8Text(data, size);
    const int32_t limit = ImpalaSelectInto::ParseOrderByLimit(text);
    CorFuzz::Check(TString::number(static_cast<long long>(limit)) == text || limit == HiveConstants::sOrderByLimit,
        "a text that is no 32-bit number gives a limit other than the default");
}
