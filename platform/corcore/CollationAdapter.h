#pragma once

#include "platform/corcore/Collation.h"

#include <cstdint>

// The platform's collations of Windows locale identifiers (LCIDs), through ICU's table of them.
namespace CollationAdapter {

// The LCID of a locale name: an ICU locale id ("en_US", 1033) or, when it holds a hyphen, a
// language tag ("en-US", 1033 too: ICU would read it as the language alone). A name that gives no
// LCID ("C", "POSIX", empty, unknown) gives defaultLCID.
uint32_t LCIDFromLocale(const TString &locale, uint32_t defaultLCID);

// The collation of the LCID's locale, named "L<language>_R<REGION>" with "_Z<SCRIPT>" after it when
// the locale names a script (1033 "LEN_RUS", 1028 "LZH_RTW_ZHANT", a language alone "LEN", the root
// locale "LROOT"), with the case option and the server's character set id given. An LCID ICU does
// not know gives the unknown collation.
Collation GetCollation(uint32_t lcid, Collation::CaseOpt caseOpt, int32_t charsetId);

// The collation of a name of the platform's naming ("LFR") with the options and character set id
// given.
Collation GetCollation(const TString &name, Collation::CaseOpt caseOpt, Collation::AccentOpt accentOpt,
    Collation::SortOpt sortOpt, Collation::PunctOpt punctOpt, int32_t charsetId);

} // namespace CollationAdapter
