#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/TPath.h"

#include <functional>
#include <map>
#include <vector>

// The SAP BW connections the SAP GUI defines on this machine.
namespace SapBWConnectionHelpers {

using DefinedConnections = std::map<TString, AttributeMap>;

// Appends the defined connections' names to the list and their details (name → attributes) to
// the map.
void GetDefinedConnections(std::vector<TString> &names, DefinedConnections &details);

// There is no SAP GUI here, so no connection is defined until a source is installed (the SAP BW
// connector's, or a test's). An empty source puts that back.
using DefinedConnectionsSource = std::function<void(std::vector<TString> &names, DefinedConnections &details)>;
void SetDefinedConnectionsSource(DefinedConnectionsSource source);

// The SAP logon configuration file of this machine; an empty path when there is no SAP logon,
// which is not an error. There is none here until a locator is installed.
TPath LocateSapLogonIniFile();
using SapLogonIniLocator = std::function<TPath()>;
void SetSapLogonIniLocator(SapLogonIniLocator locator);

} // namespace SapBWConnectionHelpers
