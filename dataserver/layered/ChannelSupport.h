#pragma once

#include "platform/corcore/DataType.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/QueryTableSpace.h"

#include <map>
#include <vector>

class DOMElement;
class DataSource;
class GenericODBCDetectedDialect;
class MetadataRecord;
class ProtocolRef;
class ProtocolState;
class QueryContext;
class TNetworkSession;
class VersionNumber;

// What the channels share: request descriptions and detected dialects for the web channel,
// password scrubbing, change detection, logical-query logging and expansion, and the table space
// and parameters of a layered source for the file channel. None of it keeps state.

// Caption of a parameter to the type the query's own parameter had where the two differed.
using ParameterTypeChanges = std::map<TString, DataType>;

// A request of the web channel, authorised by the signed-in server connection's access token when
// that feature is on and there is one, else by the network session.
HTTPRequestor::RequestInfo MakeWebRequestInfo(TString url, AttributeMap parameters,
    std::map<TString, HTTPRequestor::FileInfo> files, RefCntPtr<TNetworkSession> session);

// The generic ODBC dialect a remote data source's own record describes; null when it carries no
// dialect properties. The caller takes the object.
GenericODBCDetectedDialect *MakeDetectedDialect(const MetadataRecord &record, const VersionNumber &version);

// Masks the secret attributes of the element and of every element below it, so a document can
// be logged.
void RemoveConnectionPasswords(DOMElement &element);

// Whether the protocol's data source was published again after the protocol was made; a
// last-modified value that is not a date-time counts as not modified.
bool IsModifiedSinceCreation(const ProtocolRef &protocol);

// Logs the query under the phase when logical-query detail logging is on.
void LogLogicalQueryPhase(const LogicalQuery::LogicalQuery &query, const TString &phase);

// The query with the data source's relation and the parameters' values put in place. A query
// that cannot be compiled (type 14) comes back with one message per recorded parameter type
// change stacked, so the user sees which parameters the query's own types contradicted.
LogicalQuery::LogicalQuery ExpandLogicalQueryRelation(RefCntPtr<DataSource> dataSource, RefCntPtr<ProtocolState> state,
    RefCntPtr<QueryContext> context, LogicalQuery::LogicalQuery query, RefCntPtr<DataSource> parameters,
    ParameterTypeChanges typeChanges);

// The tables a query function over a layered source may name: the layered class's name and the
// default relation name, each with the columns and measures of the metadata.
QueryTableSpace MakeLayeredQueryTableSpace(const std::vector<MetadataRecord> &metadata);

// The data source's parameters with the query's parameters of the same caption put in their
// place (under the data source's field name); differing types are recorded by caption. Either
// source alone comes back as it is.
RefCntPtr<DataSource> MergeParameterDataSources(
    RefCntPtr<DataSource> first, RefCntPtr<DataSource> second, ParameterTypeChanges &typeChanges);

// The text of a parameter data type, as the messages above name it; empty for other types.
TString ParameterTypeText(DataType type);
