// The Sybase ASE connection against a scripted server: its connect sequence, and a stored
// procedure read through a proxy table (the CREATE EXISTING TABLE statement, the delegated SELECT
// with its arguments, reuse within a session) with its failures.
#include "connectors/sybase/SybaseASEConnection.h"
#include "connectors/sybase/SybaseASEDialect.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/SQLStoredProcRelation.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "tests/connectors/sybase/SybaseASEScripted.h"

namespace sybase_connection {

using namespace SybaseTest;

// These tests run a SybaseASEConnection against the scripted API m_api, which answers or refuses
// statements by matching a fragment of their text. A test connects, installs a stored-procedure
// relation and calls PrepareRelation, which issues a CREATE EXISTING TABLE and swaps in a relation
// whose delegated SELECT reads the new proxy table. The checks then look at three places: the
// statements m_api recorded, the log lines, and the relation the connection now holds. The
// relation has to be set before it is prepared, and a change to m_api counts only for statements
// sent after it.
constexpr const char16_t *kCreateProxy = u"CREATE EXISTING TABLE";

// Types other than DT_STRING share the number 3, so the DT_UNKNOWN column made in Connected()
// differs from an integer column only in its name and its DataType.
MetadataRecord ResultColumn(const char16_t *name, DataType type)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), type == DT_STRING ? 130 : 3, type);
    if (type == DT_STRING)
        column.SetWidth(40);
    return column;
}

DataValue Text(const char16_t *text)
{
    return DataValue(GetUnknownCollation(), TString(text));
}

// Parameters and result columns reach the proxy table from two sources: the parameters from
// m_api.procedureColumns, the result columns from the metadata that Connected() sets. That is why
// label, which is in the metadata alone, still appears in the CREATE statement.
class SybaseASEConnectionScripted : public SybaseScriptedTest
{
protected:
    void SetUp() override
    {
        SybaseScriptedTest::SetUp();
        // The one server offered, Loopback, becomes the first part of the remote location, as in
        // 'Loopback.sales.dbo.orders_for'.
        m_api.answers = {
            {u"sp_helpserver", {{TextColumn(u"name"), TextColumn(u"class")}, {{T(u"Loopback"), T(u"ASEnterprise")}}}}};
        // Holds a return value, inputs, an output and a result column, so that one procedure shows
        // which kinds become proxy columns. @who is an input for which Procedure() supplies no
        // argument by default.
        m_api.procedureColumns = {{u"@RETURN_VALUE", SQL_RETURN_VALUE, SQL_INTEGER},
            {u"@qty", SQL_PARAM_INPUT, SQL_INTEGER}, {u"@name", SQL_PARAM_INPUT, SQL_WVARCHAR},
            {u"@who", SQL_PARAM_INPUT, SQL_WVARCHAR}, {u"@out", SQL_PARAM_OUTPUT, SQL_INTEGER},
            {u"total", SQL_RESULT_COL, SQL_INTEGER}};
    }

    // The metadata is set before Connect and mixes two usable columns with blob, whose unknown
    // type must keep it out of both the CREATE statement and the SELECT.
    RefCntPtr<SybaseASEConnection> Connected(const AttributeMap &attributes = SybaseAttributes())
    {
        RefCntPtr<SybaseASEConnection> connection(new SybaseASEConnection(attributes));
        connection->SetConnectionMetadata(
            std::make_shared<const DataConnection::MetadataList>(
                DataConnection::MetadataList{ResultColumn(u"total", DT_INTEGER), ResultColumn(u"blob", DT_UNKNOWN),
                    ResultColumn(u"label", DT_STRING)}),
            true);
        connection->Connect(false);
        return connection;
    }

