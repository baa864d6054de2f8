// The SAP HANA catalogue routines over a scripted driver manager: each statement as sent, values
// from outside quoted, answers from the session's cache, hidden view columns, keys, the session
// id and the impersonation of a session.
#include "connectors/hana/HanaProtocolHelpers.h"
#include "connectors/hana/HanaDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/hana/HanaScriptedApi.h"

#include <gtest/gtest.h>

namespace HanaHelpersTests {

using namespace HanaTest;
namespace Attrs = DataConnectionAttrs;

// Any ODBC protocol serves the routines; this one opens its link to the scripted driver.
class CatalogueProtocol : public SQLODBCProtocol
{
public:
    // The callback adds the driver to the parts of the connection string, which is all this
    // protocol contributes to opening the link.
    explicit CatalogueProtocol(const AttributeMap &attributes)
        : SQLODBCProtocol(attributes,
              [](AttributeMap &, std::vector<TString> &parts) { parts.push_back(TString(u"DRIVER={HDBODBC}")); })
    {
        // Gives the generic ODBC protocol HANA's dialect, so the routines under test work with the
        // same dialect as a HANA connection.
        SetBaseDialect(HanaDialect::Singleton());
    }
};

// The %1 stands once in the branch for synonyms of tables and once in the branch for synonyms of
// views, so one arg call fills both. An empty argument leaves the statement without extra
// conditions; any other must end in a line break, since UNION or the end of the text follows
// directly.
const TString kSynonymsPart =
    TString(u"UNION  \nSELECT \"S\".\"SYNONYM_NAME\", NULL \nFROM \"SYS\".\"TABLES\" \"T\", "
            u"\"SYS\".\"SYNONYMS\" \"S\" \nWHERE \"S\".\"OBJECT_SCHEMA\" = "
            u"\"T\".\"SCHEMA_NAME\" \nAND \"S\".\"OBJECT_TYPE\" = 'TABLE' \nAND "
            u"\"S\".\"OBJECT_NAME\" = \"T\".\"TABLE_NAME\" \nAND \"S\".\"SCHEMA_NAME\" = "
            u"'PUBLIC' \nAND \"S\".\"IS_VALID\" = 'TRUE' \n%1UNION \nSELECT "
            u"\"S\".\"SYNONYM_NAME\", NULL \nFROM \"SYS\".\"VIEWS\" \"T\", \"SYS\".\"SYNONYMS\" "
            u"\"S\" \nWHERE VIEW_TYPE<>'HIERARCHY' \nAND \"S\".\"OBJECT_SCHEMA\" = "
            u"\"T\".\"SCHEMA_NAME\" \nAND \"S\".\"OBJECT_TYPE\" = 'VIEW' \nAND "
            u"\"S\".\"OBJECT_NAME\" = \"T\".\"VIEW_NAME\" \nAND \"S\".\"SCHEMA_NAME\" = "
            u"'PUBLIC' \nAND \"S\".\"IS_VALID\" = 'TRUE' \n%1");

class HanaCatalogue : public HanaSessionTest
{
protected:
    // Each call gives a new protocol with its own capabilities, but the query cache belongs to the
    // session. A new protocol alone does not make a repeated statement go out again.
    RefCntPtr<CatalogueProtocol> NewProtocol(const AttributeMap &extra = {})
    {
        RefCntPtr<CatalogueProtocol> protocol(new CatalogueProtocol(HanaAttributesWith(extra)));
        return protocol;
    }
    // Needed wherever a test sends the same statement again and expects a new answer or a failure
    // from the script.
    void ClearCache() { m_session->GetQueryCacheService()->Clear(); }

