/*
 * Checks the helper functions a layered channel relies on, calling them directly with small
 * objects built in memory. The helpers decide whether a source has changed, prepare a web request,
 * merge two parameter sources, describe the table space, mask passwords, rebuild a detected
 * dialect, and expand and log a logical query. Parameters and Record make the inputs for the
 * merging, expansion and table-space tests. Several tests change process-wide state, such as the
 * server connection singleton, feature flags, application options or the installed logger, and
 * that state has to be put back before the next test runs.
 */
#include "dataserver/layered/ChannelSupport.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/AsyncLogger.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/PackStrings.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TNetworkSession.h"
#include "platform/corcore/TruncateFileChannel.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DialectPropertiesFormatter.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corworkgroup/WorkgroupConnection.h"

#include "tests/support/RecordedEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

// A protocol whose last-modified answer the test chooses.
class ChannelSupportModifiedProtocol : public ProtocolBase
{
public:
    // The base class gets an empty attribute map because the check under test needs only the
    // creation time and the last-modified answer.
    explicit ChannelSupportModifiedProtocol(DataValue lastModified)
        : ProtocolBase(AttributeMap{}), m_lastModified(std::move(lastModified))
    { }
    DataValue GetLastModifiedDateTime() override { return m_lastModified; }

private:
    // Fixed at construction, so a value that depends on a creation time has to be taken from
    // another, earlier protocol.
    DataValue m_lastModified;
};

TEST(ChannelSupport, AProtocolCountsAsModifiedOnlyForADateTimeAfterItsCreation)
{
    struct Case
    {
        const char *name;
        // A function rather than a value, because three of the answers are computed from a
        // creation time that exists only once the loop runs.
        std::function<DataValue(const DateTime &created)> lastModified;
        bool modified;
    };
    // The rows cover the type check (null and integer are no date-time), the boundary (an equal
    // time is not later) and both sides of it.
    const Case cases[] = {
        {"null", [](const DateTime &) { return DataValue(); }, false},
        {"an integer", [](const DateTime &) { return DataValue(42); }, false},
        {"the creation time itself", [](const DateTime &created) { return DataValue(created); }, false},
        {"a day later",
            [](const DateTime &created) {
                // 24 * 60 * 60 * 1,000,000 = 86,400,000,000 microseconds is one day, far more than
                // the time that passes between making the probe and making the protocol.
                return DataValue(DateTime::FromMicroseconds(created.GetMicrosecondsSinceEpoch() + 86400000000LL));
            },
            true},
        {"a day earlier",
            [](const DateTime &created) {
                // The same day subtracted, so the answer is a genuine date-time and only the
                // comparison can make the result false.
                return DataValue(DateTime::FromMicroseconds(created.GetMicrosecondsSinceEpoch() - 86400000000LL));
            },
            false},
    };
    for (const Case &testCase : cases) {
        // The probe exists only to supply a creation time. It is made before the protocol under
        // test, so the "creation time itself" row gives a time no later than that protocol's own,
        // as long as the clock does not step back.
        RefCntPtr<ChannelSupportModifiedProtocol> probe(new ChannelSupportModifiedProtocol(DataValue()));
        RefCntPtr<ChannelSupportModifiedProtocol> protocol(
            new ChannelSupportModifiedProtocol(testCase.lastModified(probe->GetCreationTime())));
        EXPECT_EQ(IsModifiedSinceCreation(ProtocolRef(protocol)), testCase.modified) << testCase.name;
    }
    // A null reference is an accepted input and counts as unmodified, so callers may ask before a
    // protocol exists.
    EXPECT_FALSE(IsModifiedSinceCreation(ProtocolRef())) << "no protocol";
}

// Groups the tests of MakeWebRequestInfo and undoes the global state they set, even when an
// assertion ends a test early.
class ChannelSupportRequests : public ::testing::Test
{
protected:
    void TearDown() override
    {
        WorkgroupConnection::SetSingleton(nullptr);
        FeatureFlags::GetMutable().Disable(FeatureIds::kOnlineTokenSignIn);
    }

    // Replaces whatever connection was the singleton with one that holds the given token. An empty
    // token is allowed and gives a connection without a usable one.
    void InstallServerConnection(const TString &accessToken)
    {
        RefCntPtr<WorkgroupConnection> server(
            new WorkgroupConnection(TString(u"https://127.0.0.1:9"), nullptr, TString(), false));
        server->SetAccessToken(accessToken);
        WorkgroupConnection::SetSingleton(server);
    }
};

