// The cube and variable formatters: SAP HANA's and SAP BW's variables inside the element from
// document version 8.3.0 (read back by their parsers), HANA's authentication from 9.1.0, what a
// document without secure information holds of them, a value XML cannot carry; PowerPivot's
// workbook (location, files, path transform, resolver, last update); the cube denormaliser's
// classes; Teradata OLAP's rows.
#include "connectors/hana/HanaConnection.h"
#include "connectors/infrastructure/ConnectionParsers.h"
#include "connectors/infrastructure/CubeFormatters.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/PathTransform.h"
#include "platform/cordata/AnalysisServicesConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/MDXConnectionFormatter.h"
#include "tests/connectors/infrastructure/FormatterTestSupport.h"
#include "tests/support/LogicExpression.h"

#include <gtest/gtest.h>

namespace cube_formatter_test {

using CorTest::LogicExpressionOf;
using CorTest::PropertyRows;
using CorTest::WriteConnection;
namespace Attrs = DataConnectionAttrs;

XMLOutputContext ContextAt(int major, int minor)
{
    XMLOutputContext context;
    context.SetTargetDocumentVersion(VersionNumber(major, minor, 0));
    return context;
}

// The guid serves as the variable's name as well. A prompt is marked as already responded to, so
// that a test can see that mark being taken away.
DBVariableRef Variable(const char16_t *guid, const TString &relation, bool prompt, const TString &value)
{
    DBVariableRef variable(
        new Database_Variable_DataModel(TString(guid), QualifiedName({TString(guid)}), TString(u"leaf"), DT_STRING));
    variable->SetPrompt(prompt);
    variable->SetPromptResponded(prompt);
    // The table name is kept as an attribute of the variable. The HANA connection made below finds
    // two of the three test variables in use, those that name its table here.
    variable->SetAttribute(TString(XMLTokens::attrDBVarRelationName), DataValue(GetUnknownCollation(), relation));
    // Exactly one current value, so a count of 1 or 0 after reading back tells whether the value
    // was kept or dropped.
    variable->SetCurrentValues({new DBVariableValueDataModel(DataValue(GetUnknownCollation(), value), value)});
    return variable;
}

// A prompt answered for the viewer and a setting of the definition's, both on the orders table,
// and one on a table the relation does not read.
DBVariablesRef Variables(const TString &promptValue = TString(u"North"))
{
    // The order matters: tests read region, the prompt, at index 0 and year at index 1. HANA
    // leaves out the third, so both indexes hold for its filtered collection too.
    DBVariablesRef variables(new Database_VariablesCollection_DataModel);
    variables->AddVariable(Variable(u"region", TString(u"orders"), true, promptValue));
    variables->AddVariable(Variable(u"year", TString(u"orders"), false, TString(u"2024")));
    variables->AddVariable(Variable(u"other", TString(u"returns"), false, TString(u"x")));
    return variables;
}

// Collections are compared by their XML text. Null gets a text of its own, so it is neither
// dereferenced nor mistaken for an empty collection.
TString TextOf(const DBVariablesRef &variables)
{
    return variables ? DBVariablesDataModelBuilder::ToXMLString(*variables, true) : TString(u"<none>");
}

// Holds both a password and an authentication, so tests can see each drop out: the password
// without secure information, the authentication below 9.1.0.
AttributeMap HanaAttributes()
{
    return {{Attrs::attrClass, HanaConstants::valueClassAttr}, {Attrs::attrServer, u"hana.example"},
        {Attrs::attrUsername, u"bob"}, {Attrs::attrPassword, u"pw"},
        {Attrs::attrAuthentication, HanaConstants::valueAuthUsernamePassword}};
}

// A connection that reads the table orders. Of the variables above it therefore uses region and
// year, and not other, which belongs to returns.
RefCntPtr<HanaConnection> HanaOver(const DBVariablesRef &variables)
{
    RefCntPtr<HanaConnection> connection(new HanaConnection(HanaAttributes()));
    connection->SetRelation(new SQLTableRelation(
        TString(), TString(u"orders"), QualifiedName({TString(u"_SYS_BIC"), TString(u"orders")}), {}, {}));
    connection->SetVariables(variables);
    return connection;
}

// The variables the parser reads back from what was written; null when the element has none.
template<typename Parser, typename Connection>
DBVariablesRef ReadBack(const CorTest::WrittenConnection &written, RefCntPtr<Connection> reader)
{
    // Fills the given reader from the written element. Callers name the parser and wrap the new
    // reader in a RefCntPtr themselves, since the connection type is deduced from that argument
    // and a raw pointer would not match.
    Parser::ParseConnection(*written.Element(), *reader);
    return reader->GetVariables();
}

// Writes one connection for 8.3, 9.1 and 8.2, which separates the two boundaries: at 8.2 neither
// variables nor authentication, at 8.3 the variables only, at 9.1 both.
TEST(ConnectionFormatterVariables, HanaWritesTheVariablesOfItsRelationInsideTheElementFrom830)
{
    const RefCntPtr<HanaConnection> connection = HanaOver(Variables());
    // The expected text comes from the variables in use and not from the full collection, so
    // writing all three would fail the comparison.
    const TString inUse = TextOf(connection->GetVariablesForRelation());
    EXPECT_EQ(connection->GetVariablesForRelation()->GetVariableCount(), 2u);

    const auto written = WriteConnection(&HanaFormatter::OutputConnection, *connection, true, ContextAt(8, 3));
    ASSERT_TRUE(written.written);
    // Both variables share a single child element, hence one child and not two.
    ASSERT_EQ(written.Element()->GetChildCount(), 1u);
    EXPECT_EQ(written.Element()->GetChildAt(0)->GetName(), XMLTokens::tagVariables);
    EXPECT_EQ(
        TextOf(ReadBack<HanaParser>(written, RefCntPtr<HanaConnection>(new HanaConnection(AttributeMap{})))), inUse);
    // Below 9.1.0 no authentication; the rest as the connection has it.
    AttributeMap expected = connection->GetConnectionAttributes();
    // This reduced map serves for 8.3 and again for 8.2, as both lie below 9.1.0.
    expected.erase(Attrs::attrAuthentication);
    EXPECT_EQ(written.Attributes(), expected);

    const auto at910 = WriteConnection(&HanaFormatter::OutputConnection, *connection, true, ContextAt(9, 1));
    EXPECT_EQ(at910.Attributes(), connection->GetConnectionAttributes());
    EXPECT_EQ(at910.Element()->GetChildCount(), 1u);

    const auto at820 = WriteConnection(&HanaFormatter::OutputConnection, *connection, true, ContextAt(8, 2));
    EXPECT_EQ(at820.Element()->GetChildCount(), 0u);
    EXPECT_EQ(at820.Attributes(), expected);
}

// The two connectors protect a viewer's answers differently. HANA drops the prompt's values, while
// SAP BW keeps them and clears the mark that the prompt was answered.
TEST(ConnectionFormatterVariables, WithoutSecureInformationThePasswordAndTheViewersAnswersStayOut)
{
    const RefCntPtr<HanaConnection> hana = HanaOver(Variables());
    const auto written = WriteConnection(&HanaFormatter::OutputConnection, *hana, false, ContextAt(9, 1));
    EXPECT_EQ(written.Attributes().count(Attrs::attrPassword), 0u);
    const DBVariablesRef stored =
        ReadBack<HanaParser>(written, RefCntPtr<HanaConnection>(new HanaConnection(AttributeMap{})));
    // The expectation is built with the copy meant for persistence, so on its own this would pass
    // even if that copy kept the answers. The counts checked below settle what it holds.
    EXPECT_EQ(TextOf(stored),
        TextOf(DBVariablesDataModelBuilder::CopyVariableCollectionForPersistence(*hana->GetVariablesForRelation())));
    // The text comparison copes with null, but the element access that follows does not.
    ASSERT_TRUE(stored);
    // Index 0 is region, a prompt, whose value North must be gone. Index 1 is year, a plain
    // setting, whose value must remain.
    EXPECT_TRUE(stored->GetVariable(0)->GetCurrentValues().empty());
    EXPECT_EQ(stored->GetVariable(1)->GetCurrentValues().size(), 1u);

    // SAP BW keeps the values and marks each prompt unanswered; the connection keeps its own.
    RefCntPtr<DataConnection> sapbw(new DataConnection({{Attrs::attrClass, SapBWConstants::valueClassAttr},
        {Attrs::attrServer, u"bw"}, {Attrs::attrPassword, u"pw"}}));
    sapbw->SetVariables(Variables());
    // Taken before anything is written, to show later that writing left the connection's own
    // collection alone.
    const TString own = TextOf(sapbw->GetVariables());
    const auto bw = WriteConnection(&SapBWFormatter::OutputConnection, *sapbw, false, ContextAt(8, 3));
    EXPECT_EQ(bw.Attributes(),
        (AttributeMap{{Attrs::attrClass, SapBWConstants::valueClassAttr}, {Attrs::attrServer, u"bw"}}));
    const DBVariablesRef bwStored =
        ReadBack<SapBWParser>(bw, RefCntPtr<DataConnection>(new DataConnection(AttributeMap{})));
    // Checked before the null test because TextOf accepts null. Building the expectation must not
    // mark the connection's own prompts either.
    EXPECT_EQ(TextOf(bwStored), TextOf(DBVariablesDataModelBuilder::SetPromptResponses(*sapbw->GetVariables(), false)));
    ASSERT_TRUE(bwStored);
    EXPECT_FALSE(bwStored->GetVariable(0)->IsPromptResponded());
    EXPECT_EQ(bwStored->GetVariable(0)->GetCurrentValues().size(), 1u);
    // Comes after both the write and the call that builds the expectation, so a change made in
    // place by either would show here.
    EXPECT_EQ(TextOf(sapbw->GetVariables()), own);
    // With secure information the collection as it stands, and the password.
    const auto bwSecure = WriteConnection(&SapBWFormatter::OutputConnection, *sapbw, true, ContextAt(8, 3));
    EXPECT_EQ(
        TextOf(ReadBack<SapBWParser>(bwSecure, RefCntPtr<DataConnection>(new DataConnection(AttributeMap{})))), own);
    EXPECT_EQ(bwSecure.Attributes()[Attrs::attrPassword], u"pw");
    // Secure information does not override the version: at 8.2 the variables stay out even when it
    // is allowed.
    EXPECT_EQ(
        WriteConnection(&SapBWFormatter::OutputConnection, *sapbw, true, ContextAt(8, 2)).Element()->GetChildCount(),
        0u);
}

// A null collection, one whose only variable belongs to another table, and an empty one must all
// give an element without children. An empty variables element would fail the count.
TEST(ConnectionFormatterVariables, NoVariablesOrNoneInUseWriteThePlainElement)
{
    DBVariablesRef elsewhere(new Database_VariablesCollection_DataModel);
    elsewhere->AddVariable(Variable(u"other", TString(u"returns"), false, TString(u"x")));
    for (const DBVariablesRef &variables :
        {DBVariablesRef(), elsewhere, DBVariablesRef(new Database_VariablesCollection_DataModel)}) {
        const RefCntPtr<HanaConnection> connection = HanaOver(variables);
        const auto written = WriteConnection(&HanaFormatter::OutputConnection, *connection, true, ContextAt(9, 1));
        ASSERT_TRUE(written.written);
        EXPECT_EQ(written.Element()->GetChildCount(), 0u);
    }
    // With no collection set the connection answers null and not an empty collection, so callers
    // have to test the result before using it.
    EXPECT_FALSE(HanaOver(nullptr)->GetVariablesForRelation());
}

// A HANA connection whose variables are the test's, as the HANA connector's will be.
class VariablesHanaConnection final : public HanaConnection
{
public:
    explicit VariablesHanaConnection(DBVariablesRef variables)
        : HanaConnection(HanaAttributes()), m_variables(std::move(variables))
    { }
    // Returns the given collection whole, without choosing by relation. That is why the test below
    // can use this connection without setting a relation.
    DBVariablesRef GetVariablesForRelation() const override { return m_variables; }

private:
    DBVariablesRef m_variables;
};

// Runs both writers over two values that XML 1.0 does not allow, the null character and U+FFFF,
// and checks the exception as well as what is left in the output.
TEST(ConnectionFormatterVariables, AValueXMLCannotCarryFailsTheWriteWithNothingWritten)
{
    // The length 3 is needed for the first value: without it the text would end at the embedded
    // null and be the harmless "a".
    for (const TString &value : {TString(u"a\u0000b", 3), TString(u"\uffff")}) {
        RefCntPtr<DataConnection> sapbw(
            new DataConnection(AttributeMap{{Attrs::attrClass, SapBWConstants::valueClassAttr}}));
        sapbw->SetVariables(Variables(value));
        const VariablesHanaConnection hana(Variables(value));
        // The first pair spells out its type so that the list can be deduced. The pairs hold raw
        // pointers, which stay valid because both connections outlive this loop.
        for (const auto &[writer, connection] :
            {std::pair<DataConnectionFormatter::Formatter, const IDataConnectionModel *>{
                 &SapBWFormatter::OutputConnection, sapbw.get()},
                {&HanaFormatter::OutputConnection, &hana}}) {
            XMLDomFormatter output;
            // True matters for HANA: the bad value belongs to region, a prompt, and without secure
            // information its values are left out and would not reach the output.
            DataConnectionFormatter formatter(output, true);
            EXPECT_THROW(writer(formatter, *connection, ContextAt(9, 1)), CorvaneException);
            // The exception alone is not enough. The root must have no child either, so that a
            // failed write does not leave half an element in the document. The formatter is new
            // for each writer, which keeps this count to one write.
            EXPECT_EQ(output.GetDOM().GetRoot().GetChildCount(), 0u);
        }
    }
}

// The connection has HANA's class attribute but is a plain DataConnection. The writer needs the
// real HANA type where it writes variables, as it does under the default context, and not at 8.2,
// where the same connection is written.
TEST(ConnectionFormatterVariables, AHanaElementFromAnotherConnectionIsALogicErrorWhereVariablesCount)
{
    const RefCntPtr<DataConnection> plain(new DataConnection(HanaAttributes()));
    EXPECT_EQ(
        LogicExpressionOf([&plain] { WriteConnection(&HanaFormatter::OutputConnection, *plain, true); }), u"hanaConn");
    EXPECT_TRUE(WriteConnection(&HanaFormatter::OutputConnection, *plain, true, ContextAt(8, 2)).written);
}

// Fills in a default only when the attribute is missing. An attribute that is present but empty
// counts as stated and stays empty.
TEST(ConnectionFormatterVariables, AHanaElementWithoutAuthenticationSignsInWithUserAndPassword)
{
    DOMElement bare{TString(XMLTokens::tagConnection)};
    HanaFormatter::ResolveConnection(bare);
    EXPECT_EQ(bare.GetAttribute(TString(Attrs::attrAuthentication)), HanaConstants::valueAuthUsernamePassword);
    for (const char16_t *value : {HanaConstants::valueAuthIntegrated, u""}) {
        DOMElement stated{TString(XMLTokens::tagConnection)};
        stated.SetAttribute(TString(Attrs::attrAuthentication), TString(value));
        HanaFormatter::ResolveConnection(stated);
        EXPECT_EQ(stated.GetAttribute(TString(Attrs::attrAuthentication)), value);
    }
}

// Gives both a server and a file name, so a test can tell which of them is used. A null location
// leaves the attribute out altogether, which is different from an empty one.
AttributeMap GeminiAttributes(const char16_t *location, const char16_t *authentication)
{
    AttributeMap attributes{{Attrs::attrClass, GeminiConstants::valueClassAttr}, {Attrs::attrServer, u"pivot.example"},
        {Attrs::attrUsername, u"bob"}, {Attrs::attrPassword, u"pw"}, {Attrs::attrAuthentication, authentication},
        {Attrs::attrFilename, u"/data/books/sales.xlsx"}};
    if (location)
        attributes[GeminiConstants::attrGeminiExcelLocation] = location;
    return attributes;
}

// A cube connection whose last update is the test's, or fails.
class LastUpdateConnection final : public AnalysisServicesConnection
{
public:
    LastUpdateConnection(const AttributeMap &attributes, bool fails)
        : AnalysisServicesConnection(attributes), m_fails(fails)
    { }
    DateTime GetServerLastUpdate() const override
    {
        // In this case the base class answers, and the listing is then expected to go without the
        // update row.
        if (m_fails)
            return AnalysisServicesConnection::GetServerLastUpdate();
        return DateTime(2024, 3, 5, 14, 30, 0);
    }
    // A fixed version, so that its row can be compared exactly without a server.
    TString GetServerVersionString() const override { return TString(u"15.0"); }

private:
    bool m_fails;
};

TEST(ConnectionFormatterCubes, PowerPivotListsItsWorkbookAndWhenItCanItsLastUpdate)
{
    const LastUpdateConnection local(GeminiAttributes(GeminiConstants::valueLocalExcelAttr, u""), false);
    // Formatted by the same method as the row, so the test does not depend on the format itself.
    // The next line makes sure that two empty texts are not what matches.
    const std::string lastUpdate = DateTime(2024, 3, 5, 14, 30, 0).Format().toUtf8();
    EXPECT_NE(lastUpdate, "");
    using Rows = std::vector<std::pair<StringId, std::string>>;
    // The location decides the first two rows: a local workbook shows its file, while a server
    // shows the server name even though a file name is present.
    EXPECT_EQ(PropertyRows(&GeminiFormatter::FormatProperties, local),
        (Rows{{1151779688, "PowerPivot workbook"}, {1489976171, "/data/books/sales.xlsx"}, {555437670, "15.0"},
            {175078060, lastUpdate}}));
    // A last update that cannot be had costs only its own row; the other three are still listed.
    const LastUpdateConnection server(GeminiAttributes(u"server", u""), true);
    EXPECT_EQ(PropertyRows(&GeminiFormatter::FormatProperties, server),
        (Rows{{1151779688, "PowerPivot server"}, {1489976171, "pivot.example"}, {555437670, "15.0"}}));
    // A plain DataConnection is not an Analysis Services connection, yet listing it must work,
    // again with three rows and no last update.
    const DataConnection plain(GeminiAttributes(u"server", u""));
    EXPECT_EQ(PropertyRows(&GeminiFormatter::FormatProperties, plain).size(), 3u);
}

// Asking for the local location, listing, writing and resolving all need the attribute and must
// fail on the same condition when it is missing.
TEST(ConnectionFormatterCubes, PowerPivotWithoutALocationIsALogicErrorWhereTheLocationCounts)
{
    const DataConnection unplaced(GeminiAttributes(nullptr, u""));
    // This is the text of the failed condition in the code, so renaming either variable there
    // means changing it here as well.
    const TString expression(u"itFile != attr.end()");
    EXPECT_EQ(LogicExpressionOf([&unplaced] { GeminiFormatter::IsLocalExcel(unplaced.GetConnectionAttributes()); }),
        expression);
    EXPECT_EQ(
        LogicExpressionOf([&unplaced] { PropertyRows(&GeminiFormatter::FormatProperties, unplaced); }), expression);
    EXPECT_EQ(LogicExpressionOf([&unplaced] { WriteConnection(&GeminiFormatter::OutputConnection, unplaced, true); }),
        expression);
    DOMElement element{TString(XMLTokens::tagConnection)};
    EXPECT_EQ(LogicExpressionOf([&element] { GeminiFormatter::ResolveConnection(element); }), expression);
    // The files need no location.
    std::vector<TString> files;
    // Collecting files is the exception: it reads the file name alone, so the connection without a
    // location still reports its workbook.
    GeminiFormatter::GetConnectionFiles(unplaced, files, SaveTypePackaged);
    EXPECT_EQ(files, std::vector<TString>{TString(u"/data/books/sales.xlsx")});
}

// A local workbook goes there and back: written relative to the transform's folder, then resolved
// to a full path. The server case shows the file name passing through both steps unchanged.
TEST(ConnectionFormatterCubes, OnlyALocalWorkbooksPathIsTransformedAndResolved)
{
    const RelativePathTransform transform(TPath(u"/data"));
    // The authentication is PowerPivot's own, which lets user and password be written. The
    // expected map can therefore be the connection's own with one attribute changed.
    const DataConnection local(GeminiAttributes(GeminiConstants::valueLocalExcelAttr, GeminiConstants::valueClassAttr));
    const auto written =
        WriteConnection(&GeminiFormatter::OutputConnection, local, true, XMLOutputContext(), &transform);
    AttributeMap expected = local.GetConnectionAttributes();
    // With the transform at /data, the file /data/books/sales.xlsx becomes books/sales.xlsx.
    expected[Attrs::attrFilename] = u"books/sales.xlsx";
    EXPECT_EQ(written.Attributes(), expected);
    DOMElement stored{TString(XMLTokens::tagConnection)};
    stored.SetAttributes(written.Attributes());
    GeminiFormatter::ResolveConnection(stored);
    // Resolving starts from the current directory and not from the transform's folder, so the
    // result differs from the original path unless the test runs in /data.
    EXPECT_EQ(stored.GetAttribute(TString(Attrs::attrFilename)),
        TPath((CurrentPath().StdPath() / "books/sales.xlsx").lexically_normal()).String());

    const DataConnection server(GeminiAttributes(u"server", GeminiConstants::valueClassAttr));
    const auto serverWritten =
        WriteConnection(&GeminiFormatter::OutputConnection, server, false, XMLOutputContext(), &transform);
    EXPECT_EQ(serverWritten.Attributes()[Attrs::attrFilename], u"/data/books/sales.xlsx");
    // Without secure information the password goes but the user name stays, as the sign-in is
    // PowerPivot's own.
    EXPECT_EQ(serverWritten.Attributes().count(Attrs::attrPassword), 0u);
    EXPECT_EQ(serverWritten.Attributes()[Attrs::attrUsername], u"bob");
    DOMElement serverStored{TString(XMLTokens::tagConnection)};
    // A relative file name makes the check meaningful: had it been resolved, it would come back as
    // a longer path.
    serverStored.SetAttributes(
        {{GeminiConstants::attrGeminiExcelLocation, u"server"}, {Attrs::attrFilename, u"rel.xlsx"}});
    GeminiFormatter::ResolveConnection(serverStored);
    EXPECT_EQ(serverStored.GetAttribute(TString(Attrs::attrFilename)), u"rel.xlsx");

    // Under another sign-in than PowerPivot's own the element names no account, even with secure
    // information.
    const DataConnection integrated(GeminiAttributes(u"server", u"sspi"));
    const AttributeMap integratedWritten =
        WriteConnection(&GeminiFormatter::OutputConnection, integrated, true).Attributes();
    // The sum is 0 only if both the user name and the password are absent.
    EXPECT_EQ(integratedWritten.count(Attrs::attrUsername) + integratedWritten.count(Attrs::attrPassword), 0u);
}

// Compares the flat table's formatter with the formatter of the cube class named in the
// attributes, for rows and for written text. The expectation is produced by that other formatter,
// so the test checks the choice and not the content.
TEST(ConnectionFormatterCubes, AFlatTableOverACubeIsFormattedAsItsCubeClass)
{
    // The client and language attributes give the SAP BW rows something to show. The cube class is
    // missing here because the loop sets it for each case.
    AttributeMap attributes{{Attrs::attrClass, CubeDenormConstants::valueClassAttr}, {Attrs::attrServer, u"cube"},
        {Attrs::attrDatabase, u"sales"}, {Attrs::attrUsername, u"bob"}, {Attrs::attrPassword, u"pw"},
        {SapBWConstants::attrSFCClient, u"100"}, {SapBWConstants::attrSFCLanguage, u"EN"}};
    struct Case
    {
        const char16_t *cubeClass;
        ConnectionPropertyFormatter::DataFormatter properties;
        DataConnectionFormatter::Formatter writer;
    };
    // Each cube class is paired with its listing and its writer. Teradata OLAP has a listing of
    // its own but uses the general DataClassFormatter to write.
    const Case cases[] = {
        {AnalysisServicesConstants::valueClassAttr, &AnalysisServicesFormatter::FormatProperties,
            &AnalysisServicesFormatter::OutputConnection},
        {EssbaseConstants::valueClassAttr, &EssbaseFormatter::FormatProperties, &EssbaseFormatter::OutputConnection},
        {SapBWConstants::valueClassAttr, &SapBWFormatter::FormatProperties, &SapBWFormatter::OutputConnection},
        {TBIOConstants::valueClassAttr, &TBIOFormatter::FormatProperties, &DataClassFormatter::OutputConnection},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(TString(row.cubeClass).toUtf8());
        attributes[CubeDenormConstants::attrCubeConnClass] = row.cubeClass;
        RefCntPtr<DataConnection> connection(new DataConnection(attributes));
        // Without variables, SAP BW's text would be the same under both versions and the context
        // handed on could not be told.
        connection->SetVariables(Variables());
        EXPECT_EQ(PropertyRows(&CubeDenormFormatter::FormatProperties, *connection),
            PropertyRows(row.properties, *connection));
        // Guards the comparison above, which two empty lists would also satisfy.
        EXPECT_FALSE(PropertyRows(&CubeDenormFormatter::FormatProperties, *connection).empty());
        // The cube class's writer is given a default context: SAP BW writes its variables even for
        // a document below 8.3.0.
        const auto written =
            WriteConnection(&CubeDenormFormatter::OutputConnection, *connection, false, ContextAt(8, 2));
        EXPECT_EQ(written.text, WriteConnection(row.writer, *connection, false).text);
        EXPECT_EQ(written.Attributes().count(Attrs::attrPassword), 0u);
    }
    // An unknown cube class is not an error: the listing is empty and the writer reports that
    // nothing was written.
    attributes[CubeDenormConstants::attrCubeConnClass] = u"another-cube";
    const DataConnection other(attributes);
    EXPECT_TRUE(PropertyRows(&CubeDenormFormatter::FormatProperties, other).empty());
    EXPECT_FALSE(WriteConnection(&CubeDenormFormatter::OutputConnection, other, true).written);
}

TEST(ConnectionFormatterCubes, SapBWAndTeradataOLAPListTheirRows)
{
    using Rows = std::vector<std::pair<StringId, std::string>>;
    const DataConnection sapbw(AttributeMap{{Attrs::attrClass, SapBWConstants::valueClassAttr},
        {Attrs::attrServer, u"bw"}, {Attrs::attrDatabase, u"cubes"}, {Attrs::attrUsername, u"bob"},
        {SapBWConstants::attrSFCClient, u"100"}, {SapBWConstants::attrSFCLanguage, u"EN"}});
    // The version and one further row are listed with empty text when the connection has nothing
    // for them, so they are not dropped like PowerPivot's last update.
    EXPECT_EQ(PropertyRows(&SapBWFormatter::FormatProperties, sapbw),
        (Rows{{1151779688, "SAP BW"}, {219202865, "bw"}, {555437670, ""}, {1600614083, "100"}, {1334615910, "EN"},
            {1779596667, "bob"}, {889987929, "cubes"}, {1784056026, ""}}));
    // The same SAP BW connection is given to Teradata OLAP's listing on purpose. The heading comes
    // from the formatter and not from the class attribute, and the client and language rows are
    // left out although the attributes are present.
    EXPECT_EQ(PropertyRows(&TBIOFormatter::FormatProperties, sapbw),
        (Rows{{1151779688, "Teradata OLAP"}, {219202865, "bw"}, {555437670, ""}, {1779596667, "bob"},
            {889987929, "cubes"}, {1784056026, ""}}));
}

} // namespace cube_formatter_test
