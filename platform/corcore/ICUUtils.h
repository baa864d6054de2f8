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

// The text in upper case by the rules of the locale ("" the root locale: no language's special
// cases), which may make it longer ("\u00df" gives "SS"). An unpaired surrogate is kept as it is.
TString StrToUpper(const TString &text, const char *locale);
// The same by the rules of the process's default locale (ICU's default: "tr" gives "i" -> "\u0130").
TString StrToUpper(const TString &text);

} // namespace ICUUtils
