// The validators of SAP HANA, SAP BW, SQL Server and Sybase ASE over a platform validation that
// fails first: the one retry as-is on copies (the caller's data source and connection untouched,
// the given data source returned), every condition that keeps a failure as it was, a failing
// retry, the log line of the fallback, and the prompts deferred on a server.
#include "connectors/hana/HanaConnection.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ConnectionValidators.h"
#include "connectors/infrastructure/CubeFormatters.h"
#include "platform/corcore/AppConfig.h"
#include "platform/cordata/DataClassValidator.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/OpenLogFile.h"

#include <gtest/gtest.h>

namespace validator_retry_test {

namespace Attrs = DataConnectionAttrs;
using Auth = DataConnectionAuthentication;

// A record of what one call of the validation received. The pointers serve for comparing identity
// and must not be dereferenced for a retry, whose objects no longer exist when the test looks.
struct Call
{
    // Copied at the time of the call, so later changes to the caller's map don't show in the
    // record.
    AttributeMap attributes;
    const DataSource *dataSource;
    const DataConnection *connection;
    // The data source validated holds the connection validated (as its root or the leaf of its
    // name), and what its leaves were: the copy is gone once the validation returns.
    bool dataSourceHoldsConnection;
    bool federated;
    // In the order in which the data source visits its leaves, which the federated test relies on
    // for its indexes.
    std::vector<const DataConnection *> leaves;
};

// The replacement validation is a free function with no object to keep state in, so its record and
// its switches live at namespace scope and SetUp resets them.
std::vector<Call> g_calls;
// The type the first call fails with; 0 for none.
int g_firstFailure = 0;
// Makes each call after the first throw, whatever the first one did.
bool g_retryFails = false;

// Takes the place of the platform's validation below the connectors' validators. It records the
// call, throws if the switches say so, and otherwise hands over to the real validation, so a
// successful retry runs the platform's code.
RefCntPtr<DataSource> FailingFirst(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    Call call{attributes, dataSource.get(), connection.get(), false, false, {}};
    // With a null data source or connection the flags stay false and the leaves empty, but the
    // call is still recorded.
    if (dataSource && connection) {
        // A plain data source holds the connection as its root, a federated one as a leaf under
        // the connection's name, so either match counts.
        call.dataSourceHoldsConnection = dataSource->GetRootConnection().get() == connection.get() ||
            dataSource->FindLeafConnection(connection->GetName()).get() == connection.get();
        call.federated = dataSource->IsFederated();
        dataSource->ForEachLeafConnection([&call](const DataConnection &leaf) { call.leaves.push_back(&leaf); });
    }
    // Recorded before anything is thrown, so failed calls are counted too. The size then is the
    // number of the current call: 1 for the first, 2 for the retry.
    g_calls.push_back(std::move(call));
    // The message contains the same password as the test connection, so the tests can check that
    // the caller gets the text unchanged while the log doesn't show the password.
    if (g_calls.size() == 1 && g_firstFailure != 0)
        throw DataSourceException(TString(u"The viewer cannot be impersonated with pw-s3cret."), g_firstFailure);
    // Type 3 differs from the 10 that SetUp gives the first failure, so a test can tell which of
    // the two reached the caller.
    if (g_calls.size() > 1 && g_retryFails)
        throw DataSourceException(TString(u"The retry failed too."), 3);
    return DataClassValidator::ValidateConnectionImpl(editor, attributes, dataSource, connection, authenticator);
}

// SetUp registers under these keys and TearDown removes the same ones, so a class added here is
// covered by both.
const char16_t *const kClasses[] = {SQLServerConstants::valueClassAttr, SybaseASEConstants::valueClassAttr,
    HanaConstants::valueClassAttr, SapBWConstants::valueClassAttr};

class ValidatorRetry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The method replaced is kept, because TearDown has to put it back for tests that run
        // later in the same process.
        m_replaced = Connect::validators::SetBaseValidationForTesting(&FailingFirst);
        // Each class gets the same check, which decides by the connection's authentication mode
        // whether impersonation is asked for.
        for (const char16_t *key : kClasses)
            Auth::sMustImpersonateValidators.Register(TString(key), &Auth::HasImpersonateAuthMode);
        g_calls.clear();
        // Type 10 is the failure that leads to a retry, so tests start from the retrying case and
        // change the type where they need another.
        g_firstFailure = 10;
        g_retryFails = false;
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
    }
    void TearDown() override
    {
        // The log is closed while its folder still exists, since the fixture's members are
        // destroyed after TearDown.
        LogImpl::Get().Close();
        Connect::validators::SetBaseValidationForTesting(m_replaced);
        for (const char16_t *key : kClasses)
            Auth::sMustImpersonateValidators.Remove(TString(key));
        // The flag belongs to a process-wide instance and one test sets it, so it is reset here
        // even if that test ended early.
        AppConfig::GetInstance().SetIsServer(false);
    }

    // A data source of one connection of the class, signing in as the viewer.
    static RefCntPtr<DataSource> SourceOf(const char16_t *connectionClass, const char16_t *mode)
    {
        // The server and password are distinctive strings, so that finding either in the log can't
        // be a coincidence.
        const AttributeMap attributes{{Attrs::attrClass, connectionClass}, {Attrs::attrName, u"leaf"},
            {Attrs::attrServer, u"db.example"}, {Attrs::attrPassword, u"pw-s3cret"},
            {Attrs::attrWorkgroupAuthMode, mode}};
        // The HANA class gets its own connection type and the others the plain one. The comparison
        // goes through TString because comparing two char16_t pointers would compare addresses.
        RefCntPtr<DataConnection> connection = TString(connectionClass) == HanaConstants::valueClassAttr
            ? RefCntPtr<DataConnection>(new HanaConnection(attributes))
            : RefCntPtr<DataConnection>(new DataConnection(attributes));
        return new DataSource(TString(u"sales"), connection);
    }

    std::string Log() { return CorTest::ReadOpenLogFile(m_folder / "log.txt"); }

    MinTempNamespaceEditor m_editor;
    ValidatingConnector::Authenticator m_authenticator;
    CorTest::TempDir m_folder;