    static std::vector<TString> Schemas(Protocol &protocol, const AttributeMap &attributes)
    {
        // A new list for each call, so the size a test sees comes from that call alone.
        std::vector<TString> names;
        ::HanaProtocolHelpers::EnumerateSchemas(protocol, attributes, names);
        return names;
    }
    // Each row's schema and table, "-" for none.
    static std::vector<TString> TableRows(TupleSource &rows)
    {
        // Reading uses up the source, so it can be listed only once. The schema is taken from
        // position 1 and the table from position 2, although the statement selects the table name
        // first: EnumerateTables has rearranged the values.
        std::vector<TString> names;
        while (rows.HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows.NextTuple();
            // The pointer is null when the value is not text, which is how a synonym's missing
            // schema becomes "-".
            const TString *schema = row->GetDataValue(1).GetStringIfText();
            const TString *table = row->GetDataValue(2).GetStringIfText();
            names.push_back((schema ? *schema : TString(u"-")) + u"." + (table ? *table : TString(u"-")));
        }
        return names;
    }
};

TEST_F(HanaCatalogue, SchemasAreListedWithTheQuotedPatternAndRepeatsComeFromTheCache)
{
    const RefCntPtr<CatalogueProtocol> protocol = NewProtocol();
    // Three rows with a null in the middle: the null name is skipped, and the reading goes on to
    // _SYS_BIC behind it.
    m_api.answers = {{u"\"SYS\".\"SCHEMAS\"", HanaScriptedApi::Texts(1, {{T(u"SALES")}, {kNull}, {T(u"_SYS_BIC")}})}};
    EXPECT_EQ(Schemas(*protocol, {}), (std::vector<TString>{TString(u"SALES"), TString(u"_SYS_BIC")}));
    EXPECT_EQ(m_api.LastWith(u"SCHEMAS"), u"SELECT \"SCHEMA_NAME\" \nFROM \"SYS\".\"SCHEMAS\" \n");

    // The same statement again: the cache answers, nothing is sent.
    EXPECT_EQ(Schemas(*protocol, {}).size(), 2u);
    // Two calls and one statement, which shows that the second list came from the cache.
    EXPECT_EQ(m_api.Executed(u"SCHEMAS"), 1);

    Schemas(*protocol, {{Attrs::attrSchema, u"O'B%"}});
    // The quote in O'B% is doubled, while the percent sign is kept as a wildcard. UPPER on both
    // sides makes the match ignore case.
    EXPECT_EQ(m_api.LastWith(u"SCHEMAS"),
        u"SELECT \"SCHEMA_NAME\" \nFROM \"SYS\".\"SCHEMAS\" \nWHERE UPPER(\"SCHEMA_NAME\") LIKE UPPER('O''B%') \n");

    // A NUL never reaches the server.
    try {
        // The length 3 is given explicitly, because a string built from the bare literal would end
        // at the NUL and hold only A.
        Schemas(*protocol, {{Attrs::attrSchema, TString(std::u16string(u"A\0B", 3))}});
        ADD_FAILURE() << "sent";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 14);
    }
    // The plain listing and the O'B% pattern make two; the name with the NUL was refused before a
    // third statement was sent.
    EXPECT_EQ(m_api.Executed(u"SCHEMAS"), 2);
}

