#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>

// How string values of a column or a literal compare: a collation name (a locale name such as "LEN_RUS",
// or one of the two fixed names below), four comparison options and the id of the character set the
// server stores the text in.
class Collation
{
public:
    // Names of the two fixed collations; a dialect keeps them in its name tables as texts.
    static constexpr const char16_t *s_binary = u"binary";
    static constexpr const char16_t *s_unknown = u"unknown";

    // Option values; 0 is always "as the locale says".
    enum CaseOpt : uint8_t { CaseDefault = 0, CaseInsensitive = 1, CaseSensitive = 2 };
    enum AccentOpt : uint8_t { AccentDefault = 0, AccentInsensitive = 1, AccentSensitive = 2 };
    enum SortOpt : uint8_t { SortDefault = 0, SortStroke = 1, SortPhonetic = 2 };
    enum PunctOpt : uint8_t { PunctDefault = 0, PunctIgnore = 1, PunctRespect = 2 };

    // The unknown collation.
    Collation() : m_name(s_unknown) { }
    Collation(const TString &name, CaseOpt caseOpt = CaseDefault, AccentOpt accentOpt = AccentDefault,
        SortOpt sortOpt = SortDefault, PunctOpt punctOpt = PunctDefault, int32_t charsetId = 0);
    Collation(const char16_t *name) : Collation(TString(name)) { }

    const TString &GetName() const { return m_name; }
    CaseOpt GetCaseOpt() const { return m_caseOpt; }
    AccentOpt GetAccentOpt() const { return m_accentOpt; }
    SortOpt GetSortOpt() const { return m_sortOpt; }
    PunctOpt GetPunctOpt() const { return m_punctOpt; }
    int32_t GetCharsetID() const { return m_charsetId; }
    void SetCharsetID(int32_t charsetId) { m_charsetId = charsetId; }

    bool IsBinary() const { return m_name.EqualsNoCase(s_binary); }
    bool IsUnknown() const { return m_name.EqualsNoCase(s_unknown); }
    // The binary collation compares code units, so it is case sensitive.
    bool IsCaseSensitive() const { return IsBinary() || m_caseOpt == CaseSensitive; }

    // The name followed by the options that are not the default, e.g. "LEN_RUS (case sensitive)".
    TString GetDescription() const;
    // The English names of the language and the country of a name of the platform's naming
    // ("L<language>" and "_R<country>", "_Z<script>", "_S<strength>" parts): "German" and "Germany"
    // for "LDE_RDE_S2", "Root" for the root locale ("LROOT"), whatever the user's locale. Empty for
    // a name outside the naming (binary, unknown) and for a name without a country.
    TString GetDisplayLanguage() const;
    TString GetDisplayCountry() const;

    // Same name (any case) and the same four options; the character set id plays no part.
    bool Equivalent(const Collation &other) const;
    bool operator==(const Collation &other) const;
    bool operator!=(const Collation &other) const { return !(*this == other); }

private:
    TString m_name;
    CaseOpt m_caseOpt = CaseDefault;
    AccentOpt m_accentOpt = AccentDefault;
    SortOpt m_sortOpt = SortDefault;
    PunctOpt m_punctOpt = PunctDefault;
    int32_t m_charsetId = 0;
};

const Collation &GetBinaryCollation();
const Collation &GetUnknownCollation();
