/*
 * Runs data source documents against a live Postgres server, from text through DataSourceParser to
 * a connected source and back to text. The suite creates the doc_orders table once; each test then
 * writes its own files to a temporary folder, and two of them query that table. Parse puts the
 * parameters into a namespace editor and returns the source, and Format takes that same editor to
 * write them out again. Packages first pass through OpenArchiveDatasource, whose result owns the
 * unpacked files and supplies the path renames for the parser.
 */
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFormatter.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/NamespaceUtils.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/ConnectionFullName.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cordoc/ArchiveFile.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/TempDir.h"
#include "tests/support/XmlText.h"
#include "tests/support/ZipWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using OdbcRealServers::Utf8;

// The definition names the connection without its password: that comes from the keychain.
std::string Definition()
{
    // The definition lists four columns but the table has three: [taxed] is calculated from
    // [amount] and the parameter [rate], which is declared only in the dependencies at the end.
    const auto postgres = CorTest::PostgresFixture::Load();
    return "<?xml version='1.0' encoding='utf-8'?>\n<datasource name='doc-orders' version='18.1'>"
           "<connection class='genericodbc' odbc-driver='" +
        CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().postgresDriver) + "' server='" + postgres.host +
        "' port='" + std::to_string(postgres.port) + "' database='" + postgres.database + "' username='" +
        CorTest::XmlAttributeText(postgres.user) +
        "' odbc-connect-string-extras='BoolsAsChar=0'>"
        "<relation name='doc_orders' table='[public].[doc_orders]' type='table'><column name='id'/></relation>"
        "</connection>"
        "<column name='[id]' datatype='integer' role='dimension'/>"
        "<column name='[amount]' datatype='real' role='measure' caption='Amount'/>"
        "<column name='[label]' datatype='string' role='dimension' collation='binary'/>"
        "<column name='[taxed]' datatype='real' role='measure'>"
        "<calculation class='calculation' formula='[amount] * [Parameters].[rate]'/></column>"
        "<filter formula='[id] &gt; 0'/>"
        "<datasource-dependencies datasource='Parameters'>"
        "<column name='[rate]' datatype='real' param-domain-type='any' value='1.25'/>"
        "</datasource-dependencies></datasource>";
}

std::string Keychain()
{
    // Class, server and port repeat those in Definition(), so the two texts have to be changed
    // together.
    const auto postgres = CorTest::PostgresFixture::Load();
    return "<keychain><credential class='genericodbc' server='" + postgres.host + "' port='" +
        std::to_string(postgres.port) + "' password='" + CorTest::XmlAttributeText(postgres.password) +
        "'/></keychain>";
}

using CorTest::WriteZip;

class DataSourceDocRealTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CorTest::RegisterDesktopDataSourcesOnce();
        const RefCntPtr<OdbcConnection> pg = OdbcRealServers::Open(OdbcRealServers::PostgresString());
        // The table is not dropped after the suite, so one left by an earlier run has to go before
        // CREATE TABLE.
        pg->ExecuteCommand(u"DROP TABLE IF EXISTS doc_orders");
        pg->ExecuteCommand(u"CREATE TABLE doc_orders (id integer, amount double precision, label text)");
        // The row count, the repeated 'b' and the NULL label are all relied on by the tests below.
        pg->ExecuteCommand(u"INSERT INTO doc_orders VALUES (1, 2.5, 'b'), (2, NULL, 'a'), (3, 7, 'b'), (4, 1, NULL)");
    }

    TPath Write(const std::string &name, const std::string &content)
    {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the path is returned. An existing file of that name is overwritten.
        std::ofstream(folder / name, std::ios::binary) << content;
        return TPath(folder / name);
    }

    // Reads the plain document the way the file channel does: parameters first, then the source.
    RefCntPtr<DataSource> Parse(const TPath &path, const std::map<TString, TString> &renames,
        ValidatingConnector::Authenticator &keychain, MinTempNamespaceEditor &names)
    {
        DOM document;
        // The renames are handed to the document before it is read and applied to the element
        // before parsing, so the connection is built from the renamed paths.
        document.SetPathRenames(renames);
        EXPECT_TRUE(document.SetFromXMLFile(path)) << document.GetConcatenatedErrors().toUtf8();
        DOMElement &element = *document.GetElement(TString(XMLTokens::tagDatasource));
        DataSourceParser::ApplyPathRenames(document, element);
        // The formula of [taxed] refers to [Parameters].[rate], so the parameters must be known to
        // names before the source that uses them is parsed. A document without parameters adds
        // nothing.
        if (RefCntPtr<DataSource> parameters =
                DataSourceParser::CreateParametersFromDependencies(names, element, &keychain))
            names.AddDataSource(parameters);
        return DataSourceParser::SetFromDOMElement(element, names, &keychain, DataSourceParser::kValidateFields);
    }

    TString Format(const RefCntPtr<DataSource> &dataSource, const NamespaceEditor &names)
    {
        XMLDomFormatter output;
        XMLOutputContext context;
        DataSourceFormatter(names, output, context).OutputDataSourceFile(*dataSource);
        return output.GetOutput();
    }

    CorTest::TempDir tempDir;
    // Has to stay below tempDir: members are initialised in the order of declaration, and this one
    // reads tempDir.
    std::filesystem::path folder = tempDir.StdPath();
};

