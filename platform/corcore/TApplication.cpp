/*
 * Keeps the process's arguments in one guarded, process-wide slot and falls back to Qt's list
 * while that slot is unset. Both setters end in the same slot, the first after dropping the
 * program name.
 */
#include "platform/corcore/TApplication.h"

#include "platform/corcore/GuardedValue.h"

#include <QCoreApplication>
#include <QStringList>

#include <optional>

namespace {

GuardedValue<std::optional<std::vector<TString>>> &HandedOver()
{
    static GuardedValue<std::optional<std::vector<TString>>> arguments;
    return arguments;
}

} // namespace

void TApplication::SetCommandLineArguments(int argc, const char *const *argv)
{
    std::vector<TString> arguments;
    for (int argumentIndex = 1; argumentIndex < argc; ++argumentIndex)
        arguments.push_back(TString::fromLocal(argv[argumentIndex]));
    SetCommandLineArguments(arguments);
}

void TApplication::SetCommandLineArguments(const std::vector<TString> &arguments)
{
    HandedOver().Set(arguments);
}

std::vector<TString> TApplication::GetCommandLineArguments()
{
    // An empty list that was handed over still counts as set, so Qt is not asked then.
    if (const std::optional<std::vector<TString>> handedOver = HandedOver().Get())
        return *handedOver;
    std::vector<TString> arguments;
    // Qt has an argument list only while its application object exists.
    if (!QCoreApplication::instance())
        return arguments;
    const QStringList all = QCoreApplication::arguments();
    for (int argumentIndex = 1; argumentIndex < all.size(); ++argumentIndex)
        arguments.push_back(TString::fromQString(all.at(argumentIndex)));
    return arguments;
}
