/*
 * Turns a file's date into text using DateTime's default format.
 */
#include "platform/cordata/FileProperyFormatter.h"

#include "platform/corcore/DateTime.h"

TString FileProperyFormatter::FormatFileDate(const DateTime &date)
{
    return date.Format();
}
