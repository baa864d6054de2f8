#pragma once

#include "platform/cordata/MDXConnection.h"

class DateTime;

// A connection to a cube server (the platform's analysis-services class and the cube connectors
// built on it).
class AnalysisServicesConnection : public MDXConnection
{
public:
    using MDXConnection::MDXConnection;

    // When the cube's data last changed. The server is asked through OLE DB for OLAP, which does
    // not exist here: a DataSourceException (type 5) says so. Connectors that know it otherwise
    // (a local workbook's file) answer themselves.
    virtual DateTime GetServerLastUpdate() const;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
};
