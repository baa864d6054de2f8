#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/TPath.h"

#include <map>
#include <vector>

// Customisations: named values that override a connection's capabilities and its protocol's
// choices ("CAP_ODBC_USE_NATIVE_PROTOCOL"), stated by a data source or by the customisation files
// installed on this machine.
//
// A customisation file is an XML file ending in kFileSuffix:
//   <connection-customization class="postgres" driver="PostgreSQL Unicode">
//     <customization name="CAP_ODBC_USE_NATIVE_PROTOCOL" value="yes"/>
//   </connection-customization>
// "driver" is optional (the customisations then hold for every driver of the class).
namespace DataConnectionCustomization {

using Customizations = std::map<TString, TString>;

constexpr const char16_t *kUseNativeProtocol = u"CAP_ODBC_USE_NATIVE_PROTOCOL";
constexpr const char16_t *kFileSuffix = u".connection-customization.xml";

// The flattened form that travels in DataConnectionAttrs::attrProtocolCustomizations:
// "name=value" parts joined by ';', values braced as in connection strings. Malformed text is a
// DataSourceException (type 4) naming the position; an empty text is no customisation.
Customizations UnflattenCustomizations(const TString &flattened);
TString FlattenCustomizations(const Customizations &customizations);

// Reads every customisation file of the folder (default: "Customizations" in the user repository,
// then in the installation folder) and replaces what earlier loads held. A file that is not
// well-formed is skipped with a warning; the others still load. Returns the files loaded.
std::size_t LoadCustomizationFiles();
std::size_t LoadCustomizationFiles(const std::vector<TPath> &folders);
// The customisations the loaded files give a connection class and driver name: the class's
// files without a driver first, then those naming this driver.
Customizations GetFileCustomizations(const TString &className, const TString &driverName = TString());
void ClearFileCustomizations();

} // namespace DataConnectionCustomization
