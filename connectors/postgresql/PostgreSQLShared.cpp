/*
 * Builds and runs server-variable queries, and reads the collation locale and probes temporary
 * tables when a connection is set up. ShowStatement only makes the text, while ReadServerVariable
 * runs whatever statement it is given, so a caller can pair the two or bring its own query. No
 * state is kept here; everything goes through the connection passed in.
 */
#include "connectors/postgresql/PostgreSQLShared.h"

#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

namespace PostgreSQLShared {

TString ShowStatement(const TString &name)
{
    // Works on a copy because replace changes the string in place; a"b becomes show "a""b".
    TString quoted = name;
    quoted.replace(u"\"", u"\"\"");
    return TString(u"show \"") + quoted + u"\"";
}

DataValue ReadServerVariable(const DataConnection &connection, const TString &statement, const TString &name,
    DataType type, const Collation &collation, size_t position)
{
    MetadataRecord column(MetadataRecordClass::Column, name, 0, type);
    column.SetOrdinal(0);
    column.SetCollation(collation);
    const RefCntPtr<TupleSource> rows =
        connection.GetProtocol()->RunQuery(RawQuery(statement, false, false, false, true), {column});

    // Set before the fetch, so a null result and an empty one both end as a NULL that still
    // carries the requested type.
    DataValue value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, type);
    if (rows && rows->HasMoreTuples())
        value = rows->NextTuple()->GetDataValue(position);
    LogMessage(TLog::Information, TString(u"server variable \"") + name + u"\" = " + DataValueFormatter::Format(value));
    return value;
}

TString DetectServerLocale(const DataConnection &connection, const char16_t *className)
{
    // Only DataSourceException leads to the fallback locale; any other exception passes through to
    // the caller.
    try {
        const TString locale = connection.GetServerVariable(TString(u"lc_collate"), DT_STRING).GetString();
        LogMessage(TLog::Information, TString(u"Server collation \"") + locale + u"\" detected.");
        return locale;
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, TString(className) + u":  Unable to discover collation.");
        return TString(u"en-US");
    }
}

void ProbeTemporaryTables(SQLConnection &connection)
{
    connection.CheckSelectIntoCapability({}, TString(u"(SELECT 1 AS COL) AS CHECKTEMP"));
    connection.CheckCreateTempTableCapability();
}

} // namespace PostgreSQLShared