    // The default arguments cover three cases: @qty has a literal and also a parameter name to
    // bind to, @name has only a literal, with a quote in it to be escaped, and @out gives a value
    // to an output parameter, which must not turn into a condition.
    static RefCntPtr<SQLRelation> Procedure(const QualifiedName &name,
        const SQLStoredProcRelation::ActualParameters &arguments = {
            {u"@qty", ActualParameter(u"@qty", DataValue(int64_t(5)), QualifiedName({u"Parameters", u"Qty"}))},
            {u"@name", ActualParameter(u"@name", Text(u"it's"), QualifiedName())},
            {u"@out", ActualParameter(u"@out", DataValue(int64_t(1)), QualifiedName())}})
    {
        return new SQLStoredProcRelation(
            TString(), u"orders", name, {}, {}, {}, arguments, nullptr, TString(), QualifiedName());
    }

    // The delegated SELECT of the prepared relation.
    static TString DelegatedSQL(const SybaseASEConnection &connection)
    {
        // EXPECT with an explicit null check stands in for ASSERT here, because the fatal gtest
        // macros can be used only in functions that return void.
        const auto *prepared = dynamic_cast<const SQLStoredProcRelation *>(connection.GetRelation().get());
        EXPECT_NE(prepared, nullptr);
        if (!prepared)
            return TString();
        const auto *text = dynamic_cast<const SQLSubqueryRelation *>(prepared->GetDelegatedRelation().get());
        EXPECT_NE(text, nullptr);
        // An empty string is returned after a failed cast, so a caller's checks on the text fail
        // as well instead of dereferencing null.
        return text ? text->GetSQL() : TString();
    }

    const QualifiedName m_ordersFor = QualifiedName({u"dbo", u"orders_for"});
};

TEST_F(SybaseASEConnectionScripted, ConnectsWithTheSybaseDialectAndTheLineOfItsVersion)
{
    const RefCntPtr<SybaseASEConnection> connection = Connected();
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(connection->GetDialect(), SybaseASEDialect::Singleton());
    EXPECT_EQ(m_log.LinesWith("Connected to SybaseASE version \"16.0\", recognized as "), 1);
    // Without capability 0 on the protocol the connection does not claim it.
    EXPECT_FALSE(connection->HasCapability(0));
    // Fills the customizable set, so it has to run before the counts below are read.
    connection->SetAllowableCustomizations();
    for (const int capability : {46, 218, 217})
        EXPECT_EQ(connection->GetCustomizableCapabilities().count(capability), 1u) << capability;
    std::set<TString> names;
    connection->GetAllowableProtocolCustomizations(names);
    EXPECT_EQ(names, SybaseASEProtocol::ListAllowableCustomizations());
}

