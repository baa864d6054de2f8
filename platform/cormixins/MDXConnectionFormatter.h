#pragma once

#include "platform/cordata/DataClassFormatter.h"

// The connection functions of the platform's cube classes, which a flat table over one of their
// cubes (the cube denormaliser) formats as.
class AnalysisServicesFormatter : public DataClassFormatter
{
public:
    // Server, database and cube.
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
    // The cube connection's element over its document attributes (no secrets), left open.
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
};

// Lists and writes an Essbase cube as the Analysis Services class does.
class EssbaseFormatter : public AnalysisServicesFormatter
{ };