TEST_F(HanaCatalogue, TablesViewsAndSynonymsAreOneStatement)
{
    const RefCntPtr<CatalogueProtocol> protocol = NewProtocol();
    // The key occurs in every form of the statement, with or without synonyms and conditions, so
    // one answer serves all three calls.
    m_api.answers = {{u"\"SYS\".\"TABLES\"",
        HanaScriptedApi::Texts(2, {{T(u"ORDERS"), T(u"SALES")}, {T(u"SALES_SYN"), kNull}, {T(u"V"), T(u"_SYS_BIC")}})}};
    // The part that is sent in any case. Hierarchy views are left out, as are views whose names
    // end in /olap.
    const TString bare = u"SELECT \"TABLE_NAME\", \"SCHEMA_NAME\" \nFROM \"SYS\".\"TABLES\" \nUNION \nSELECT "
                         u"\"VIEW_NAME\", \"SCHEMA_NAME\" \nFROM \"SYS\".\"VIEWS\" \nWHERE \"VIEW_TYPE\"<>'HIERARCHY' "
                         u"\nAND \"VIEW_NAME\" NOT LIKE '%/olap' \n";

    // Capability 21 decides whether public synonyms are added to the listing; without it the
    // statement ends after the views.
    protocol->SetCapability(21, false);
    RefCntPtr<TupleSource> rows = ::HanaProtocolHelpers::EnumerateTables(*protocol, {});
    EXPECT_EQ(m_api.LastWith(u"\"SYS\".\"TABLES\""), bare);
    // A synonym's row has no schema: a one-part name.
    EXPECT_EQ(TableRows(*rows),
        (std::vector<TString>{TString(u"SALES.ORDERS"), TString(u"-.SALES_SYN"), TString(u"_SYS_BIC.V")}));

    protocol->SetCapability(21, true);
    ::HanaProtocolHelpers::EnumerateTables(*protocol, {});
    // With no schema or table given, the placeholder is filled with nothing, and the synonym
    // branches keep only their fixed conditions.
    EXPECT_EQ(m_api.LastWith(u"\"SYS\".\"TABLES\""), bare + TFormatString(kSynonymsPart).arg(TString()));

    ::HanaProtocolHelpers::EnumerateTables(*protocol, {{Attrs::attrSchema, u"S'1"}, {Attrs::attrTablename, u"%O'%"}});
    // The schema is tested on the table or view behind the synonym, the name on the synonym
    // itself. S'1 must match exactly, while %O'% is a pattern and ignores case; both have their
    // quote doubled.
    const TString synonymConditions =
        u"AND \"T\".\"SCHEMA_NAME\" = 'S''1'\nAND UPPER(\"S\".\"SYNONYM_NAME\") LIKE UPPER('%O''%') \n";
    // The same two conditions appear in every branch but are joined differently: the tables branch
    // has none of its own and starts with WHERE, while the views branch already has its type
    // condition and goes on with AND.
    EXPECT_EQ(m_api.LastWith(u"\"SYS\".\"TABLES\""),
        TString(u"SELECT \"TABLE_NAME\", \"SCHEMA_NAME\" \nFROM \"SYS\".\"TABLES\" \nWHERE \"SCHEMA_NAME\" = "
                u"'S''1'\nAND UPPER(\"TABLE_NAME\") LIKE UPPER('%O''%') \nUNION \nSELECT \"VIEW_NAME\", "
                u"\"SCHEMA_NAME\" \nFROM \"SYS\".\"VIEWS\" \nWHERE \"VIEW_TYPE\"<>'HIERARCHY' \nAND \"SCHEMA_NAME\" = "
                u"'S''1'\nAND UPPER(\"VIEW_NAME\") LIKE UPPER('%O''%')\nAND \"VIEW_NAME\" NOT LIKE '%/olap' \n") +
            TFormatString(kSynonymsPart).arg(synonymConditions));
}

