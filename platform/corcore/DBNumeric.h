#pragma once

// The platform's rules for numbers of a database.
class DBNumeric
{
public:
    // Whether a double may lose digits of a decimal number of this precision: a double holds 15
    // decimal digits exactly, and a precision of 0 means the column does not say.
    static bool MayTruncateDouble(int precision, int scale);
};
