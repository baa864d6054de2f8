/*
 * Keeps one process-wide name for the default text converter, taken from the locale's code set on
 * the first read unless a name was set before, with every access under one mutex.
 */
#include "platform/corcore/CorICU.h"

#include <langinfo.h>

#include <clocale>
#include <mutex>
#include <optional>

namespace {

std::mutex &ConverterMutex()
{
    static std::mutex mutex;
    return mutex;
}

// No value means "not determined yet", which differs from a name set to the empty text. The caller
// must hold ConverterMutex.
std::optional<std::string> &DefaultName()
{
    static std::optional<std::string> name;
    return name;
}

std::string LocaleEncodingName()
{
    const char *codeset = ::nl_langinfo(CODESET);
    const std::string name = codeset ? codeset : "";
    // The C library's names for plain ASCII are folded into one; glibc reports "ANSI_X3.4-1968"
    // under the C locale.
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII")
        return "US-ASCII";
    return name;
}

} // namespace

std::string t_ucnv_getDefaultName()
{
    std::lock_guard<std::mutex> lock(ConverterMutex());
    if (!DefaultName())
        DefaultName() = LocaleEncodingName();
    return *DefaultName();
}

void t_ucnv_setDefaultName(const std::string &name)
{
    std::lock_guard<std::mutex> lock(ConverterMutex());
    DefaultName() = name;
}