TEST_F(HanaCatalogue, ViewTypeDimensionViewAndSynonymStatements)
{
    const RefCntPtr<CatalogueProtocol> protocol = NewProtocol();
    ::HanaProtocolHelpers::QueryViewType(
        *protocol, {{Attrs::attrSchema, u"_SYS_BIC"}, {Attrs::attrTablename, u"p/V'1"}});
    // Only OLAP and CALC views are asked for, so a plain view gives no row, just as a table does.
    EXPECT_EQ(m_api.LastWith(u"VIEW_TYPE"),
        u"SELECT VIEW_TYPE FROM SYS.VIEWS WHERE VIEW_NAME = 'p/V''1' AND "
        u"SCHEMA_NAME = '_SYS_BIC' AND VIEW_TYPE IN ('OLAP', 'CALC')");
    ::HanaProtocolHelpers::QueryDimensionView(*protocol, QualifiedName({TString(u"_SYS_BIC"), TString(u"p/V'1")}));
    // The name is compared in two spellings, with a slash and with a double colon between package
    // and cube, and the quoted value has to appear in both.
    EXPECT_EQ(m_api.LastWith(u"BIMC"),
        u" MDX SELECT COLUMN_NAME, COLUMN_CAPTION, DIMENSION_UNIQUE_NAME, MEASURE_AGGREGATOR, DESC_NAME FROM "
        u"BIMC_DIMENSION_VIEW WHERE ((CATALOG_NAME || '/' || CUBE_NAME) = 'p/V''1' OR (CATALOG_NAME || '::' || "
        u"CUBE_NAME) = 'p/V''1')");

    struct Case
    {
        const char *name;
        std::vector<std::vector<Cell>> rows;
        bool mapped;
    };
    // Only the first row counts: the spaces around _SYS_BIC and p/V are trimmed and the second
    // row, X and Y, is ignored. A schema of blanks alone is empty after trimming and so counts as
    // no mapping, like a null object.
    const Case cases[] = {
        {"a valid synonym, trimmed", {{T(u" _SYS_BIC "), T(u"p/V ")}, {T(u"X"), T(u"Y")}}, true},
        {"a blank object schema", {{T(u"  "), T(u"V")}}, false},
        {"a null object", {{T(u"S"), kNull}}, false},
        {"no synonym", {}, false},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // All cases send the same statement, so without this the first answer would be repeated
        // from the cache for the rest.
        ClearCache();
        m_api.answers = {{u"SYS.SYNONYMS", HanaScriptedApi::Texts(2, entry.rows)}};
        // Start values that no answer contains, to show that both outputs are written on success
        // only and never one without the other.
        TString schema = u"untouched", object = u"untouched";
        EXPECT_EQ(::HanaProtocolHelpers::MapPublicSynonym(*protocol, TString(u"SY'N"), schema, object), entry.mapped);
        EXPECT_EQ(schema, entry.mapped ? u"_SYS_BIC" : u"untouched");
        EXPECT_EQ(object, entry.mapped ? u"p/V" : u"untouched");
    }
    EXPECT_EQ(m_api.LastWith(u"SYS.SYNONYMS"),
        u"SELECT S.OBJECT_SCHEMA, S.OBJECT_NAME\nFROM SYS.SYNONYMS S\nWHERE S.OBJECT_TYPE IN ('TABLE','VIEW')\nAND "
        u"S.SCHEMA_NAME = 'PUBLIC'\nAND S.IS_VALID = 'TRUE'\nAND S.SYNONYM_NAME = 'SY''N'");

    ClearCache();
    m_api.failures = {{u"SYS.SYNONYMS", {u"42000", 259, u"[CorTest] invalid table name"}}};
    TString schema, object;
    // A refused statement is treated like a missing synonym: the routine returns false and logs
    // one line instead of raising the failure to its caller.
    EXPECT_FALSE(::HanaProtocolHelpers::MapPublicSynonym(*protocol, TString(u"S"), schema, object));
    EXPECT_EQ(
        m_log.LinesWith("HanaProtocolHelpers::MapPublicSynonym: Error mapping public synonym to table or view: "), 1)
        << m_log.Text();
}

