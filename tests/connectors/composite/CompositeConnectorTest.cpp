// The Composite connector without a server: its driver match over driver listings, the three
// authentication forms of its connection string, and the catalogue statements over the server's
// system tables with their filters.
#include "connectors/composite/CompositeConnection.h"
#include "connectors/composite/CompositeDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

namespace compositeconnector {

using namespace FrameTest;

TEST(CompositeConnector, TheFirstNameEitherFamilyMatchesIsTheDriver)
{
    struct Case
    {
        const char *name;
        std::vector<TString> installed;
        const char16_t *expected;
    };
    const Case cases[] = {
        {"both families: the first in name order",
            {u"Composite 6.2", u"Cisco Information Server 7.0", u"PostgreSQL Unicode"},
            u"Cisco Information Server 7.0"},
        {"matched anywhere in the name", {u"Acme Composite 6.2 (64-bit)"}, u"Acme Composite 6.2 (64-bit)"},
        {"no number, no match", {u"Composite Driver", u"SQLite3"}, u""},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        const ScopedDriverListing listing(Listing64(entry.installed));
        // The requested name takes no part.
        const AttributeMap attributes{{DataConnectionAttrs::attrExpectedDriverVersion, u"Composite 6.2"}};
        EXPECT_EQ(CompositeConnection::LocateDriver(attributes).first, TString(entry.expected));
    }
}

TEST(CompositeConnector, TheAuthenticationPicksSingleSignOnOrDomainUserAndPassword)
{
    struct Case
    {
        const char16_t *authentication;
        std::vector<TString> tail;
        bool keepsCredentials;
    };
    const Case cases[] = {
        {u"LDAP", {u"SSO=NTLM"}, false},
        {u"kerberos", {u"SSO=Kerberos"}, false},
        {u"", {u"DOMAIN=composite", u"UID=me", u"PWD=secret"}, true},
    };
    const ScopedDriverListing listing(Listing64({u"Cisco Information Server 7.0"}));
    for (const Case &entry : cases) {
        SCOPED_TRACE(TString(entry.authentication).toUtf8());
        AttributeMap attributes{{DataConnectionAttrs::attrClass, CompositeConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"cis.test"}, {DataConnectionAttrs::attrPort, u"9401"},
            {DataConnectionAttrs::attrDatabase, u"sales"}, {DataConnectionAttrs::attrService, u"composite"},
            {DataConnectionAttrs::attrUsername, u"me"}, {DataConnectionAttrs::attrPassword, u"secret"},
            {DataConnectionAttrs::attrAuthentication, entry.authentication}};
        std::vector<TString> parts;
        CompositeProtocol::CompositeDSBuilder(attributes, parts);
        std::vector<TString> expected{
            u"DRIVER={Cisco Information Server 7.0}", u"HOST=cis.test", u"PORT=9401", u"DATASOURCE=sales"};
        expected.insert(expected.end(), entry.tail.begin(), entry.tail.end());
        EXPECT_EQ(parts, expected);
        EXPECT_EQ(attributes.count(DataConnectionAttrs::attrUsername) == 1, entry.keepsCredentials);
        if (TString(entry.authentication).empty()) {
            EXPECT_EQ(attributes[DataConnectionAttrs::attrAuthentication], TString(CompositeConstants::valueClassAttr));
        }
    }
}

TEST(CompositeConnector, CatalogueStatementsFilterOnLiterals)
{
    EXPECT_EQ(CompositeProtocol::SystemTableStatement(TString(u"CATALOG_NAME"), TString(u"ALL_CATALOGS"),
                  CompositeProtocol::CatalogueConditions(AttributeMap(), false, false)),
        TString(u"SELECT DISTINCT CATALOG_NAME\nFROM /services/databases/system/ALL_CATALOGS\nORDER BY 1;"));

    const AttributeMap noCatalog{{DataConnectionAttrs::attrDatabase, u"O'Brien's"},
        {CompositeConstants::attrCatalog, CompositeConstants::valueNoCatalog},
        {DataConnectionAttrs::attrSchema, u"x' OR '1'='1"}};
    EXPECT_EQ(CompositeProtocol::SystemTableStatement(TString(u"TABLE_NAME"), TString(u"ALL_TABLES"),
                  CompositeProtocol::CatalogueConditions(noCatalog, true, true)),
        TString(u"SELECT DISTINCT TABLE_NAME\nFROM /services/databases/system/ALL_TABLES\n"
                u"WHERE DATASOURCE_NAME LIKE 'O''Brien''s' AND\nCATALOG_NAME IS NULL AND\n"
                u"SCHEMA_NAME LIKE 'x'' OR ''1''=''1'\nORDER BY 1;"));

    const AttributeMap named{{CompositeConstants::attrCatalog, u"cat%"}, {DataConnectionAttrs::attrSchema, u"s"}};
    EXPECT_EQ(CompositeProtocol::CatalogueConditions(named, true, false),
        std::vector<TString>{TString(u"CATALOG_NAME LIKE 'cat%'")});

    const AttributeMap withNul{{DataConnectionAttrs::attrSchema, TString(u"a") + TString(1, u'\0')}};
    EXPECT_THROW(CompositeProtocol::CatalogueConditions(withNul, true, true), DataSourceException);
}

TEST(CompositeConnector, ItsAnswers)
{
    const std::set<DataConnectionDiagnostics::DriverDetails> expected{{VersionNumber(), TString(u"Composite 6.2"), 2},
        {VersionNumber(), TString(u"Cisco Information Server 7.0"), 2}};
    EXPECT_EQ(CompositeProtocol::EnumerateSupportedDrivers(AttributeMap()), expected);
    for (const VersionNumber &version : {VersionNumber(), VersionNumber(8, 1)})
        EXPECT_EQ(CompositeConnection::GetDialectForVersion(version), CompositeDialect::Singleton());
    const CompositeConnection connection{AttributeMap()};
    EXPECT_EQ(connection.GetDialect(), CompositeDialect::Singleton());
    EXPECT_EQ(connection.GetTestV1TablePrefix(), TString(u"test"));
}

} // namespace compositeconnector