// The request carries either the access token or the network session, not both. The token needs
// three things at once: the feature on, a server connection, and a token that is not empty.
TEST_F(ChannelSupportRequests, ARequestIsAuthorisedByTheTokenOnlyWhenTheFeatureIsOnAndThereIsOne)
{
    struct Case
    {
        const char *name;
        bool featureOn;
        bool serverConnection;
        // Installed only when serverConnection is true. In the row without a connection it is
        // merely a placeholder.
        const char16_t *token;
        bool expectToken;
    };
    // The first three rows each take away one of the three conditions and the last row meets them
    // all. The first row still installs a token, so only the flag can explain why it is not used.
    const Case cases[] = {
        {"feature off", false, true, u"tok-1", false},
        {"no server connection", true, false, u"", false},
        {"empty access token", true, true, u"", false},
        {"token", true, true, u"tok-2", true},
    };
    for (const Case &testCase : cases) {
        // The flag is set in both directions because it outlives a row: the first row needs it off
        // and the later ones need it on.
        if (testCase.featureOn)
            FeatureFlags::GetMutable().Enable(FeatureIds::kOnlineTokenSignIn);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kOnlineTokenSignIn);
        // Without this the second row would still see the connection and "tok-1" left by the first
        // one.
        WorkgroupConnection::SetSingleton(nullptr);
        if (testCase.serverConnection)
            InstallServerConnection(TString(testCase.token));
        RefCntPtr<TNetworkSession> session(new TNetworkSession(TString(u"s-1")));
        const AttributeMap parameters{{TString(u"a"), TString(u"1")}};
        const HTTPRequestor::RequestInfo info =
            MakeWebRequestInfo(TString(u"https://127.0.0.1/x"), parameters, {}, session);
        // The parameters come back unchanged because the logging-context option is off here. The
        // next test covers the case where an entry is added.
        EXPECT_EQ(info.parameters, parameters) << testCase.name;
        EXPECT_TRUE(info.isPost) << testCase.name;
        EXPECT_EQ(info.timeoutSeconds, -1) << testCase.name;
        EXPECT_FALSE(info.useSharedCookies) << testCase.name;
        if (testCase.expectToken) {
            EXPECT_EQ(info.accessToken, TString(testCase.token)) << testCase.name;
            // With a token the session is left out, although the caller passed one.
            EXPECT_EQ(info.networkSession, nullptr) << testCase.name;
        } else {
            EXPECT_TRUE(info.accessToken.isEmpty()) << testCase.name;
            // The very session object passed in, so the request falls back to it in the three rows
            // without a usable token.
            EXPECT_EQ(info.networkSession, session) << testCase.name;
        }
    }
}

// With the option on, the packed session context is added as one more parameter beside the
// caller's own.
TEST_F(ChannelSupportRequests, TheLoggingContextJoinsTheParametersOnlyWithItsOptionOn)
{
    AppOptions::Map options;
    options.SetOptionValue(TString(corvane::appoptions::kLoggingContextEnable), TString(u"true"));
    AppConfig::GetInstance().SetAppOptions(options);
    const HTTPRequestor::RequestInfo info = MakeWebRequestInfo(TString(u"https://127.0.0.1/x"),
        AttributeMap{{TString(u"a"), TString(u"1")}}, {}, RefCntPtr<TNetworkSession>());
    // Reset before the first assertion, because a failing ASSERT returns at once and would leave
    // the option on for later tests.
    AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
    // The caller's "a" plus the logging context makes two.
    EXPECT_EQ(info.parameters.size(), 2u);
    const auto context = info.parameters.find(TString(XMLTokens::attrLoggingContext));
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(context, info.parameters.end());
    // The value travels packed, so it is unpacked before it is compared with the context of the
    // current thread.
    EXPECT_EQ(corvane::db::UnpackStrings(context->second), SessionContext::GetCurrentContextInfo());
}

// Builds a parameter source from triples of bracketed field name, caption and type. The caption is
// set apart from the name because merging pairs parameters by caption.
RefCntPtr<ParameterDataSource> Parameters(
    std::initializer_list<std::tuple<const char16_t *, const char16_t *, DataType>> list)
{
    RefCntPtr<ParameterDataSource> source(new ParameterDataSource(Parameter::GetDataSourceName()));
    for (const auto &[field, caption, type] : list) {
        RefCntPtr<Parameter> parameter(new Parameter(source->GetName(), FieldName::ParseLocal(TString(field)), type));
        parameter->SetUserCaption(TString(caption));
        source->AddParameter(parameter);
    }
    return source;
}

