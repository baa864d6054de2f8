// The Composite connector without a server: its driver match over driver listings, the three
// authentication forms of its connection string, and the catalogue statements over the server's
// system tables with their filters, also sent through a scripted driver manager with the metadata
// query.
#include "connectors/composite/CompositeConnection.h"
#include "connectors/composite/CompositeDialect.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

#include <gtest/gtest.h>

namespace compositeconnector {

using namespace FrameTest;

// LocateDriver must accept names of either family, wherever the family name stands in the driver
// name, but only with a version number behind it.
TEST(CompositeConnector, TheFirstNameEitherFamilyMatchesIsTheDriver)
{
    struct Case
    {
        const char *name;
        std::vector<TString> installed;
        // Empty means that no installed driver matches, which LocateDriver reports as an empty
        // name and not as an exception.
        const char16_t *expected;
    };
    // In the first case the Composite driver is listed first, but "Cisco" sorts before "Composite"
    // because i comes before o, so the order of the listing does not decide.
    const Case cases[] = {
        {"both families: the first in name order",
            {u"Composite 6.2", u"Cisco Information Server 7.0", u"PostgreSQL Unicode"},
            u"Cisco Information Server 7.0"},
        {"matched anywhere in the name", {u"Acme Composite 6.2 (64-bit)"}, u"Acme Composite 6.2 (64-bit)"},
        {"no number, no match", {u"Composite Driver", u"SQLite3"}, u""},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // The listing stands in for the installed drivers while this local lives, so it has to be
        // set up before LocateDriver runs and is renewed for each case.
        const ScopedDriverListing listing(Listing64(entry.installed));
        // The requested name takes no part.
        const AttributeMap attributes{{DataConnectionAttrs::attrExpectedDriverVersion, u"Composite 6.2"}};
        EXPECT_EQ(CompositeConnection::LocateDriver(attributes).first, TString(entry.expected));
    }
}

// CompositeDSBuilder both fills the connect string parts and edits the attribute map it is given,
// so the test checks the two results side by side.
TEST(CompositeConnector, TheAuthenticationPicksSingleSignOnOrDomainUserAndPassword)
{
    struct Case
    {
        const char16_t *authentication;
        // The parts that follow the four which all cases share: driver, host, port and data
        // source.
        std::vector<TString> tail;
        // Whether the user name is still in the attributes after the build. The single sign-on
        // forms take it out, so it cannot travel further with the connection.
        bool keepsCredentials;
    };
    // LDAP turns into SSO=NTLM and kerberos into SSO=Kerberos, both without user or password. A
    // blank authentication gives the domain form, where DOMAIN comes from the service attribute,
    // here "composite".
    const Case cases[] = {
        {u"LDAP", {u"SSO=NTLM"}, false},
        {u"kerberos", {u"SSO=Kerberos"}, false},
        {u"", {u"DOMAIN=composite", u"UID=me", u"PWD=secret"}, true},
    };
    const ScopedDriverListing listing(Listing64({u"Cisco Information Server 7.0"}));
    for (const Case &entry : cases) {
        SCOPED_TRACE(TString(entry.authentication).toUtf8());
        // The map is built anew for each case because the builder changes it; a shared one would
        // have lost its user name after the first case.
        AttributeMap attributes{{DataConnectionAttrs::attrClass, CompositeConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"cis.test"}, {DataConnectionAttrs::attrPort, u"9401"},
            {DataConnectionAttrs::attrDatabase, u"sales"}, {DataConnectionAttrs::attrService, u"composite"},
            {DataConnectionAttrs::attrUsername, u"me"}, {DataConnectionAttrs::attrPassword, u"secret"},
            {DataConnectionAttrs::attrAuthentication, entry.authentication}};
        std::vector<TString> parts;
        CompositeProtocol::CompositeDSBuilder(attributes, parts);
        // The vectors are compared whole, so the order of the parts is checked as well as their
        // text.
        std::vector<TString> expected{
            u"DRIVER={Cisco Information Server 7.0}", u"HOST=cis.test", u"PORT=9401", u"DATASOURCE=sales"};
        expected.insert(expected.end(), entry.tail.begin(), entry.tail.end());
        EXPECT_EQ(parts, expected);
        EXPECT_EQ(attributes.count(DataConnectionAttrs::attrUsername) == 1, entry.keepsCredentials);
        // With no authentication given, the builder writes the connector's class value into that
        // attribute, so later readers of the map find it set.
        if (TString(entry.authentication).empty()) {
            EXPECT_EQ(attributes[DataConnectionAttrs::attrAuthentication], TString(CompositeConstants::valueClassAttr));
        }
    }
}

// The filter values end up inside the SQL text as literals and not as parameters, so each value
// here tests how it is quoted.
TEST(CompositeConnector, CatalogueStatementsFilterOnLiterals)
{
    // Without conditions the statement has no WHERE at all, only the sort by its single column.
    EXPECT_EQ(CompositeProtocol::SystemTableStatement(TString(u"CATALOG_NAME"), TString(u"ALL_CATALOGS"),
                  CompositeProtocol::CatalogueConditions(AttributeMap(), false, false)),
        TString(u"SELECT DISTINCT CATALOG_NAME\nFROM /services/databases/system/ALL_CATALOGS\nORDER BY 1;"));

    // A quote inside a value is doubled: O'Brien's becomes 'O''Brien''s', and the schema text
    // stays one literal instead of adding an OR to the query. The no-catalogue value is not
    // compared as text but becomes IS NULL. Conditions come in the order data source, catalogue,
    // schema, joined by AND.
    const AttributeMap noCatalog{{DataConnectionAttrs::attrDatabase, u"O'Brien's"},
        {CompositeConstants::attrCatalog, CompositeConstants::valueNoCatalog},
        {DataConnectionAttrs::attrSchema, u"x' OR '1'='1"}};
    EXPECT_EQ(CompositeProtocol::SystemTableStatement(TString(u"TABLE_NAME"), TString(u"ALL_TABLES"),
                  CompositeProtocol::CatalogueConditions(noCatalog, true, true)),
        TString(u"SELECT DISTINCT TABLE_NAME\nFROM /services/databases/system/ALL_TABLES\n"
                u"WHERE DATASOURCE_NAME LIKE 'O''Brien''s' AND\nCATALOG_NAME IS NULL AND\n"
                u"SCHEMA_NAME LIKE 'x'' OR ''1''=''1'\nORDER BY 1;"));

    // The last argument is false, so the schema is left out although the map has one. The percent
    // sign goes through as it stands, and LIKE reads it as a wildcard.
    const AttributeMap named{{CompositeConstants::attrCatalog, u"cat%"}, {DataConnectionAttrs::attrSchema, u"s"}};
    EXPECT_EQ(CompositeProtocol::CatalogueConditions(named, true, false),
        std::vector<TString>{TString(u"CATALOG_NAME LIKE 'cat%'")});

    // The NUL is added as a counted string because a plain literal would end at it.
    // CatalogueConditions must refuse such a value with a query-compile error, before a statement
    // is built from it.
    const AttributeMap withNul{{DataConnectionAttrs::attrSchema, TString(u"a") + TString(1, u'\0')}};
    try {
        CompositeProtocol::CatalogueConditions(withNul, true, true);
        ADD_FAILURE() << "a NUL reached the filter";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kQueryCompile);
    }
}