TEST_F(DataSourceDocRealTest, APostgresDefinitionPlainAndZippedReadsItsTableAndWritesBackEqual)
{
    const TPath plain = Write("orders.cds", Definition());
    const std::filesystem::path zipped = folder / "orders.cdsx";
    WriteZip(zipped, {{"orders.cds", Definition()}, {"Data/", ""}});
    ASSERT_FALSE(IsArchiveDatasource(plain, true));
    ASSERT_TRUE(IsArchiveDatasource(TPath(zipped), true));

    // The unpacked document is deleted with this object, so it must live until the loop has read
    // the zipped variant.
    const std::unique_ptr<ArchiveFile> archive = OpenArchiveDatasource(TPath(zipped), kArchiveModePackageOrDocument);
    struct Variant
    {
        const char *name;
        TPath path;
        std::map<TString, TString> renames;
    };
    // The plain document needs no renames; the zipped one brings those of its archive.
    const Variant variants[] = {{"plain", plain, {}}, {"zipped", archive->GetPath(), archive->GetPathRenames()}};
    const auto postgres = CorTest::PostgresFixture::Load();
    // Empty during the plain pass, then holds that pass's source, so the zipped pass can be
    // compared with it.
    RefCntPtr<DataSource> first;
    for (const Variant &variant : variants) {
        SCOPED_TRACE(variant.name);
        ValidatingConnector::KeychainAuthenticator keychain(Utf8(Keychain()));
        // A new editor for each pass, so the parameters found below must come from this variant's
        // own document.
        MinTempNamespaceEditor names;
        const RefCntPtr<DataSource> dataSource = Parse(variant.path, variant.renames, keychain, names);
        ASSERT_EQ(dataSource->GetColumns().size(), 4u);
        EXPECT_EQ(dataSource->GetColumn(FieldName::ParseLocal(TString(u"[amount]")))->GetCaption(), TString(u"Amount"));
        EXPECT_EQ(dataSource->GetColumn(FieldName::ParseLocal(TString(u"[taxed]")))->GetColumnClass(),
            kColumnClassCalculation);
        const RefCntPtr<DataConnection> connection = dataSource->GetDataConnection();
        EXPECT_EQ(connection->GetClass(), TString(u"genericodbc"));
        EXPECT_EQ(connection->GetConnectionAttribute(DataConnectionAttrs::attrPassword), Utf8(postgres.password));
        ASSERT_TRUE(names.FindDataSource(Parameter::GetDataSourceName()));

        // The database holds what the definition lists: the table's columns read as its fields.
        auto *sql = dynamic_cast<SQLConnection *>(connection.get());
        ASSERT_NE(sql, nullptr);
        connection->Connect(false);
        const RefCntPtr<TupleSource> rows =
            sql->ReadTable(dynamic_cast<const SQLTableRelation &>(*sql->GetRelation()).GetTableName());
        // A second source on the same connection is filled from the result's metadata alone, so
        // the types compared below come from the database and not from the definition.
        RefCntPtr<DataSource> fromDatabase = new DataSource(TString(u"db"), connection);
        for (unsigned column = 0; column < rows->GetColumnCount(); ++column)
            fromDatabase->InterpretMetadata(rows->GetColumnMetadata(column));
        int rowCount = 0;
        while (rows->HasMoreTuples() && rows->NextTuple())
            ++rowCount;
        // Equals the number of rows inserted by SetUpTestSuite.
        EXPECT_EQ(rowCount, 4);
        // [taxed] is left out because it is calculated and the table has no such column.
        for (const char16_t *name : {u"[id]", u"[amount]", u"[label]"}) {
            const RefCntPtr<Column> listed = dataSource->GetColumn(FieldName::ParseLocal(TString(name)));
            const RefCntPtr<Column> read = fromDatabase->GetColumn(FieldName::ParseLocal(TString(name)));
            ASSERT_TRUE(read) << TString(name).toUtf8();
            EXPECT_EQ(read->GetDataType(), listed->GetDataType()) << TString(name).toUtf8();
        }
        connection->Disconnect();

        // Written back, it reads as the same definition, and the password stays in the keychain.
        const TString written = Format(dataSource, names);
        EXPECT_EQ(written.toUtf8().find(postgres.password), std::string::npos);
        EXPECT_NE(written.toUtf8().find("datasource-dependencies"), std::string::npos);
        // The written text lacks the password, so reading it again takes a keychain too. The
        // separate editor makes sure that the parameters compared below were read from the written
        // text and not carried over from the first reading.
        ValidatingConnector::KeychainAuthenticator again(Utf8(Keychain()));
        MinTempNamespaceEditor rereadNames;
        const RefCntPtr<DataSource> reread = Parse(Write("written.cds", written.toUtf8()), {}, again, rereadNames);
        EXPECT_TRUE(reread->HasSameDefinition(*dataSource)) << written.toUtf8();
        EXPECT_TRUE(rereadNames.FindDataSource(Parameter::GetDataSourceName())
                        ->HasSameDefinition(*names.FindDataSource(Parameter::GetDataSourceName())));
        if (first) {
            EXPECT_TRUE(first->HasSameDefinition(*dataSource));
        }
        first = dataSource;
    }
}

