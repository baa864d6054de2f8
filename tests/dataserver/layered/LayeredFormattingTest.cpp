// Query documents of the layered connection as the far side reads them: the restriction rewrite,
// the user attributes, the root element and the parameters written inline, on a connection that
// is not connected (its dialect the proxy over the data engine's).
#include "dataserver/layered/Channel.h"
#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "dataserver/layered/VectorTupleSource.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "platform/corquery/QueryTableSpace.h"

#include <gtest/gtest.h>

namespace {

// Takes the bare name without brackets, unlike FormattingRef, whose text is bracketed and may
// carry a qualifier, as in [Parameters].[rate].
FieldName FormattingName(const char16_t *text)
{
    return FieldName::ParseUnquoted(TString(text));
}

QueryExpressionRef FormattingRef(const char16_t *text)
{
    return new IdentifierQueryExpression(FieldName::ParseGlobal(TString(text)));
}

// Builds a new leaf node on each call, so the query trees built on it do not share their table
// node.
QueryFunctionRef FormattingTable()
{
    return new TableQueryFunction(QualifiedName::ParseUnquoted(TString(u"sqllayered")));
}

// The database path is meant not to exist: building a connection from these attributes must not
// need the file, since the tests format without opening it.
AttributeMap FormattingAttributes()
{
    return AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
        {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelFile)},
        {TString(DataConnectionAttrs::attrDatabase), TString(u"/nonexistent/orders.cds")}};
}

// Returns a fresh collection holding one text variable, guid-region, with the current value North.
// As nothing is shared between calls, a test may change the variable it takes from one call
// without touching the collection it gave the connection in another.
DBVariablesRef FormattingVariables()
{
    DBVariablesRef variables = MakeNewVariablesCollection();
    DBVariableRef region(new Database_Variable_DataModel(
        TString(u"guid-region"), QualifiedName::ParseUnquoted(TString(u"Region")), TString(u"pg"), DT_STRING));
    region->SetCurrentValues(
        {new DBVariableValueDataModel(DataValue(GetUnknownCollation(), TString(u"North")), TString(u"North"))});
    variables->AddVariable(region);
    return variables;
}

// The document a query function formats to, read back.
struct FormattedDocument
{
    TString text;
    DOM document;
    // Points into document, so it is valid only as long as this object lives. It stays null if the
    // text has no root element.
    const DOMElement *root = nullptr;
    QueryFunctionRef function;

    explicit FormattedDocument(const TString &formatted) : text(formatted)
    {
        // A constructor cannot use the ASSERT macros, which return from the function, so a parse
        // failure is only recorded here and the null check on root below guards the rest.
        EXPECT_TRUE(document.SetFromXMLString(text, TString())) << text.toUtf8();
        root = document.GetDocumentElement();
        if (!root)
            return;
        // Without a query function element the function stays null, which is why callers assert it
        // before they dereference it.
        if (const DOMElement *element = root->GetChild(TString(XMLTokens::tagQueryFunction)))
            function = QueryFunctionParser::Parse(*element);
    }
    const DOMElement *ParameterDataSource() const
    {
        return root ? root->GetChild(TString(XMLTokens::tagDatasource)) : nullptr;
    }
};

// Runs one formatting pass and hands back the text. The query starts with an empty string and
// serves as the output: FormatQueryFunction writes the document into it, and the caching mode and
// the include-empty setting travel in on the same object.
TString FormatForLayered(const SQLLayeredConnection &connection, const QueryFunctionRef &function, int caching = 0,
    bool includeEmpty = false)
{
    SQLQuery query(TString(), caching);
    query.SetIncludeEmpty(includeEmpty);
    connection.FormatQueryFunction(query, function, QueryTableSpace(), new ProtocolState(), QualifiedName());
    // Formatting must leave the text marked as a query rather than as a command.
    EXPECT_FALSE(query.IsCommand());
    return query.GetQueryString();
}

