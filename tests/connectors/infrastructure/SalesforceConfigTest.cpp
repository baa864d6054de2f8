// Salesforce's dialog: the platform's standard connections offered in place of databases, each
// built into a relation on a copy of the data source's connection once, and the sign-in that a
// feature read at construction chooses.
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordata/SalesforceUtils.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

namespace salesforce_config_test {

using Names = std::vector<TString>;

// Each entry exercises a different path. The first is a join whose Opportunity child names the
// connection "elsewhere" while Account names none, so a test can see what becomes of either.
// "Leads" is a single table without a join, and "Empty" has no relation at all: it is listed with
// the others but cannot be built.
const char16_t *const kDocument = uR"(<standard-connections>
  <standard-connection name="Opportunities and accounts">
    <relation type="join" join="left">
      <relation type="table" name="Opportunity" table="[Opportunity]" connection="elsewhere"/>
      <relation type="table" name="Account" table="[Account]"/>
    </relation>
  </standard-connection>
  <standard-connection name="Leads">
    <relation type="table" name="Lead" table="[Lead]"/>
  </standard-connection>
  <standard-connection name="Empty"/>
</standard-connections>)";

// Holds the shared standard connections text for the length of a scope. Declare it before the
// SalesforceSetup that should see it, because the configuration reads the document while it is
// being constructed. The destructor also runs when an ASSERT returns early or an exception leaves
// the scope, so one test's text does not reach the next.
class ScopedDocument
{
public:
    explicit ScopedDocument(const TString &text) { SalesforceUtils::SetStandardConnectionsDocument(text); }
    ~ScopedDocument() { SalesforceUtils::SetStandardConnectionsDocument(TString()); }
};

// Puts the shared sign-in feature into a known state for a scope. The destructor turns it off
// whatever it was before, rather than restoring it, so when two of these overlap, the first one
// destroyed switches the feature off for the other as well.
class ScopedOAuth
{
public:
    explicit ScopedOAuth(bool on)
    {
        if (on)
            FeatureFlags::GetMutable().Enable(FeatureIds::kSalesforceOAuth);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kSalesforceOAuth);
    }
    ~ScopedOAuth() { FeatureFlags::GetMutable().Disable(FeatureIds::kSalesforceOAuth); }
};

// A data source over one scripted SQL connection, and the configuration under test on top of it.
// The configuration finds its connection by the name "leaf", so the name given to the connection
// and the one given to the configuration must stay equal.
struct SalesforceSetup
{
    RefCntPtr<CorTest::ProtocolScript> script{new CorTest::ProtocolScript};
    RefCntPtr<DataConnection> connection;
    RefCntPtr<DataSource> dataSource;
    RefCntPtr<SalesforceConnectionConfig> config;

    // The attributes are taken by value and the class and name are written last, so a caller can
    // add any other attribute but cannot override these two.
    explicit SalesforceSetup(AttributeMap attributes = {})
    {
        attributes[DataConnectionAttrs::attrClass] = SalesforceConstants::valueClassAttr;
        attributes[DataConnectionAttrs::attrName] = u"leaf";
        connection = CorTest::MakeScriptedSQLConnection(script, attributes);
        dataSource = new DataSource(TString(u"crm"), connection);
        config = new SalesforceConnectionConfig(dataSource, nullptr, TString(u"leaf"));
    }
};

TEST(SalesforceConfig, TheStandardConnectionsAreThePlatformsDocumentsInItsOrder)
{
    {
        // The inner block ends the document's life before the second half of the test, which needs
        // a configuration constructed without it.
        const ScopedDocument document{TString(kDocument)};
        SalesforceSetup salesforce;
        EXPECT_TRUE(salesforce.config->ShouldEnumerateStandardConnections());
        // The stale entry shows that enumeration replaces the caller's list instead of appending
        // to it. In the second half the same entry shows that the list is also cleared when there
        // is nothing to offer.
        Names names{TString(u"stale")};
        EXPECT_EQ(salesforce.config->EnumerateStandardConnections(names), DSConnectionConfig::ErrorCodeDone);
        EXPECT_EQ(names, (Names{TString(u"Opportunities and accounts"), TString(u"Leads"), TString(u"Empty")}));
        EXPECT_FALSE(salesforce.config->HasDatabases());
        EXPECT_TRUE(salesforce.config->HasStandardConnections());
    }
    // The platform's document does not exist here: none to offer.
    SalesforceSetup bare;
    EXPECT_FALSE(bare.config->ShouldEnumerateStandardConnections());
    Names names{TString(u"stale")};
    bare.config->EnumerateStandardConnections(names);
    EXPECT_TRUE(names.empty());
}

