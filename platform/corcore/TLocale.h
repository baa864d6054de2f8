#pragma once

#include "platform/corsys/TString.h"

// A locale for formatting values. Literals are written in the ISO default locale, whose numbers and
// dates do not depend on the user's settings.
class TLocale
{
public:
    explicit TLocale(TString name) : m_name(std::move(name)) { }

    static const TLocale &GetISODefaultLocale();

    const TString &GetName() const { return m_name; }

private:
    TString m_name;
};
