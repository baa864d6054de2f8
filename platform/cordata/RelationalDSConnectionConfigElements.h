#pragma once

#include "platform/corsys/TString.h"

#include <utility>

// What a relational dialog chooses among.
namespace RelationalDSConnectionConfigElements {

// One way of reaching the server the dialog offers: the value it writes into the connection-type
// attribute, the name it shows the way by, its label, and which of the port and service fields the
// way asks for.
struct ConnectionSettingsOption
{
    TString value;
    TString name;
    TString label;
    bool usesPort = false;
    bool usesService = false;

    ConnectionSettingsOption() = default;
    ConnectionSettingsOption(TString optionValue, TString optionName, TString optionLabel, bool port, bool service)
        : value(std::move(optionValue))
        , name(std::move(optionName))
        , label(std::move(optionLabel))
        , usesPort(port)
        , usesService(service)
    { }

    bool operator==(const ConnectionSettingsOption &other) const
    {
        return value == other.value && name == other.name && label == other.label && usesPort == other.usesPort &&
            usesService == other.usesService;
    }
};

} // namespace RelationalDSConnectionConfigElements
