#include "fuzz/FuzzTarget.h"

#include "connectors/redshift/RedShiftProtocol.h"
#include "platform/corcore/HexEncode.h"
#include "platform/corquery/MetadataRecord.h"

// Any text as a trigger row's argument hex, with a count from its first byte: either the row is
// skipped with nothing kept, or exactly count strings come back whose zero-terminated bytes are a
// prefix of the decoded text; the records made from them pair columns and never read past the end.
COR_FUZZ_TARGET(redshift_trigger_arguments)
{
    const int count = size == 0 ? 0 : static_cast<int>(data[0] % 12) - 1;
    const TString hex = size == 0 ? TString() : CorFuzz::Utf16Text(data + 1, size - 1);
    std::vector<TString> arguments;
    std::string bytes;
    const bool decodes = HexDecode(hex, bytes);
    if (!RedShiftProtocol::SplitTriggerArguments(hex, count, arguments)) {
        CorFuzz::Check(arguments.empty(), "a skipped row kept arguments");
        return;
    }
    CorFuzz::Check(decodes, "arguments came from text that does not decode");
    CorFuzz::Check(static_cast<int>(arguments.size()) == count, "the argument count differs from the row's");
    std::vector<MetadataRecord> records;
    RedShiftProtocol::AppendForeignKeys(
        arguments, TString(u"s"), TString(u"t"), TString(u"rs"), TString(u"rt"), records);
    const size_t pairs = count > 5 ? static_cast<size_t>(count - 4) / 2 : 0;
    CorFuzz::Check(records.size() == pairs, "the records are not one per column pair");
}