// Follows one procedure from the relation to the SELECT. The input @qty, for example, becomes the
// proxy column _qty and then the condition [ProcProxy].[_qty] = <[Parameters].[Qty]>. The second
// half prepares again, first with the same relation and then with another procedure, to show when
// a proxy table is reused.
TEST_F(SybaseASEConnectionScripted, AProcedureIsReadThroughOneProxyTableAndASelectWithItsArguments)
{
    const RefCntPtr<SybaseASEConnection> connection = Connected();
    connection->SetRelation(Procedure(m_ordersFor));
    connection->SetRelationNames({{QualifiedName({u"orders"}), QualifiedName({u"Orders"})}});
    connection->PrepareRelation();

    // Fatal on a wrong count, since the text checks that follow mean something only if exactly one
    // CREATE was sent.
    ASSERT_EQ(m_api.Executed(kCreateProxy), 1);
    const TString create = m_api.LastWith(kCreateProxy);
    EXPECT_TRUE(create.contains(u"EXTERNAL PROCEDURE")) << create.toUtf8();
    EXPECT_TRUE(create.contains(u"AT 'Loopback.sales.dbo.orders_for'")) << create.toUtf8();
    // Result columns then the input parameters under their aliases; no unknown, output or return
    // column.
    const auto at = [&create](const char16_t *text) { return create.find(text); };
    EXPECT_LT(at(u"total"), at(u"label"));
    EXPECT_LT(at(u"label"), at(u"_qty"));
    EXPECT_LT(at(u"_qty"), at(u"_name"));
    EXPECT_LT(at(u"_name"), at(u"_who"));
    // The bare @ shows that parameters appear under their aliases alone, and RETURN covers
    // @RETURN_VALUE.
    for (const char16_t *absent : {u"blob", u"_out", u"RETURN", u"@"})
        EXPECT_EQ(at(absent), TString::npos) << TString(absent).toUtf8();

    const auto *prepared = dynamic_cast<const SQLStoredProcRelation *>(connection->GetRelation().get());
    ASSERT_NE(prepared, nullptr);
    // The proxy is named by a single component, with no database or owner in front, and that
    // generated name must be the one used in the CREATE statement.
    const QualifiedName proxy = prepared->GetTempTableName();
    ASSERT_EQ(proxy.GetComponents().size(), 1u);
    EXPECT_TRUE(proxy.GetLeafValue().startsWith(SQLStoredProcedureConstants::sProxyTableBaseName));
    EXPECT_TRUE(create.contains(proxy.GetLeafValue()));
    EXPECT_EQ(prepared->GetStoredProcName(), m_ordersFor);
    // The prepared relation still answers with the original procedure name, while the delegated
    // relation and its key carry the read through the proxy.
    EXPECT_FALSE(prepared->GetDelegatedRelationKey().empty());
    // The relation names survive the replacement.
    EXPECT_EQ(connection->GetRelationNames().size(), 1u);

    const TString select = DelegatedSQL(*connection);
    EXPECT_TRUE(select.contains(u"[ProcProxy].[total],\n[ProcProxy].[label]")) << select.toUtf8();
    EXPECT_FALSE(select.contains(u"blob")) << select.toUtf8();
    EXPECT_TRUE(select.contains(proxy.GetLeafValue() + u" [ProcProxy]")) << select.toUtf8();
    // The bound argument wins over the literal; the literal's quote doubled, one literal; no
    // condition for an input without an argument.
    EXPECT_TRUE(select.contains(u"[ProcProxy].[_qty] = <[Parameters].[Qty]> AND\n[ProcProxy].[_name] = N'it''s'") ||
        select.contains(u"[ProcProxy].[_qty] = <[Parameters].[Qty]> AND\n[ProcProxy].[_name] = 'it''s'"))
        << select.toUtf8();
    EXPECT_FALSE(select.contains(u"_who")) << select.toUtf8();
    EXPECT_FALSE(select.contains(u"= 5")) << select.toUtf8();

    // The prepared relation again: the proxy table is the session's still.
    connection->PrepareRelation();
    EXPECT_EQ(m_api.Executed(kCreateProxy), 1);
    // An unchanged count alone would not show that the same table is still in use, so the name is
    // compared too.
    EXPECT_EQ(dynamic_cast<const SQLStoredProcRelation &>(*connection->GetRelation()).GetTempTableName(), proxy);

    // Another procedure: another table under a new name.
    connection->SetRelation(Procedure(QualifiedName({u"dbo", u"returns_for"})));
    connection->PrepareRelation();
    ASSERT_EQ(m_api.Executed(kCreateProxy), 2);
    EXPECT_TRUE(m_api.LastWith(kCreateProxy).contains(u"AT 'Loopback.sales.dbo.returns_for'"));
    EXPECT_NE(dynamic_cast<const SQLStoredProcRelation &>(*connection->GetRelation()).GetTempTableName(), proxy);
}

// The default arguments still carry @qty and @name, but this procedure lists neither, so they
// produce no condition. Input-output parameters are discarded just like outputs, which leaves
// nothing to put in a WHERE clause.
TEST_F(SybaseASEConnectionScripted, AProcedureOfOnlyOutputsIsReadWithoutAWhereClause)
{
    m_api.procedureColumns = {{u"@RETURN_VALUE", SQL_RETURN_VALUE, SQL_INTEGER},
        {u"@out", SQL_PARAM_OUTPUT, SQL_INTEGER}, {u"@both", SQL_PARAM_INPUT_OUTPUT, SQL_INTEGER}};
    const RefCntPtr<SybaseASEConnection> connection = Connected();
    connection->SetRelation(Procedure(QualifiedName({u"totals"})));
    connection->PrepareRelation();
    // The procedure is given as the single part totals, and the location is completed to
    // sales.dbo.totals.
    EXPECT_TRUE(m_api.LastWith(kCreateProxy).contains(u"AT 'Loopback.sales.dbo.totals'"));
    const TString select = DelegatedSQL(*connection);
    EXPECT_FALSE(select.isEmpty());
    EXPECT_FALSE(select.contains(u"WHERE")) << select.toUtf8();
    EXPECT_EQ(m_log.LinesWith("Discarding parameter: output @out"), 1);
    EXPECT_EQ(m_log.LinesWith("Discarding parameter: input-output @both"), 1);
    EXPECT_EQ(m_log.LinesWith("Discarding DT_UNKNOWN result set column blob"), 1);
}

