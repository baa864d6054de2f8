/*
 * Routes project-list requests either to the installed ProjectLists object or nowhere. A
 * connection on the ODBC path returns at once with the caller's map untouched; one on the web
 * interface gets the installed lists, or an exception when there are none. The one shared state is
 * g_lists, guarded by g_listsMutex.
 */
#include "connectors/infrastructure/BigQueryProtocolDispatcher.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/UnavailableProtocol.h"

#include <mutex>

namespace {

std::mutex g_listsMutex;
std::shared_ptr<BigQueryProtocolDispatcher::ProjectLists> g_lists;

// The lists of a connection that goes through the web interface.
std::shared_ptr<BigQueryProtocolDispatcher::ProjectLists> WebLists()
{
    std::shared_ptr<BigQueryProtocolDispatcher::ProjectLists> lists;
    {
        std::lock_guard<std::mutex> lock(g_listsMutex);
        // Copied under the lock and used after it: a slow request does not block
        // InstallProjectLists, and the object outlives its replacement.
        lists = g_lists;
    }
    if (!lists)
        throw DataSourceException(
            TString(u"The BigQuery web interface is not available here: connect through the BigQuery ODBC driver."),
            UnavailableProtocol::kExceptionType);
    return lists;
}

bool TakesWebInterface(const AttributeMap &attributes)
{
    return BigQueryProtocolHelpers::RequireNativeProtocol() ||
        BigQueryProtocolHelpers::PreferNativeProtocol(attributes);
}

} // namespace

void BigQueryProtocolDispatcher::EnumerateProjects(const AttributeMap &attributes, ProjectMap &projects)
{
    if (!TakesWebInterface(attributes))
        return;
    WebLists()->EnumerateProjects(attributes, projects);
}

void BigQueryProtocolDispatcher::EnumerateBillableProjects(const AttributeMap &attributes, ProjectMap &projects)
{
    if (!TakesWebInterface(attributes))
        return;
    WebLists()->EnumerateBillableProjects(attributes, projects);
}

void BigQueryProtocolDispatcher::InstallProjectLists(std::shared_ptr<ProjectLists> lists)
{
    std::lock_guard<std::mutex> lock(g_listsMutex);
    g_lists = std::move(lists);
}
