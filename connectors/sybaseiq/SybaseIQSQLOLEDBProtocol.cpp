/*
 * Connects to Sybase IQ through the OLE DB protocol base, lists schemas and tables from
 * SYSCATALOG, and describes columns through a select. The connection parts come from the same
 * ReadSettings as in the ODBC protocol, so server checks, driver search and charset choice are
 * identical. The catalog methods share one path: a query text becomes a RawQuery, RunQuery returns
 * rows, and TextOf turns their cells into strings.
 */
#include "connectors/sybaseiq/SybaseIQSQLOLEDBProtocol.h"

#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/sybaseiq/SybaseIQDialect.h"
#include "connectors/sybaseiq/SybaseIQODBCProtocol.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"

namespace {

// Both catalog listings build their query here, so they run with the same flags.
RawQuery SybaseIQCatalogQuery(const TString &text)
{
    return RawQuery(text, false, false, false, true);
}

TString TextOf(const Tuple &row, std::size_t column)
{
    // The column count is tested first so that GetDataValue is not asked for a cell the row lacks.
    // A missing cell and a special value both become an empty string.
    if (column >= row.GetValueCount() || row.GetDataValue(column).IsSpecial())
        return TString();
    return row.GetDataValue(column).GetString();
}

} // namespace

SybaseIQSQLOLEDBProtocol::SybaseIQSQLOLEDBProtocol(const AttributeMap &attributes)
    : SQLOLEDBProtocol(attributes, &SybaseIQOLEDBDSBuilder)
{
    // The dialect belongs to its Singleton, not to this protocol, so the destructor does not
    // release it.
    SetBaseDialect(SybaseIQDialect::Singleton());
    LogConnection();
}

SybaseIQSQLOLEDBProtocol::~SybaseIQSQLOLEDBProtocol()
{
    // Purging throws nothing here; the weak holders must see the protocol gone before the link
    // closes.
    PurgeCachedData();
    GetWeakPointer()->Clear();
}

RefCntPtr<IProtocol> SybaseIQSQLOLEDBProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new SybaseIQSQLOLEDBProtocol(attributes);
}

void SybaseIQSQLOLEDBProtocol::SybaseIQOLEDBDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // The call can throw on a bad server or port, before parts is changed, and it writes the
    // located driver back into attributes.
    const SybaseIQODBCProtocol::Settings settings = SybaseIQODBCProtocol::ReadSettings(attributes, false);
    std::vector<TString> built;
    const auto add = [&built](const char16_t *key, const TString &value) {
        built.push_back(Protocol::FormatKeyValuePair(TString(key), value));
    };
    add(u"DRIVER", TString(u"{") + settings.driver + u"}");
    add(u"ServerName", LookupString(attributes, DataConnectionAttrs::attrDatabase));
    add(u"CommLinks", settings.commLinks);
    if (settings.charset != SybaseIQConstants::valueCharsetDefault)
        add(u"CHARSET", settings.charset);
    add(u"Integrated", TString(settings.integrated ? u"YES" : u"NO"));
    if (!settings.integrated) {
        add(u"UID", LookupString(attributes, DataConnectionAttrs::attrUsername));
        add(u"PWD", LookupString(attributes, DataConnectionAttrs::attrPassword));
    }
    parts.insert(parts.end(), built.begin(), built.end());
    // Restricting must follow the lookups above, since it cuts the attributes down to the kept
    // list.
    Protocol::RestrictConnectionInfo(attributes, settings.kept);
}

void SybaseIQSQLOLEDBProtocol::EnumerateSchemas(const AttributeMap &, std::vector<TString> &names)
{
    const RefCntPtr<TupleSource> rows =
        RunQuery(SybaseIQCatalogQuery(TString(u"SELECT DISTINCT creator FROM SYSCATALOG ORDER BY LOWER(creator)")), {});
    // Without a row source the loop does not run and names stays as it was; a null row is skipped.
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row)
            names.push_back(TextOf(*row, 0));
    }
}

RefCntPtr<TupleSource> SybaseIQSQLOLEDBProtocol::EnumerateTables(const AttributeMap &attributes)
{
    const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    TString query(u"SELECT creator, tname, tabletype FROM SYSCATALOG");
    // The schema is compared as a value, so it is written as a string literal and not as a quoted
    // name: a'b becomes 'a''b'. With an empty schema the condition is left out and the tables of
    // every creator are listed.
    if (!schema.empty())
        query += TString(u" WHERE creator = ") + SybaseIQDialect::Singleton()->QuoteStringLiteral(schema);
    query += u" ORDER BY creator, tname";
    const RefCntPtr<TupleSource> rows = RunQuery(SybaseIQCatalogQuery(query), {});
    std::vector<QualifiedName> tables;
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        // The order of the parts matters: creator first, as the schema, then the table name.
        if (row)
            tables.push_back(QualifiedName(std::vector<TString>{TextOf(*row, 0), TextOf(*row, 1)}));
    }
    return MakeEnumerateTablesTupleSource(tables);
}

void SybaseIQSQLOLEDBProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    // The column description takes the same route and the same dialect as in SybaseIQODBCProtocol,
    // so a change to the dialect's select affects both protocols.
    ConnectorProtocol::ReadMetadataThroughSelect(*this, *SybaseIQDialect::Singleton(), attributes, records);
}
