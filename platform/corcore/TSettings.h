#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

// The settings groups the client uses, by the platform's numbers.
namespace SettingsGroup {
constexpr int kConnectors = 4;
constexpr int kFeatures = 7;
constexpr int kRepository = 9;
constexpr int kUser = 30;
} // namespace SettingsGroup

// The platform's persisted settings: texts by group number and key, kept in one file per
// organisation, application and version under the user's configuration folder.
class TSettings
{
public:
    // Chooses the file: <configuration folder>/<organization>/<application> <version>.ini. Until it
    // is called the settings live in <configuration folder>/<organization>/settings.ini.
    static void Configure(const TString &organization, const TString &application, const TString &version);

    static TString GetString(int group, const TString &key, const TString &defaultValue = TString());
    static void SetString(int group, const TString &key, const TString &value);
    static bool Contains(int group, const TString &key);
    // A number kept as decimal text; a missing or unreadable value gives the default.
    static unsigned GetUintValue(int group, const TString &key, unsigned defaultValue = 0);
    static void SetUintValue(int group, const TString &key, unsigned value);

    static TPath GetFilePath();
    // Test seam: every later read and write goes to this file (an empty path undoes it).
    static void SetFileForTesting(const TPath &file);
};