// Parameters are paired by caption. "Top" is [p1], an integer, in the first source and [q1], a
// string, in the second, so the merged source has [p1] with the string type and the second's
// value. "Region" has no partner and stays, while "OnlyInQuery" is dropped.
TEST(ChannelSupport, MergedParametersTakeTheQuerysParameterUnderTheDataSourcesNameAndRecordTypeChanges)
{
    RefCntPtr<ParameterDataSource> first = Parameters({{u"[p1]", u"Top", DT_INTEGER}, {u"[p2]", u"Region", DT_STRING}});
    RefCntPtr<ParameterDataSource> second =
        Parameters({{u"[q1]", u"Top", DT_STRING}, {u"[q9]", u"OnlyInQuery", DT_REAL}});
    // A value is set on the second source's parameter so that the test can tell whose value ends
    // up under [p1].
    second->GetParameter(FieldName::ParseLocal(TString(u"[q1]")))
        ->SetValue(DataValue(GetUnknownCollation(), TString(u"7")));

    ParameterTypeChanges changes;
    const RefCntPtr<DataSource> merged = MergeParameterDataSources(first, second, changes);
    ASSERT_EQ(merged->GetColumns().size(), 2u);
    const RefCntPtr<Column> top = merged->GetColumn(FieldName::ParseLocal(TString(u"[p1]")));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->GetDataType(), DT_STRING) << "second's parameter";
    EXPECT_EQ(top->GetValue(), DataValue(GetUnknownCollation(), TString(u"7")));
    EXPECT_TRUE(merged->HasField(FieldName::ParseLocal(TString(u"[p2]"))));
    EXPECT_FALSE(merged->HasField(FieldName::ParseLocal(TString(u"[q9]")))) << "only in second";
    // The recorded type is the one the first source had before the merge, keyed by caption.
    // "Region" kept its type and is not listed.
    EXPECT_EQ(changes, (ParameterTypeChanges{{TString(u"Top"), DT_INTEGER}}));

    ParameterTypeChanges untouched;
    // With one side null the other is returned as the same object, without a copy and without
    // recorded changes.
    EXPECT_EQ(MergeParameterDataSources(first, nullptr, untouched), first);
    EXPECT_EQ(MergeParameterDataSources(nullptr, second, untouched), second);
    EXPECT_TRUE(untouched.empty());
}

// Uses one name as both the local and the remote name, so tests need not tell the two apart.
MetadataRecord Record(MetadataRecordClass recordClass, const char16_t *name, DataType type, int32_t aggType)
{
    MetadataRecord record(recordClass, TString(name), 0, type);
    record.SetRemoteName(TString(name));
    record.SetAggType(aggType);
    return record;
}

// The same columns must be reachable under the layered class name and under the default relation
// name, since a query may use either.
TEST(ChannelSupport, TheLayeredTableSpaceOffersTheColumnsAndMeasuresUnderBothNames)
{
    // Neither a data-source record nor a level record becomes a column, yet both tables must still
    // exist, only empty.
    const QueryTableSpace none =
        MakeLayeredQueryTableSpace({Record(MetadataRecordClass::DataSource, u"", DT_UNKNOWN, 0),
            Record(MetadataRecordClass::Level, u"lvl", DT_STRING, 0)});
    for (const char16_t *table : {SQLLayeredConstants::valueClassAttr, RelationQueryFunction::defaultRelationName}) {
        const QueryTable *found = none.FindTable(QualifiedName::ParseUnquoted(TString(table)));
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->GetColumns().empty());
    }

    // The aggregation type 40 given here comes out as 3 on the query column, and the measure's 1
    // comes out as 2: the number is translated, not copied.
    MetadataRecord label = Record(MetadataRecordClass::Column, u"label", DT_STRING, 40);
    label.SetCollation(Collation(TString(u"binary")));
    const QueryTableSpace space =
        MakeLayeredQueryTableSpace({label, Record(MetadataRecordClass::Measure, u"amount", DT_REAL, 1)});
    for (const char16_t *table : {SQLLayeredConstants::valueClassAttr, RelationQueryFunction::defaultRelationName}) {
        const QueryTable *found = space.FindTable(QualifiedName::ParseUnquoted(TString(table)));
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->GetColumns().size(), 2u);
        const QueryColumn &first = found->GetColumns()[0];
        EXPECT_EQ(first.GetName(), FieldName::ParseUnquoted(TString(u"label")));
        EXPECT_EQ(first.GetType(), Expression::Type::Str);
        EXPECT_EQ(first.GetAggregation(), 3);
        EXPECT_EQ(first.GetCollation().GetName(), TString(u"binary"));
        const QueryColumn &second = found->GetColumns()[1];
        EXPECT_EQ(second.GetType(), Expression::Type::Real);
        EXPECT_EQ(second.GetAggregation(), 2);
        // No collation was set on the measure's record, so its column reports the unknown one.
        EXPECT_EQ(second.GetCollation().GetName(), GetUnknownCollation().GetName());
    }
}

