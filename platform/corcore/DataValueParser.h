#pragma once

#include "platform/corcore/DataValue.h"

// Reads the text form that DataValueFormatter writes (see there) into a value of a given type.
class DataValueParser
{
public:
    // The value of the given type that the text stands for. Blanks around numbers, booleans and
    // dates are allowed; an empty text of a type other than string is NULL. Booleans also read
    // "1" and "0" (any case for the words); date-times also read every format that
    // DateTime::ParseDateTimeTryAllFormats knows; a date-time text for a date keeps the date only.
    // precision and scale go with a real (-1 when not given). A text that does not read as the type
    // gives the special value SPECIAL_ERROR of the type, or, with throwOnError, CorvaneException
    // naming the type (the text itself is not put into the message: it may hold anything).
    static DataValue ParseGeneric(DataType type, const Collation &collation, int8_t precision, int8_t scale,
        const TString &text, bool throwOnError = false);
    // A 64-bit integer in decimal, blanks around it allowed; anything else raises CorvaneException.
    static int64_t ParseInteger(const TString &text);
};
