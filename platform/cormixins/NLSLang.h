#pragma once

#include "platform/corsys/TString.h"

// The NLS_LANG value (language_territory.charset) that matches a locale such as "de_DE.UTF-8", or
// the user's locale when the text is empty; an empty text when no row matches. The character set
// is always AL32UTF8: the connector talks UTF-16 to the client library, which converts.
TString GetNLSLang(const TString &locale);
