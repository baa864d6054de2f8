#pragma once

#include "platform/corsys/TString.h"

#include <map>

// The application options: named texts given on the command line ("-D<name>=<value>") or by the
// persisted start-up arguments.
class AppOptions
{
public:
    class Map
    {
    public:
        // Names are case-sensitive, as written on the command line.
        bool HasOption(const TString &name) const { return m_values.count(name) != 0; }
        TString GetOptionValue(const TString &name, const TString &defaultValue = TString()) const;
        // "true", "yes", "on", "1" and "false", "no", "off", "0" in any case, blanks trimmed; an absent
        // option or any other text (the empty one included) gives the default.
        bool GetOptionValueBool(const TString &name, bool defaultValue) const;
        // A decimal integer within int's range, blanks trimmed; an absent option or any other text
        // gives the default.
        int GetOptionValueInt(const TString &name, int defaultValue) const;
        void SetOptionValue(const TString &name, const TString &value) { m_values[name] = value; }
        void RemoveOption(const TString &name) { m_values.erase(name); }

        bool empty() const { return m_values.empty(); }
        size_t size() const { return m_values.size(); }
        const std::map<TString, TString> &GetValues() const { return m_values; }

        bool operator==(const Map &other) const { return m_values == other.m_values; }
        bool operator!=(const Map &other) const { return m_values != other.m_values; }

    private:
        std::map<TString, TString> m_values;
    };

    // The boolean reading of an option text; false when the text is no boolean.
    static bool TryParseBool(const TString &text, bool *value);
};
