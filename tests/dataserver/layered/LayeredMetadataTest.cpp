// How the layered connection takes what the far side publishes with its metadata: materialised
// calculations, the data-source record's capabilities and settings, dependencies and the rewritten
// connection element. Restored (persisted) metadata runs the same processing.
#include "dataserver/layered/SQLLayeredConnection.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/MetadataUtils.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/MetadataRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>

namespace {

// Number of the capability that the record attribute CAP_CREATE_TEMP_TABLES switches. One case
// turns it on beforehand, so that only a false in the record can explain its being off afterwards.
constexpr int kMetadataCapabilityTempTables = 14;
// No record in these tests names this capability, which makes it the probe for the rule that
// whatever the record leaves out keeps its value.
constexpr int kMetadataCapabilitySortBy = 63;

// Describes a file-channel connection whose database path does not exist. Restoring metadata
// therefore has to work from the records alone, without the file being there.
AttributeMap MetadataAttributes()
{
    return AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
        {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelFile)},
        {TString(DataConnectionAttrs::attrDatabase), TString(u"/nonexistent/orders.cds")}};
}

DataValue MetadataText(const char16_t *text)
{
    return DataValue(GetUnknownCollation(), TString(text));
}

// A null formula leaves the formula attribute off the record altogether instead of storing an
// empty text. The plain field "amount" relies on this to stay out of the materialised
// calculations.
MetadataRecord FieldRecord(MetadataRecordClass recordClass, const char16_t *name, const char16_t *formula = nullptr)
{
    MetadataRecord record(recordClass, TString(name), OLEDBType::DBTYPE_R8, DT_REAL);
    if (formula)
        record.SetAttribute(TString(XMLTokens::attrFormula), MetadataText(formula));
    return record;
}

// Serialises a collection holding one variable. Callers vary only the GUID, so reading the GUID of
// variable 0 tells which of several competing sources the connection took: "pub", "own" or
// "answer".
TString VariablesText(const char16_t *guid)
{
    DBVariablesRef variables = MakeNewVariablesCollection();
    variables->AddVariable(new Database_Variable_DataModel(
        TString(guid), QualifiedName::ParseUnquoted(TString(u"Region")), TString(u"pg"), DT_STRING));
    return DBVariablesDataModelBuilder::ToXMLString(*variables, false);
}

// Each part feeds a different check: the server attribute and the extra child must survive the
// rewrite of the connection element, the column supplies a caption and a hidden flag, and of the
// two dependency elements only the one for Parameters may count.
const char16_t *const kPublishedDataSource =
    u"<datasource name='published' version='18.1'>"
    u"<connection class='genericodbc' server='db.example' dbname='sales'><extra-child/></connection>"
    u"<column name='[amount]' caption='Amount sold' hidden='true'/>"
    u"<datasource-dependencies datasource='Parameters'><column name='[rate]'/></datasource-dependencies>"
    u"<datasource-dependencies datasource='Other'><column name='[ignored]'/></datasource-dependencies>"
    u"</datasource>";

// Metadata as the far side answers it: two calculations among the fields and the data-source
// record.
std::list<MetadataRecord> PublishedMetadata(const std::function<void(MetadataRecord &)> &editRecord)
{
    MetadataRecord source(MetadataRecordClass::DataSource, TString(u"published"), 0, DT_UNKNOWN);
    source.SetAttribute(TString(XMLTokens::attrDatasource), MetadataText(kPublishedDataSource));
    // The edit runs after the default definition is set, so a case can add attributes to the
    // record or replace the XML itself, as the broken-XML case does.
    editRecord(source);
    // The order matters to the tests: "amount" is first because one of them reads the front
    // record, and "level" comes after the data-source record so that a field behind it is
    // processed too. Three of the fields carry a formula, but the one of class Dimension must not
    // become a calculation.
    return {FieldRecord(MetadataRecordClass::Column, u"amount"),
        FieldRecord(MetadataRecordClass::Measure, u"scaled", u"[amount] * [Parameters].[rate]"),
        FieldRecord(MetadataRecordClass::Dimension, u"notAField", u"[amount]"), source,
        FieldRecord(MetadataRecordClass::Level, u"level", u"[amount] + 1")};
}