// Keeps the bindings in their stored order, so comparing the result with an expected list checks
// the order as well as the names.
std::vector<TString> BindingNames(const ProjectQueryFunction &project)
{
    std::vector<TString> names;
    for (const QueryBinding &binding : project.GetBindings())
        names.push_back(binding.first.GetLeafValue());
    return names;
}

// The value the far side answers a variable-values query with, as its first row's first value.
DataValue g_formattingVariableAnswer;

// A channel that serves nothing but the answer to variable-values queries.
class FormattingVariableChannel : public LayeredProtocolNs::Channel
{
public:
    // The answer lives in the global and not in the channel, so a clone answers just as its source
    // does.
    Channel *Clone() const override { return new FormattingVariableChannel(); }
    DataValue GetLastModifiedDateTime(const DateTime &fallback) override { return DataValue(fallback, DT_DATETIME); }
    void Connect() override { }
    const BaseDialect *GetBaseDialect() const override { return DataEngineDialect::Singleton(); }
    const SecondaryDialects *GetSecondaryDialects() const override { return nullptr; }
    Collation GetCollation() override { return GetUnknownCollation(); }
    // Both version getters return a reference to the member, so it has to be a member and not a
    // temporary.
    const VersionNumber &GetServerVersion() const override { return m_version; }
    const VersionNumber &GetQueryVersion() const override { return m_version; }
    // Ignores the request and always returns one row with one value. The global is read at call
    // time, so a test can change the answer between queries on a channel that is already
    // connected.
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &) override
    {
        // The column takes its type from the answer itself, so an integer answer arrives as an
        // integer column and the reader can tell that it is not text.
        const MetadataRecord column(
            MetadataRecordClass::Column, TString(), 0, g_formattingVariableAnswer.GetDataType());
        return new VectorTupleSource({column}, {new Tuple({g_formattingVariableAnswer})});
    }
    RefCntPtr<TupleSource> RunQuery(const RawQuery &, const std::vector<MetadataRecord> &) override { return nullptr; }
    void ReadMetadata(const AttributeMap &, std::vector<MetadataRecord> &records) override { records.clear(); }
    bool CreateTable(const QualifiedName &, const std::vector<MetadataRecord> &, const RawQuery *) override
    {
        return false;
    }
    bool DropTable(const QualifiedName &) override { return true; }
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &, const std::vector<MetadataRecord> &, RefCntPtr<TupleSource>) override
    {
        return nullptr;
    }
    DialectRefs GetDialectRefs() override { return {}; }

private:
    // The 1.2 level is the lowest at which the variables test in this document expects variables
    // to be sent.
    VersionNumber m_version{1, 2, 0};
};

// GoogleTest builds a new fixture for each test, so variables, capabilities and calculations set
// on the connection do not carry over to the next one. Feature flags are process-wide and do,
// hence the cleanup in TearDown.
class LayeredFormatting : public ::testing::Test
{
protected:
    // Runs also when a test stops early on a fatal assertion or an exception, so the flag cannot
    // stay enabled for later tests.
    void TearDown() override { FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredNoTempTableRewrite); }

    RefCntPtr<SQLLayeredConnection> m_connection = new SQLLayeredConnection(FormattingAttributes());
};