TEST(CompositeConnector, ItsAnswers)
{
    // The answer is a set, so the order in which the connector lists its two drivers does not
    // matter.
    const std::set<DataConnectionDiagnostics::DriverDetails> expected{{VersionNumber(), TString(u"Composite 6.2"), 2},
        {VersionNumber(), TString(u"Cisco Information Server 7.0"), 2}};
    EXPECT_EQ(CompositeProtocol::EnumerateSupportedDrivers(AttributeMap()), expected);
    // An unknown version, the default VersionNumber, gets the same dialect object as 8.1, so the
    // dialect can be asked for before the server's version is known.
    for (const VersionNumber &version : {VersionNumber(), VersionNumber(8, 1)})
        EXPECT_EQ(CompositeConnection::GetDialectForVersion(version), CompositeDialect::Singleton());
    // This connection is never opened; its dialect and table prefix have to be available without a
    // server.
    const CompositeConnection connection{AttributeMap()};
    EXPECT_EQ(connection.GetDialect(), CompositeDialect::Singleton());
    EXPECT_EQ(connection.GetTestV1TablePrefix(), TString(u"test"));
}

using SQLServerTest::Cell;
using SQLServerTest::Result;
using SQLServerTest::TextColumn;

// A Composite server as the driver manager plays it: statements answered by a text they hold, a
// prepared statement described by the same answers, and no foreign keys.
class CompositeScriptedApi : public SQLServerTest::SQLServerScriptedApi
{
public:
    // Used both for the driver manager's list and for the listing in the fixture below, so that
    // the driver the connector finds is one the scripted manager knows.
    static constexpr const char16_t *kDriver = u"Composite 6.2";

