#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

class LocaleDB;

// The platform's rules for numbers of a database.
class DBNumeric
{
public:
    // Whether a double may lose digits of a decimal number of this precision: a double holds 15
    // decimal digits exactly, and a precision of 0 means the column does not say.
    static bool MayTruncateDouble(int precision, int scale);
    // Whether a 64-bit integer may not hold a decimal number of this precision and scale: any
    // fraction, an unstated precision (0), and 19 digits or more (NUMBER(19) exceeds 2^63 - 1).
    static bool MayTruncateInt64(int precision, int scale);
    // Whether the number the text writes is not the 64-bit integer read from it (a fraction, a
    // value out of range, or no number at all).
    static bool IsInt64Truncated(const TString &text);
    // Whether the number the text writes is not the double read from it: the double's shortest
    // decimal form differs from the text's digits.
    static bool IsDoubleTruncated(const TString &text);

    // Reads numbers written as text in a locale's conventions, never in the process's C locale.
    class NumberParser
    {
    public:
        explicit NumberParser(RefCntPtr<LocaleDB> locale);

        // An integer (a fraction cut toward zero); text that is no number in range gives the
        // special value 7 (error).
        DataValue Utf16ToInt64(const TString &text) const;
        // A real; text that is no number gives the special value 7 (error). "~" and "-~" are the
        // infinities as Oracle writes them.
        DataValue Utf16ToDouble(const TString &text) const;

    private:
        // The text in the invariant form std::from_chars reads; empty when it holds anything else.
        std::string Normalize(const TString &text) const;

        RefCntPtr<LocaleDB> m_locale;
    };
};
