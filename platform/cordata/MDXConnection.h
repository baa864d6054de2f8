#pragma once

#include "platform/cordata/DataConnection.h"
#include "platform/cordata/MDXTypes.h"
#include "platform/corquery/MetadataRecord.h"

#include <vector>

class AnalysisServicesDialect;
class TupleSource;

// A connection to a cube server: MDX runs through the protocol, written with the connection's
// cube dialect, and the metadata read becomes the cube model (dimensions, hierarchies, levels and
// measures). The cube connectors override the formatting they write differently.
class MDXConnection : public DataConnection
{
public:
    using DataConnection::DataConnection;

    // The error text of running the query, or the empty text when it ran.
    virtual TString CheckQuery(const TString &query);
    // The rows of an MDX query; a connection without a protocol is a DataSourceException.
    virtual RefCntPtr<TupleSource> RunQuery(const TString &query);

    virtual TString FormatSelect(
        const TString &columns, const TString &rows, const TString &cube, const TString &slicer) const;
    virtual TString FormatProperty(MDXMemberProperty property) const;
    virtual TString FormatSolveOrder() const;
    // A name as the cube's MDX quotes it.
    virtual TString MangleIdentifier(const TString &name) const;

    // Keeps the cube's records; measures are filed under the measures dimension.
    virtual void InterpretMetadata(const std::vector<MetadataRecord> &records);
    void SetNameOfMeasuresDimension(const TString &name) { m_measuresDimension = name; }
    const TString &GetNameOfMeasuresDimension() const { return m_measuresDimension; }
    // The records of one class, in the order read.
    std::vector<MetadataRecord> GetCubeRecords(MetadataRecordClass recordClass) const;

protected:
    // The installed dialect as a cube dialect; a connection without one is a logic exception.
    const AnalysisServicesDialect &GetMDXDialect() const;

private:
    TString m_measuresDimension = TString(u"Measures");
    std::vector<MetadataRecord> m_cube;
};