    CompositeScriptedApi()
    {
        dbmsName = u"Composite";
        dbmsVersion = u"6.2.0";
        listedDriver = kDriver;
    }

    // Grows with each ForeignKeysW call and is not reset, so a test compares it with the total
    // over all its reads.
    int foreignKeyReads = 0;

    // The statement is run as soon as it is prepared, so its columns can be described before
    // anything is executed. The caller sees the result of Run, not that of the base call.
    SQLRETURN PrepareW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        SQLServerScriptedApi::PrepareW(statement, text, length);
        return Run(statement, m_prepared);
    }
    SQLRETURN ForeignKeysW(SQLHSTMT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
        SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT) override
    {
        ++foreignKeyReads;
        // ODBC defines 14 columns for a foreign key result. The answer has all of them and no
        // rows, so the reader finds the shape it expects and no keys.
        Play({std::vector<ScriptedOdbcApi::Column>(14, TextColumn(u"FK")), {}});
        return SQL_SUCCESS;
    }
};

class CompositeConnectorScripted : public ScriptedSessionTest<CompositeScriptedApi>
{
protected:
    RefCntPtr<CompositeProtocol> NewProtocol()
    {
        // Construction already looks for the driver, so this throws when no listed driver belongs
        // to either family; the last test relies on that.
        return new CompositeProtocol(AttributeMap{{DataConnectionAttrs::attrClass, CompositeConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"cis.test"}});
    }

    // Stands for the whole test, so NewProtocol finds a driver unless the test sets up a listing
    // of its own.
    const ScopedDriverListing m_listing{Listing64({CompositeScriptedApi::kDriver})};
};

TEST_F(CompositeConnectorScripted, TheCatalogueIsReadFromTheSystemTablesWithTheFiltersAsLiterals)
{
    const Result names{{TextColumn(u"NAME")}, {{u"first"}, {std::monostate()}, {u"second"}}};
    // The key is a piece of text to find in the statement. ALL_CATALOGS, ALL_SCHEMAS and
    // ALL_TABLES all hold "ALL_", so one answer serves the three queries.
    m_api.answers = {{u"ALL_", names}};
    const RefCntPtr<CompositeProtocol> protocol = NewProtocol();

    std::vector<TString> catalogs;
    protocol->EnumerateDatabases(AttributeMap(), catalogs);
    // NULL names name nothing.
    EXPECT_EQ(catalogs, (std::vector<TString>{u"first", u"second"}));
    // The last executed statement has to be checked right after each call, before the next
    // enumeration adds its own.
    EXPECT_EQ(m_api.executed.back(),
        u"SELECT DISTINCT CATALOG_NAME\nFROM /services/databases/system/ALL_CATALOGS\nORDER BY 1;");

    std::vector<TString> schemas;
    protocol->EnumerateSchemas(AttributeMap{{DataConnectionAttrs::attrDatabase, u"O'Brien"},
                                   {CompositeConstants::attrCatalog, CompositeConstants::valueNoCatalog}},
        schemas);
    EXPECT_EQ(schemas, (std::vector<TString>{u"first", u"second"}));
    EXPECT_EQ(m_api.executed.back(),
        u"SELECT DISTINCT SCHEMA_NAME\nFROM /services/databases/system/ALL_SCHEMAS\n"
        u"WHERE DATASOURCE_NAME LIKE 'O''Brien' AND\nCATALOG_NAME IS NULL\nORDER BY 1;");

    const RefCntPtr<TupleSource> tables = protocol->EnumerateTables(
        AttributeMap{{CompositeConstants::attrCatalog, u"c"}, {DataConnectionAttrs::attrSchema, u"it's"}});
    EXPECT_EQ(m_api.executed.back(),
        u"SELECT DISTINCT TABLE_NAME\nFROM /services/databases/system/ALL_TABLES\n"
        u"WHERE CATALOG_NAME LIKE 'c' AND\nSCHEMA_NAME LIKE 'it''s'\nORDER BY 1;");
    std::vector<TString> listed;
    while (tables->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = tables->NextTuple();
        // The server's answer has a single column, so the schema in column 1 comes from the
        // filter. It is the plain value, it's, and not the doubled form that went into the SQL.
        listed.push_back(row->GetDataValue(1).GetString() + u"." + row->GetDataValue(2).GetString());
    }
    EXPECT_EQ(listed, (std::vector<TString>{u"it's.first", u"it's.second"}));
    EXPECT_EQ(m_log.LinesWith("CompositeProtocol::RunSystemTableQuery: running command SELECT DISTINCT"), 3)
        << m_log.Text();
}

