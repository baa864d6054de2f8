#pragma once

#include "platform/cormixins/BigQueryProtocolHelpers.h"

#include <memory>

// The BigQuery connector's protocol dispatcher, as far as the configuration asks it: the lists of
// projects an account sees. The lists come from the connector's web interface; until the connector
// is built here its lists are not installed, and only the ODBC path exists (the lists then stay as
// they were, as they do on that path).
class BigQueryProtocolDispatcher
{
public:
    using ProjectMap = BigQueryProtocolHelpers::ProjectMap;

    // The projects the attributes' account may read (name → catalog).
    static void EnumerateProjects(const AttributeMap &attributes, ProjectMap &projects);
    // The projects it may be billed in.
    static void EnumerateBillableProjects(const AttributeMap &attributes, ProjectMap &projects);

    class ProjectLists
    {
    public:
        virtual ~ProjectLists() = default;
        virtual void EnumerateProjects(const AttributeMap &attributes, ProjectMap &projects) = 0;
        virtual void EnumerateBillableProjects(const AttributeMap &attributes, ProjectMap &projects) = 0;
    };
    // Null takes the lists away again.
    static void InstallProjectLists(std::shared_ptr<ProjectLists> lists);
};