// Each case formats a restriction, parses the document back and looks at the node directly below
// the restriction. This checks what the far side would read, not the tree held in memory.
TEST_F(LayeredFormatting, ATypeZeroRestrictionAlwaysSitsOnAProjectionOfItsFieldsUnlessOnAnAggregation)
{
    // The order matters twice: the restriction must keep it, and a projection made from scratch
    // must list its bindings in it.
    const std::vector<FieldName> restricted{FormattingName(u"id"), FormattingName(u"amount")};
    struct Case
    {
        const char *name;
        QueryFunctionRef function;
        // The bindings of the projection under the restriction; empty: the restriction's input is
        // not a projection.
        std::vector<TString> projected;
        // The kind of node below the projection, or directly below the restriction when projected
        // is empty.
        QueryFunction::Kind below;
    };
    const QueryFunctionRef aggregate = new AggregateQueryFunction(
        FormattingTable(), QueryBindings{{FormattingName(u"id"), FormattingRef(u"[id]")}}, QueryBindings{});
    // In the second case the projection offers id and twice. Although twice is computed from
    // [amount], no binding is named amount, so one is added at the end, giving id, twice, amount;
    // id is already there and is not added again.
    const Case cases[] = {
        {"over a table: a projection of exactly the restricted fields",
            new RestrictQueryFunction(FormattingTable(), restricted, 0), {u"id", u"amount"},
            QueryFunction::Kind::Table},
        {"over a projection lacking one field: an identity binding for that field only",
            new RestrictQueryFunction(new ProjectQueryFunction(FormattingTable(),
                                          {{FormattingName(u"id"), FormattingRef(u"[id]")},
                                              {FormattingName(u"twice"), FormattingRef(u"[amount]")}}),
                restricted, 0),
            {u"id", u"twice", u"amount"}, QueryFunction::Kind::Table},
        {"over an aggregation: left alone", new RestrictQueryFunction(aggregate, restricted, 0), {},
            QueryFunction::Kind::Aggregate},
        {"of another restrict type: left alone", new RestrictQueryFunction(FormattingTable(), restricted, 1), {},
            QueryFunction::Kind::Table},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FormattedDocument formatted(FormatForLayered(*m_connection, c.function));
        ASSERT_TRUE(formatted.function);
        // Casting to a reference throws if the outermost node is not a restriction, so a wrong
        // shape fails the test instead of reading through a null pointer.
        const auto &restrict = dynamic_cast<const RestrictQueryFunction &>(*formatted.function);
        EXPECT_EQ(restrict.GetFieldNames(), restricted);
        if (c.projected.empty()) {
            EXPECT_EQ(restrict.GetInput()->GetKind(), c.below);
            continue;
        }
        const auto *project = dynamic_cast<const ProjectQueryFunction *>(restrict.GetInput().get());
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(BindingNames(*project), c.projected);
        EXPECT_EQ(project->GetInput()->GetKind(), c.below);
    }
}

TEST_F(LayeredFormatting, OnlyCachingModeThreeWritesItsAttributeAndNoCallKeepsAnEarlierCallsAttributes)
{
    const TString caching(QueryFunctionUserAttributes::attrQueryCaching);
    // One function object goes through all the modes, so an attribute written onto it, rather than
    // onto a copy, would still be there at the check after the loop.
    const QueryFunctionRef function = new TopNQueryFunction(FormattingTable(), 5);
    for (int mode : {0, 1, 2, 3, 7}) {
        SCOPED_TRACE(mode);
        const FormattedDocument formatted(FormatForLayered(*m_connection, function, mode));
        ASSERT_TRUE(formatted.function);
        // The two low bits must both be set: 1 and 2 give no attribute, while 7 & 3 is 3 and does.
        // The value written for mode 7 is still 3, not 7.
        const bool both = (mode & 3) == 3;
        EXPECT_EQ(formatted.function->HasUserAttribute(caching), both);
        if (both) {
            EXPECT_EQ(formatted.function->GetUserAttribute(caching), TString(u"3"));
        }
    }
    EXPECT_FALSE(function->HasUserAttribute(caching)) << "the caller's function is not changed";
}

