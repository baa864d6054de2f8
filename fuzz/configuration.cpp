/*
 * Feeds arbitrary bytes to the configuration reader as JSON text and, if they are accepted,
 * requires one write and re-read to reach a stable text.
 */
#include "fuzz/FuzzTarget.h"

#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/DataSyncException.h"

using namespace VizoRuze;

COR_FUZZ_TARGET(configuration)
{
    DataSyncConfiguration::Ptr configuration;
    try {
        configuration = DataSyncConfiguration::ReadJson(CorFuzz::Utf8Text(data, size));
    } catch (const DataSyncException &) {
        // Only this exception type counts as a refusal; any other leaves the target uncaught.
        return;
    }
    // What the reader took, the writer writes, and that reads back to the same text.
    const TString written = configuration->ToJsonText();
    DataSyncConfiguration::Ptr reread;
    try {
        reread = DataSyncConfiguration::ReadJson(written);
    } catch (const DataSyncException &error) {
        // Control must not come back from here: reread is still unset and is dereferenced below.
        CorFuzz::Fail("the written configuration does not read back: " + std::string(error.what()));
    }
    // Compares the two written texts, not the input, since JSON allows the same content with
    // different spacing.
    CorFuzz::Check(reread->ToJsonText() == written, "the configuration read back writes another text");
}
