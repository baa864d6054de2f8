// Oracle's configuration chooses the user's own schema when none is set and the schemas can be
// listed now or are listed already; the scripted server lists SYS, SCOTT and scott.
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/LogicExpression.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

#include <functional>

namespace oracle_schema_choice_test {

using CorTest::ScriptedCall;

// Puts an Oracle configuration on top of a scripted connection. A test steers the server's answers
// and counts its calls through script, and it reads the outcome from connection, because the data
// source given to config is built on that same connection.
struct OracleSetup
{
    RefCntPtr<CorTest::ProtocolScript> script{new CorTest::ProtocolScript};
    RefCntPtr<DataConnection> connection;
    RefCntPtr<OracleConnectionConfig> config;

    explicit OracleSetup(const char16_t *userName, const char16_t *schema = nullptr)
    {
        // SYS matches no user in these tests, so simply taking the first schema would show up as
        // SYS. SCOTT stands before scott, so the user scott is expected to get SCOTT although a
        // later entry matches to the letter.
        script->SetSchemas({TString(u"SYS"), TString(u"SCOTT"), TString(u"scott")});
        AttributeMap attributes{{DataConnectionAttrs::attrClass, OracleConstants::valueClassAttr},
            {DataConnectionAttrs::attrName, u"leaf"}, {DataConnectionAttrs::attrUsername, userName}};
        // A null schema leaves the attribute out of the map instead of setting it to an empty
        // text.
        if (schema)
            attributes[DataConnectionAttrs::attrSchema] = schema;
        connection = CorTest::MakeScriptedSQLConnection(script, attributes);
        const RefCntPtr<const DataSource> dataSource(new DataSource(TString(u"sales"), connection));
        config = new OracleConnectionConfig(dataSource, nullptr, TString(u"leaf"));
    }
    TString Schema() const { return connection->GetConnectionAttribute(DataConnectionAttrs::attrSchema); }
};

TEST(OracleSchemaChoice, TheFirstSchemaThatIsTheUsersNameIgnoringCaseIsChosenOnlyWhenItMayBe)
{
    const struct
    {
        const char *name;
        const char16_t *userName;
        const char16_t *schemaSet;
        // Readies the configuration: connects it, lists the schemas, lets the connection go.
        std::function<void(OracleSetup &)> prepare;
        const char16_t *expectedSchema;
        // Counts the listings asked of the server in prepare and in the choice together.
        int expectedListings;
    } cases[] = {
        {"fast metadata, user scott", u"scott", nullptr, [](OracleSetup &s) { s.config->Connect(); }, u"SCOTT", 1},
        {"the user named in capitals", u"SCOTT", nullptr, [](OracleSetup &s) { s.config->Connect(); }, u"SCOTT", 1},
        {"no schema of the user's name", u"hr", nullptr, [](OracleSetup &s) { s.config->Connect(); }, u"", 1},
        {"a usable schema already set", u"scott", u"SYS", [](OracleSetup &s) { s.config->Connect(); }, u"SYS", 0},
        {"neither fast metadata nor a cached list", u"scott", nullptr, [](OracleSetup &) {}, u"", 0},
        {"a cached list without fast metadata", u"scott", nullptr,
            [](OracleSetup &s) {
                // The list has to be fetched while connected. The connection is then dropped
                // beneath the configuration, so only the kept list can supply SCOTT, and the one
                // listing expected is the one made here.
                s.config->Connect();
                std::vector<TString> schemas;
                ASSERT_EQ(s.config->EnumerateSchemas(schemas), DSConnectionConfig::ErrorCodeDone);
                s.connection->Disconnect();
                // Checks the premise of the row: with fast metadata still there, the result would
                // prove nothing about the cached list. A failed ASSERT leaves only this lambda,
                // and the loop below still goes on to the choice.
                ASSERT_FALSE(s.config->HasFastMetadata(TString()));
            },
            u"SCOTT", 1},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each row needs its own setup, since the script's call count and the kept list would
        // otherwise carry over into the next row.
        OracleSetup setup(testCase.userName, testCase.schemaSet);
        testCase.prepare(setup);
        setup.config->SetDefaultSchemaName();
        EXPECT_EQ(setup.Schema(), TString(testCase.expectedSchema));
        EXPECT_EQ(setup.script->Calls(ScriptedCall::EnumerateSchemas), testCase.expectedListings);
        // The other attributes stay as they were.
        EXPECT_EQ(
            setup.connection->GetConnectionAttribute(DataConnectionAttrs::attrUsername), TString(testCase.userName));
    }
}

TEST(OracleSchemaChoice, NoDataConnectionWhenTheChoiceIsMadeIsTheLogicExceptionForAMissingReference)
{
    OracleSetup setup(u"scott");
    setup.config->Connect();
    std::vector<TString> schemas;
    setup.config->EnumerateSchemas(schemas);
    // Connected as far as the configuration knows, with the list kept, but the connection gone.
    setup.config->SetDataConnection(nullptr);
    setup.config->SetIsConnected(true);
    setup.config->SetConnectionAttribute(TString(DataConnectionAttrs::attrUsername), TString(u"scott"));
    // The expected text is the expression of the failed check, which shows that the null reference
    // itself raised the exception and not some earlier refusal.
    EXPECT_EQ(CorTest::LogicExpressionOf([&] { setup.config->SetDefaultSchemaName(); }), TString(u"m_ptr"));
    // The setup still holds the connection that the configuration gave up, so it can be read here
    // and must have received no schema.
    EXPECT_EQ(setup.Schema(), TString());
}

TEST(OracleSchemaChoice, AFailedSchemaListingPassesToTheCallerAndChoosesNothing)
{
    OracleSetup setup(u"scott");
    setup.config->Connect();
    // Set after Connect, so that connecting succeeds and the first thing to fail is the listing
    // that the choice asks for.
    setup.script->Fail(ScriptedCall::EnumerateSchemas, DataSourceException(TString(u"listing refused"), 4));
    EXPECT_THROW(setup.config->SetDefaultSchemaName(), DataSourceException);
    EXPECT_EQ(setup.Schema(), TString());
    // A refused listing must not count as a cached one, or a later choice would search a list that
    // never arrived.
    EXPECT_FALSE(setup.config->HasSchemasCached());
}

} // namespace oracle_schema_choice_test