TEST_F(HanaCatalogue, HiddenColumnsOfAnalyticViewsAreDropped)
{
    // Two targets for the same synonym. Only the one in _SYS_BIC leads on to the view's column
    // list; the one in SALES leaves every column in place.
    const Result synonymToBic = HanaScriptedApi::Texts(2, {{T(u"_SYS_BIC"), T(u"p/V")}});
    const Result synonymElsewhere = HanaScriptedApi::Texts(2, {{T(u"SALES"), T(u"V")}});
    const Result olap = HanaScriptedApi::Texts(1, {{T(u"OLAP")}});
    const Result noView = HanaScriptedApi::Texts(1, {});
    // Names: A, and its description a; B whose description is itself; a null name with the
    // description ONLY_DESC.
    const Result dimensions = HanaScriptedApi::Texts(5,
        {{T(u"A"), T(u"cap"), T(u"[D]"), T(u"1"), T(u"a")}, {T(u"B"), kNull, kNull, kNull, T(u"B")},
            {kNull, kNull, kNull, kNull, T(u"ONLY_DESC")}});
    // Four columns instead of the five the reader expects, so even A, which stands in the row,
    // does not count as visible.
    const Result shortRows = HanaScriptedApi::Texts(4, {{T(u"A"), T(u"cap"), T(u"[D]"), T(u"1")}});
    const Result noRows = HanaScriptedApi::Texts(5, {});
    // C appears in no dimension row and is the one column to be hidden. The others cover the ways
    // to stay: by name, by description, as row.count, and as a record that is not a column.
    const std::vector<TString> all = {TString(u"A"), TString(u"a"), TString(u"B"), TString(u"C"), TString(u"row.count"),
        TString(u"ONLY_DESC"), TString(u"key")};

    struct Case
    {
        const char *name;
        AttributeMap attributes;
        // Passed to capability 300, which switches the filter off altogether.
        bool keepHidden;
        std::vector<std::pair<TString, Result>> answers;
        std::vector<TString> kept;
    };
    const AttributeMap inBic = {{Attrs::attrSchema, u"_SYS_BIC"}, {Attrs::attrTablename, u"p/V"}};
    const AttributeMap bySynonym = {{Attrs::attrTablename, u"V_SYN"}};
    // A stays by its name, a as A's description, B by both and ONLY_DESC by its description alone;
    // C is left over and removed. When the dimension query gives nothing usable, every ordinary
    // column goes and just row.count and the key remain. Without an OLAP or CALC view the same
    // dimension rows have no effect.
    const std::vector<Case> cases = {
        {"capability 300 keeps every column", inBic, true, {{u"VIEW_TYPE", olap}, {u"BIMC", dimensions}}, all},
        {"a table outside any view", inBic, false, {{u"VIEW_TYPE", noView}, {u"BIMC", dimensions}}, all},
        {"the view's hidden columns go", inBic, false, {{u"VIEW_TYPE", olap}, {u"BIMC", dimensions}},
            {TString(u"A"), TString(u"a"), TString(u"B"), TString(u"row.count"), TString(u"ONLY_DESC"),
                TString(u"key")}},
        {"a synonym into _SYS_BIC", bySynonym, false,
            {{u"SYS.SYNONYMS", synonymToBic}, {u"VIEW_TYPE", olap}, {u"BIMC", dimensions}},
            {TString(u"A"), TString(u"a"), TString(u"B"), TString(u"row.count"), TString(u"ONLY_DESC"),
                TString(u"key")}},
        {"a synonym elsewhere", bySynonym, false,
            {{u"SYS.SYNONYMS", synonymElsewhere}, {u"VIEW_TYPE", olap}, {u"BIMC", dimensions}}, all},
        {"a row of four values ends the reading", inBic, false, {{u"VIEW_TYPE", olap}, {u"BIMC", shortRows}},
            {TString(u"row.count"), TString(u"key")}},
        {"a view without rows", inBic, false, {{u"VIEW_TYPE", olap}, {u"BIMC", noRows}},
            {TString(u"row.count"), TString(u"key")}},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The cases repeat the same statements with different answers, so the cache must be
        // emptied before each.
        ClearCache();
        const RefCntPtr<CatalogueProtocol> protocol = NewProtocol();
        protocol->SetCapability(300, entry.keepHidden);
        m_api.answers = entry.answers;
        std::vector<MetadataRecord> records;
        for (const TString &name : all) {
            // The key is the only record that is not a column. No dimension row lists it, so it
            // shows that the filter looks at the record's class before its name.
            const MetadataRecordClass recordClass =
                name == u"key" ? MetadataRecordClass::ForeignKey : MetadataRecordClass::Column;
            records.emplace_back(recordClass, name, 130, DT_STRING);
        }
        // Resolving a synonym replaces the schema and table used for the queries. The copy shows
        // that this is done without changing the caller's attributes.
        const AttributeMap given = entry.attributes;
        ::HanaProtocolHelpers::FilterHiddenColumns(*protocol, entry.attributes, records);
        std::vector<TString> kept;
        for (const MetadataRecord &record : records)
            kept.push_back(record.GetRemoteName());
        EXPECT_EQ(kept, entry.kept);
        EXPECT_EQ(entry.attributes, given);
    }
    // The synonym's view is asked for under its own schema and name.
    EXPECT_NE(m_api.LastWith(u"VIEW_NAME = 'p/V' AND SCHEMA_NAME = '_SYS_BIC'"), u"");
    // At least one line and not an exact count, as C is removed in several of the cases above.
    EXPECT_GE(m_log.LinesWith("HanaProtocolHelpers::FilterHiddenColumns: removing 'C' '[C]'"), 1) << m_log.Text();
}