private:
    ValidatingConnector::ValidationMethod m_replaced = nullptr;
};

// One row of the retry table: which validator runs on what connection, how the first call fails,
// and whether a second call is expected.
struct Case
{
    const char *name;
    ValidatingConnector::ValidationMethod validator;
    const char16_t *connectionClass;
    const char16_t *mode;
    int failure;
    // When false, the validator gets a null connection although the data source still has one.
    bool withConnection;
    bool retried;
};

// The rows without a retry each depart from a retried one in a single respect: another failure
// type, no impersonation, no connection, or a validator that doesn't retry. SAML client
// impersonation is retried for SQL Server but not for SAP HANA.
TEST_F(ValidatorRetry, ImpersonationFailingWithType10IsValidatedOnceMoreAsIs)
{
    const Case cases[] = {
        {"SQL Server", &SQLServerFormatter::ValidateConnectionImpl, SQLServerConstants::valueClassAttr,
            Auth::valueAuthModeDBImpersonate, 10, true, true},
        {"SQL Server under SAML client impersonation", &SQLServerFormatter::ValidateConnectionImpl,
            SQLServerConstants::valueClassAttr, Auth::valueAuthModeSAMLImpersonateClient, 10, true, true},
        {"Sybase ASE", &SybaseASEFormatter::ValidateConnectionImpl, SybaseASEConstants::valueClassAttr,
            Auth::valueAuthModeKerberosImpersonate, 10, true, true},
        {"SAP HANA", &HanaFormatter::ValidateConnectionImpl, HanaConstants::valueClassAttr,
            Auth::valueAuthModeDBImpersonate, 10, true, true},
        {"SAP HANA under SAML client impersonation", &HanaFormatter::ValidateConnectionImpl,
            HanaConstants::valueClassAttr, Auth::valueAuthModeSAMLImpersonateClient, 10, true, false},
        {"another type", &SQLServerFormatter::ValidateConnectionImpl, SQLServerConstants::valueClassAttr,
            Auth::valueAuthModeDBImpersonate, 3, true, false},
        {"no impersonation", &SybaseASEFormatter::ValidateConnectionImpl, SybaseASEConstants::valueClassAttr,
            Auth::valueAuthModeAsIs, 10, true, false},
        {"no connection", &HanaFormatter::ValidateConnectionImpl, HanaConstants::valueClassAttr,
            Auth::valueAuthModeDBImpersonate, 10, false, false},
        {"SAP BW never retries", &SapBWFormatter::ValidateConnectionImpl, SapBWConstants::valueClassAttr,
            Auth::valueAuthModeDBImpersonate, 10, true, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Needed in each row: the replacement recognises the first call by the record's size, so
        // leftovers from the row before would keep it from failing.
        g_calls.clear();
        g_firstFailure = row.failure;
        const RefCntPtr<DataSource> dataSource = SourceOf(row.connectionClass, row.mode);
        const RefCntPtr<DataConnection> connection =
            row.withConnection ? dataSource->GetMutableRootConnection() : RefCntPtr<DataConnection>();
        // Taken before the validator runs, as the measure for both the retry's attributes and the
        // caller's unchanged ones.
        const AttributeMap before = dataSource->GetRootConnection()->GetConnectionAttributes();
        AttributeMap attributes = before;
        if (!row.retried) {
            try {
                row.validator(m_editor, attributes, dataSource, connection, m_authenticator);
                ADD_FAILURE() << "the failure was not raised";
            } catch (const DataSourceException &error) {
                EXPECT_EQ(error.GetType(), row.failure);
                EXPECT_EQ(error.GetMessage(), u"The viewer cannot be impersonated with pw-s3cret.");
            }
            // A single call shows that the failure came straight through and wasn't the result of
            // a second attempt.
            EXPECT_EQ(g_calls.size(), 1u);
            continue;
        }
        const RefCntPtr<DataSource> result =
            row.validator(m_editor, attributes, dataSource, connection, m_authenticator);
        EXPECT_EQ(result, dataSource);
        // A fatal check, because the next line reads the second element. It ends the whole test,
        // not just this row.
        ASSERT_EQ(g_calls.size(), 2u);
        const Call &retry = g_calls[1];
        EXPECT_EQ(LookupString(retry.attributes, Attrs::attrWorkgroupAuthMode), Auth::valueAuthModeAsIs);
        // The expected map is the original with the mode alone replaced. Comparing whole maps
        // makes any other difference in the retry fail as well.
        AttributeMap asIs = before;
        asIs[Attrs::attrWorkgroupAuthMode] = Auth::valueAuthModeAsIs;
        EXPECT_EQ(retry.attributes, asIs);
        // Comparing addresses is meaningful here because the caller's objects are still alive, so
        // a copy can't have had the same address.
        EXPECT_NE(retry.connection, connection.get());
        EXPECT_NE(retry.dataSource, dataSource.get());
        EXPECT_TRUE(retry.dataSourceHoldsConnection);
        // The caller's data source and connection are as they were.
        EXPECT_EQ(dataSource->GetRootConnection(), connection);
        EXPECT_EQ(connection->GetConnectionAttributes(), before);
        EXPECT_EQ(attributes, before);
    }
}

// The first call fails with type 10 and the retry with type 3. The caller must see the second
// failure, and two calls in all show that a failed retry isn't tried again.
TEST_F(ValidatorRetry, AFailingRetryReachesTheCallerAsItWasRaised)
{
    g_retryFails = true;
    const RefCntPtr<DataSource> dataSource =
        SourceOf(SQLServerConstants::valueClassAttr, Auth::valueAuthModeDBImpersonate);
    AttributeMap attributes = dataSource->GetRootConnection()->GetConnectionAttributes();
    try {
        SQLServerFormatter::ValidateConnectionImpl(
            m_editor, attributes, dataSource, dataSource->GetMutableRootConnection(), m_authenticator);
        ADD_FAILURE() << "the retry's failure was not raised";
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetType(), 3);
        EXPECT_EQ(error.GetMessage(), u"The retry failed too.");
    }
    EXPECT_EQ(g_calls.size(), 2u);
}

