/*
 * Runs MDX over the connection's protocol and keeps the cube's metadata records for lookup by
 * class. The formatting calls are handed to the installed cube dialect, which is looked up on each
 * call, so they need one in place. Query runs need a protocol instead and do not touch the
 * dialect.
 */
#include "platform/cordata/MDXConnection.h"

#include "platform/cordata/AnalysisServicesDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"

const AnalysisServicesDialect &MDXConnection::GetMDXDialect() const
{
    // The cast gives null both when no dialect is installed and when it is of another kind; either
    // way the logic exception is thrown.
    const auto *dialect = dynamic_cast<const AnalysisServicesDialect *>(GetBaseDialect());
    if (!dialect)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"an MDX dialect is installed"));
    return *dialect;
}

RefCntPtr<TupleSource> MDXConnection::RunQuery(const TString &query)
{
    IProtocol *protocol = GetProtocolIfAvailable();
    if (!protocol)
        throw DataSourceException(TString(u"The cube connection is not open."), DataSourceExceptionTypes::kGeneral);
    return protocol->RunQuery(RawQuery(query, false, false, false, true), {});
}

TString MDXConnection::CheckQuery(const TString &query)
{
    try {
        // The check really executes the query and drops its rows, so it costs as much as starting
        // the query. It goes through the virtual RunQuery, so an override is checked too.
        // Exceptions outside the CorvaneException family are not turned into text.
        RunQuery(query);
        return TString();
    } catch (const CorvaneException &failure) {
        return failure.GetMessage();
    }
}

TString MDXConnection::FormatSelect(
    const TString &columns, const TString &rows, const TString &cube, const TString &slicer) const
{
    return GetMDXDialect().FormatSelect(columns, rows, cube, slicer);
}

TString MDXConnection::FormatProperty(MDXMemberProperty property) const
{
    return GetMDXDialect().FormatProperty(property);
}

TString MDXConnection::FormatSolveOrder() const
{
    return GetMDXDialect().FormatSolveOrder();
}

TString MDXConnection::MangleIdentifier(const TString &name) const
{
    return GetMDXDialect().QuoteIdentifier(name);
}

void MDXConnection::InterpretMetadata(const std::vector<MetadataRecord> &records)
{
    // Replaces the records of an earlier call; the changes below are made to this copy, not to the
    // caller's list.
    m_cube = records;
    for (MetadataRecord &record : m_cube) {
        // A parent the server supplied is kept. The dimension's name is read now, so
        // SetNameOfMeasuresDimension must be called first; a later change does not refile these
        // measures.
        if (record.GetClass() == MetadataRecordClass::Measure && !record.HasParentName())
            record.SetParentName(QualifiedName({m_measuresDimension}));
    }
}

std::vector<MetadataRecord> MDXConnection::GetCubeRecords(MetadataRecordClass recordClass) const
{
    std::vector<MetadataRecord> found;
    for (const MetadataRecord &record : m_cube) {
        if (record.GetClass() == recordClass)
            found.push_back(record);
    }
    return found;
}
