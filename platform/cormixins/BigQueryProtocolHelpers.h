#pragma once

#include "platform/cordata/AttributeMap.h"

#include <memory>
#include <unordered_map>

// What the BigQuery connections decide of their interface and their projects.
namespace BigQueryProtocolHelpers {

// Project name → catalog (the project identifier queries use).
using ProjectMap = std::unordered_map<TString, TString>;

// Through the web interface unless the connection names the ODBC driver's.
bool PreferNativeProtocol(const AttributeMap &attributes);
// Every connection through the web interface, whatever it names: not here, where the ODBC driver
// may be chosen.
bool RequireNativeProtocol();
// The connection's project is another's, so its queries are billed to one of the user's own.
bool IsSharedProject(const AttributeMap &attributes);
// The user's own project that a shared project's queries are billed to; empty when he has none.
TString FindOwnedProject(const ProjectMap &projects);

// Who owns which project is the web interface's knowledge. Until the BigQuery connector brings it
// here, no project counts as shared and none as owned; the connector (and tests) install theirs.
class ProjectOwnership
{
public:
    virtual ~ProjectOwnership() = default;
    virtual bool IsSharedProject(const AttributeMap &attributes) const = 0;
    virtual TString FindOwnedProject(const ProjectMap &projects) const = 0;
};
// Null puts back the default.
void SetProjectOwnership(std::shared_ptr<const ProjectOwnership> ownership);

} // namespace BigQueryProtocolHelpers
