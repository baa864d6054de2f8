#include "platform/corcore/AppOptions.h"

namespace {

struct BoolWord
{
    const char16_t *text;
    bool value;
};

constexpr BoolWord kBoolWords[] = {
    {u"true", true},
    {u"yes", true},
    {u"on", true},
    {u"1", true},
    {u"false", false},
    {u"no", false},
    {u"off", false},
    {u"0", false},
};

} // namespace

bool AppOptions::TryParseBool(const TString &text, bool *value)
{
    const TString word = text.trimmed();
    for (const BoolWord &candidate : kBoolWords) {
        if (word.EqualsNoCase(candidate.text)) {
            *value = candidate.value;
            return true;
        }
    }
    return false;
}

TString AppOptions::Map::GetOptionValue(const TString &name, const TString &defaultValue) const
{
    const auto found = m_values.find(name);
    return found == m_values.end() ? defaultValue : found->second;
}

int AppOptions::Map::GetOptionValueInt(const TString &name, int defaultValue) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return defaultValue;
    bool ok = false;
    const int value = found->second.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool AppOptions::Map::GetOptionValueBool(const TString &name, bool defaultValue) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return defaultValue;
    bool value = defaultValue;
    return TryParseBool(found->second, &value) ? value : defaultValue;
}
