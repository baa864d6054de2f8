#pragma once

#include "platform/corsys/RefCntObject.h"

// The number conventions of a locale in which a data source writes numbers as text. Only the
// platform's special locales are known here.
class LocaleDB : public RefCntObject
{
public:
    // Locale 0 is the invariant one: '.' before the fraction, ',' between digit groups (the Oracle
    // client is set to write its numbers so).
    enum SpecialLocale { Invariant = 0 };

    explicit LocaleDB(SpecialLocale locale);

    SpecialLocale GetSpecialLocale() const { return m_locale; }
    char16_t GetDecimalSeparator() const { return m_decimalSeparator; }
    char16_t GetGroupSeparator() const { return m_groupSeparator; }

private:
    SpecialLocale m_locale;
    char16_t m_decimalSeparator = u'.';
    char16_t m_groupSeparator = u',';
};