// The message logged ends in the password, so its opening words must appear while the password is
// left out. The server's address must not appear either.
TEST_F(ValidatorRetry, TheFallbackIsLoggedWithItsClassAndFailureButNoSecret)
{
    const RefCntPtr<DataSource> dataSource =
        SourceOf(SybaseASEConstants::valueClassAttr, Auth::valueAuthModeDBImpersonate);
    AttributeMap attributes = dataSource->GetRootConnection()->GetConnectionAttributes();
    SybaseASEFormatter::ValidateConnectionImpl(
        m_editor, attributes, dataSource, dataSource->GetMutableRootConnection(), m_authenticator);
    const std::string log = Log();
    EXPECT_NE(log.find("sybasease"), std::string::npos) << log;
    EXPECT_NE(log.find("The viewer cannot be impersonated"), std::string::npos) << log;
    EXPECT_EQ(log.find("pw-s3cret"), std::string::npos) << log;
    EXPECT_EQ(log.find("db.example"), std::string::npos) << log;
}

// Six combinations of server flag and class are run, and deferral is expected in two: SAP HANA and
// SAP BW with the flag on. SQL Server is the control that stays unchanged.
TEST_F(ValidatorRetry, OnAServerHanaAndSapBWDeferTheirConnectPrompts)
{
    // No failure is staged, so the validation passes at the first call and no retry affects the
    // result.
    g_firstFailure = 0;
    const TString defer(Attrs::attrDeferConnectPromptValidation);
    for (const bool server : {false, true}) {
        AppConfig::GetInstance().SetIsServer(server);
        for (const auto &[validator, connectionClass] :
            {std::pair<ValidatingConnector::ValidationMethod, const char16_t *>{
                 &HanaFormatter::ValidateConnectionImpl, HanaConstants::valueClassAttr},
                {&SapBWFormatter::ValidateConnectionImpl, SapBWConstants::valueClassAttr},
                {&SQLServerFormatter::ValidateConnectionImpl, SQLServerConstants::valueClassAttr}}) {
            SCOPED_TRACE(TString(connectionClass).toUtf8() + (server ? " on a server" : ""));
            const RefCntPtr<DataSource> dataSource = SourceOf(connectionClass, Auth::valueAuthModeAsIs);
            AttributeMap attributes = dataSource->GetRootConnection()->GetConnectionAttributes();
            validator(m_editor, attributes, dataSource, dataSource->GetMutableRootConnection(), m_authenticator);
            const bool deferred = server && TString(connectionClass) != SQLServerConstants::valueClassAttr;
            // Read from the data source's own connection, so the deferral must be set on the
            // caller's object, unlike the retry's changes. An empty string stands for the
            // attribute not being set.
            EXPECT_EQ(dataSource->GetRootConnection()->GetConnectionAttribute(defer),
                deferred ? TString(Attrs::valueYesAttr) : TString());
        }
    }
    // Without a connection there is nothing to defer.
    AppConfig::GetInstance().SetIsServer(true);
    const RefCntPtr<DataSource> dataSource = SourceOf(HanaConstants::valueClassAttr, Auth::valueAuthModeAsIs);
    AttributeMap attributes;
    EXPECT_EQ(
        HanaFormatter::ValidateConnectionImpl(m_editor, attributes, dataSource, nullptr, m_authenticator), dataSource);
    // The map was empty on entry, so the key's absence shows that the validator didn't write the
    // deferral there instead.
    EXPECT_EQ(attributes.count(defer), 0u);
}

