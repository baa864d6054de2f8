#pragma once

#include "platform/cordata/ODBCConnectString.h"

#include <string_view>

// Building and reading OLE DB connection strings.
//
// Grammar: parts separated by ';' (empty parts are skipped); a key runs to the first '=' that is
// not doubled ("==" stands for one '=' inside a key); blanks around keys and values are not part
// of them; a value is plain (it runs to the next ';') or quoted: '"' or '\'' up to the same quote,
// that quote doubled inside. Keys compare without case. Errors are DataSourceExceptions (type 4)
// whose texts name positions, never values: a value may be a password.
namespace OLEDBConnectString {

// One "key=value" part. A value holding ';' or a quote, beginning with '=', or with a character
// below U+0021 at either end is written in double quotes with each '"' doubled; an empty value
// stays empty. Keys that cannot be written (empty, edge blanks, ';', control characters) and
// values holding NUL are refused.
TString FormatKeyValuePair(const TString &key, const TString &value);

// Every part of the string, in order, as written (a repeated key appears twice).
ConnectStringPairs Parse(std::u16string_view text);

} // namespace OLEDBConnectString
