#pragma once

#include "platform/cormixins/RegisterDataSources.h"

namespace CorTest {

// Registers the desktop data source classes once per test program: the registries are
// process-wide, and a second registration would replace the first one's entries.
inline void RegisterDesktopDataSourcesOnce()
{
    static const bool registered = [] {
        RegisterDesktopDataSources().Execute();
        return true;
    }();
    (void)registered;
}

} // namespace CorTest
