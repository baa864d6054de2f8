#include "fuzz/FuzzTarget.h"

#include "connectors/paraccel/ParAccelDialect.h"
#include "connectors/vectorwise/VectorWiseDialect.h"

// Any text as a server's locale or collation name: a collation, never a crash, a hang or an
// error. ParAccel's locale reads only the text before the first '.'; VectorWise's name is French or
// binary.
COR_FUZZ_TARGET(odbc_family_collation)
{
    const TString text = CorFuzz::Utf16Text(data, size);

    const ParAccelDialect &paraccel = *ParAccelDialect::Singleton();
    const Collation collation = paraccel.GetCollationForLocale(text);
    CorFuzz::Check(!collation.GetName().empty(), "a locale gave a collation without a name");
    const size_t dot = text.find(u'.');
    if (dot != TString::npos)
        CorFuzz::Check(
            paraccel.GetCollationForLocale(text.left(dot)) == collation, "the encoding changed the collation");

    const Collation named = VectorWiseDialect::Singleton()->GetCollationFromName(text);
    const bool french = text.EqualsNoCase(u"unicode_french");
    CorFuzz::Check(french ? named.GetName() == u"LFR" : named == GetBinaryCollation(),
        "a collation name gave neither French nor binary");
}
