#pragma once

#include "platform/corsys/TString.h"

#include <string>

// The text as an SQL hexadecimal string literal of its UTF-8 bytes: X'C3A9' for "é", X'' for the
// empty text. A lone surrogate is written as U+FFFD, as every conversion to UTF-8 writes it.
TString HexEncode(const TString &text);

// The text as one URL component: its UTF-8 bytes, each but the unreserved characters (ASCII
// letters and digits, "-", ".", "_", "~") as %XX, in upper-case digits unless asked for lower.
TString PercentEncode(const TString &text, bool lowerCaseDigits = false);

// The text as one path segment of a URL (RFC 3986 "segment"): PercentEncode, but ":", "@" and the
// sub-delims ("!$&'()*+,;=") stay, so a segment such as "example.com:proj" keeps its form, while
// "/", "?", "#" and "%" are encoded. A segment of dots only is encoded whole: a client or server
// would read "." and ".." as a step up the path, onto another resource.
TString PercentEncodePathSegment(const TString &text);

// The bytes of a text of hexadecimal digit pairs (either case); false, with bytes left empty, for
// an odd length or a character that is not a hexadecimal digit.
bool HexDecode(const TString &hex, std::string &bytes);
