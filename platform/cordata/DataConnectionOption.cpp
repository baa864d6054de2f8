/*
 * Reads and sets options by finding the entry of that name in one global registry and calling the
 * function pointers it holds.
 */
#include "platform/cordata/DataConnectionOption.h"

ClassRegistry<DataConnectionOption> sDataConnectionOptions;

std::optional<bool> DataConnectionOption::Get(const TString &name)
{
    const std::optional<DataConnectionOption> option = sDataConnectionOptions.Find(name);
    if (!option)
        return std::nullopt;
    // An option registered without a getter reads as false, which differs from the empty result
    // for an unknown name.
    return option->GetValue();
}

bool DataConnectionOption::Set(const TString &name, bool value)
{
    const std::optional<DataConnectionOption> option = sDataConnectionOptions.Find(name);
    // The read-only test also guards the call below, which would otherwise go through a null
    // pointer.
    if (!option || option->IsReadOnly())
        return false;
    option->m_setter(value);
    return true;
}
