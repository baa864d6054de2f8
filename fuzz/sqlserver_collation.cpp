#include "fuzz/FuzzTarget.h"

#include "connectors/sqlserver/SQLServerDialect.h"
#include "platform/corcore/SQLServerCollations.h"

#include <algorithm>

// Any text as the collation name a server reports: the binary or unknown collation or one of the
// platform's naming, never a crash, a hang or an error; the letter case of an ASCII name plays no part.
COR_FUZZ_TARGET(sqlserver_collation)
{
    const TString name = CorFuzz::Utf16Text(data, size);
    const Collation collation = SQLServerDialect::Singleton()->GetCollationForName(name);
    const TString &translated = collation.GetName();
    if (!collation.IsBinary() && !collation.IsUnknown()) {
        CorFuzz::Check(
            translated.size() >= 2 && translated.front() == u'L', "a name gave a collation outside the naming");
        for (const char16_t character : translated) {
            const bool named = (character >= u'A' && character <= u'Z') || (character >= u'0' && character <= u'9') ||
                character == u'_';
            CorFuzz::Check(named, "a collation name holds a character outside the naming");
        }
    }
    // Beyond ASCII an upper case letter may be an ASCII one ("\u0131" is "I").
    const bool ascii = std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 128; });
    if (ascii)
        CorFuzz::Check(SQLServerCollations::GetInstance().TranslateCollationName(name.toUpper()) == translated,
            "the letter case changed the collation");
}
