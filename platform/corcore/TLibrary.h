#pragma once

#include "platform/corsys/TString.h"

// The platform's names and hints for libraries loaded at run time.
class TLibrary
{
public:
    // How a library is loaded (the platform's numbers).
    enum LoadHints {
        NoHints = 0,
        ResolveAllSymbolsHint = 0x01,
        // Its symbols serve the libraries loaded after it.
        ExportExternalSymbolsHint = 0x02,
        PreventUnloadHint = 0x08,
    };

    // The file name this system's loader looks for: a path or a name with its suffix stays as it is;
    // a client library's base name becomes the name it has here ("oci" is Oracle's client library,
    // "libclntsh.so" here, so that a client installed on the machine is found); any other bare
    // name gets the usual "lib" and ".so".
    static TString NormalizeLibPath(const TString &library);
};
