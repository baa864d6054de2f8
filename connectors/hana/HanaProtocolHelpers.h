#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"

#include <vector>

class MetadataRecord;
class Protocol;
class QualifiedName;
class RawQuery;
class TupleSource;

// What both SAP HANA protocols and the HANA connection ask of the server's own catalogue (the
// SYS views, the modelling catalogue's dimension view, the session's connection id) and the
// impersonation statement a session starts with. Every text from outside is written into a
// statement as the contents of a string literal (quotes doubled, a NUL refused with type 14).
namespace HanaProtocolHelpers {

// The query through the session's native-query cache; commands, and every query of an external
// protocol server, run uncached.
RefCntPtr<TupleSource> RunCachedQuery(
    Protocol &protocol, const RawQuery &query, const std::vector<MetadataRecord> &columns);

// The schema names, only those the Schema attribute matches as a LIKE pattern (in upper case)
// when it is set.
void EnumerateSchemas(Protocol &protocol, const AttributeMap &attributes, std::vector<TString> &names);
// Tables and views (without hierarchies and "/olap" views) of the Schema attribute, and, with
// capability 21, the valid public synonyms of tables and views, as one-part names.
RefCntPtr<TupleSource> EnumerateTables(Protocol &protocol, const AttributeMap &attributes);
// The OLAP or CALC view type of the view the Table and Schema attributes name; no row for any
// other object.
RefCntPtr<TupleSource> QueryViewType(Protocol &protocol, const AttributeMap &attributes);
// The schema and object of a valid public synonym of a table or view; false (outputs untouched)
// when there is none or its catalogue query fails.
bool MapPublicSynonym(Protocol &protocol, const TString &synonym, TString &schema, TString &object);
// The dimension view's rows of the view: name, caption, dimension, aggregator, description.
RefCntPtr<TupleSource> QueryDimensionView(Protocol &protocol, const QualifiedName &view);
// Drops the column records an analytic or calculation view of "_SYS_BIC" hides, unless
// capability 300 is on.
void FilterHiddenColumns(Protocol &protocol, const AttributeMap &attributes, std::vector<MetadataRecord> &records);
// Appends the table's key records; a failure is logged and the records read before it stay.
void ReadForeignKeys(Protocol &protocol, const AttributeMap &attributes, std::vector<MetadataRecord> &records);
void ReadPrimaryKeys(Protocol &protocol, const AttributeMap &attributes, std::vector<MetadataRecord> &records);
// The session's connection id (uncached); null when it cannot be told.
DataValue QueryCurrentSessionId(Protocol &protocol);
// Runs the session as the impersonated user when the data source asks for database
// impersonation; once per session.
void EstablishImpersonationContext(Protocol &protocol);
// The two SAML workgroup modes, which the connection string serves.
bool IsSAMLImpersonation(const TString &workgroupAuthMode);

} // namespace HanaProtocolHelpers
