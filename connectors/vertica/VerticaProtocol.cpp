#include "connectors/vertica/VerticaProtocol.h"

#include "connectors/vertica/VerticaConnection.h"
#include "connectors/vertica/VerticaDialect.h"
#include "connectors/vertica/VerticaODBCProtocol.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OLEDBConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>
#include <set>

namespace {

constexpr int kOLEDBBoolean = 11;

RawQuery OledbCatalogQuery(const TString &text)
{
    return RawQuery(text, false, false, false, true);
}

// Without case: servers that fold unquoted names give the labels in their own case.
int FirstColumnNamed(const TupleSource &rows, const char16_t *name)
{
    for (unsigned column = 0; column < rows.GetColumnCount(); ++column) {
        if (rows.GetColumnKey(column).GetLeafValue().EqualsNoCase(name))
            return static_cast<int>(column);
    }
    return -1;
}

// The schemas of the enumerated tables: catalog, schema and table of each row, the first set
// component of a name with more than one.
std::set<TString> SchemasOf(const RefCntPtr<TupleSource> &rows)
{
    std::set<TString> schemas;
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (!row)
            continue;
        QualifiedName table;
        for (std::size_t column = 0; column < 3 && column < row->GetValueCount(); ++column) {
            const DataValue &value = row->GetDataValue(column);
            if (value.GetStringIfText() && !value.GetString().empty())
                table.PushValue(value.GetString());
        }
        if (table.GetCount() > 1)
            schemas.insert(table.GetRootValue());
    }
    return schemas;
}

// The attributes of the projection log: no secret, in the extras neither.
TString DescribeForLog(const AttributeMap &attributes)
{
    AttributeMap shown = attributes;
    shown.erase(DataConnectionAttrs::attrPassword);
    TString text;
    for (const auto &[key, value] : ConnectionSecrets::Redact(shown)) {
        if (!text.empty())
            text += u" ";
        text += key + u"=\"" + value + u"\"";
    }
    return text;
}

} // namespace

VerticaProtocol::VerticaProtocol(const AttributeMap &attributes) : SQLOLEDBProtocol(attributes, &VerticaOLEDBDSBuilder)
{
    SetBaseDialect(VerticaDialect::Singleton());
    LogConnection();
}

VerticaProtocol::~VerticaProtocol()
{
    // Purging throws nothing here; the weak holders must see the protocol gone before the link
    // closes.
    PurgeCachedData();
    GetWeakPointer()->Clear();
}

RefCntPtr<IProtocol> VerticaProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new VerticaProtocol(attributes);
}

void VerticaProtocol::VerticaOLEDBDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    using Keys = ODBCConnectStringConstants;
    const std::vector<const char16_t *> kept = VerticaODBCProtocol::KeptAttributes();
    std::map<TString, TString> defaults{{TString(Keys::KEY_DRIVER), TString(VerticaConstants::sVerticaDriver)}};
    TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, defaults, kept, extras);

    std::vector<TString> built;
    const auto add = [&built](const char16_t *key, const TString &value) {
        built.push_back(Protocol::FormatKeyValuePair(TString(key), value));
    };
    add(OLEDBConnectStringConstants::KEY_PROVIDER, TString(OLEDBConnectStringConstants::VALUE_ODBC_PROVIDER));
    add(Keys::KEY_DRIVER, defaults[TString(Keys::KEY_DRIVER)]);
    add(u"READONLY", TString(u"0"));
    add(Keys::KEY_DATABASE, LookupString(attributes, DataConnectionAttrs::attrDatabase));
    add(Keys::KEY_SERVER, LookupString(attributes, DataConnectionAttrs::attrServer));
    add(Keys::KEY_PORT, LookupString(attributes, DataConnectionAttrs::attrPort));
    add(Keys::KEY_UID, LookupString(attributes, DataConnectionAttrs::attrUsername));
    add(Keys::KEY_PWD, LookupString(attributes, DataConnectionAttrs::attrPassword));
    add(OLEDBConnectStringConstants::KEY_OLEDBSERVICES, TString(OLEDBConnectStringConstants::VALUE_NOPOOLING));
    // The extras are ODBC text: each of their pairs is written the OLE DB way, so that a value
    // with ';' or braces stays one value.
    for (const ConnectStringPair &pair : ODBCConnectString::Parse(extras))
        built.push_back(Protocol::FormatKeyValuePair(pair.key, pair.value));
    parts.insert(parts.end(), built.begin(), built.end());
    Protocol::RestrictConnectionInfo(attributes, kept);
}

void VerticaProtocol::InitSession()
{
    SQLOLEDBProtocol::InitSession();
    VerticaODBCProtocol::ReadSessionID(*this);
}

void VerticaProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    const std::set<TString> schemas = SchemasOf(EnumerateTables(attributes));
    names.assign(schemas.begin(), schemas.end());
}