TEST_F(LayeredFormatting, TheRootIsTheLayeredClassWithIncludeEmptyOnlyWhenAskedAndHoldsOnlyTheFunctionWithoutParameters)
{
    for (bool includeEmpty : {false, true}) {
        SCOPED_TRACE(includeEmpty);
        const FormattedDocument formatted(
            FormatForLayered(*m_connection, new TopNQueryFunction(FormattingTable(), 1), 0, includeEmpty));
        ASSERT_TRUE(formatted.root);
        EXPECT_EQ(formatted.root->GetName(), TString(SQLLayeredConstants::valueClassAttr));
        // Counting the attributes as well as looking for the one expected makes any additional
        // attribute on the root fail the test.
        EXPECT_EQ(formatted.root->GetAttributeList().size(), includeEmpty ? 1u : 0u);
        EXPECT_EQ(formatted.root->HasAttribute(TString(XMLTokens::attrIncludeEmpty)), includeEmpty);
        if (includeEmpty) {
            EXPECT_EQ(
                formatted.root->GetAttribute(TString(XMLTokens::attrIncludeEmpty)), TString(XMLTokens::valueTrue));
        }
        // No session parameters are set up here, so the query function is the only child; with
        // parameters a data source element would follow it.
        EXPECT_EQ(formatted.root->GetChildCount(), 1u) << formatted.text.toUtf8();
        // Searching backwards from position 0 can only match at the very start, so this is a
        // starts-with test.
        EXPECT_EQ(formatted.text.toUtf8().rfind("<?xml", 0), 0u) << "the header comes first";
    }
}

TEST_F(LayeredFormatting, VariablesAreInjectedFromDataServerOneTwoNotAtOneOne)
{
    m_connection->SetVariables(FormattingVariables());
    const TString attribute(QueryFunctionUserAttributes::attrLayeredDBVariables);
    struct Case
    {
        VersionNumber serverVersion;
        bool injected;
    };
    for (const Case &c :
        {Case{VersionNumber(1, 1, 0), false}, Case{VersionNumber(1, 2, 0), true}, Case{VersionNumber(1, 3, 0), true}}) {
        SCOPED_TRACE(c.serverVersion.GetAsString().toUtf8());
        // Supplies the server version directly, standing in for what connecting would otherwise
        // provide. Only that version differs between the cases, so it alone decides whether the
        // variables are written.
        m_connection->SetDialectDelegatesAndRefs(DataEngineDialect::Singleton(), nullptr, {}, c.serverVersion,
            VersionNumber(XMLTokens::versionCommon, u'.', u'-'));
        const FormattedDocument formatted(FormatForLayered(*m_connection, new TopNQueryFunction(FormattingTable(), 1)));
        ASSERT_TRUE(formatted.function);
        EXPECT_EQ(formatted.function->HasUserAttribute(attribute), c.injected);
        if (!c.injected)
            continue;
        // Reading the attribute back into a collection checks its content without depending on the
        // exact text.
        const DBVariablesRef sent =
            DBVariablesDataModelBuilder::FromXMLString(formatted.function->GetUserAttribute(attribute));
        ASSERT_EQ(sent->GetVariableCount(), 1u);
        EXPECT_EQ(sent->GetVariable(0)->GetVariableGUID(), TString(u"guid-region"));
    }
    // The last case left the server version at 1.3, where variables are sent, so a missing
    // attribute now can only come from the collection being empty.
    m_connection->SetVariables(MakeNewVariablesCollection());
    const FormattedDocument empty(FormatForLayered(*m_connection, new TopNQueryFunction(FormattingTable(), 1)));
    EXPECT_FALSE(empty.function->HasUserAttribute(attribute)) << "an empty collection is not sent";
}

TEST_F(LayeredFormatting, SetVariablesKeepsTheAttributeInStepAndNullRemovesItLeavingTheRelation)
{
    // The connection is given a relation first, so that the effect of SetVariables on it can be
    // observed.
    const RefCntPtr<SQLRelation> relation(new SQLTableRelation(TString(), TString(SQLLayeredConstants::valueClassAttr),
        QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)), AttributeMap(), {}));
    m_connection->SetRelation(relation);
    m_connection->SetVariables(FormattingVariables());
    const TString text = m_connection->GetConnectionAttribute(DataConnectionAttrs::attrDatabaseVariables);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(DBVariablesDataModelBuilder::FromXMLString(text)->GetVariableCount(), 1u);
    const RefCntPtr<SQLRelation> withVariables = m_connection->GetRelation();
    ASSERT_TRUE(withVariables);
    // Compares object identity: setting variables must put another relation in place of the one
    // given above.
    EXPECT_NE(withVariables, relation) << "the relation carries the variables";

    // A copy that never had variables set reads them from the attribute on first use.
    RefCntPtr<SQLLayeredConnection> fresh = new SQLLayeredConnection(m_connection->GetConnectionAttributes());
    // The new connection shares only the attribute map with the first one, so the variables it
    // returns must have come from the text stored there.
    ASSERT_TRUE(fresh->GetVariables());
    EXPECT_EQ(fresh->GetVariables()->GetVariable(0)->GetVariableGUID(), TString(u"guid-region"));

    // Null differs from an empty collection: it drops both the attribute and the variables held by
    // the connection.
    m_connection->SetVariables(DBVariablesRef());
    EXPECT_FALSE(m_connection->GetConnectionAttributes().count(TString(DataConnectionAttrs::attrDatabaseVariables)));
    EXPECT_EQ(m_connection->GetRelation(), withVariables) << "null leaves the relation alone";
    EXPECT_FALSE(m_connection->GetVariables());
}