TEST_F(HanaCatalogue, KeysAreReadAsRecordsAndFailuresKeepWhatWasRead)
{
    const RefCntPtr<CatalogueProtocol> protocol = NewProtocol();
    const AttributeMap table = {{Attrs::attrSchema, u"S'1"}, {Attrs::attrTablename, u"ORDERS"}};
    // The quotes in the second key keep the answers apart: "REFERENTIAL_CONSTRAINTS" contains the
    // word CONSTRAINTS, but not with a quote directly before it.
    m_api.answers = {{u"REFERENTIAL_CONSTRAINTS",
                         {{TextColumn(u"COLUMN_NAME"), TextColumn(u"RS"), TextColumn(u"RT"), TextColumn(u"RC"),
                              TextColumn(u"RN"), IntColumn(u"POSITION")},
                             {{T(u"CUST"), T(u"S2"), T(u"CUSTOMERS"), T(u"ID"), T(u"FK1"), SQLBIGINT(1)}}}},
        {u"\"CONSTRAINTS\"",
            {{TextColumn(u"COLUMN_NAME"), IntColumn(u"POSITION"), TextColumn(u"CONSTRAINT_NAME")},
                {{T(u"ID"), SQLBIGINT(2), T(u"PK1")}}}}};
    // Both routines append to the same list, so the foreign key stands first and the primary key
    // second.
    std::vector<MetadataRecord> records;
    ::HanaProtocolHelpers::ReadForeignKeys(*protocol, table, records);
    ::HanaProtocolHelpers::ReadPrimaryKeys(*protocol, table, records);
    EXPECT_EQ(m_api.LastWith(u"REFERENTIAL"),
        u"SELECT COLUMN_NAME, REFERENCED_SCHEMA_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME, "
        u"REFERENCED_CONSTRAINT_NAME, POSITION\nFROM \"REFERENTIAL_CONSTRAINTS\"\nWHERE SCHEMA_NAME = 'S''1' AND "
        u"TABLE_NAME = 'ORDERS'");
    EXPECT_EQ(m_api.LastWith(u"IS_PRIMARY_KEY"),
        u"SELECT COLUMN_NAME, POSITION, CONSTRAINT_NAME\nFROM "
        u"\"CONSTRAINTS\"\nWHERE SCHEMA_NAME = 'S''1' AND TABLE_NAME = "
        u"'ORDERS'\nAND IS_PRIMARY_KEY = 'TRUE'");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].GetClass(), MetadataRecordClass::ForeignKey);
    EXPECT_EQ(records[0].GetRemoteName(), u"FK1");
    // For a foreign key the local name is the referencing column with its schema and table, and
    // the parent name is the column it refers to. The names keep the plain S'1; doubling the quote
    // is a matter for the statement alone.
    EXPECT_EQ(records[0].GetLocalName(), QualifiedName({TString(u"S'1"), TString(u"ORDERS"), TString(u"CUST")}));
    EXPECT_EQ(records[0].GetParentName(), QualifiedName({TString(u"S2"), TString(u"CUSTOMERS"), TString(u"ID")}));
    EXPECT_EQ(records[0].GetOrdinal(), 1);
    EXPECT_TRUE(records[0].GetContainsNull());
    EXPECT_EQ(records[1].GetClass(), MetadataRecordClass::PrimaryKey);
    EXPECT_EQ(records[1].GetRemoteName(), u"PK1");
    // A primary key is laid out differently: the local name is the bare column and the parent is
    // its own table. Code that handles both kinds has to look at the class before it reads the
    // names.
    EXPECT_EQ(records[1].GetLocalName(), QualifiedName({TString(u"ID")}));
    EXPECT_EQ(records[1].GetParentName(), QualifiedName({TString(u"S'1"), TString(u"ORDERS")}));
    EXPECT_EQ(records[1].GetOrdinal(), 2);
    EXPECT_FALSE(records[1].GetContainsNull());
    EXPECT_EQ(records[1].GetLocalType(), DT_UNKNOWN);

    // The primary key statement was answered above, and a cached answer would hide the scripted
    // failure.
    ClearCache();
    m_api.failures = {{u"\"CONSTRAINTS\"", {u"42000", 259, u"[CorTest] no such view"}}};
    ::HanaProtocolHelpers::ReadPrimaryKeys(*protocol, table, records);
    // The failure is logged and not raised, and the two records read earlier stay in the list with
    // nothing added.
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(
        m_log.LinesWith("HanaProtocolHelpers::ReadPrimaryKeys: Error reading primary keys for table S'1.ORDERS: "), 1)
        << m_log.Text();
}

