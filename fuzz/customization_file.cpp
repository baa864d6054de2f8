#include "fuzz/FuzzTarget.h"

#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <filesystem>

namespace DCC = DataConnectionCustomization;

// One installed customisation file: it loads or is skipped, and what it gives a connection
// survives the flattened form that travels in a connection's attributes.
COR_FUZZ_TARGET(customization_file)
{
    static const std::string folder = [] {
        const std::string path = CorFuzz::ScratchFolder() + "/customizations";
        std::filesystem::create_directory(path);
        return path;
    }();
    CorFuzz::WriteFile(folder + "/fuzz" + TString(DCC::kFileSuffix).toUtf8(), data, size);
    const size_t loaded = DCC::LoadCustomizationFiles({TPath(TString::fromUtf8(folder))});
    CorFuzz::Check(loaded <= 1, "one file loaded more than once");
    for (const char16_t *driver : {u"", u"PostgreSQL Unicode"}) {
        const DCC::Customizations customizations = DCC::GetFileCustomizations(TString(u"postgres"), TString(driver));
        const TString flattened = DCC::FlattenCustomizations(customizations);
        DCC::Customizations unflattened;
        try {
            unflattened = DCC::UnflattenCustomizations(flattened);
        } catch (const DataSourceException &error) {
            CorFuzz::Fail(std::string("flattened customisations do not read back: ") + error.what());
        }
        CorFuzz::Check(unflattened == customizations, "flattened customisations read back as others");
    }
    // Any text in a connection's attribute: read or refused with the typed error.
    try {
        DCC::UnflattenCustomizations(CorFuzz::Utf8Text(data, size));
    } catch (const DataSourceException &) { }
}
