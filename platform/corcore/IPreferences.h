#pragma once

#include "platform/corsys/TString.h"

#include <memory>

// The user's preferences of a session: named texts that the session's work reads. One object may
// be shared by many sessions, so it guards itself.
class IPreferences
{
public:
    virtual ~IPreferences() = default;

    // The value of a preference, or the default when it is not set.
    virtual TString GetPreference(const TString &name, const TString &defaultValue = TString()) const = 0;
    // Raises the logic exception on read-only preferences.
    virtual void SetPreference(const TString &name, const TString &value) = 0;
    virtual bool HasPreference(const TString &name) const = 0;
    virtual bool IsReadOnly() const = 0;

    // New, empty preferences. Read-only ones keep their defaults for the life of the session (a
    // server session has no user to change them).
    static std::shared_ptr<IPreferences> CreatePreferences(bool readOnly);
};
