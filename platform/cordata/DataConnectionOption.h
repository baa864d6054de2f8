#pragma once

#include "platform/cordata/ClassRegistry.h"

#include <optional>

// A named boolean option of the connectors (what an installed driver can do, a process-wide
// switch), read and set by name.
class DataConnectionOption
{
public:
    using Getter = bool (*)();
    using Setter = void (*)(bool value);

    DataConnectionOption() = default;
    // A null setter makes the option read-only.
    DataConnectionOption(Setter setter, Getter getter) : m_setter(setter), m_getter(getter) { }

    bool GetValue() const { return m_getter && m_getter(); }
    bool IsReadOnly() const { return m_setter == nullptr; }

    // The option's value; empty when no option has the name.
    static std::optional<bool> Get(const TString &name);
    // False when no option has the name or it is read-only.
    static bool Set(const TString &name, bool value);

private:
    Setter m_setter = nullptr;
    Getter m_getter = nullptr;
};

// Keyed by option name; a later registration of a name replaces the earlier one.
extern ClassRegistry<DataConnectionOption> sDataConnectionOptions;
