#include "fuzz/FuzzTarget.h"

#include "connectors/paraccel/ParAccelDialect.h"
#include "connectors/sybaseiq/SybaseIQDialect.h"
#include "connectors/vectorwise/VectorWiseDialect.h"
#include "platform/corcore/ICUUtils.h"

// Any text as a server's locale or collation name: a collation, never a crash, a hang or an
// error. ParAccel's locale reads only the text before the first '.'; VectorWise's name is French or
// binary. Sybase IQ's name is looked up in upper case: both versions give one collation for it,
// the same as for the name in upper case, and it is binary, unknown or a locale's with the options.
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

    const Collation iq = SybaseIQDialect::Singleton()->GetCollationFromName(
        text, Collation::CaseInsensitive, Collation::AccentSensitive, Collation::SortDefault, Collation::PunctRespect);
    CorFuzz::Check(iq ==
            SybaseIQ151Dialect::Singleton()->GetCollationFromName(text, Collation::CaseInsensitive,
                Collation::AccentSensitive, Collation::SortDefault, Collation::PunctRespect),
        "the two Sybase IQ versions gave different collations");
    CorFuzz::Check(iq ==
            SybaseIQDialect::Singleton()->GetCollationFromName(ICUUtils::StrToUpper(text, ""),
                Collation::CaseInsensitive, Collation::AccentSensitive, Collation::SortDefault,
                Collation::PunctRespect),
        "a Sybase IQ name gave another collation than its upper case");
    const bool optioned = iq.GetCaseOpt() == Collation::CaseInsensitive && iq.GetPunctOpt() == Collation::PunctRespect;
    CorFuzz::Check(iq.IsBinary() || iq == GetUnknownCollation() || (optioned && !iq.GetName().empty()),
        "a Sybase IQ name gave a collation without the options asked for");
}
