#include "fuzz/CollationNameChecks.h"
#include "fuzz/FuzzTarget.h"

#include "connectors/vertica/VerticaDialect.h"
#include "platform/corsys/StringHelpers.h"

// Any text as the server's "DefaultSessionLocale": the binary collation when the part after the
// first '@' is "collation=binary", else the collation of the part before it in the platform's naming;
// never a crash, a hang or an error.
COR_FUZZ_TARGET(vertica_locale)
{
    const TString locale = CorFuzz::Utf16Text(data, size);
    const VerticaDialect &dialect = *VerticaDialect::Singleton();
    const Collation collation = dialect.GetCollationForLocale(locale);
    const std::vector<TString> parts = SplitString(locale, TString(u"@"));
    if (parts.size() >= 2 && parts[1] == u"collation=binary") {
        CorFuzz::Check(collation.IsBinary(), "a binary locale gave another collation");
        return;
    }
    CorFuzz::CheckCollationName(collation);
    if (parts.size() >= 2)
        CorFuzz::Check(
            dialect.GetCollationForLocale(parts.front()) == collation, "the part after '@' changed the collation");
}
