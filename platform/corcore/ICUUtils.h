#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <optional>
#include <string>

// Locale services of ICU for the platform's collations.
namespace ICUUtils {

// The longest locale text ICU is asked about; longer texts name no locale.
constexpr size_t kMaxLocaleLength = 156;

// The Windows locale identifier (LCID) of an ICU locale id such as "en_US" (1033); 0 for a text
// that names no locale ICU maps to one ("C", "POSIX", empty, unknown, too long, not ASCII).
uint32_t GetLCID(const TString &locale);

// The text as ICU reads a locale id: printable ASCII of at most kMaxLocaleLength characters; none
// for any other text, which names no locale.
std::optional<std::string> LocaleText(const TString &locale);

// The text upper-cased by ICU's full case mapping for the locale ("straße" gives "STRASSE"); an
// empty locale name is the process's default locale, "root" the root locale; a name that is no
// locale text maps as the root locale does.
TString StrToUpper(const TString &text, const TString &locale);

} // namespace ICUUtils
