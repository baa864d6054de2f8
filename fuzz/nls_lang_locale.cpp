#include "fuzz/FuzzTarget.h"

#include "platform/cormixins/NLSLang.h"

// Any text as the user's locale: no NLS_LANG value or one of the form language_territory.AL32UTF8,
// never a crash; the encoding and the modifier after the first '.' or '@' play no part.
COR_FUZZ_TARGET(nls_lang_locale)
{
    const TString locale = CorFuzz::Utf16Text(data, size);
    // An empty text asks for the user's locale, which the environment decides.
    if (locale.empty())
        return;
    const TString nlsLang = GetNLSLang(locale);
    if (!nlsLang.empty()) {
        CorFuzz::Check(nlsLang.endsWith(u".AL32UTF8"), "an NLS_LANG value without its character set");
        CorFuzz::Check(nlsLang.contains(u'_'), "an NLS_LANG value without its territory");
    }
    TString::size_type cut = locale.find_first_of(u".@");
    if (cut != TString::npos && cut > 0)
        CorFuzz::Check(GetNLSLang(locale.left(cut)) == nlsLang, "the encoding or modifier changed NLS_LANG");
}
