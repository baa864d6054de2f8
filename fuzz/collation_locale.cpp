#include "fuzz/FuzzTarget.h"

#include "connectors/postgresql/PostgreSQLDialect.h"
#include "platform/corcore/CollationAdapter.h"

// Any text as the server's locale setting ("lc_collate"): a collation of the platform's naming,
// never a crash, a hang or an error; the text after the first '.' (the encoding) plays no part.
COR_FUZZ_TARGET(collation_locale)
{
    const TString locale = CorFuzz::Utf16Text(data, size);
    constexpr uint32_t kDefault = 1033;
    CorFuzz::Check(CollationAdapter::LCIDFromLocale(locale, kDefault) != 0, "a locale gave no identifier");

    const PostgreSQLDialect &dialect = *PostgreSQLDialect::Singleton();
    const Collation collation = dialect.GetCollationForLocale(locale);
    const TString &name = collation.GetName();
    CorFuzz::Check(name.size() >= 2 && name.front() == u'L', "a locale gave a collation outside the naming");
    for (const char16_t character : name) {
        const bool named =
            (character >= u'A' && character <= u'Z') || (character >= u'0' && character <= u'9') || character == u'_';
        CorFuzz::Check(named, "a collation name holds a character outside the naming");
    }
    const size_t dot = locale.find(u'.');
    if (dot != TString::npos)
        CorFuzz::Check(
            dialect.GetCollationForLocale(locale.left(dot)) == collation, "the encoding changed the collation");
}