std::int64_t VerticaProtocol::CountSchemas(const AttributeMap &attributes)
{
    return static_cast<std::int64_t>(SchemasOf(EnumerateTables(attributes)).size());
}

std::int64_t VerticaProtocol::CountTables(const AttributeMap &attributes)
{
    const RefCntPtr<TupleSource> rows = EnumerateTables(attributes);
    std::int64_t count = 0;
    while (rows && rows->HasMoreTuples()) {
        rows->NextTuple();
        ++count;
    }
    return count;
}

void VerticaProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    LogMessage(TLog::Information, TString(u"VerticaProtocol: Begin ReadMetadataImpl"));
    SQLOLEDBProtocol::ReadMetadataImpl(attributes, records);
    const bool oneCharacterStrings = std::any_of(records.begin(), records.end(), [](const MetadataRecord &record) {
        return record.GetLocalType() == DT_STRING && record.HasWidth() && record.GetWidth() == 1;
    });
    if (!oneCharacterStrings)
        return;

    const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    const TString table = LookupString(attributes, DataConnectionAttrs::attrTablename);
    std::map<TString, TString> types;
    if (ReadColumnTypes(schema, table, types)) {
        for (MetadataRecord &record : records) {
            const auto type = types.find(record.GetRemoteName());
            if (type != types.end() && type->second.EqualsNoCase(u"Boolean")) {
                record.SetRemoteType(kOLEDBBoolean);
                record.SetLocalType(DT_BOOLEAN);
            }
        }
    } else {
        LogMessage(TLog::Information,
            TString(u"Unable to inspect column attributes for the table/view. Boolean columns may have incorrect "
                    u"type information."));
    }
    if (VerticaConnection::GetLogProjectionQueries())
        LogProjections(schema, table);
}

bool VerticaProtocol::ReadColumnTypes(const TString &schema, const TString &table, std::map<TString, TString> &types)
{
    const BaseDialect &dialect = *GetBaseDialect();
    const auto query = [&](const char16_t *catalog) {
        return RunQuery(OledbCatalogQuery(TFormatString(TString(u"select COLUMN_NAME, DATA_TYPE from V_CATALOG.") +
                            catalog + u" where TABLE_SCHEMA=%1 and TABLE_NAME=%2")
                                              .arg(dialect.QuoteStringLiteral(schema))
                                              .arg(dialect.QuoteStringLiteral(table))),
            {});
    };
    RefCntPtr<TupleSource> rows;
    try {
        rows = query(u"COLUMNS");
    } catch (const DataSourceException &) {
        LogMessage(TLog::Information, TString(u"Column attributes cannot be read from V_CATALOG.COLUMNS."));
        try {
            rows = query(u"VIEW_COLUMNS");
        } catch (const DataSourceException &) {
            LogMessage(TLog::Warning, TString(u"Column attributes cannot be read from V_CATALOG.VIEW_COLUMNS."));
            return false;
        }
    }
    if (!rows)
        return false;
    const int nameColumn = FirstColumnNamed(*rows, u"COLUMN_NAME");
    const int typeColumn = FirstColumnNamed(*rows, u"DATA_TYPE");
    if (nameColumn < 0 || typeColumn < 0)
        return true;
    while (rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (!row || row->GetValueCount() <= static_cast<std::size_t>(std::max(nameColumn, typeColumn)))
            continue;
        types[row->GetDataValue(static_cast<std::size_t>(nameColumn)).GetString()] =
            row->GetDataValue(static_cast<std::size_t>(typeColumn)).GetString();
    }
    return true;
}

void VerticaProtocol::LogProjections(const TString &schema, const TString &table)
{
    const BaseDialect &dialect = *GetBaseDialect();
    const TString name = dialect.QuoteStringLiteral(schema.empty() ? table : schema + u"." + table);
    try {
        const RefCntPtr<TupleSource> rows =
            RunQuery(OledbCatalogQuery(TString(u"select get_projections(") + name + u")"), {});
        LogMessage(TLog::Information, TString(u"projections ") + DescribeForLog(GetConnectionInfo()));
        if (!rows)
            return;
        const bool oneText = rows->GetColumnCount() == 1 && rows->GetColumnDataType(0) == DT_STRING;
        while (rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            if (!row)
                continue;
            if (oneText) {
                if (row->GetValueCount() == 1 && row->GetDataValue(0).GetStringIfText()) {
                    TString text = row->GetDataValue(0).GetString();
                    text.replace(u"\r\n", u"\n");
                    LogMessage(TLog::Information, text);
                }
                continue;
            }
            TString line;
            for (std::size_t column = 0; column < row->GetValueCount(); ++column) {
                if (column > 0)
                    line += u"|";
                line += DataValueFormatter::Format(row->GetDataValue(column));
            }
            LogMessage(TLog::Information, line);
        }
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, TString(u"Unable to inspect projections."));
    }
}