TEST_F(LayeredFormatting, AStaticListVariableWithItemsSendsNoQuery)
{
    DBVariableRef variable = FormattingVariables()->GetVariable(0);
    // Two things together make the query unnecessary: the static list value type set here and the
    // selection item set next.
    variable->SetAttribute(TString(DatabaseVariableHelpers::attrValueType),
        DataValue(GetUnknownCollation(), TString(DatabaseVariableHelpers::valueStaticList)));
    variable->SetSelectionValues(
        {new DBVariableValueDataModel(DataValue(GetUnknownCollation(), TString(u"South")), TString(u"South"))});
    // A second reference to the same object, so the comparison after the call shows whether the
    // caller's variable was replaced by another.
    const DBVariableRef before = variable;
    // Not connected: any query would be refused as there is no open protocol.
    EXPECT_NO_THROW(m_connection->EnumerateVariableSelectionValues(variable));
    EXPECT_EQ(variable, before);

    DBVariableRef asked = FormattingVariables()->GetVariable(0);
    EXPECT_THROW(m_connection->EnumerateVariableSelectionValues(asked), DataSourceException)
        << "a variable without a static list asks the far side";
}

TEST_F(LayeredFormatting, AVariableValuesAnswerIsTakenOnlyAsTextAndANonTextAnswerIsRefused)
{
    // The name registered is the class given in the connection attributes, so Connect builds a
    // LayeredProtocol over the stub channel and no file is opened. This must come before Connect.
    Protocol::RegisterProtocol(
        TString(SQLLayeredConstants::valueClassAttr),
        [](const AttributeMap &attributes) -> RefCntPtr<IProtocol> {
            return new LayeredProtocol(attributes, new FormattingVariableChannel());
        },
        &LayeredProtocol::NormalizeConnectionAttributes, nullptr, &ProtocolBase::MatchesConnectionAttr);
    // The connection gets its own Region variable, separate from the one each case passes in but
    // with the same GUID. That lets the loop check that an answer reaches both.
    m_connection->SetVariables(FormattingVariables());
    m_connection->Connect(false);

    // Carries the same GUID as the variable asked about, with East as its only selection item;
    // this is what the far side is made to answer in the last case.
    DBVariableRef answered = FormattingVariables()->GetVariable(0);
    answered->SetSelectionValues(
        {new DBVariableValueDataModel(DataValue(GetUnknownCollation(), TString(u"East")), TString(u"East"))});
    DBVariablesRef answer = MakeNewVariablesCollection();
    answer->AddVariable(answered);
    struct Case
    {
        const char *name;
        DataValue value;
        bool refused;
        // The number of selection items expected after the call, both on the variable passed in
        // and on the connection's own. A refused answer must leave both at 0.
        size_t selectionItems;
    };
    // The collection comes last because the cases share one connection. Once its variables have
    // taken East they hold 1 item, and a later case expecting 0 would fail.
    const Case cases[] = {
        {"an integer", DataValue(int64_t(7)), true, 0},
        {"empty text: nothing to take", DataValue(GetUnknownCollation(), TString()), false, 0},
        {"a collection", DataValue(GetUnknownCollation(), DBVariablesDataModelBuilder::ToXMLString(*answer, true)),
            false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_formattingVariableAnswer = c.value;
        DBVariableRef asked = FormattingVariables()->GetVariable(0);
        try {
            m_connection->EnumerateVariableSelectionValues(asked);
            // Reached only when the call did not throw, so a refusal that fails to happen is
            // caught here, and one that should not happen is caught in the handler.
            EXPECT_FALSE(c.refused);
        } catch (const DataSourceException &failure) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(failure.GetMessage(), TString(u"Unexpected data type"));
            EXPECT_EQ(failure.GetType(), 4);
        }
        EXPECT_EQ(asked->GetSelectionItemCount(), c.selectionItems);
        EXPECT_EQ(m_connection->GetVariables()->GetVariable(0)->GetSelectionItemCount(), c.selectionItems)
            << "the connection's variables take the answer";
    }
}

