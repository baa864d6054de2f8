#include "fuzz/CollationNameChecks.h"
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
    CorFuzz::CheckCollationName(collation);
    const size_t dot = locale.find(u'.');
    if (dot != TString::npos)
        CorFuzz::Check(
            dialect.GetCollationForLocale(locale.left(dot)) == collation, "the encoding changed the collation");
}
