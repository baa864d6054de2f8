/*
 * Keeps settings as texts in an INI file through QSettings, with one process-wide record that says
 * which file is in use. GetString, SetString and Contains each lock that record, work out the path
 * from it and open a fresh QSettings there, so a call to Configure takes effect at the next
 * access. Numbers pass through the text functions and have no storage of their own.
 */
#include "platform/corcore/TSettings.h"

#include "platform/corcore/TApplication.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

#include <mutex>

namespace {

struct SettingsState
{
    std::mutex mutex;
    TString organization = TString(TApplication::ORGANIZATION);
    TString application;
    TString version;
    TPath testFile;
};

// The local static is built on first use, once even when threads race for it, so settings also
// work during other files' static initialisation.
SettingsState &SettingsStore()
{
    static SettingsState state;
    return state;
}

// The caller holds state.mutex. It is not recursive, so locking it again here would deadlock.
TPath FilePathLocked(const SettingsState &state)
{
    if (!state.testFile.IsEmpty())
        return state.testFile;
    TPath folder(TString::fromQString(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
    folder.Append(TPath(state.organization));
    if (state.application.empty())
        return folder.Append(TPath(u"settings.ini"));
    TString name = state.application;
    // Application "Viewer" with version "2.1" gives "Viewer 2.1.ini"; without a version it gives
    // "Viewer.ini".
    if (!state.version.empty())
        name += u" " + state.version;
    return folder.Append(TPath(name + u".ini"));
}

// Group 7 and key "Cache" give "7/Cache". QSettings takes the part before the slash as the INI
// section, so equal keys in different groups stay apart.
QString KeyOf(int group, const TString &key)
{
    return QString::number(group) + QLatin1Char('/') + key.toQString();
}

} // namespace

void TSettings::Configure(const TString &organization, const TString &application, const TString &version)
{
    SettingsState &state = SettingsStore();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.organization = organization;
    state.application = application;
    state.version = version;
}

TString TSettings::GetString(int group, const TString &key, const TString &defaultValue)
{
    SettingsState &state = SettingsStore();
    std::lock_guard<std::mutex> lock(state.mutex);
    QSettings settings(FilePathLocked(state).String().toQString(), QSettings::IniFormat);
    // An invalid variant means the key is absent; a stored empty text is valid and wins over the
    // default.
    const QVariant value = settings.value(KeyOf(group, key));
    return value.isValid() ? TString::fromQString(value.toString()) : defaultValue;
}

void TSettings::SetString(int group, const TString &key, const TString &value)
{
    SettingsState &state = SettingsStore();
    std::lock_guard<std::mutex> lock(state.mutex);
    QSettings settings(FilePathLocked(state).String().toQString(), QSettings::IniFormat);
    settings.setValue(KeyOf(group, key), value.toQString());
    settings.sync();
}

bool TSettings::Contains(int group, const TString &key)
{
    SettingsState &state = SettingsStore();
    std::lock_guard<std::mutex> lock(state.mutex);
    QSettings settings(FilePathLocked(state).String().toQString(), QSettings::IniFormat);
    return settings.contains(KeyOf(group, key));
}

unsigned TSettings::GetUintValue(int group, const TString &key, unsigned defaultValue)
{
    // No lock is taken here, because GetString takes it.
    const TString text = GetString(group, key);
    bool ok = false;
    const unsigned value = text.toUInt(&ok);
    return ok ? value : defaultValue;
}

void TSettings::SetUintValue(int group, const TString &key, unsigned value)
{
    SetString(group, key, TString::number(value));
}

TPath TSettings::GetFilePath()
{
    SettingsState &state = SettingsStore();
    std::lock_guard<std::mutex> lock(state.mutex);
    return FilePathLocked(state);
}

void TSettings::SetFileForTesting(const TPath &file)
{
    SettingsState &state = SettingsStore();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.testFile = file;
}
