#pragma once

#include "platform/corsys/TString.h"

#include <set>
#include <string_view>
#include <vector>

// One key of a connection string with its plain value (braces and doubled '}' removed).
struct ConnectStringPair
{
    TString key;
    TString value;
};
using ConnectStringPairs = std::vector<ConnectStringPair>;

// Building, reading and checking ODBC connection strings.
//
// Grammar, as the driver manager reads it: parts separated by ';'; a key runs to the first '=';
// blanks around keys and values are not part of them; a value is either plain (no ';', '{' or
// '}') or braced: '{', any text with every '}' doubled, '}'. Keys compare without case.
// Errors are DataSourceExceptions whose texts name keys and positions, never values: a value may
// be a password.
namespace ODBCConnectString {

// One "key=value" part. The value is braced, with every '}' doubled, when it holds ';', '{', '}'
// or a character of specialChars, when it begins or ends with a blank, or when alwaysBrace is
// set. For the DRIVER key alone a value that already is one well-formed braced value is written
// as it is (builders brace driver names themselves). FILEDSN and SAVEFILE are refused, and so
// are keys that cannot be written (empty, edge blanks, '=', ';', braces) and values holding NUL.
TString FormatKeyValuePair(
    const TString &key, const TString &value, std::u16string_view specialChars, bool alwaysBrace);

// Every part of a connection string, in order, as written (a repeated key appears twice).
// Malformed text throws a DataSourceException of type 4 naming the position.
ConnectStringPairs Parse(std::u16string_view text);

// The parts of an "ODBC extras" attribute: Parse's grammar; FILEDSN and SAVEFILE are refused;
// a key given twice keeps its last value at its first place. A pure function over the text.
ConnectStringPairs ParseExtras(std::u16string_view extras);

// The pairs formatted with ODBCConnectStringConstants::SPECIAL_CHARS and joined by SEP_PARAM.
TString Join(const ConnectStringPairs &pairs);

bool IsRefusedKey(std::u16string_view key);
bool IsDriverKey(std::u16string_view key);
// A key a connection string can carry: not empty, no outer blanks, no '=', no character that needs
// braces, no control character.
bool IsWritableKey(std::u16string_view key);
// A DRIVER value that the driver manager would load as a file instead of looking it up.
bool LooksLikeLibraryPath(std::u16string_view driverValue);

// Refuses a connection string before the driver manager sees it: a DRIVER that is not an installed
// driver's name (a library path above all, which the driver manager would load as code), a DSN that
// the driver manager does not list, FILEDSN or SAVEFILE anywhere, DRIVER or DSN given twice, and
// malformed text. An unknown driver or data source is type 7, the rest type 4.
void CheckConnectString(
    std::u16string_view text, const std::set<TString> &installedDrivers, const std::set<TString> &dataSources);

// Merges extras into a builder's settings map (keys to values, as TString): an extras key that
// names a setting (without case, blanks trimmed) replaces that setting's value; the other extras
// come back as connection-string text, empty when there are none. The keys of the replaced
// settings are added to replacedKeys when given.
template<class SettingsMap>
TString ProcessConnectionExtras(
    SettingsMap &settings, std::u16string_view extras, std::vector<TString> *replacedKeys = nullptr)
{
    ConnectStringPairs rest;
    for (ConnectStringPair &pair : ParseExtras(extras)) {
        auto setting = settings.begin();
        while (setting != settings.end() && !TString(setting->first).trimmed().EqualsNoCase(pair.key))
            ++setting;
        if (setting == settings.end()) {
            rest.push_back(std::move(pair));
            continue;
        }
        setting->second = std::move(pair.value);
        if (replacedKeys)
            replacedKeys->push_back(TString(setting->first));
    }
    return Join(rest);
}

} // namespace ODBCConnectString
