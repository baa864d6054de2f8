#include "platform/corcore/TLibrary.h"

namespace {

struct LibraryName
{
    const char16_t *baseName;
    const char16_t *fileName;
};

// Base names the connectors use for client libraries whose file is named otherwise here.
constexpr LibraryName kLibraryNames[] = {
    {u"oci", u"libclntsh.so"},
};

} // namespace

TString TLibrary::NormalizeLibPath(const TString &library)
{
    if (library.contains(u'/') || library.endsWith(u".so") || library.contains(u".so."))
        return library;
    for (const LibraryName &entry : kLibraryNames) {
        if (library.EqualsNoCase(entry.baseName))
            return TString(entry.fileName);
    }
    if (library.empty())
        return library;
    return u"lib" + library + u".so";
}