TEST_F(HanaCatalogue, TheSessionIdIsOneIntegerRowNeverCached)
{
    const RefCntPtr<CatalogueProtocol> protocol = NewProtocol();
    // Wraps rows into a one-column answer for M_CONNECTIONS, so the steps below differ only in how
    // many rows come back.
    const auto answer = [](std::vector<std::vector<Cell>> rows) {
        return std::vector<std::pair<TString, Result>>{
            {u"M_CONNECTIONS", Result{{IntColumn(u"CONNECTION_ID")}, std::move(rows)}}};
    };
    m_api.answers = answer({{SQLBIGINT(301)}});
    EXPECT_EQ(::HanaProtocolHelpers::QueryCurrentSessionId(*protocol).GetInt(), 301);
    EXPECT_EQ(::HanaProtocolHelpers::QueryCurrentSessionId(*protocol).GetInt(), 301);
    // Two calls and two statements with no clearing between them, so the routine goes past the
    // cache. A cached id could belong to a session that has ended.
    EXPECT_EQ(m_api.Executed(u"SELECT CONNECTION_ID FROM M_CONNECTIONS WHERE OWN = 'TRUE'"), 2);

    m_api.answers = answer({{SQLBIGINT(301)}, {SQLBIGINT(302)}});
    // With 301 and 302 both answered there is no telling which is right, so the result is null.
    // Two lines are logged: one for the extra row and one for the missing id.
    EXPECT_TRUE(::HanaProtocolHelpers::QueryCurrentSessionId(*protocol).IsNull());
    EXPECT_EQ(m_log.LinesWith("HanaProtocolHelpers::QueryCurrentSessionId: Warning: Session ID query returned more "
                              "than one row, but only one was expected."),
        1);
    EXPECT_EQ(
        m_log.LinesWith("HanaProtocolHelpers::QueryCurrentSessionId: Unable to determine the current session ID."), 1);

    m_api.failures = {{u"M_CONNECTIONS", {u"42000", 258, u"[CorTest] insufficient privilege"}}};
    // A refused query ends in the same null as an unclear answer, so callers have to test the
    // result rather than catch an exception.
    EXPECT_TRUE(::HanaProtocolHelpers::QueryCurrentSessionId(*protocol).IsNull());
    EXPECT_EQ(m_log.LinesWith("Unexpected exception when trying to determine the session ID. Exception was: "), 1);
}

// Adds what impersonation needs to the catalogue fixture: a scripted session id of 301, a protocol
// set up for a user, and a server setting that is put back after each test.
class HanaImpersonation : public HanaCatalogue
{
protected:
    void SetUp() override
    {
        HanaCatalogue::SetUp();
        m_api.answers = {{u"M_CONNECTIONS", Result{{IntColumn(u"CONNECTION_ID")}, {{SQLBIGINT(301)}}}}};
    }
    void TearDown() override
    {
        // The server setting lives in a single object shared by the whole process, so it would
        // otherwise carry over into later tests.
        AppConfig::GetInstance().SetIsServer(false);
        HanaCatalogue::TearDown();
    }

    // Gives a protocol that meets the conditions set on it: a workgroup mode, a user to run as and
    // capability 0 switched on. The server setting is left to the test. The quote in O'Neil checks
    // that the name is quoted in the statement.
    RefCntPtr<CatalogueProtocol> Impersonating(
        const char16_t *mode = DataConnectionAuthentication::valueAuthModeDBImpersonate)
    {
        RefCntPtr<CatalogueProtocol> protocol =
            NewProtocol({{Attrs::attrWorkgroupAuthMode, mode}, {Attrs::attrImpersonateUser, u"O'Neil"}});
        protocol->SetCapability(0, true);
        return protocol;
    }
    // The failure's type; 0 when none was raised.
    static int FailureType(Protocol &protocol)
    {
        try {
            ::HanaProtocolHelpers::EstablishImpersonationContext(protocol);
        } catch (const DataSourceException &failure) {
            return failure.GetType();
        }
        return 0;
    }
};

