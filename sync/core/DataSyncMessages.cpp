/*
 * Looks up message texts by code and puts arguments into them. The GetMessage overloads gather
 * their texts into one vector and meet in the vector form, which fetches the format and passes it
 * to FormatPrintf. The process-wide catalogue copies the static table into its map while it is
 * constructed and is published only afterwards, so readers find it filled.
 */
#include "sync/core/DataSyncMessages.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/DataSyncMessageTable.h"

#include <atomic>
#include <mutex>

namespace VizoRuze {

namespace {

constexpr size_t kMaxArguments = 8;

// A function-local static is built on first call, so the lock also works when another file's
// static initialiser asks for the catalogue.
std::recursive_mutex &CreationMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::atomic<DataSyncClientMessagesSingleton *> s_instance{nullptr};

} // namespace

// A code added twice keeps the later text. No lock is taken here; the constructor's calls run
// before other threads can see the instance.
void DataSyncMessages::AddMessage(int code, const TString &text)
{
    m_messages[code] = text;
}

TString DataSyncMessages::GetMessageFormat(int code) const
{
    const auto found = m_messages.find(code);
    // Thrown directly, not through ExceptionFactory, because the factory needs this very lookup to
    // build its text.
    if (found == m_messages.end())
        throw DataSyncException(
            0, TString(u"ERROR: ") + TString::number(code) + u"<unable to retrieve message format>");
    return found->second;
}

// For example, "%s: %d, 100%%" with the argument "A" gives "A: %d, 100%". Surplus arguments are
// ignored.
TString DataSyncMessages::FormatPrintf(const TString &format, const std::vector<TString> &arguments)
{
    TString result;
    size_t nextArgument = 0;
    for (size_t index = 0; index < format.size(); ++index) {
        const char16_t ch = format[index];
        // A '%' in the last position has no conversion after it and is copied as it stands.
        if (ch != u'%' || index + 1 >= format.size()) {
            result.push_back(ch);
            continue;
        }
        const char16_t conversion = format[index + 1];
        if (conversion == u's') {
            // printf would read past its arguments here; refuse rather than invent text.
            if (nextArgument >= arguments.size())
                throw DataSyncException(0, TString(u"Failed to get the localized message."));
            result.append(arguments[nextArgument++]);
            ++index;
        } else if (conversion == u'%') {
            result.push_back(u'%');
            ++index;
        } else {
            // Only the '%' is copied; the next round copies the character after it, so an unknown
            // conversion stays in the text.
            result.push_back(ch);
        }
    }
    return result;
}

TString DataSyncMessages::GetMessage(int code, const std::vector<TString> &arguments) const
{
    const TString format = GetMessageFormat(code);
    // The format is fetched before this check, so an unknown code raises even when there are too
    // many arguments.
    if (arguments.size() > kMaxArguments)
        return TString();
    return FormatPrintf(format, arguments);
}

TString DataSyncMessages::GetMessage(
    int code, const TString &a1, const TString &a2, const TString &a3, const TString &a4, const TString &a5) const
{
    return GetMessage(code, std::vector<TString>{a1, a2, a3, a4, a5});
}

TString DataSyncMessages::GetMessage(
    int code, const TString &a1, const TString &a2, const TString &a3, const TString &a4) const
{
    return GetMessage(code, std::vector<TString>{a1, a2, a3, a4});
}

TString DataSyncMessages::GetMessage(int code, const TString &a1, const TString &a2, const TString &a3) const
{
    return GetMessage(code, std::vector<TString>{a1, a2, a3});
}

TString DataSyncMessages::GetMessage(int code, const TString &a1, const TString &a2) const
{
    return GetMessage(code, std::vector<TString>{a1, a2});
}

TString DataSyncMessages::GetMessage(int code, const TString &a1) const
{
    return GetMessage(code, std::vector<TString>{a1});
}

TString DataSyncMessages::GetMessage(int code) const
{
    return GetMessage(code, std::vector<TString>());
}

// Declared pure in the class, yet the body is required because derived destructors call it.
DataSyncMessages::~DataSyncMessages() = default;

DataSyncClientMessagesSingleton *DataSyncClientMessagesSingleton::GetInstance()
{
    // The acquire pairs with the release store below, so a non-null pointer comes with a fully
    // filled map.
    DataSyncClientMessagesSingleton *instance = s_instance.load(std::memory_order_acquire);
    if (instance)
        return instance;
    std::lock_guard<std::recursive_mutex> lock(CreationMutex());
    // Another thread may have created the instance while this one waited for the lock. The lock
    // already orders the accesses, so a relaxed load is enough.
    instance = s_instance.load(std::memory_order_relaxed);
    if (!instance) {
        // Lives until the process ends: exceptions may be built while static objects are destroyed.
        instance = new DataSyncClientMessagesSingleton();
        s_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

DataSyncClientMessagesSingleton::DataSyncClientMessagesSingleton()
{
    for (size_t index = 0; index < kDataSyncMessageTableSize; ++index)
        AddMessage(kDataSyncMessageTable[index].code, TString(kDataSyncMessageTable[index].text));
}

DataSyncClientMessagesSingleton::~DataSyncClientMessagesSingleton() = default;

} // namespace VizoRuze