TEST_F(LayeredFormatting, RowsGivenInlineBecomeATemporaryTableOnlyWithCapabilityFourteenAndWithoutTheFlag)
{
    QueryColumns columns{MetadataRecord(MetadataRecordClass::Column, TString(u"id"), OLEDBType::DBTYPE_I8, DT_INTEGER)};
    // Puts a single inline row on the right side of a join, where a rewrite would have to replace
    // the Tuples node by something else.
    const QueryFunctionRef join = new JoinQueryFunction(FormattingTable(),
        new TuplesQueryFunction(columns, {new Tuple({DataValue(int64_t(1))})}), QueryJoinType::Inner,
        {new FunctionCallQueryExpression(TString(u"="), {FormattingRef(u"[id]"), FormattingRef(u"[id]")})});
    // Formats nothing itself: it parses finished text and reports the kind of the join's right
    // input, Tuples meaning that the rows are still inline.
    const auto rightKind = [&](const TString &text) {
        const FormattedDocument formatted(text);
        return dynamic_cast<const JoinQueryFunction &>(*formatted.function).GetRightQuery()->GetKind();
    };

    m_connection->SetCapability(14, false);
    EXPECT_EQ(rightKind(FormatForLayered(*m_connection, join)), QueryFunction::Kind::Tuples) << "capability off";

    m_connection->SetCapability(14, true);
    FeatureFlags::GetMutable().Enable(FeatureIds::kLayeredNoTempTableRewrite);
    EXPECT_EQ(rightKind(FormatForLayered(*m_connection, join)), QueryFunction::Kind::Tuples) << "flag on";

    // Now the capability is on and the flag is off, so the rewrite is attempted. Creating the
    // table needs an open connection, so the exception is the evidence that the rewrite was
    // chosen.
    FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredNoTempTableRewrite);
    try {
        FormatForLayered(*m_connection, join);
        ADD_FAILURE() << "a disconnected connection cannot make the table it was asked to";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetMessage(), TString(u"Unable to create layered temporary table"));
    }
    // Rows that are none are nothing to move.
    const QueryFunctionRef empty = new TopNQueryFunction(new TuplesQueryFunction(columns, {}), 0);
    // The capability is still on and the flag still off, the same settings that threw above, so
    // not throwing shows that an empty row set starts no table creation.
    EXPECT_NO_THROW(FormatForLayered(*m_connection, empty));
}

