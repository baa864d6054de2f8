#pragma once

#include "platform/corsys/TString.h"

#include <vector>

// The platform's application object: the organisation's name and the process's command line.
class TApplication
{
public:
    static constexpr const char16_t *ORGANIZATION = u"Corvane";

    // The program's entry hands its arguments over once; argv[0] (the program) is left out.
    static void SetCommandLineArguments(int argc, const char *const *argv);
    static void SetCommandLineArguments(const std::vector<TString> &arguments);
    // The arguments after the program name: those handed over, else the Qt application's, else none.
    static std::vector<TString> GetCommandLineArguments();
};