// Three different failures are provoked in turn on one connection. Each step undoes its own
// setting before the next begins, so that a later failure cannot come from an earlier cause.
TEST_F(SybaseASEConnectionScripted, FailuresOfThePreparationReachTheCallerWithWhatWentWrong)
{
    const RefCntPtr<SybaseASEConnection> connection = Connected();

    // Parameters that cannot be read: the procedure named, type 3.
    m_api.procedureColumnsFail = true;
    connection->SetRelation(Procedure(QualifiedName({u"orders_for"})));
    try {
        connection->PrepareRelation();
        // Reached only if PrepareRelation returns normally; without it, a missing exception would
        // pass unnoticed.
        ADD_FAILURE() << "prepared";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kConnectFailure);
        EXPECT_TRUE(
            failure.GetConcatenatedMessages().contains(TString(LookupTFmtStr(1244373793).arg(TString(u"orders_for")))))
            << failure.GetConcatenatedMessages().toUtf8();
    }
    m_api.procedureColumnsFail = false;

    // Another dialect installed: the logic error naming it.
    const SQLDialect plain = connection->QuotingDialect();
    connection->SetDialect(&plain, SQLConnection::ReplaceDialect);
    connection->SetRelation(Procedure(m_ordersFor));
    try {
        connection->PrepareRelation();
        ADD_FAILURE() << "prepared";
    } catch (const CorvaneException &failure) {
        EXPECT_TRUE(failure.GetConcatenatedMessages().contains(u"dialect"))
            << failure.GetConcatenatedMessages().toUtf8();
    }
    // Neither failure so far got as far as sending a CREATE.
    EXPECT_EQ(m_api.Executed(kCreateProxy), 0);
    connection->SetDialect(SybaseASEDialect::Singleton(), SQLConnection::ReplaceDialect);

    // The platform's own procedures: no proxy table, no proxy line.
    connection->SetCapability(336, true);
    // The count so far serves as a baseline, because the earlier steps on this connection may have
    // logged the same line.
    const int attempts = m_log.LinesWith("Attempting to create a temporary table for stored procedure results.");
    try {
        connection->PrepareRelation();
        ADD_FAILURE() << "prepared";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kUnsupportedOperation);
    }
    EXPECT_EQ(m_log.LinesWith("Attempting to create a temporary table for stored procedure results."), attempts);
    EXPECT_EQ(m_api.Executed(kCreateProxy), 0);
}

// A refused CREATE must not be remembered as a table that exists. The same relation stays
// installed, and preparing it again has to send the statement anew.
TEST_F(SybaseASEConnectionScripted, ARefusedProxyTableIsMadeAgainOnTheNextPreparation)
{
    const RefCntPtr<SybaseASEConnection> connection = Connected();
    m_api.failures = {{kCreateProxy, OdbcDiagRecord{u"42000", 11206, u"procedure not found at the server"}}};
    connection->SetRelation(Procedure(m_ordersFor));
    EXPECT_THROW(connection->PrepareRelation(), DataSourceException);
    m_api.failures.clear();
    connection->PrepareRelation();
    // Refused statements count as executed: one refusal and one success make 2.
    EXPECT_EQ(m_api.Executed(kCreateProxy), 2);
    EXPECT_FALSE(DelegatedSQL(*connection).isEmpty());
}

} // namespace sybase_connection