// The parameters of the session travel inline; an older reader gets them at its own version only
// when the query reads one, directly or through a materialised calculation.
TEST_F(LayeredFormatting, TheParameterDataSourceIsWrittenAtTheTargetVersionOnlyWhenTheQueryReadsAParameter)
{
    RefCntPtr<ParameterDataSource> parameters(new ParameterDataSource(Parameter::GetDataSourceName()));
    RefCntPtr<Parameter> rate(new Parameter(Parameter::GetDataSourceName(), FormattingName(u"rate"), DT_REAL));
    rate->SetValue(DataValue(2.5));
    parameters->AddParameter(rate);
    RefCntPtr<SessionContext> session(new SessionContext());
    session->SetParameterDS<DataSource>(parameters);
    // The session is not passed to any formatting call below, so this object has to stay alive
    // through the loop for the parameters to be found.
    const SessionContextRestorer restorer(session);

    // Two calculations that differ in what matters here: scaled reads the rate parameter, plain
    // reads only a column. A query naming just [scaled] must still count as reading a parameter.
    m_connection->AddMaterialisedCalc(FormattingName(u"scaled"), TString(u"[amount] * [Parameters].[rate]"));
    m_connection->AddMaterialisedCalc(FormattingName(u"plain"), TString(u"[amount] + 1"));
    // Builds a filter of the form field > 1.0, so the field name alone decides whether the query
    // reads a parameter.
    const auto select = [](const char16_t *field) -> QueryFunctionRef {
        return new SelectQueryFunction(FormattingTable(),
            new FunctionCallQueryExpression(
                TString(u">"), {FormattingRef(field), new LiteralQueryExpression(DataValue(1.0))}));
    };
    struct Case
    {
        const char *name;
        const char16_t *targetVersion;
        QueryFunctionRef function;
        // The version expected on the data source element, which may differ from the target
        // version.
        const char16_t *written;
    };
    // For target 9.3 the element carries 9.3 if a parameter is read and 10.0 otherwise. Targets
    // 11.0 and 18.1 are written as they are, whether or not the query reads one.
    const Case cases[] = {
        {"old reader, parameter read", u"9.3", select(u"[Parameters].[rate]"), u"9.3"},
        {"old reader, through a materialised calculation", u"9.3", select(u"[scaled]"), u"9.3"},
        {"old reader, no parameter read", u"9.3", select(u"[amount]"), u"10.0"},
        {"old reader, a calculation without parameters", u"9.3", select(u"[plain]"), u"10.0"},
        {"new reader", u"18.1", select(u"[Parameters].[rate]"), u"18.1"},
        {"new reader, no parameter read", u"11.0", select(u"[amount]"), u"11.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the target left by the previous case, as all cases run on the same connection.
        m_connection->SetConnectionAttribute(TString(XMLTokens::attrTargetVersion), TString(c.targetVersion));
        const FormattedDocument formatted(FormatForLayered(*m_connection, c.function));
        const DOMElement *written = formatted.ParameterDataSource();
        // The element must be present in every case, even when the query reads no parameter; only
        // its version changes.
        ASSERT_NE(written, nullptr) << formatted.text.toUtf8();
        EXPECT_EQ(written->GetAttribute(TString(XMLTokens::attrName)), Parameter::GetDataSourceName());
        // Compares parsed versions instead of strings, so the check is on the version and not on
        // how it is spelled.
        EXPECT_EQ(VersionNumber(written->GetAttribute(TString(XMLTokens::attrVersion)), u'.', u'-'),
            VersionNumber(TString(c.written), u'.', u'-'));
        EXPECT_EQ(formatted.root->GetChildAt(0)->GetName(), TString(XMLTokens::tagQueryFunction)) << "function first";
    }
}

TEST_F(LayeredFormatting, AnExpressionIsItsQueryDocumentForm)
{
    // Stands for [amount] + 2. The operator becomes the name attribute of the root and each of the
    // two operands becomes one child.
    const QueryExpressionRef expression = new FunctionCallQueryExpression(
        TString(u"+"), {FormattingRef(u"[amount]"), new LiteralQueryExpression(DataValue(int64_t(2)))});
    const TString text = m_connection->FormatQueryExpression(expression, false, RefCntPtr<ProtocolState>());
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(text, TString())) << text.toUtf8();
    const DOMElement *root = document.GetDocumentElement();
    ASSERT_TRUE(root);
    // An expression formatted on its own has the expression element as root, without the layered
    // class element that wraps a query function.
    EXPECT_EQ(root->GetName(), TString(u"expression"));
    EXPECT_EQ(root->GetAttribute(TString(u"name")), TString(u"+"));
    EXPECT_EQ(root->GetChildCount(), 2u);
}

} // namespace
