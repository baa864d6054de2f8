#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <vector>

namespace VizoRuze {

// The one-time routines that prepare the process for the platform libraries, called by the
// program's entry and the start-up components in a fixed order.
class TStartup
{
public:
    // Replaces a "US-ASCII" default converter by the local 8-bit encoding; harmless to repeat.
    static void FixDefaultConverter();
    // Completes the calling thread's session context.
    static void InitializeSessionContext(bool first, bool second);
    static void CacheGeocodingNamespaces();
    static void InitializeFaultReporting(const TString &name);
    // Maturities, then the settings' on list, then their off list (when applySettings), then the
    // "Override" option: each later step overrides the earlier ones.
    static void ApplyFeatureFlags(bool applySettings);
    static void StartOpenSSL();
    static void PreloadImageFormats();
    // Never fails outward.
    static void InitializeRepository();
    static bool GetUserDocumentsAndLanguage(TPath &folder, TString &language);
    static bool EnsureDirectory(const TPath &folder);
    static void InitializeStaticRepository();
    static void DeinitializeStaticRepository();

    // The cipher names in their order, without those whose name holds "RC4" in any letter case.
    static std::vector<TString> WithoutRc4Ciphers(const std::vector<TString> &cipherNames);
};

} // namespace VizoRuze