// Processes the records as restored metadata and gives back what the connection keeps.
std::vector<MetadataRecord> Restore(SQLLayeredConnection &connection, const std::list<MetadataRecord> &records)
{
    // The records have to be in place before the next call, which takes no argument and works on
    // the metadata the connection already holds. The true marks them as the server's, and that
    // mark is checked below.
    connection.SetConnectionMetadata(MakeMetadataConst(records), true);
    connection.LoadPersistedMetadata();
    // A non-fatal check, because the fatal ASSERT macros can only be used in functions that return
    // void.
    EXPECT_TRUE(connection.IsServerConnectionMetadata()) << "the flag is kept";
    // Returned by value, so the caller's records are independent of what later happens to the
    // connection.
    return *connection.GetConnectionMetadata();
}

// The result refers into the caller's vector, which must outlive it. A missing record throws,
// which fails the running test instead of handing back a made-up record.
const MetadataRecord &DataSourceRecordOf(const std::vector<MetadataRecord> &records)
{
    for (const MetadataRecord &record : records) {
        if (record.GetClass() == MetadataRecordClass::DataSource)
            return record;
    }
    throw std::runtime_error("no data-source record");
}

class LayeredMetadata : public ::testing::Test
{
protected:
    // The flag is process-wide. Resetting it here also covers a test that a fatal assertion ended
    // early, since TearDown still runs then.
    void TearDown() override { FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredEnhancedMetadata); }

    // GoogleTest builds a new fixture object for each test, so no test sees metadata left here by
    // another. Tests that loop over cases make a connection per round instead.
    RefCntPtr<SQLLayeredConnection> m_connection = new SQLLayeredConnection(MetadataAttributes());
};