TEST(SalesforceConfig, AStandardConnectionIsBuiltOnceOnACopyOfTheConnectionAndReadsThroughIt)
{
    const ScopedDocument document{TString(kDocument)};
    SalesforceSetup salesforce;
    const RefCntPtr<SQLRelation> relation = salesforce.config->GetStandardConnectionSQLRelation(
        salesforce.dataSource.get(), TString(u"Opportunities and accounts"));
    const auto *join = dynamic_cast<const SQLJoinRelation *>(relation.get());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->GetJoinType(), TString(u"left"));
    ASSERT_EQ(join->GetChildren().size(), 2u);
    // Opportunity named "elsewhere" in the document, so finding "leaf" here shows that the name
    // was rewritten to the data source's own connection.
    for (const RefCntPtr<SQLRelation> &child : join->GetChildren()) {
        EXPECT_EQ(child->GetConnectionName(), TString(u"leaf"));
        // The attribute is optional on a child: if present it must be "leaf", and if absent the
        // lookup must give an empty string. Either way "elsewhere" cannot survive.
        EXPECT_EQ(LookupString(child->GetAttributes(), u"connection"),
            child->GetAttributes().count(u"connection") ? TString(u"leaf") : TString());
    }
    // Kept: the same relation again, and the data source's own connection reads nothing new.
    EXPECT_EQ(salesforce.config->GetStandardConnectionSQLRelation(
                  salesforce.dataSource.get(), TString(u"Opportunities and accounts")),
        relation);
    // The relation was built on a copy, so the original connection must still have no relation of
    // its own. Building on the original would change what the user's data source reads.
    EXPECT_FALSE(static_cast<SQLConnection &>(*salesforce.connection).GetRelation());

    const RefCntPtr<SQLRelation> lead =
        salesforce.config->GetStandardConnectionSQLRelation(salesforce.dataSource.get(), TString(u"Leads"));
    const auto *table = dynamic_cast<const SQLTableRelation *>(lead.get());
    ASSERT_NE(table, nullptr);
    // The document writes the table as "[Lead]"; the brackets are quoting, and the leaf value
    // comes back without them as "Lead".
    EXPECT_EQ(table->GetTableName().GetLeafValue(), TString(u"Lead"));

    // An unknown name gives a null relation, not an exception. Asking twice checks that the first
    // miss leaves nothing behind that changes the second answer.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_FALSE(
            salesforce.config->GetStandardConnectionSQLRelation(salesforce.dataSource.get(), TString(u"Nope")));
}

TEST(SalesforceConfig, NoRelationWithoutTheDataSourcesSQLConnection)
{
    const ScopedDocument document{TString(kDocument)};
    SalesforceSetup salesforce;
    EXPECT_FALSE(salesforce.config->GetStandardConnectionSQLRelation(nullptr, TString(u"Leads")));
    // This data source shares the very same SQL connection, so the null result can only come from
    // its being a different data source.
    const RefCntPtr<DataSource> other(new DataSource(TString(u"other"), salesforce.connection));
    EXPECT_FALSE(salesforce.config->GetStandardConnectionSQLRelation(other.get(), TString(u"Leads")));
    // Here the data source name "crm" and the connection name "leaf" both match, and only the
    // connection's type differs: it is a plain DataConnection, not an SQL one.
    const RefCntPtr<DataSource> notSQL(new DataSource(TString(u"crm"),
        new CorTest::ScriptedConnection<DataConnection>(
            salesforce.script, AttributeMap{{DataConnectionAttrs::attrName, u"leaf"}})));
    EXPECT_FALSE(salesforce.config->GetStandardConnectionSQLRelation(notSQL.get(), TString(u"Leads")));
    // None of them kept anything: the data source's own still builds.
    EXPECT_TRUE(salesforce.config->GetStandardConnectionSQLRelation(salesforce.dataSource.get(), TString(u"Leads")));
}

