/*
 * Shows a cube connection as labelled properties and writes it as an MDX connection element. Both
 * functions are static and take all they need from the connection model, so no order of calls ties
 * them together.
 */
#include "platform/cormixins/MDXConnectionFormatter.h"

#include "platform/cordata/IDataConnectionModel.h"

void AnalysisServicesFormatter::FormatProperties(
    ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    properties.AddProperty(PropertyLabels::kServer, connection.GetServerName());
    properties.AddProperty(PropertyLabels::kDatabase, connection.GetCatalogName());
    properties.AddProperty(PropertyLabels::kCube, ConnectionPropertyFormatter::FormatRelationProperty(connection));
}

void AnalysisServicesFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &)
{
    // The output context is not consulted: the element depends on the connection alone.
    formatter.OutputMDXConnection(DataConnectionFormatter::DocumentAttributes(connection));
}
