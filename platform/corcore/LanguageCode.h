#pragma once

#include "platform/corsys/TString.h"

// A user-interface language, named by its ISO text ("en_US") and its Windows LCID.
class LanguageCode
{
public:
    LanguageCode() = default;

    // The language of the process's locale (LC_ALL, LC_MESSAGES, LANG), else en_US.
    static LanguageCode GetUILanguageCode();
    static TString GetDefaultISOString() { return TString(u"en_US"); }
    // The supported language of a Windows LCID; an LCID that names no supported language (1024, the
    // user's default, among them) gives the user-interface language.
    static LanguageCode GetClosestSupportedLanguageCode(unsigned lcid);

    // Takes an ISO text such as "de_DE" or "de-DE"; an unknown one falls back to the closest
    // supported language when useClosest is true, else to en_US.
    void SetLanguageCode(const TString &iso, bool useClosest);
    TString GetISOString() const { return m_iso; }
    unsigned GetLCID() const { return m_lcid; }
    // The form web addresses carry: lower case with a hyphen, such as "en-us".
    TString GetWebLanguageCode() const;

private:
    TString m_iso = TString(u"en_US");
    unsigned m_lcid = 1033;
};