TEST(SalesforceConfig, AMalformedDocumentOrStandardConnectionIsAClearError)
{
    // Each case pairs a document with a fragment its message must contain. The fragments point at
    // the culprit: the unexpected root element by name, a nameless entry by its number (the only
    // entry is reported as 1), and a duplicate by the name it repeats.
    const struct
    {
        const char *name;
        const char16_t *document;
        const char16_t *says;
    } cases[] = {
        {"not XML", u"<standard-connections>", u"cannot be read"},
        {"another document", u"<connections/>", u"\"connections\""},
        {"nameless", u"<standard-connections><standard-connection/></standard-connections>", u"1 has no name"},
        {"twice",
            u"<standard-connections><standard-connection name=\"A\"/><standard-connection name=\"A\"/>"
            u"</standard-connections>",
            u"\"A\" is described twice"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const ScopedDocument document{TString(entry.document)};
        try {
            // The setup alone must throw, as nothing is asked of the configuration afterwards.
            // FAIL returns from the whole test, so one missing exception also skips the remaining
            // cases.
            SalesforceSetup salesforce;
            FAIL() << "no exception";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
            EXPECT_TRUE(failure.GetConcatenatedMessages().contains(entry.says))
                << failure.GetConcatenatedMessages().toUtf8();
        }
    }

    // A standard connection without a relation fails each time it is asked for, and keeps nothing.
    const ScopedDocument document{TString(kDocument)};
    // The same document constructs without error although "Empty" has no relation, so that problem
    // surfaces only on request. The second attempt must throw too: a remembered null would turn
    // the error into a silent "not found".
    SalesforceSetup salesforce;
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(
            salesforce.config->GetStandardConnectionSQLRelation(salesforce.dataSource.get(), TString(u"Empty")),
            DataSourceException);
}

TEST(SalesforceConfig, TheOAuthFeatureReadAtConstructionChoosesTheSignIn)
{
    // With the feature off, the mode is 1 and option 12 is the only choice and the default. With
    // it on, the mode is 12, option 20 joins 12, and 20 becomes the default.
    const struct
    {
        bool on;
        int mode;
        std::vector<int> options;
        int defaultOption;
    } cases[] = {{false, 1, {12}, 12}, {true, 12, {12, 20}, 20}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.on);
        // Held in an optional so that it can end right after construction. It must be reset before
        // the opposite state is set, since its destructor disables the feature and would otherwise
        // undo the flip in the case that starts off.
        std::optional<ScopedOAuth> feature(std::in_place, entry.on);
        SalesforceSetup salesforce;
        feature.reset();
        // From here the feature says the opposite of what the constructor saw. A configuration
        // that looked it up on each call would answer with the other row of the table.
        ScopedOAuth flipped(!entry.on);
        EXPECT_EQ(salesforce.config->GetAuthenticationMode(), entry.mode);
        const std::vector<AuthenticationEnums::AuthOption> options = salesforce.config->GetAuthenticationOptions();
        EXPECT_EQ(std::vector<int>(options.begin(), options.end()), entry.options);
        EXPECT_EQ(salesforce.config->GetDefaultAuthenticationOption(), entry.defaultOption);
    }
}

TEST(SalesforceConfig, AnOAuthConnectionReconnectsWithItsTokenAskingNothing)
{
    SalesforceSetup oauth(AttributeMap{{DataConnectionAttrs::attrAuthentication, OAuthConstants::valueAuthOAuth}});
    EXPECT_EQ(oauth.config->GetReconnectAuthMode(), 5);
    EXPECT_TRUE(oauth.config->GetReconnectAuthParams().empty());
    // An empty authentication value is treated like "username-password": both reconnect with mode
    // 1, unlike the OAuth value's mode 5.
    for (const char16_t *authentication : {u"", u"username-password"}) {
        SalesforceSetup password(AttributeMap{{DataConnectionAttrs::attrAuthentication, authentication}});
        EXPECT_EQ(password.config->GetReconnectAuthMode(), 1);
        // The qualified call bypasses virtual dispatch and runs the base class's version, so the
        // test compares against the inherited answer without spelling out its contents.
        EXPECT_EQ(password.config->GetReconnectAuthParams(),
            static_cast<DSConnectionConfig &>(*password.config).DSConnectionConfig::GetReconnectAuthParams());
    }
}

TEST(SalesforceConfig, InitNamesTheDefaultAPIVersionOnlyWhereNoneIsAndTheFirstRefreshIsIncremental)
{
    SalesforceSetup unnamed;
    unnamed.config->Init(nullptr);
    EXPECT_EQ(unnamed.config->GetConnectionAttribute(SalesforceConstants::attrRemoteAPIVersion),
        SalesforceMigrationHelpers::GetSalesforceAPIVersionDefault());
    // Without this check the comparison above would also pass if both sides were empty.
    EXPECT_FALSE(SalesforceMigrationHelpers::GetSalesforceAPIVersionDefault().empty());

    SalesforceSetup named(AttributeMap{{SalesforceConstants::attrRemoteAPIVersion, u"52.0"}});
    named.config->Init(nullptr);
    EXPECT_EQ(named.config->GetConnectionAttribute(SalesforceConstants::attrRemoteAPIVersion), TString(u"52.0"));

    // The extra attribute shows that the refresh attributes add the incremental flag to the
    // initial connection attributes instead of replacing them.
    named.config->SetInitialConnectionAttribute(TString(u"kept"), TString(u"yes"));
    const AttributeMap refresh = named.config->GetInitialRefreshAttributes();
    EXPECT_EQ(LookupString(refresh, XMLTokens::attrIncrementalUpdates), TString(XMLTokens::valueTrue));
    EXPECT_EQ(LookupString(refresh, u"kept"), TString(u"yes"));
    EXPECT_EQ(named.config->GetDefaultServerName(), TString(SalesforceConstants::valueDefaultServer));
}

} // namespace salesforce_config_test
