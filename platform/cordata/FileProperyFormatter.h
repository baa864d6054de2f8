#pragma once

#include "platform/corsys/TString.h"

class DateTime;

// How the properties of a file-backed connection show the file's facts.
class FileProperyFormatter
{
public:
    // The date and time as the property rows show them (DateTime's default form).
    static TString FormatFileDate(const DateTime &date);
};
