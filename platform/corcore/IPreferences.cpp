/*
 * Holds named texts in memory, in one map behind one mutex. CreatePreferences hands the object out
 * as a shared interface, and reads and writes of the map take the mutex, so sessions on different
 * threads can share it. Whether it is read-only is settled at construction.
 */
#include "platform/corcore/IPreferences.h"

#include "platform/corsys/CorvaneException.h"

#include <map>
#include <mutex>

namespace {

class Preferences final : public IPreferences
{
public:
    explicit Preferences(bool readOnly) : m_readOnly(readOnly) { }

    TString GetPreference(const TString &name, const TString &defaultValue) const override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = m_values.find(name);
        // A preference set to an empty text counts as set and gives that empty text, not the
        // default. The copy is made while the mutex is still held.
        return found == m_values.end() ? defaultValue : found->second;
    }

    void SetPreference(const TString &name, const TString &value) override
    {
        // The flag is const, so it can be tested before the mutex is taken.
        COR_CHECK(!m_readOnly);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_values[name] = value;
    }

    bool HasPreference(const TString &name) const override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_values.count(name) > 0;
    }

    bool IsReadOnly() const override { return m_readOnly; }

private:
    const bool m_readOnly;
    mutable std::mutex m_mutex;
    std::map<TString, TString> m_values;
};

} // namespace

std::shared_ptr<IPreferences> IPreferences::CreatePreferences(bool readOnly)
{
    return std::make_shared<Preferences>(readOnly);
}