TEST_F(HanaImpersonation, TheSessionRunsAsTheUserOnceOnAServer)
{
    AppConfig::GetInstance().SetIsServer(true);
    const RefCntPtr<CatalogueProtocol> protocol = Impersonating();
    EXPECT_EQ(FailureType(*protocol), 0);
    // The id 301 comes from the M_CONNECTIONS answer, so the session is looked up first and then
    // altered by number, with the user name as a quoted literal.
    EXPECT_EQ(m_api.LastWith(u"IMPERSONATE-AS"), u"ALTER SYSTEM ALTER SESSION 301 SET 'IMPERSONATE-AS' = 'O''Neil'");
    EXPECT_TRUE(protocol->IsImpersonationContextEstablished());
    EXPECT_EQ(m_log.LinesWith("HanaProtocolHelpers::EstablishImpersonationContext: Successfully established "
                              "impersonation execution context."),
        1);

    // A second time on the same session is a failure of the link.
    EXPECT_EQ(FailureType(*protocol), 1);
    // The second attempt is refused before anything is sent, so the count stays at one.
    EXPECT_EQ(m_api.Executed(u"IMPERSONATE-AS"), 1);
}

TEST_F(HanaImpersonation, RefusalsLeaveTheSessionUnimpersonated)
{
    struct Case
    {
        const char *name;
        bool server;
        bool capability;
        std::vector<std::pair<TString, OdbcDiagRecord>> failures;
        int type;
    };
    // The type tells how far the attempt got: 3 when a condition or the session id is missing, 4
    // when the server refuses the ALTER statement itself. In no case may the protocol be marked as
    // impersonated.
    const std::vector<Case> cases = {
        {"a desktop", false, true, {}, 3},
        {"impersonation not enabled", true, false, {}, 3},
        {"no session id", true, true, {{u"M_CONNECTIONS", {u"42000", 258, u"[CorTest] denied"}}}, 3},
        {"the statement refused", true, true, {{u"IMPERSONATE-AS", {u"42000", 258, u"[CorTest] denied"}}}, 4},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        AppConfig::GetInstance().SetIsServer(entry.server);
        const RefCntPtr<CatalogueProtocol> protocol = Impersonating();
        // Overrides the capability that Impersonating has just switched on, so it has to come
        // after that call.
        protocol->SetCapability(0, entry.capability);
        m_api.failures = entry.failures;
        EXPECT_EQ(FailureType(*protocol), entry.type);
        EXPECT_FALSE(protocol->IsImpersonationContextEstablished());
    }
    // The desktop refusal comes after the session id was asked.
    EXPECT_GE(m_api.Executed(u"M_CONNECTIONS"), 1);

    // A workgroup mode other than the database one: nothing runs, nothing fails.
    AppConfig::GetInstance().SetIsServer(true);
    // The last case left a failure in the script, which must not be mistaken for an outcome of the
    // SAML mode.
    m_api.failures.clear();
    const int before = m_api.Executed(u"M_CONNECTIONS");
    const RefCntPtr<CatalogueProtocol> saml =
        Impersonating(DataConnectionAuthentication::valueAuthModeSAMLImpersonateClient);
    EXPECT_EQ(FailureType(*saml), 0);
    // The count has not moved, so in this mode the routine returns before it even asks for the
    // session id.
    EXPECT_EQ(m_api.Executed(u"M_CONNECTIONS"), before);
    // Both SAML modes, client and publisher, are recognised, and the database mode is not; that
    // keeps the two ways of impersonating a user apart.
    EXPECT_TRUE(
        ::HanaProtocolHelpers::IsSAMLImpersonation(DataConnectionAuthentication::valueAuthModeSAMLImpersonateClient));
    EXPECT_TRUE(::HanaProtocolHelpers::IsSAMLImpersonation(
        DataConnectionAuthentication::valueAuthModeSAMLImpersonatePublisher));
    EXPECT_FALSE(::HanaProtocolHelpers::IsSAMLImpersonation(DataConnectionAuthentication::valueAuthModeDBImpersonate));
}

} // namespace HanaHelpersTests