// A federated data source: the copy validated holds the copy of the leaf in that leaf's place.
TEST_F(ValidatorRetry, AFederatedLeafIsRetriedInACopyOfItsDataSource)
{
    // The leaf that isn't being validated comes first, so the copy of the other has to land in the
    // second place.
    RefCntPtr<DataConnection> first(
        new DataConnection(AttributeMap{{Attrs::attrClass, u"genericodbc"}, {Attrs::attrName, u"one"}}));
    RefCntPtr<DataConnection> leaf(
        new DataConnection(AttributeMap{{Attrs::attrClass, SQLServerConstants::valueClassAttr},
            {Attrs::attrName, u"two"}, {Attrs::attrWorkgroupAuthMode, Auth::valueAuthModeDBImpersonate}}));
    const RefCntPtr<DataSource> dataSource = DataSource::MakeFederated(TString(u"sales"), {first, leaf});
    AttributeMap attributes = leaf->GetConnectionAttributes();
    EXPECT_EQ(SQLServerFormatter::ValidateConnectionImpl(m_editor, attributes, dataSource, leaf, m_authenticator),
        dataSource);
    ASSERT_EQ(g_calls.size(), 2u);
    const Call &retry = g_calls[1];
    EXPECT_TRUE(retry.federated);
    EXPECT_TRUE(retry.dataSourceHoldsConnection);
    ASSERT_EQ(retry.leaves.size(), 2u);
    // The untouched leaf is copied as well, so the retry's data source shares neither connection
    // with the caller's.
    EXPECT_NE(retry.leaves[0], first.get());
    EXPECT_EQ(retry.leaves[1], retry.connection);
    // The original still holds the original leaf under its name, so the replacement took place in
    // the copy.
    EXPECT_EQ(dataSource->FindLeafConnection(TString(u"two")), leaf);
}

} // namespace validator_retry_test
