#pragma once

#include "platform/corcore/AppOptions.h"
#include "platform/corsys/TString.h"

#include <vector>

// The platform's command-line parser.
class CorvaneCmdLine
{
public:
    // The first item is the program name and is skipped. Every later item written "-D<name>=<value>"
    // becomes an option; the value is everything after the first '=' and may be empty or hold
    // blanks; "-D<name>" alone gives the empty value. Items without "-D", and "-D" items without a
    // name, are ignored. Of a name given twice the later item wins.
    static AppOptions::Map ParseCmdLine(const std::vector<TString> &arguments);
};