TEST_F(LayeredMetadata, TheDataSourceRecordSetsTheConnectionAsItsEdgeCasesSay)
{
    const TString tempTables(u"CAP_CREATE_TEMP_TABLES");
    const TString fast(SQLLayeredConstants::attrFastGetServerTime);
    const TString updateTime(DataConnectionAttrs::attrDataUpdateTime);
    const TString variables(DataConnectionAttrs::attrDatabaseVariables);
    const TString promptResponse(SQLLayeredConstants::attrConnectPromptResponse);
    const TString referencesUser(DataConnectionAttrs::attrReferencesUser);
    // One edge case in the order it is played: "before" prepares the connection, "record" edits
    // the data-source record, then the metadata is restored and "check" looks at the connection.
    struct Case
    {
        const char *name;
        std::function<void(SQLLayeredConnection &)> before;
        std::function<void(MetadataRecord &)> record;
        std::function<void(SQLLayeredConnection &)> check;
    };
    const auto none = [](SQLLayeredConnection &) {};
    const Case cases[] = {
        {"CAP_CREATE_TEMP_TABLES false turns capability 14 off",
            [](SQLLayeredConnection &c) { c.SetCapability(kMetadataCapabilityTempTables, true); },
            [&](MetadataRecord &r) { r.SetAttribute(tempTables, DataValue(false)); },
            [](SQLLayeredConnection &c) { EXPECT_FALSE(c.HasCapability(kMetadataCapabilityTempTables)); }},
        {"a capability the record lacks is left as it was",
            [](SQLLayeredConnection &c) { c.SetCapability(kMetadataCapabilitySortBy, true); },
            [&](MetadataRecord &r) { r.SetAttribute(tempTables, DataValue(true)); },
            [](SQLLayeredConnection &c) {
                // The record named only the temporary-table capability, so this one must still
                // have the value set beforehand, while the named one is switched on.
                EXPECT_TRUE(c.HasCapability(kMetadataCapabilitySortBy));
                EXPECT_TRUE(c.HasCapability(kMetadataCapabilityTempTables));
            }},
        {"fast server time true", none, [&](MetadataRecord &r) { r.SetAttribute(fast, DataValue(true)); },
            [](SQLLayeredConnection &c) { EXPECT_TRUE(c.GetFastGetServerTime()); }},
        {"a data update time that parses", none,
            [&](MetadataRecord &r) { r.SetAttribute(updateTime, MetadataText(u"2024-03-05 06:07:08.500")); },
            [](SQLLayeredConnection &c) {
                // Ends the check before a missing time would be read. Within a lambda the fatal
                // assertion leaves only the lambda, and the loop goes on to the count of records.
                ASSERT_TRUE(c.HasDataUpdateTime());
                // The format has no fraction field, so the .500 of the published text plays no
                // part in the comparison.
                EXPECT_EQ(c.GetDataUpdateTime().Format(TString(u"%Y-%m-%d %H:%M:%S")), TString(u"2024-03-05 06:07:08"));
            }},
        {"a data update time that does not parse is ignored", none,
            [&](MetadataRecord &r) { r.SetAttribute(updateTime, MetadataText(u"last Tuesday")); },
            [](SQLLayeredConnection &c) { EXPECT_FALSE(c.HasDataUpdateTime()); }},
        {"references-user true sets the attribute", none,
            [&](MetadataRecord &r) { r.SetAttribute(referencesUser, DataValue(true)); },
            [&](SQLLayeredConnection &c) {
                // The record holds a boolean, but connection attributes are text, so true arrives
                // as the XML word for it.
                EXPECT_EQ(c.GetConnectionAttribute(referencesUser), TString(XMLTokens::valueTrue));
            }},
        {"references-user false changes nothing", none,
            [&](MetadataRecord &r) { r.SetAttribute(referencesUser, DataValue(false)); },
            [&](SQLLayeredConnection &c) { EXPECT_FALSE(c.GetConnectionAttributes().count(referencesUser)); }},
        {"published variables become the connection's", none,
            [&](MetadataRecord &r) {
                r.SetAttribute(variables, DataValue(GetUnknownCollation(), VariablesText(u"pub")));
            },
            [](SQLLayeredConnection &c) {
                ASSERT_TRUE(c.GetVariables());
                EXPECT_EQ(c.GetVariables()->GetVariable(0)->GetVariableGUID(), TString(u"pub"));
            }},
        {"the connection's own variables stay",
            [&](SQLLayeredConnection &c) { c.SetConnectionAttribute(variables, VariablesText(u"own")); },
            [&](MetadataRecord &r) {
                r.SetAttribute(variables, DataValue(GetUnknownCollation(), VariablesText(u"pub")));
            },
            [](SQLLayeredConnection &c) {
                // Both sides offered a variable. "own" rather than "pub" shows that published
                // variables do not replace ones already set on the connection.
                EXPECT_EQ(c.GetVariables()->GetVariable(0)->GetVariableGUID(), TString(u"own"));
            }},
        {"a pending prompt response is used once and removed",
            [&](SQLLayeredConnection &c) { c.SetConnectionAttribute(promptResponse, VariablesText(u"answer")); },
            [&](MetadataRecord &r) {
                r.SetAttribute(variables, DataValue(GetUnknownCollation(), VariablesText(u"pub")));
            },
            [&](SQLLayeredConnection &c) {
                // The prompt response takes precedence over the variables published in the record,
                // which carry the GUID "pub".
                EXPECT_EQ(c.GetVariables()->GetVariable(0)->GetVariableGUID(), TString(u"answer"));
                // With the attribute gone, a later restore cannot apply the same answer again. The
                // answer itself moves to the database-variables attribute, where the next check
                // reads it back from XML.
                EXPECT_FALSE(c.GetConnectionAttributes().count(promptResponse));
                EXPECT_EQ(DBVariablesDataModelBuilder::FromXMLString(c.GetConnectionAttribute(variables))
                              ->GetVariable(0)
                              ->GetVariableGUID(),
                    TString(u"answer"));
            }},
        {"broken data-source XML is ignored after the record was applied", none,
            [&](MetadataRecord &r) {
                r.SetAttribute(TString(XMLTokens::attrDatasource), MetadataText(u"<datasource name='x'><connection"));
                // This setting is an attribute of the record and not part of its XML, so it must
                // be applied even though the definition breaks off inside the connection tag.
                // Dependencies come from the XML, hence none are expected.
                r.SetAttribute(fast, DataValue(true));
            },
            [](SQLLayeredConnection &c) {
                EXPECT_TRUE(c.GetFastGetServerTime());
                EXPECT_TRUE(c.GetRelationDependencies().empty());
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Capabilities, attributes and variables stay on a connection, so sharing one would let an
        // earlier case decide a later one.
        RefCntPtr<SQLLayeredConnection> connection = new SQLLayeredConnection(MetadataAttributes());
        c.before(*connection);
        std::vector<MetadataRecord> kept;
        ASSERT_NO_THROW(kept = Restore(*connection, PublishedMetadata(c.record)));
        c.check(*connection);
        // The five records of PublishedMetadata must all be kept, none added or dropped, and that
        // holds for the broken definition as well.
        EXPECT_EQ(kept.size(), 5u);
    }
}

TEST_F(LayeredMetadata, FieldFormulasBecomeMaterialisedCalculationsAndTheRelationNamesStay)
{
    SQLConnection::RelationNames names{
        {QualifiedName::ParseUnquoted(TString(u"sqllayered")), QualifiedName::ParseUnquoted(TString(u"orders"))}};
    m_connection->SetRelationNames(names);
    // This calculation belongs to no record. Its disappearance below shows that the calculations
    // are rebuilt from scratch and not merged with the old ones.
    m_connection->AddMaterialisedCalc(FieldName::ParseUnquoted(TString(u"stale")), TString(u"1"));
    // Without a data-source record only the calculations are rebuilt.
    std::list<MetadataRecord> records = PublishedMetadata([](MetadataRecord &) {});
    records.remove_if([](const MetadataRecord &r) { return r.GetClass() == MetadataRecordClass::DataSource; });
    m_connection->SetCapability(kMetadataCapabilityTempTables, true);
    Restore(*m_connection, records);
    EXPECT_FALSE(m_connection->HasMaterialisedCalc(FieldName::ParseUnquoted(TString(u"stale"))));
    // The formula is stored as published, with the parameter reference still in it and not
    // replaced by a value.
    EXPECT_EQ(m_connection->GetMaterialisedCalc(FieldName::ParseUnquoted(TString(u"scaled"))),
        TString(u"[amount] * [Parameters].[rate]"));
    EXPECT_TRUE(m_connection->HasMaterialisedCalc(FieldName::ParseUnquoted(TString(u"level"))));
    // This record has a formula just as "scaled" and "level" do, so it is the record's class that
    // keeps it out.
    EXPECT_FALSE(m_connection->HasMaterialisedCalc(FieldName::ParseUnquoted(TString(u"notAField"))))
        << "class 3 and above carry no field formulas";
    EXPECT_EQ(m_connection->GetRelationNames(), names);
    EXPECT_TRUE(m_connection->HasCapability(kMetadataCapabilityTempTables));
    // The formula of "scaled" mentions [Parameters].[rate], yet the set stays empty: dependencies
    // are read from the data-source definition and not from formulas.
    EXPECT_TRUE(m_connection->GetRelationDependencies().empty());
}

TEST_F(LayeredMetadata, DependenciesOfTheParametersAndTheRewrittenConnectionElement)
{
    const RefCntPtr<SQLRelation> relation(
        new SQLTableRelation(TString(u"leaf"), TString(SQLLayeredConstants::valueClassAttr),
            QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)), AttributeMap(), {}));
    // The relation and its names must be set before the restore, because the rewrite of the
    // connection element takes them from the connection.
    m_connection->SetRelation(relation);
    m_connection->SetRelationNames(
        {{QualifiedName::ParseUnquoted(TString(u"sqllayered")), QualifiedName::ParseUnquoted(TString(u"orders"))}});
    const std::vector<MetadataRecord> kept = Restore(*m_connection, PublishedMetadata([](MetadataRecord &) {}));

    // The dependency element for Parameters with the column [rate] yields the global name
    // [Parameters].[rate]. The column [ignored] sits under another data source and must not
    // appear.
    const std::set<FieldName> dependencies{FieldName::ParseGlobal(TString(u"[Parameters].[rate]"))};
    EXPECT_EQ(m_connection->GetRelationDependencies(), dependencies) << "only the parameters' dependencies";

    DOM document;
    const TString rewritten = DataSourceRecordOf(kept).GetStringAttribute(TString(XMLTokens::attrDatasource));
    ASSERT_TRUE(document.SetFromXMLString(rewritten, TString())) << rewritten.toUtf8();
    const DOMElement *connection = document.GetElement(TString(XMLTokens::tagConnection));
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->GetAttribute(TString(u"server")), TString(u"db.example")) << "its attributes stay";
    // Guards the indexed reads below. The expected layout is the element's own child at 0, the
    // relation at 1 and the relation names at 2, three in all.
    ASSERT_GE(connection->GetChildCount(), 3u) << rewritten.toUtf8();
    EXPECT_EQ(connection->GetChildAt(0)->GetName(), TString(u"extra-child")) << "its own children stay in front";
    const DOMElement *written = connection->GetChildAt(1);
    EXPECT_EQ(written->GetName(), TString(XMLTokens::tagRelation));
    EXPECT_EQ(written->GetAttribute(TString(XMLTokens::attrName)), TString(SQLLayeredConstants::valueClassAttr));
    EXPECT_EQ(connection->GetChildCount(), 3u) << "the relation, then the relation names, come last";
    // The published definition does not contain this word, so finding it means the rewrite put it
    // there.
    EXPECT_NE(rewritten.toUtf8().find("orders"), std::string::npos) << rewritten.toUtf8();
}

