#pragma once

#include "platform/corsys/TString.h"

// The application's default formatting of worksheets (fonts, colours); a session holds one. The
// engine builds no worksheet, so the default sheet carries only its name.
class ApplicationStylesheet
{
public:
    ApplicationStylesheet() = default;
    const TString &GetName() const { return m_name; }

private:
    TString m_name = TString(u"default");
};