// Selecting no rows still makes the driver describe the columns, and ReadMetadata builds its
// records from that description.
TEST_F(CompositeConnectorScripted, ATablesMetadataComesFromSelectingItsRowsLimitedToNone)
{
    struct Case
    {
        const char *name;
        AttributeMap attributes;
        const char16_t *from;
    };
    // A missing schema and an empty one differ: the first gives the table name alone, the second
    // an empty quoted name before the dot. A double quote inside a name is doubled, so or"ders
    // becomes "or""ders".
    const Case cases[] = {
        {"no schema attribute", {{DataConnectionAttrs::attrTablename, u"or\"ders"}}, u"FROM \"or\"\"ders\""},
        {"an empty schema", {{DataConnectionAttrs::attrSchema, u""}, {DataConnectionAttrs::attrTablename, u"orders"}},
            u"FROM \"\".\"orders\""},
        {"a schema", {{DataConnectionAttrs::attrSchema, u"sales"}, {DataConnectionAttrs::attrTablename, u"orders"}},
            u"FROM \"sales\".\"orders\""},
    };
    // Two described columns and no rows, hence the two records expected for each case.
    m_api.answers = {{u"SELECT TOP 0 *", {{TextColumn(u"id"), TextColumn(u"label")}, {}}}};
    const RefCntPtr<CompositeProtocol> protocol = NewProtocol();
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        std::vector<MetadataRecord> records;
        protocol->ReadMetadata(entry.attributes, records);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].GetRemoteName(), u"label");
        // LastWith picks the newest statement holding the text, so other statements sent during
        // the same read do not disturb the check.
        const TString statement = m_api.LastWith(u"SELECT TOP 0 *");
        EXPECT_TRUE(statement.contains(entry.from)) << statement.toUtf8();
    }
    // Each of the three metadata reads asks for the foreign keys once, and the empty answer adds
    // no records.
    EXPECT_EQ(m_api.foreignKeyReads, 3);
}

TEST_F(CompositeConnectorScripted, NoFamilyDriverIsAFailureNamingTheClassBeforeTheDriverManagerIsAsked)
{
    // This listing takes the place of the fixture's for the rest of the test and holds no driver
    // of either family.
    const ScopedDriverListing listing(Listing64({u"PostgreSQL Unicode"}));
    try {
        NewProtocol();
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetMessage(), u"No Composite ODBC driver is installed for the composite connection.");
    }
    // No connect string was recorded, so the failure came from the lookup and not from a refused
    // connection.
    EXPECT_TRUE(m_api.connectStrings.empty());
    EXPECT_EQ(m_log.LinesWith("Unable to locate any of the expected CIS drivers."), 1) << m_log.Text();
}

} // namespace compositeconnector