TEST_F(LayeredMetadata, EnhancedMetadataTakesCaptionsAndHiddenFlagsOnlyWithItsFlag)
{
    // The round without the flag has to come first: nothing inside the loop switches the flag off
    // again, only TearDown does.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        if (on)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLayeredEnhancedMetadata);
        RefCntPtr<SQLLayeredConnection> connection = new SQLLayeredConnection(MetadataAttributes());
        const std::vector<MetadataRecord> kept = Restore(*connection, PublishedMetadata([](MetadataRecord &) {}));
        const MetadataRecord &amount = kept.front();
        // The definition's column '[amount]' is matched to the record "amount". Without the flag
        // the same definition is processed, but the record gets neither caption nor hidden mark.
        EXPECT_EQ(amount.HasServerCaption(), on);
        EXPECT_EQ(amount.IsHidden(), on);
        if (on) {
            EXPECT_EQ(amount.GetServerCaption(), TString(u"Amount sold"));
        }
    }
}

TEST_F(LayeredMetadata, RestoringEmptyMetadataLeavesTheConnectionsMetadataUntouched)
{
    // The server mark is deliberately false, so that a restore which wrongly processed the empty
    // list and marked it would be noticed.
    m_connection->SetConnectionMetadata(MakeMetadataConst({}), false);
    const auto before = m_connection->GetConnectionMetadata();
    m_connection->LoadPersistedMetadata();
    // Compares the handles and not the records, so even an equal but newly made empty list would
    // fail.
    EXPECT_EQ(m_connection->GetConnectionMetadata(), before);
    EXPECT_FALSE(m_connection->IsServerConnectionMetadata());
}

TEST_F(LayeredMetadata, CopyElementChildrenAppendsDeepCopiesAfterTheTargetsOwnChildren)
{
    DOM source;
    ASSERT_TRUE(source.SetFromXMLString(TString(u"<from><a x='1'><b y='2'>text</b><c/></a><d/></from>"), TString()));
    DOM target;
    ASSERT_TRUE(target.SetFromXMLString(TString(u"<to><own/></to>"), TString()));
    // The target comes first, the source second. Only the children of <from> are copied, so the
    // name "from" must not turn up in the output.
    CopyElementChildren(*target.GetDocumentElement(), *source.GetDocumentElement());
    XMLStringFormatter output{TString(), TString()};
    XMLFormatter::FormatDOM(output, target, false, true);
    // Comparing the whole text covers the order, the nesting, the attributes and the text node at
    // once. The double quotes come from the formatter; the source used single ones.
    EXPECT_EQ(output.GetOutput(), TString(u"<to><own/><a x=\"1\"><b y=\"2\">text</b><c/></a><d/></to>"));
}

} // namespace
