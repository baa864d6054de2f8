/*
 * Picks the driver name for a database file from its last extension, ignoring ASCII case.
 */
#include "platform/cordata/AccessConnection.h"

TString AccessConnection::DriverForFile(const TPath &path)
{
    TString extension = path.Filename();
    const auto dot = extension.rfind(u'.');
    // The dot is kept: "Sales.ACCDB" ends as ".accdb"; a name without a dot gets the older driver.
    extension = dot == TString::npos ? TString() : extension.substr(dot);
    for (char16_t &character : extension)
        if (character >= u'A' && character <= u'Z')
            character = static_cast<char16_t>(character - u'A' + u'a');
    if (extension == u".accdb")
        return TString(u"Access Driver (*.mdb, *.accdb)");
    return TString(u"Access Driver (*.mdb)");
}