// The three passwords sit on the root, its child and its grandchild, so the masking has to reach
// the root itself and go down more than one level.
TEST(ChannelSupport, PasswordsAreMaskedInEveryElementOfADocument)
{
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(TString(u"<keychain password='top-secret-1'><credential server='h' "
                                                  u"password='top-secret-2'><inner password='top-secret-3'/>"
                                                  u"</credential></keychain>")));
    RemoveConnectionPasswords(*document.GetDocumentElement());
    XMLStringFormatter formatter{TString(), TString()};
    XMLFormatter::FormatDOM(formatter, document, false, true);
    const std::string text = formatter.GetOutput().toUtf8();
    // The three secrets share this prefix, so one search finds any that is left.
    EXPECT_EQ(text.find("top-secret"), std::string::npos) << text;
    // Other attributes must survive. The formatter writes double quotes although the input used
    // single ones.
    EXPECT_NE(text.find("server=\"h\""), std::string::npos) << text;
}

// A record without the dialect attribute gives null. With it, the dialect is rebuilt from the XML
// text stored in that attribute.
TEST(ChannelSupport, ADetectedDialectComesOnlyFromARecordWithDialectProperties)
{
    const MetadataRecord bare(MetadataRecordClass::DataSource, TString(), 0, DT_UNKNOWN);
    EXPECT_EQ(MakeDetectedDialect(bare, VersionNumber(1, 2, 0)), nullptr);

    GenericODBC::DialectProperties properties;
    properties.dbmsName = TString(u"PostgreSQL");
    properties.identifierQuote = TString(u"\"");
    XMLStringFormatter formatter{TString(), TString()};
    DialectPropertiesFormatter::OutputProperties(formatter, properties);
    // Copied, so the two records differ only in the dialect attribute.
    MetadataRecord record = bare;
    record.SetAttribute(
        DialectPropertiesFormatter::tagDialect, DataValue(GetUnknownCollation(), formatter.GetOutput()));
    std::unique_ptr<GenericODBCDetectedDialect> dialect(MakeDetectedDialect(record, VersionNumber(1, 2, 0)));
    ASSERT_NE(dialect, nullptr);
    EXPECT_EQ(dialect->GetClass(), TString(GenericODBCConstants::valueClassAttr));
    // The version comes from the argument of the call, not from the properties.
    EXPECT_EQ(dialect->GetVersion(), VersionNumber(1, 2, 0));
    EXPECT_EQ(dialect->GetDialectProperties().dbmsName, TString(u"PostgreSQL"));
}