TEST_F(DataSourceDocRealTest, AVariablesSelectionValuesAreTheTablesDistinctValuesInOrder)
{
    ValidatingConnector::KeychainAuthenticator keychain(Utf8(Keychain()));
    MinTempNamespaceEditor names;
    const RefCntPtr<DataSource> dataSource = Parse(Write("orders.cds", Definition()), {}, keychain, names);
    RefCntPtr<Database_Variable_DataModel> variable(new Database_Variable_DataModel(
        TString(u"guid-1"), QualifiedName::ParseLocal(TString(u"[Label]")), TString(), DT_STRING));
    // The two attributes say where the values come from: the table first, then its column label.
    variable->SetAttribute(
        TString(XMLTokens::attrDBVarRelationName), DataValue(GetUnknownCollation(), TString(u"[public].[doc_orders]")));
    variable->SetAttribute(
        TString(XMLTokens::attrDBVarValueAttribute), DataValue(GetUnknownCollation(), TString(u"label")));
    // The variable's connection name is resolved within this data source and has to lead to the
    // very connection the source holds.
    const RefCntPtr<DataConnection> connection = NamespaceUtils::GetConnection(dataSource,
        ConnectionFullName::LeafConnection(dataSource->GetName(), variable->GetConnectionName(), TString()));
    ASSERT_EQ(connection, dataSource->GetDataConnection());
    // Stores the values in the variable itself. Unlike the first test, this one does not call
    // Connect beforehand.
    EnumerateVariableSelectionValues(*connection, *variable);
    std::vector<std::string> values;
    for (const auto &value : variable->GetSelectionValues())
        values.push_back(value->GetValue().IsNull() ? "NULL" : value->GetValue().GetString().toUtf8());
    // The rows hold 'b', 'a', 'b' and NULL in that order, so the result shows the duplicate
    // dropped, the texts sorted and NULL placed last.
    EXPECT_EQ(values, (std::vector<std::string>{"a", "b", "NULL"}));
    connection->Disconnect();
}

TEST_F(DataSourceDocRealTest, PackageModeTwoHandsItsQueryCachesToTheHelperAndRenamesPackagedPaths)
{
    const std::filesystem::path zipped = folder / "text.cdsx";
    // The document refers to its data by paths relative to the package, which mean nothing until
    // they are renamed to the unpack folder.
    WriteZip(zipped,
        {{"text.cds",
             "<datasource name='t'><connection class='textscan' directory='Data' "
             "filename='Data/rows.csv'/></datasource>"},
            {"Data/rows.csv", "a,b\n1,2\n"}, {"QueryCaches/q1", "cached"}});
    std::vector<TPath> handed;
    // The callback just records each folder it is given, so the test can check both the number of
    // calls and the path.
    const corvane::db::ExternalQueryCacheHelper helper([&handed](const TPath &caches) { handed.push_back(caches); });
    const std::unique_ptr<ArchiveFile> archive =
        OpenArchiveDatasource(TPath(zipped), kArchiveModePackageWithQueryCaches, &helper);
    ASSERT_EQ(handed.size(), 1u);
    // The cache folder must still be there after opening has returned; "q1" lies directly in it,
    // without the "QueryCaches" prefix.
    EXPECT_TRUE(std::filesystem::exists(handed[0].StdPath() / "q1"));
    const RefCntPtr<DataSource> dataSource = DataSourceParser::ParseFile(archive->GetPath(), archive->GetPathRenames());
    const std::filesystem::path unpacked = archive->GetUnpackFolder().StdPath();
    // The relative "Data" has become the absolute folder below the unpack folder, and the file
    // name is renamed likewise, from "Data/rows.csv" to that folder's rows.csv.
    EXPECT_EQ(dataSource->GetDataConnection()->GetConnectionAttribute(DataConnectionAttrs::attrDirectory),
        TString::fromUtf8((unpacked / "Data").string()));
    EXPECT_EQ(dataSource->GetDataConnection()->GetConnectionAttribute(DataConnectionAttrs::attrFilename),
        TString::fromUtf8((unpacked / "Data" / "rows.csv").string()));
    // A plain document, which kArchiveModePackageOrDocument accepts, is refused in this mode.
    EXPECT_THROW(
        OpenArchiveDatasource(Write("plain.cds", "<datasource/>"), kArchiveModePackageWithQueryCaches, &helper),
        CorvaneException);
    // The flag decides whether the file itself matters: for the same missing path the answer is no
    // with true and yes with false.
    EXPECT_FALSE(IsArchiveDatasource(TPath(folder / "missing.cdsx"), true));
    EXPECT_TRUE(IsArchiveDatasource(TPath(folder / "missing.cdsx"), false));
}

} // namespace