// The first half makes the expansion fail and reads the message; the second expands a query that
// works and looks at the replaced relation.
TEST(ChannelSupport, ACompileFailureOfTheExpandedQueryNamesEachRecordedParameterTypeChange)
{
    RefCntPtr<SQLConnection> connection(
        new SQLConnection(AttributeMap{{TString(DataConnectionAttrs::attrName), TString(u"pg")}}, nullptr, false));
    // The relation's own name is "orders" while its table is public.orders. The last assertion
    // depends on that difference.
    connection->SetRelation(
        new SQLTableRelation(TString(), TString(u"orders"), QualifiedName({u"public", u"orders"}), AttributeMap{}, {}));
    RefCntPtr<DataSource> dataSource(new DataSource(TString(u"ds"), connection));
    const auto relation = std::make_shared<LogicalQuery::RelationLogicalOp>(
        QualifiedName::ParseUnquoted(TString(RelationQueryFunction::defaultRelationName)));
    // Names a parameter the parameters do not hold: the expansion cannot compile it.
    const auto select = std::make_shared<LogicalQuery::SelectLogicalOp>(
        relation, new IdentifierQueryExpression(FieldName(QualifiedName({u"Parameters", u"Missing"}))));
    // Listed in reverse caption order, so that the sorted message cannot come from the order of
    // insertion.
    const ParameterTypeChanges changes{{TString(u"b-cap"), DT_STRING}, {TString(u"a-cap"), DT_INTEGER}};
    try {
        ExpandLogicalQueryRelation(dataSource, new ProtocolState(), dataSource->GetQueryContext(),
            LogicalQuery::LogicalQuery(select), Parameters({}), changes);
        // FAIL returns from the test, so the second half does not run after an unexpected success.
        FAIL() << "expanded";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kQueryCompile);
        // The collated text includes the messages stacked on the exception, where the parameter
        // changes may be.
        const std::string text = failure.CollateMessagesForLog().toUtf8();
        const auto first = text.find("a-cap");
        const auto second = text.find("b-cap");
        // Both positions must be real before they are compared, as npos would make the order check
        // meaningless.
        ASSERT_NE(first, std::string::npos) << text;
        ASSERT_NE(second, std::string::npos) << text;
        EXPECT_LT(first, second) << "in caption order: " << text;
        EXPECT_NE(text.find(ParameterTypeText(DT_INTEGER).toUtf8()), std::string::npos) << text;
    }

    // Null parameters and an empty list of changes are accepted for a query that uses no
    // parameter.
    const LogicalQuery::LogicalQuery expanded = ExpandLogicalQueryRelation(dataSource, new ProtocolState(),
        dataSource->GetQueryContext(), LogicalQuery::LogicalQuery(relation), nullptr, {});
    const auto *op = dynamic_cast<const LogicalQuery::RelationLogicalOp *>(expanded.GetQuery().get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->GetName(), QualifiedName({u"orders"})) << "the data source's relation in place";
}

// An empty text is the answer for a type outside the six, so callers can use emptiness as the test
// for it.
TEST(ChannelSupport, ParameterTypeTextsCoverTheSixTypesAndNothingElse)
{
    for (DataType type : {DT_INTEGER, DT_REAL, DT_STRING, DT_DATETIME, DT_BOOLEAN, DT_DATE})
        EXPECT_FALSE(ParameterTypeText(type).isEmpty()) << int(type);
    EXPECT_TRUE(ParameterTypeText(DT_UNKNOWN).isEmpty());
}

// Logs the same phase twice, first with the detail off and then on, and expects exactly one event
// in total.
TEST(ChannelSupport, LogicalQueryPhasesAreLoggedAsOneEventOnlyWithTheirDetailOn)
{
    auto sink = std::make_shared<CorTest::RecordedEvents>();
    // The logger is asynchronous, so Flush has to come before the sink's events are read.
    auto logger = std::make_shared<TLog::AsyncLogger>(TLog::Information);
    logger->AddChannel(sink);
    TLog::Logger::Install(logger);
    const LogicalQuery::LogicalQuery query(
        std::make_shared<LogicalQuery::RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"sqlproxy"))));

    LogImpl::Get().SetDetail(TString());
    LogLogicalQueryPhase(query, TString(u"expanded"));
    // Flushed even though nothing is expected; otherwise an event still on its way would go
    // unnoticed.
    logger->Flush();
    EXPECT_TRUE(sink->events.empty());

    LogImpl::Get().SetDetail(TString(u"logical-query"));
    LogLogicalQueryPhase(query, TString(u"expanded"));
    logger->Flush();
    // The detail and the logger are process-wide, so both are reset before the assertions that may
    // end the test.
    LogImpl::Get().SetDetail(TString());
    TLog::Logger::Install(nullptr);
    ASSERT_EQ(sink->events.size(), 1u);
    const TLog::Event &event = sink->events[0];
    EXPECT_EQ(event.GetName(), TString(u"logical-query"));
    const auto &members = event.GetValue()->GetMembers();
    // The event holds the phase first and the query second, and the checks below go by position.
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], std::make_pair(TString(u"phase"), TString(u"expanded")));
    EXPECT_EQ(members[1].first, TString(u"query"));
    EXPECT_NE(members[1].second.toUtf8().find("sqlproxy"), std::string::npos);
}

} // namespace
