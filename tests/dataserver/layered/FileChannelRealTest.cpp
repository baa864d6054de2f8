// The file channel over real definition files (plain and zipped, in a temporary folder), a real
// PostgreSQL server through psqlodbc and SQLite database files through the SQLite ODBC driver,
// driven directly on a thread that carries a data-server session's context. Rows are compared with
// what psql or sqlite3 gives for the same question.
#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/layered/FileChannel.h"
#include "dataserver/server/DataSession.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AsyncLogger.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PathAccessChecker.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DOMException.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/LogicalQueryXML.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryCachingEncodings.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/LayeredDocuments.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/RecordedEvents.h"
#include "tests/support/SessionThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/XmlText.h"
#include "tests/support/ZipWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace LogicalQuery;

constexpr const char *kChannelTable = "fc_orders";
// Must equal the upper bound of generate_series in SetUpTestSuite, where the number is written out
// again. The COUNT test compares its result with this constant.
constexpr int kChannelRows = 10000;

TString Utf16(const std::string &text)
{
    return TString::fromUtf8(text);
}

// The definition names the connection without its password: that comes from the keychain.
std::string ChannelDefinition(const std::string &extraColumns = std::string())
{
    // The driver and the user are escaped because they are put into single-quoted XML attributes.
    // The extra text lands after the three base columns and inside the datasource element, so a
    // test can add calculated columns as well as a filter.
    const auto postgres = CorTest::PostgresFixture::Load();
    return "<?xml version='1.0' encoding='utf-8'?>\n<datasource name='fc' version='18.1'>"
           "<connection class='genericodbc' odbc-driver='" +
        CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().postgresDriver) + "' server='" + postgres.host +
        "' port='" + std::to_string(postgres.port) + "' database='" + postgres.database + "' username='" +
        CorTest::XmlAttributeText(postgres.user) +
        "' odbc-connect-string-extras='BoolsAsChar=0'>"
        "<relation name='fc_orders' table='[public].[fc_orders]' type='table'/></connection>"
        "<column name='[id]' datatype='integer' role='dimension'/>"
        "<column name='[amount]' datatype='real' role='measure' caption='Amount'/>"
        "<column name='[region]' datatype='string' role='dimension'/>" +
        extraColumns + "</datasource>";
}

// Repeats the class, server and port that ChannelDefinition writes, so the two must be changed
// together. The password is escaped for the attribute it stands in.
std::string ChannelKeychain()
{
    const auto postgres = CorTest::PostgresFixture::Load();
    return "<keychain><credential class='genericodbc' server='" + postgres.host + "' port='" +
        std::to_string(postgres.port) + "' password='" + CorTest::XmlAttributeText(postgres.password) +
        "'/></keychain>";
}

// Takes the bare name without brackets. This is the reading side of a binding; ChannelName gives
// the name a result column is written under.
LogicalExpRef ChannelField(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

// Comparisons are calls as well: "<" and "=" are passed as function names with two arguments, just
// like COUNT with one.
LogicalExpRef ChannelCall(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(name), std::move(arguments));
}

// Integers only. A text literal needs a collation and is written out where a test uses one.
LogicalExpRef ChannelNumber(int value)
{
    return new LiteralQueryExpression(DataValue(value));
}

// Gives the name on the output side of a binding. With ChannelName("key") and ChannelField("id")
// the column id is offered upwards as key.
FieldName ChannelName(const char16_t *name)
{
    return FieldName::ParseUnquoted(TString(name));
}

// The leaf of the logical queries below, standing for the whole data source. Expansion puts the
// data source's own relation in its place. A new node is made on each call, so trees do not share
// it.
LogicalOpRef ChannelProxy()
{
    return std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"sqlproxy")));
}

// A layered query document holding the logical query.
TString LogicalDocument(const LogicalQuery::LogicalQuery &query)
{
    return CorTest::LayeredDocument(query);
}

// Convenience form for a bare operator tree. The field list may stay empty, as it does in the
// tests here.
TString LogicalDocument(const LogicalOpRef &op, const std::vector<FieldName> &fields = {})
{
    return CorTest::LayeredDocument(LogicalQuery::LogicalQuery(op, fields));
}

// A layered query document holding the query function.
TString FunctionDocument(const QueryFunction &function)
{
    return CorTest::LayeredDocument(function);
}

// Keeps the flags in one place, so the queries in these tests differ only in their document.
RawQuery ChannelQuery(const TString &document)
{
    return RawQuery(document, false, false, false, true);
}

// Gives each test its own folder, log, pool, cache and session, while the PostgreSQL table is
// shared by the suite. Channels are made with Channel and used inside InSession, because loading
// and running depend on the session context of the thread.
class FileChannelReal : public ::testing::Test
{
protected:
    // Runs once for the suite, which is enough because the tests only read fc_orders. Dropping the
    // table first lets a run start over after an earlier one.
    static void SetUpTestSuite()
    {
        CorTest::RegisterDesktopDataSourcesOnce();
        // Rows follow from the id: 4 has amount (4 % 97) * 1.5 = 6 and region r1, 97 has amount 0,
        // and 10 has a null region because it is a multiple of ten. So region takes the values r0,
        // r1, r2 and null.
        CorTest::PsqlRows(
            "DROP TABLE IF EXISTS fc_orders; CREATE TABLE fc_orders (id integer, amount double precision, "
            "region text); INSERT INTO fc_orders SELECT g, (g % 97) * 1.5, CASE WHEN g % 10 = 0 THEN NULL "
            "ELSE 'r' || (g % 3) END FROM generate_series(1, 10000) AS g");
    }

    // The order matters: the log is opened first so that it catches the rest, and the default
    // context with pool and cache is set before the session is made.
    void SetUp() override
    {
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
        // Lets detailed lines through, as some tests search the log for messages about fields that
        // were left out.
        LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
        DataSession::InitializeDefaultContext(m_pool, m_cache);
        m_session = new DataSession();
        // The test's name serves as the session id, which keeps state that is keyed by session,
        // such as temporary tables, apart between tests.
        m_session->GetSessionContext()->SetSessionId(
            TString::fromUtf8(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())));
    }

    // The session is closed before the default context it was made under is released. Flags and
    // options are reset here and not in the tests, so a test that stops early leaves nothing
    // behind.
    void TearDown() override
    {
        m_session->Close();
        m_session.reset();
        DataSession::ReleaseDefaultContext();
        FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
        FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
        FeatureFlags::GetMutable().Disable(FeatureIds::kLegacyQueryFunctionParser);
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        LogImpl::Get().Close();
        LogImpl::Get().SetMinimalAcceptedSeverity(TString());
    }

    // Reads the file while the log is still open, since it is closed only in TearDown.
    std::string Log() { return CorTest::ReadOpenLogFile(m_folder / "log.txt"); }

    // Replaces a file of the same name, which the retry test uses to mend a definition in place.
    // The stream is a temporary and is closed at the end of its statement, so the content is on
    // disk before the path is returned.
    TPath Write(const std::string &name, const std::string &content)
    {
        std::ofstream(m_folder / name, std::ios::binary) << content;
        return TPath(m_folder / name);
    }

    // Runs the work on a request thread that carries the session's context, as the data server does.
    void InSession(const std::function<void()> &work, DataSession *session = nullptr)
    {
        // Without a session argument the fixture's own one is used. An ASSERT inside the work
        // returns only from the lambda, so the code after InSession still runs in the test.
        CorTest::RunInSessionThread((session ? session : m_session.get())->GetSessionContext(), work);
    }

    // The smallest set of attributes for a file channel: class, channel kind and definition path.
    // Pass false for definitions that need no password.
    AttributeMap Attributes(const TPath &path, bool withKeychain = true)
    {
        AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
            {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelFile)},
            {TString(DataConnectionAttrs::attrDatabase), path.String()}};
        if (withKeychain)
            attributes[TString(u"keychain")] = Utf16(ChannelKeychain());
        return attributes;
    }

    // Only constructs the channel. The constructor already refuses a missing file, but reading the
    // definition and connecting are left to LoadDataSource and Connect.
    RefCntPtr<LayeredProtocolNs::FileChannel> Channel(const AttributeMap &attributes)
    {
        return RefCntPtr<LayeredProtocolNs::FileChannel>(new LayeredProtocolNs::FileChannel(attributes));
    }

    // Replaces the whole option map, so options set earlier are lost. Both options get the same
    // value because the tests use temporary tables either fully on or fully off.
    void SetTempTables(bool on)
    {
        AppOptions::Map options;
        const TString value(on ? u"true" : u"false");
        options.SetOptionValue(TString(corvane::appoptions::kDataserverTempTablesEnabled), value);
        options.SetOptionValue(TString(corvane::appoptions::kDataserverTempTablesAPIEnabled), value);
        AppConfig::GetInstance().SetAppOptions(options);
    }

    // Declared first and so destroyed last: the folder outlives the pool, the cache and the
    // session, which may still have files in it open.
    CorTest::TempDir m_folder;
    // Belongs to the fixture object, of which each test has its own, so no test is handed a
    // connection that another test opened.
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    std::shared_ptr<QueryCacheService> m_cache = QueryCacheService::MakeNew(16, 100, true);
    // Made in SetUp and not here, because the default context must exist before it.
    RefCntPtr<DataSession> m_session;
};

// Follows one channel from a definition without a password to a connected source. The password
// must reach the connection, must stay out of the log, and the file must not be read a second
// time.
TEST_F(FileChannelReal, AKeychainDefinitionLoadsOnceWithoutItsPasswordInTheLogAndTheConnectionGetsIt)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    const TPath path = Write("orders.cds", ChannelDefinition());
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
        channel->Connect();
        const RefCntPtr<DataSource> loaded = channel->LoadDataSource();
        // Fatal, because the checks after it need an open connection.
        ASSERT_TRUE(loaded->GetDataConnection()->IsConnected());
        // The definition file has no password, so this value can only have come from the keychain
        // attribute.
        EXPECT_EQ(loaded->GetDataConnection()->GetConnectionAttribute(DataConnectionAttrs::attrPassword),
            Utf16(postgres.password));
        // A clone carries nothing of the loaded channel: it must be connected (and so read) anew.
        RefCntPtr<LayeredProtocolNs::Channel> clone(channel->Clone());
        // Asking for the dialect before anything is loaded is a caller's error and throws
        // LogicException. That makes it a simple probe for an unloaded channel.
        EXPECT_THROW(clone->GetBaseDialect(), LogicException);
        // With the file gone, a second read would fail. Getting the same object back shows that
        // the loaded source is kept.
        fs::remove(path.StdPath());
        EXPECT_EQ(channel->LoadDataSource(), loaded) << "read once";
        // An aggregate without grouping gives a single row. The ids are never null, so COUNT(id)
        // equals the number of rows, 10000.
        const auto count = std::make_shared<AggregateLogicalOp>(ChannelProxy(), QueryBindings{},
            QueryBindings{{ChannelName(u"n"), ChannelCall(u"COUNT", {ChannelField(u"id")})}});
        RefCntPtr<TupleSource> rows = channel->RunQuery(ChannelQuery(LogicalDocument(count)), {});
        ASSERT_TRUE(rows);
        EXPECT_EQ(CorTest::Rows(*rows), (std::vector<std::string>{std::to_string(kChannelRows)}));
        EXPECT_NE(channel->GetBaseDialect(), nullptr);
        EXPECT_TRUE(channel->GetDialectRefs().empty());
    });
    // Read after the session's work, so that the lines of loading and querying are in it.
    const std::string log = Log();
    EXPECT_EQ(log.find(postgres.password), std::string::npos) << "the keychain is logged scrubbed";
    // Shows that a keychain line was written at all; otherwise the missing password would prove
    // nothing.
    EXPECT_NE(log.find("keychain"), std::string::npos) << log;
}

// A packaged definition names its data by a path inside the archive. Loading has to unpack it,
// point the connection at the unpacked copy and let the session's path checker accept that folder.
TEST_F(FileChannelReal, AZippedDefinitionUnpacksOnceWithItsFolderAllowedAndLoadsWithoutAChecker)
{
    const fs::path zipped = m_folder / "text.cdsx";
    // The directory in the definition is relative, "Data", and exists only inside the archive. It
    // can be a real folder afterwards only if it has been resolved against the place of unpacking.
    CorTest::WriteZip(zipped,
        {{"text.cds",
             "<datasource name='t'><connection class='textscan' directory='Data' filename='Data/rows.csv'/>"
             "</datasource>"},
            {"Data/rows.csv", "a,b\n1,2\n"}});
    // Starts with no allowed path, so whatever is allowed later was added by the load.
    auto checker = PathAccessChecker::MakeWithAllowedPaths({});
    m_session->GetSessionContext()->SetPathValidator(checker);
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(TPath(zipped), false));
        const RefCntPtr<DataSource> loaded = channel->LoadDataSource();
        const TString directory = loaded->GetDataConnection()->GetConnectionAttribute(TString(u"directory"));
        ASSERT_TRUE(fs::is_directory(directory.toStdString())) << directory.toUtf8();
        EXPECT_TRUE(checker->IsPathAllowed(TPath(directory))) << "the unpack folder is allowed";
        // The archive's own folder stays refused: the permission covers the unpacked files and
        // does not spread to where the archive lies.
        EXPECT_FALSE(checker->IsPathAllowed(TPath(m_folder.StdPath()))) << "and nothing else";
        EXPECT_EQ(channel->LoadDataSource(), loaded);
        // Unpacking again would be expected to give another folder, so an unchanged directory goes
        // with the unchanged object above.
        EXPECT_EQ(loaded->GetDataConnection()->GetConnectionAttribute(TString(u"directory")), directory)
            << "unpacked once";
    });
    // A layered connection outside the data server: a context without a checker.
    m_session->GetSessionContext()->SetPathValidator(nullptr);
    // A new channel is needed, since the first one would simply return the source it already
    // holds. A null checker must be skipped over, not treated as a refusal.
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(TPath(zipped), false));
        EXPECT_TRUE(channel->LoadDataSource());
    });
}

// Covers failures at three stages: in the constructor, while reading the definition, and while
// reading the keychain. A failed load must leave the channel as it was, so that it can be tried
// again.
TEST_F(FileChannelReal, BadDefinitionsAreRefusedClearlyAndAFailedLoadIsRetried)
{
    struct Case
    {
        const char *name;
        // Called inside the try block, so that the attributes are made just before the constructor
        // that should refuse them.
        std::function<AttributeMap()> attributes;
        int expectType;
    };
    // These two fail in the constructor, before any load. A missing attribute and a missing file
    // give the same kind of message.
    const Case construction[] = {
        {"no file attribute", [] { return AttributeMap{}; }, DataSourceExceptionTypes::kGeneral},
        {"a missing file", [this] { return Attributes(TPath(m_folder / "missing.cds")); },
            DataSourceExceptionTypes::kGeneral},
    };
    for (const Case &testCase : construction) {
        try {
            Channel(testCase.attributes());
            ADD_FAILURE() << testCase.name;
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), testCase.expectType) << testCase.name;
            EXPECT_NE(failure.GetMessage().toUtf8().find("does not exist"), std::string::npos) << testCase.name;
        }
    }

    // The file holds a broken document first; once it is mended, the same channel loads it.
    const TPath path = Write("broken.cds", "<datasource name='b'><connection class='genericodbc'");
    // One channel is used throughout, because the point is what a failed load leaves in it.
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
        EXPECT_THROW(channel->LoadDataSource(), DOMException);
        // Had the failed load kept a partial source, this would answer instead of throwing.
        EXPECT_THROW(channel->GetBaseDialect(), LogicException) << "nothing kept";
        // Same name, so the channel's stored path now leads to a valid definition.
        Write("broken.cds", ChannelDefinition());
        EXPECT_TRUE(channel->LoadDataSource());
    });

    const TPath good = Write("good.cds", ChannelDefinition());
    // The definition itself is valid here and only the keychain text is cut off. The failure must
    // arrive as a DataSourceException of the general type, unlike the DOMException that the broken
    // definition gave.
    InSession([&] {
        AttributeMap attributes = Attributes(good);
        attributes[TString(u"keychain")] = TString(u"<keychain><credential");
        try {
            Channel(attributes)->LoadDataSource();
            ADD_FAILURE() << "a broken keychain loaded";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
        }
    });

    // With this flag on, the constructor requires a data-server version, which Attributes does not
    // supply. TearDown switches the flag off again.
    FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
    try {
        Channel(Attributes(good));
        ADD_FAILURE() << "no data-server version";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
    }
}

// Reads the metadata for protocol versions 1.2.0 and 1.3.0. The field list is the same for both,
// while the way the final data-source record describes the dialect depends on the version.
TEST_F(FileChannelReal, MetadataListsTheFieldsByNameWithTheDataSourceRecordLastForEitherVersion)
{
    // Adds a valid calculation, one that refers to a field that does not exist, and a data-source
    // filter. The first is to be listed, the second left out, and the filter removed from the
    // reduced document.
    const TPath path = Write("orders.cds",
        ChannelDefinition("<column name='[double]' datatype='real' role='measure'>"
                          "<calculation class='calculation' formula='[amount] * 2'/></column>"
                          "<column name='[broken]' datatype='real' role='measure'>"
                          "<calculation class='calculation' formula='[nowhere] * 2'/></column>"
                          "<filter formula='[id] &gt; 0'/>"));
    struct Case
    {
        const char *name;
        bool protocol13;
    };
    // With the options off the query-fusion attribute must be missing. The block at the end of the
    // test turns them on for comparison.
    SetTempTables(false);
    // 1.2.0 comes first because the loop only ever switches the flag on.
    for (const Case &testCase : {Case{"1.2.0", false}, Case{"1.3.0", true}}) {
        SCOPED_TRACE(testCase.name);
        if (testCase.protocol13)
            FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
        AttributeMap attributes = Attributes(path);
        // Set for both versions, but demanded by the constructor only while the flag is on.
        attributes[TString(u"dataserver-version")] = TString::fromUtf8(testCase.name);
        InSession([&] {
            RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(attributes);
            channel->Connect();
            // A leftover record shows that ReadMetadata replaces the content of the vector and
            // does not append to it.
            std::vector<MetadataRecord> records{
                MetadataRecord(MetadataRecordClass::Column, TString(u"stale"), 0, DT_STRING)};
            channel->ReadMetadata({}, records);
            std::vector<std::string> names;
            for (const MetadataRecord &record : records)
                names.push_back(record.GetLocalName().GetLeafValue().toUtf8());
            // The data-source record has no name, which gives the empty last entry. The others are
            // sorted by name, not in the order of the definition, where id comes first.
            EXPECT_EQ(names, (std::vector<std::string>{"amount", "double", "id", "region", ""}))
                << "by field name, the invalid calculation left out, the data-source record last";
            // Stops before the data-source record. Written as index + 1 < size because size() - 1
            // would wrap around for an empty list.
            for (size_t index = 0; index + 1 < records.size(); ++index) {
                EXPECT_TRUE(records[index].IsLayered());
                EXPECT_EQ(records[index].GetRemoteName(), records[index].GetLocalName().GetLeafValue());
            }
            EXPECT_EQ(records[0].GetServerCaption(), TString(u"Amount"));
            // The formula travels with the record of the calculated field, as it is written in the
            // definition.
            EXPECT_EQ(records[1].GetAttribute(TString(XMLTokens::attrFormula)).GetString(), TString(u"[amount] * 2"));

            const MetadataRecord &source = records.back();
            EXPECT_EQ(source.GetClass(), MetadataRecordClass::DataSource);
            // The data-source record carries a reduced copy of the definition as XML text, which
            // is parsed here to look at its parts.
            const std::string document = source.GetAttribute(TString(XMLTokens::attrDatasource)).GetString().toUtf8();
            DOM reduced;
            ASSERT_TRUE(reduced.SetFromXMLString(Utf16(document))) << document;
            const DOMElement *connection = reduced.GetElement(TString(XMLTokens::tagConnection));
            ASSERT_NE(connection, nullptr) << document;
            // The connection element is kept but emptied, so the server, user name, driver and
            // relation do not leave with the metadata.
            EXPECT_TRUE(connection->GetAttributes().empty()) << document;
            EXPECT_EQ(connection->GetChildCount(), 0u) << document;
            // The definition had a filter, so its absence shows that it was taken out.
            EXPECT_EQ(reduced.GetElement(TString(XMLTokens::tagFilter)), nullptr) << document;
            const DOMElement *root = reduced.GetElement(TString(XMLTokens::tagDatasource));
            EXPECT_EQ(root->GetAttribute(XMLTokens::attrSourceVersion), root->GetAttribute(XMLTokens::attrVersion));
            EXPECT_TRUE(source.HasAttribute(TString(u"collation")));
            EXPECT_EQ(source.GetAttribute(TString(SQLLayeredConstants::attrFastGetServerTime)), DataValue(true));
            // Left out completely while the option is off. Once the option is on, the attribute is
            // there even with the value false.
            EXPECT_FALSE(source.HasAttribute(TString(u"CAP_QUERY_USE_QUERY_FUSION"))) << "option off";
            // For 1.3.0 the dialect is sent as a definition and the class is left out. For 1.2.0
            // the class and the ODBC dialect are sent and the definition is left out.
            if (testCase.protocol13) {
                EXPECT_TRUE(source.HasAttribute(TString(u"dialect-definition")));
                EXPECT_FALSE(source.HasAttribute(TString(DataConnectionAttrs::attrClass)));
            } else {
                EXPECT_EQ(source.GetAttribute(TString(DataConnectionAttrs::attrClass)).GetString(),
                    TString(GenericODBCConstants::valueClassAttr));
                EXPECT_TRUE(source.HasAttribute(TString(u"odbc-dialect")));
                EXPECT_FALSE(source.HasAttribute(TString(u"dialect-definition")));
            }
            try {
                // A table name in the request turns the call into a question about a temporary
                // table. The session has none of that name, so it fails instead of returning an
                // empty list.
                channel->ReadMetadata({{TString(DataConnectionAttrs::attrTablename), TString(u"#never")}}, records);
                ADD_FAILURE() << "an unknown temporary table";
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
                EXPECT_EQ(failure.GetMessage(), TString(u"Cannot read metadata for temp table"));
            }
        });
    }

    SetTempTables(true);
    // This channel is made without a version attribute, so the flag left on by the loop has to go
    // off first or the constructor would refuse it.
    FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
        channel->Connect();
        std::vector<MetadataRecord> records;
        channel->ReadMetadata({}, records);
        EXPECT_TRUE(records.back().HasAttribute(TString(u"CAP_QUERY_USE_QUERY_FUSION"))) << "written even when false";
    });
}

// Some calculations cannot be offered to a client as fields: those computed locally, those built
// on them, and level-of-detail ones that depend on the user. The test runs with and without a data
// update time on the connection.
TEST_F(FileChannelReal, MetadataLeavesOutLocalAndUserLevelOfDetailCalculationsAndCarriesTheDataUpdateTime)
{
    // running is a table calculation and twiceRunning only refers to it, so the exclusion has to
    // follow references. whoLod combines USERNAME with a FIXED expression. whoText has the same
    // opening brace only inside a text literal and must stay.
    const TPath path = Write("orders.cds",
        ChannelDefinition("<column name='[running]' datatype='real' role='measure'>"
                          "<calculation class='calculation' formula='RUNNING_SUM(SUM([amount]))'/></column>"
                          "<column name='[twiceRunning]' datatype='real' role='measure'>"
                          "<calculation class='calculation' formula='[running] * 2'/></column>"
                          "<column name='[whoLod]' datatype='real' role='measure'>"
                          "<calculation class='calculation' "
                          "formula='IF USERNAME() = &apos;x&apos; THEN {FIXED [region] : SUM([amount])} END'/></column>"
                          "<column name='[whoText]' datatype='real' role='measure'>"
                          "<calculation class='calculation' "
                          "formula='IF USERNAME() = &apos;{FIXED&apos; THEN [amount] END'/></column>"));
    const DateTime updated(2026, 3, 4, 5, 6, 7);
    for (const bool withUpdateTime : {false, true}) {
        SCOPED_TRACE(withUpdateTime ? "a data update time" : "none");
        InSession([&] {
            RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
            channel->Connect();
            // Set between Connect and ReadMetadata on the source the channel keeps, so
            // ReadMetadata finds it on that same connection.
            if (withUpdateTime)
                channel->LoadDataSource()->GetDataConnection()->SetDataUpdateTime(updated);
            std::vector<MetadataRecord> records;
            channel->ReadMetadata({}, records);
            std::vector<std::string> names;
            for (const MetadataRecord &record : records)
                names.push_back(record.GetLocalName().GetLeafValue().toUtf8());
            EXPECT_EQ(names, (std::vector<std::string>{"amount", "id", "region", "whoText", ""}))
                << "the local calculations and the user's level-of-detail calculation left out";
            // records[3] is whoText, after amount, id and region. The family name must be present
            // and empty, which is not the same as missing.
            EXPECT_TRUE(records[3].HasFamilyName() && records[3].GetFamilyName().isEmpty())
                << "braces in a text make no level of detail: kept, with an empty family name";
            const MetadataRecord &source = records.back();
            const std::string document = source.GetAttribute(TString(XMLTokens::attrDatasource)).GetString().toUtf8();
            // A field left out of the list must not come back through the reduced document either.
            EXPECT_EQ(document.find("whoLod"), std::string::npos) << document;
            EXPECT_NE(document.find("whoText"), std::string::npos) << document;
            // The attribute is left out when the connection has no update time; it is not written
            // as an empty value.
            ASSERT_EQ(source.HasAttribute(TString(DataConnectionAttrs::attrDataUpdateTime)), withUpdateTime);
            if (withUpdateTime) {
                EXPECT_EQ(source.GetAttribute(TString(DataConnectionAttrs::attrDataUpdateTime)).GetString(),
                    updated.Format());
            }
        });
    }
    // Both passes have written to this log, so the searches hold when a message appears more than
    // once.
    const std::string log = Log();
    EXPECT_NE(log.find("Omitting local calculated field running."), std::string::npos) << log;
    EXPECT_NE(log.find("Omitting local calculated field twiceRunning."), std::string::npos) << log;
    EXPECT_NE(log.find("Omitting calculated field including LODCalc whoLod."), std::string::npos) << log;
    // The full stop matches the end of the "Omitting" messages, so only such a message about
    // whoText would be found.
    EXPECT_EQ(log.find("whoText."), std::string::npos) << log;
}

// A definition over a SQLite database file on the generic ODBC class, as the desktop writes one.
std::string SqliteChannelDefinition(const fs::path &database)
{
    // Has no user name or password, which is why its channels are made without a keychain. The
    // columns are already in alphabetical order, the order in which the metadata lists them.
    return "<?xml version='1.0' encoding='utf-8'?>\n<datasource name='items' version='18.1'>"
           "<connection class='genericodbc' odbc-driver='" +
        CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().sqliteDriver) + "' database='" +
        CorTest::XmlAttributeText(database.string()) +
        "'><relation name='fc_items' table='[fc_items]' type='table'/></connection>"
        "<column name='[id]' datatype='integer' role='dimension'/>"
        "<column name='[label]' datatype='string' role='dimension'/>"
        "<column name='[price]' datatype='real' role='measure'/></datasource>";
}

// The database file with its table, filled through the sqlite3 shell.
fs::path SeedSqliteItems(const fs::path &folder)
{
    // The folder is new for each test, so CREATE TABLE does not meet an existing table. The prices
    // are exact binary fractions, such as 3.125, so their text cannot differ through rounding. Row
    // 2 has a null label, to carry a null through the queries.
    const fs::path database = folder / "items.sqlite";
    CorTest::SqliteRows(database,
        "CREATE TABLE fc_items (id INTEGER, label TEXT, price REAL); INSERT INTO fc_items VALUES (1, 'pen', 1.5), "
        "(2, NULL, 2.25), (3, 'ink', 7.75), (4, 'pad', 0.5), (5, 'cap', 3.125)");
    return database;
}

// Runs the same channel over a second database through the same generic ODBC class. The sqlite3
// shell gives the expected rows.
TEST_F(FileChannelReal, ASqliteFileDefinitionAnswersMetadataAndQueriesAsSqliteDoes)
{
    const fs::path database = SeedSqliteItems(m_folder.StdPath());
    const TPath path = Write("items.cds", SqliteChannelDefinition(database));
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path, false));
        channel->Connect();
        ASSERT_TRUE(channel->LoadDataSource()->GetDataConnection()->IsConnected()) << "a generic ODBC leaf";

        std::vector<MetadataRecord> records;
        channel->ReadMetadata({}, records);
        // Name and type joined in one string let a single comparison show both. The last entry has
        // an empty name and the unknown type, as it describes the data source.
        std::vector<std::string> described;
        for (const MetadataRecord &record : records)
            described.push_back(
                record.GetLocalName().GetLeafValue().toUtf8() + ":" + std::to_string(record.GetLocalType()));
        EXPECT_EQ(described,
            (std::vector<std::string>{"id:" + std::to_string(DT_INTEGER), "label:" + std::to_string(DT_STRING),
                "price:" + std::to_string(DT_REAL), ":" + std::to_string(DT_UNKNOWN)}));
        // Guards the calls to back() that follow, which are undefined on an empty vector.
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().GetClass(), MetadataRecordClass::DataSource);
        EXPECT_EQ(records.back().GetAttribute(TString(DataConnectionAttrs::attrClass)).GetString(),
            TString(GenericODBCConstants::valueClassAttr));

        struct Case
        {
            const char *name;
            LogicalOpRef query;
            const char *sql;
        };
        // In the first case price > 1 drops only "pad" at 0.5 and keeps ids 1, 2, 3 and 5,
        // including the null label. The second finds the single row of "ink", so it needs no
        // ordering, and it asks for price before id to check that the columns follow the
        // projection.
        const Case cases[] = {
            {"restrict, project and order",
                std::make_shared<OrderLogicalOp>(std::make_shared<ProjectLogicalOp>(
                                                     std::make_shared<SelectLogicalOp>(ChannelProxy(),
                                                         ChannelCall(u">", {ChannelField(u"price"), ChannelNumber(1)})),
                                                     QueryBindings{{ChannelName(u"id"), ChannelField(u"id")},
                                                         {ChannelName(u"label"), ChannelField(u"label")},
                                                         {ChannelName(u"price"), ChannelField(u"price")}}),
                    QueryOrderBys{{ChannelField(u"id"), true}}),
                "SELECT id, label, price FROM fc_items WHERE price > 1 ORDER BY id"},
            {"a text restrict",
                std::make_shared<ProjectLogicalOp>(
                    std::make_shared<SelectLogicalOp>(ChannelProxy(),
                        ChannelCall(u"=",
                            {ChannelField(u"label"),
                                new LiteralQueryExpression(DataValue(GetUnknownCollation(), TString(u"ink")))})),
                    QueryBindings{
                        {ChannelName(u"price"), ChannelField(u"price")}, {ChannelName(u"id"), ChannelField(u"id")}}),
                "SELECT price, id FROM fc_items WHERE label = 'ink'"},
        };
        for (const Case &testCase : cases) {
            SCOPED_TRACE(testCase.name);
            RefCntPtr<TupleSource> rows = channel->RunQuery(ChannelQuery(LogicalDocument(testCase.query)), {});
            ASSERT_TRUE(rows);
            const std::vector<std::string> expected = CorTest::SqliteRows(database, testCase.sql);
            // Two empty results would compare equal, so the shell must have returned something.
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(CorTest::Rows(*rows), expected);
        }
    });
}

// Loading a definition and opening its connection are separate steps. Between them there is no
// protocol to ask for a modification time, and that must surface as a DataSourceException the
// caller can handle.
TEST_F(FileChannelReal, TheLastModifiedTimeWithoutAnOpenConnectionIsAnOrdinaryFailure)
{
    const fs::path database = SeedSqliteItems(m_folder.StdPath());
    const TPath path = Write("items.cds", SqliteChannelDefinition(database));
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path, false));
        // LoadDataSource is called without Connect, which leaves this kind of connection closed.
        ASSERT_FALSE(channel->LoadDataSource()->GetDataConnection()->IsConnected()) << "loaded, not connected";
        try {
            channel->GetLastModifiedDateTime(DateTime(2026, 1, 1));
            ADD_FAILURE() << "answered without a protocol";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
        }
        // The same channel can be connected after the failed question, and then gives a date-time.
        channel->Connect();
        EXPECT_EQ(channel->GetLastModifiedDateTime(DateTime(2026, 1, 1)).GetDataType(), DT_DATETIME)
            << "the open protocol answers";
    });
}

// A connection class of this test whose links open as the connection is made and report the
// last change the test sets, so that a definition can be loaded over a source that has changed.
constexpr const char16_t *kChangingClass = u"file-channel-changing";
// Static, because the channel and not the test creates the protocol objects, which leaves no other
// way to give them an answer. Set before each case's channel is made.
DataValue s_changingLastModified;
// Counts calls of MakeChangingConnection. Each one stands for a connection built from the
// definition, so the count shows how often it was read.
int s_changingConnectionsMade = 0;

// Stands in for a real link: it inherits the constructor and the connection behaviour and replaces
// only the last-modified answer.
class ChangingSourceProtocol : public Protocol
{
public:
    using Protocol::Protocol;
    DataValue GetLastModifiedDateTime() override { return s_changingLastModified; }
    // The factory handed to RegisterProtocol. The new object goes straight into the returned
    // reference, which owns it.
    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes)
    {
        return new ChangingSourceProtocol(attributes);
    }
};

RefCntPtr<DataConnection> MakeChangingConnection(const AttributeMap &attributes)
{
    ++s_changingConnectionsMade;
    RefCntPtr<DataConnection> connection(new DataConnection(attributes));
    // Connected here, so the link is already open while the definition is still being loaded. The
    // check for a later change needs an open protocol to ask.
    connection->Connect(false);
    return connection;
}

// A source that has changed since its link was opened is built again from the definition during
// the load. One repeat is the limit, even if the source still reports a later time.
TEST_F(FileChannelReal, ASourceReportingALaterChangeIsReReadOnceAndOthersAreKept)
{
    // Both registrations are needed: one tells how to open the link, the other how to build the
    // connection object, which is where the count is kept.
    Protocol::RegisterProtocol(kChangingClass, &ChangingSourceProtocol::Create, nullptr, nullptr, nullptr);
    DataConnectionImpls::Register(kChangingClass, &MakeChangingConnection, nullptr, nullptr);
    const TPath path = Write("changing.cds",
        "<datasource name='changing' version='18.1'><connection class='file-channel-changing' server='here'/>"
        "<column name='[id]' datatype='integer' role='dimension'/>"
        "<column name='[twice]' datatype='integer' role='measure'>"
        "<calculation class='calculation' formula='[id] * 2'/></column></datasource>");
    struct Case
    {
        const char *name;
        DataValue lastModified;
        int connectionsMade;
    };
    // The year 2100 lies after the opening of the link and 2000 before it. A null time gives
    // nothing to compare and counts as unchanged. One connection is the plain load and the second
    // is the repeat.
    const Case cases[] = {
        {"a change after the link opened", DataValue(DateTime(2100, 1, 1)), 2},
        {"a change before it", DataValue(DateTime(2000, 1, 1)), 1},
        {"no time reported", DataValue(), 1},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        s_changingLastModified = testCase.lastModified;
        s_changingConnectionsMade = 0;
        InSession([&] {
            RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path, false));
            const RefCntPtr<DataSource> loaded = channel->LoadDataSource();
            // In the first case the rebuilt source again reports 2100. A check repeated until it
            // passed would never end, so a count of 2 shows that it is not repeated.
            EXPECT_EQ(s_changingConnectionsMade, testCase.connectionsMade);
            EXPECT_TRUE(loaded->GetDataConnection()->IsConnected());
            EXPECT_EQ(loaded->GetName(), TString(u"changing"));
            // The plain column and the calculated one must both be in the source that is finally
            // kept, whether it was rebuilt or not.
            EXPECT_EQ(loaded->GetColumns().size(), 2u) << "the fields carried over";
            // The second call returns the kept source without asking again for a change, and so
            // makes no further connection.
            EXPECT_EQ(channel->LoadDataSource(), loaded) << "and kept";
            EXPECT_EQ(s_changingConnectionsMade, testCase.connectionsMade);
        });
    }
}

// A connection class of this test whose registered dialect is a cube's (MDX): the channel serves
// no cube data source.
constexpr const char16_t *kCubeClass = u"file-channel-cube";

// The dialect is a local static, so the pointer stays valid after the call and is the same for any
// version asked for.
const BaseDialect *CubeDialect(const VersionNumber &)
{
    static const MDXDialect dialect{TString(kCubeClass), VersionNumber()};
    return &dialect;
}

// Not connected here, unlike MakeChangingConnection. The refusal rests on the dialect registered
// for the class.
RefCntPtr<DataConnection> MakeCubeConnection(const AttributeMap &attributes)
{
    return new DataConnection(attributes);
}

// A definition whose dialect is MDX is refused during the load with the connect-failure type. The
// file is well formed, so the dialect is the only thing wrong with it.
TEST_F(FileChannelReal, ACubeDefinitionIsRefusedAsAConnectFailureAndNothingIsKept)
{
    // Takes over the protocol factory of the changing source, as the test only needs some protocol
    // registered for the class.
    Protocol::RegisterProtocol(kCubeClass, &ChangingSourceProtocol::Create, nullptr, nullptr, nullptr);
    DataConnectionImpls::Register(kCubeClass, &MakeCubeConnection, &CubeDialect, nullptr);
    const TPath path = Write("cube.cds",
        "<datasource name='cube' version='18.1'><connection class='file-channel-cube' server='here'/>"
        "<column name='[id]' datatype='integer' role='dimension'/></datasource>");
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path, false));
        // The second attempt shows that the first refusal kept nothing: a stored source would be
        // returned here without an exception.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                channel->LoadDataSource();
                ADD_FAILURE() << "a cube loaded";
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kConnectFailure);
                // Compared through the string table, so the test does not depend on the wording of
                // the message.
                EXPECT_EQ(failure.GetMessage(), LookupTStr(1035515862));
            }
            EXPECT_THROW(channel->GetBaseDialect(), LogicException) << "nothing kept";
        }
    });
}

// Pairs a query document with the SQL that asks the same question. The document is a function, so
// the expression trees are built when the test runs and not during static initialisation.
struct ChannelQueryCase
{
    const char *name;
    std::function<TString()> document;
    const char *sql;
};

// The names carry meaning: the test tells the two document forms apart by the prefix "query
// function", so a new case has to keep to it.
const ChannelQueryCase kChannelQueryCases[] = {
    {"logical: restrict, project, aggregate, top n",
        [] {
            // Leaves ids 1 to 499. Of these, 49 are multiples of ten and have a null region, and
            // the other 450 fall evenly on r0, r1 and r2 with 150 each.
            auto select = std::make_shared<SelectLogicalOp>(
                ChannelProxy(), ChannelCall(u"<", {ChannelField(u"id"), ChannelNumber(500)}));
            auto aggregate = std::make_shared<AggregateLogicalOp>(select,
                QueryBindings{{ChannelName(u"region"), ChannelField(u"region")}},
                QueryBindings{{ChannelName(u"n"), ChannelCall(u"COUNT", {ChannelField(u"id")})}});
            // The three regions tie at 150 rows, so the second sort key decides and the top 2 are
            // r0 and r1. Without it the database could return any two of them.
            return LogicalDocument(std::make_shared<TopNLogicalOp>(
                aggregate, 2, QueryOrderBys{{ChannelField(u"n"), false}, {ChannelField(u"region"), true}}));
        },
        "SELECT region, COUNT(id) FROM fc_orders WHERE id < 500 GROUP BY region ORDER BY 2 DESC, region NULLS FIRST "
        "LIMIT 2"},
    {"query function: top n of a projection",
        [] {
            // The query function form of a layered source: a relation function at the bottom and
            // each further step wrapped around it. The references own the nested functions.
            QueryFunctionRef relation = new RelationQueryFunction();
            QueryFunctionRef project = new ProjectQueryFunction(
                new SelectQueryFunction(relation, ChannelCall(u"<", {ChannelField(u"id"), ChannelNumber(4)})),
                QueryBindings{
                    {ChannelName(u"id"), ChannelField(u"id")}, {ChannelName(u"amount"), ChannelField(u"amount")}});
            // Only ids 1, 2 and 3 pass the restriction, so the limit of 3 removes nothing and the
            // order is what the comparison checks.
            return FunctionDocument(TopNQueryFunction(project, 3, QueryOrderBys{{ChannelField(u"id"), true}}));
        },
        "SELECT id, amount FROM fc_orders WHERE id < 4 ORDER BY id LIMIT 3"},
    {"query function: a restriction asking for query caching",
        [] {
            // No projection on top, so the result has the columns of the source: id, amount and
            // region. For id 7 that is 10.5 and r1.
            SelectQueryFunction function(
                new RelationQueryFunction(), ChannelCall(u"=", {ChannelField(u"id"), ChannelNumber(7)}));
            // The caching request is an attribute beside the query. It must be accepted and must
            // not alter the rows.
            function.SetUserAttribute(
                TString(QueryFunctionUserAttributes::attrQueryCaching), QueryCachingEncodings::FormatAttribute(3));
            return FunctionDocument(function);
        },
        "SELECT id, amount, region FROM fc_orders WHERE id = 7"},
};

// Runs the table with the default parser and then the query function cases again with the legacy
// one. Each case gets a new channel and compares its rows with those of psql.
TEST_F(FileChannelReal, QueryDocumentsOfBothFormsGiveThePsqlRows)
{
    const TPath path = Write("orders.cds", ChannelDefinition());
    // The default parser comes first, because the flag is only switched on in the loop and off in
    // TearDown.
    for (const bool legacyParser : {false, true}) {
        if (legacyParser)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLegacyQueryFunctionParser);
        for (const ChannelQueryCase &testCase : kChannelQueryCases) {
            const bool isFunction = std::string(testCase.name).rfind("query function", 0) == 0;
            // The legacy flag concerns the parsing of query functions, so logical documents would
            // only repeat the first pass.
            if (legacyParser && !isFunction)
                continue;
            SCOPED_TRACE(std::string(testCase.name) + (legacyParser ? " (legacy parser)" : ""));
            InSession([&] {
                RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
                channel->Connect();
                RefCntPtr<TupleSource> rows = channel->RunQuery(ChannelQuery(testCase.document()), {});
                ASSERT_TRUE(rows);
                EXPECT_EQ(CorTest::Rows(*rows), CorTest::PsqlRows(testCase.sql));
            });
        }
    }
}

// The caller may pass records for the columns it expects. A result column with a matching name
// takes over the type, layered flag and family name, and a column without a match keeps what the
// engine reports.
TEST_F(FileChannelReal, RequestedColumnsCarryTheirLocalTypeLayeredFlagAndFamilyName)
{
    const TPath path = Write("orders.cds", ChannelDefinition());
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
        channel->Connect();
        // The column is an integer in the definition but is requested as a real, so the assertion
        // on the type can tell the two apart.
        MetadataRecord requested(MetadataRecordClass::Column, TString(u"id"), 0, DT_REAL);
        requested.SetLayered(true);
        requested.SetFamilyName(TString(u"Family"));
        const auto project =
            std::make_shared<ProjectLogicalOp>(std::make_shared<SelectLogicalOp>(ChannelProxy(),
                                                   ChannelCall(u"=", {ChannelField(u"id"), ChannelNumber(1)})),
                QueryBindings{
                    {ChannelName(u"id"), ChannelField(u"id")}, {ChannelName(u"region"), ChannelField(u"region")}});
        // region is selected but not requested, which makes it the control column.
        RefCntPtr<TupleSource> rows = channel->RunQuery(ChannelQuery(LogicalDocument(project)), {requested});
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->GetColumnCount(), 2u);
        const MetadataRecord first = rows->GetColumnMetadata(0);
        EXPECT_EQ(first.GetLocalType(), DT_REAL);
        EXPECT_TRUE(first.IsLayered());
        EXPECT_EQ(first.GetFamilyName(), TString(u"Family"));
        EXPECT_FALSE(rows->GetColumnMetadata(1).IsLayered()) << "not requested: as the engine gave it";
    });
}

// The operator kinds of a logged query, outermost first.
std::vector<std::string> LoggedKinds(const TString &query)
{
    // Scans the XML text for the opening of each op element and cuts out its type up to the
    // closing quote. An outer operator is opened before those inside it, so text order is nesting
    // order: an order around a relation gives order, relation.
    std::vector<std::string> kinds;
    const std::string text = query.toUtf8();
    const std::string marker = "<op type=\"";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        kinds.push_back(text.substr(start, text.find('"', start) - start));
    }
    return kinds;
}

// Follows a query through three logged phases: expanded, rewritten and optimised. The operator
// kinds must change as expected while the rows stay those of the plain SQL.
TEST_F(FileChannelReal, QueriesAreRewrittenAndOptimisedWithTheirPhasesLoggedAndTheirRowsKept)
{
    const TPath path = Write("orders.cds", ChannelDefinition());
    // Puts two restrictions on top of each other. The inner one, 1 = 1, is true for any row and is
    // there to be removed; the outer one, key < 4, must stay.
    const auto restricted = [](LogicalOpRef input) {
        return std::make_shared<SelectLogicalOp>(std::make_shared<SelectLogicalOp>(std::move(input),
                                                     ChannelCall(u"=", {ChannelNumber(1), ChannelNumber(1)})),
            ChannelCall(u"<", {ChannelField(u"key"), ChannelNumber(4)}));
    };
    // id is renamed to key, so moving the restriction below the projection means turning key < 4
    // into a condition on id. If that went wrong, the query would fail or give other rows.
    const QueryBindings fields{
        {ChannelName(u"key"), ChannelField(u"id")}, {ChannelName(u"amount"), ChannelField(u"amount")}};
    struct Case
    {
        const char *name;
        std::function<TString()> document;
        std::vector<std::string> expanded, rewritten, optimized;
    };
    // The rewrite takes five operators down to four by dropping the constant restriction, and the
    // optimiser then swaps project and select. Both document forms have the same lists, because a
    // query function is turned into a logical query first.
    const Case cases[] = {
        {"logical query",
            [&] {
                return LogicalDocument(std::make_shared<OrderLogicalOp>(
                    restricted(std::make_shared<ProjectLogicalOp>(ChannelProxy(), fields)),
                    QueryOrderBys{{ChannelField(u"key"), true}}));
            },
            {"order", "select", "select", "project", "relation"}, {"order", "select", "project", "relation"},
            {"order", "project", "select", "relation"}},
        {"query function",
            [&] {
                return FunctionDocument(OrderQueryFunction(
                    new SelectQueryFunction(
                        new SelectQueryFunction(new ProjectQueryFunction(new RelationQueryFunction(), fields),
                            ChannelCall(u"=", {ChannelNumber(1), ChannelNumber(1)})),
                        ChannelCall(u"<", {ChannelField(u"key"), ChannelNumber(4)})),
                    QueryOrderBys{{ChannelField(u"key"), true}}));
            },
            {"order", "select", "select", "project", "relation"}, {"order", "select", "project", "relation"},
            {"order", "project", "select", "relation"}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new sink and logger for each case, so phases of the first cannot be taken for those of
        // the second.
        auto sink = std::make_shared<CorTest::RecordedEvents>();
        auto logger = std::make_shared<TLog::AsyncLogger>(TLog::Information);
        logger->AddChannel(sink);
        TLog::Logger::Install(logger);
        LogImpl::Get().SetDetail(TString(u"logical-query"));
        InSession([&] {
            RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
            channel->Connect();
            RefCntPtr<TupleSource> rows = channel->RunQuery(ChannelQuery(testCase.document()), {});
            ASSERT_TRUE(rows);
            // Only ids 1, 2 and 3 pass, and the order on key is an order on id.
            EXPECT_EQ(
                CorTest::Rows(*rows), CorTest::PsqlRows("SELECT id, amount FROM fc_orders WHERE id < 4 ORDER BY id"));
        });
        // The logger is flushed before it is uninstalled, as events still queued would otherwise
        // be missing from the sink.
        logger->Flush();
        LogImpl::Get().SetDetail(TString());
        TLog::Logger::Install(nullptr);
        std::map<std::string, std::vector<std::string>> phases;
        for (const TLog::Event &event : sink->events) {
            // The sink receives other events of the channel too, and only those of the
            // logical-query detail have the two members read below.
            if (event.GetName() != TString(u"logical-query"))
                continue;
            const auto &members = event.GetValue()->GetMembers();
            ASSERT_EQ(members.size(), 2u);
            // Keyed by phase name, so the order of the events does not matter. If a phase were
            // logged twice, the later event would count.
            phases[members[0].second.toUtf8()] = LoggedKinds(members[1].second);
        }
        // operator[] gives an empty list for a phase that was not logged, so a missing event shows
        // up as a difference and not as a crash.
        EXPECT_EQ(phases["expanded"], testCase.expanded);
        EXPECT_EQ(phases["after-rewrite"], testCase.rewritten) << "the always-true restriction folded away";
        EXPECT_EQ(phases["after-optimize"], testCase.optimized) << "the restriction below the projection";
    }
}

// Whatever is wrong with the document, the caller must see a query-compile failure, with the
// reason somewhere in the stacked messages.
TEST_F(FileChannelReal, MalformedAndOutsideQueriesAreRefusedAsInvalid)
{
    const TPath path = Write("orders.cds", ChannelDefinition());
    struct Case
    {
        const char *name;
        TString document;
        bool legacyParser;
        // Text to be found in the collated messages. The reason may lie below the top message, so
        // GetMessage alone would not do.
        const char *stacked;
    };
    const Case cases[] = {
        {"not XML", TString(u"<sqllayered><logical-query"), false, "Invalid Query"},
        {"no query function with the legacy parser", TString(u"<sqllayered><other/></sqllayered>"), true,
            "Invalid Query"},
        {"a table outside the table space",
            FunctionDocument(TableQueryFunction(QualifiedName({u"public", u"pg_authid"}))), false, "pg_authid"},
        {"a query caching attribute that is no caching mode",
            [] {
                // The attribute is well-formed text but does not name a caching mode. The refusal
                // has to quote it, which tells this failure from a parse error.
                RelationQueryFunction function;
                function.SetUserAttribute(TString(QueryFunctionUserAttributes::attrQueryCaching), TString(u"3; 4"));
                return FunctionDocument(function);
            }(),
            false, "caching attribute \"3; 4\""},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Set for each row in both directions, since the second row turns the legacy parser on and
        // the rows after it need it off.
        if (testCase.legacyParser)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLegacyQueryFunctionParser);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kLegacyQueryFunctionParser);
        InSession([&] {
            RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
            channel->Connect();
            try {
                channel->RunQuery(ChannelQuery(testCase.document), {});
                ADD_FAILURE() << "ran";
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kQueryCompile);
                EXPECT_NE(failure.CollateMessagesForLog().toUtf8().find(testCase.stacked), std::string::npos)
                    << failure.CollateMessagesForLog().toUtf8();
            }
        });
    }
}

// Prompt answers travel as a user attribute of the query function's root, or of the logical query.
TEST_F(FileChannelReal, PromptAnswersNeedVariablesOfTheConnectionOnlyWhenTheyHoldAVariable)
{
    // Answers are compared with the variables of the connection. Without a variable in them they
    // are ignored; with one, the connection must have the matching variable, and its own stored
    // values must not change.
    const TPath path = Write("orders.cds", ChannelDefinition());
    // Makes a collection with one variable called Region. Only the guid and the value vary, so an
    // answer for "guid-2" differs from the connection's variable by its identity and not by its
    // name.
    const auto regionVariable = [](const char16_t *guid, const char16_t *value) {
        RefCntPtr<Database_Variable_DataModel> variable(new Database_Variable_DataModel(
            TString(guid), QualifiedName::ParseLocal(TString(u"[Region]")), TString(), DT_STRING));
        variable->SetCurrentValues(
            {new DBVariableValueDataModel(DataValue(GetUnknownCollation(), TString(value)), TString(value))});
        RefCntPtr<Database_VariablesCollection_DataModel> collection(new Database_VariablesCollection_DataModel());
        collection->AddVariable(variable);
        return collection;
    };
    const RefCntPtr<Database_VariablesCollection_DataModel> answered = regionVariable(u"guid-1", u"north");
    const RefCntPtr<Database_VariablesCollection_DataModel> foreign = regionVariable(u"guid-2", u"north");
    const RefCntPtr<Database_VariablesCollection_DataModel> none(new Database_VariablesCollection_DataModel());
    const TString attribute(QueryFunctionUserAttributes::attrLayeredDBVariables);
    for (const bool logical : {false, true}) {
        SCOPED_TRACE(logical ? "logical query" : "query function");
        // Builds the same small query in either form, the lowest id only, and attaches the answers
        // to its root. The result does not depend on the variable, so a query that runs gives the
        // single row 1.
        const auto document = [&](const Database_VariablesCollection_DataModel &answers) {
            const TString text = DBVariablesDataModelBuilder::ToXMLString(answers, false);
            if (logical) {
                LogicalQuery::LogicalQuery query(
                    std::make_shared<TopNLogicalOp>(std::make_shared<ProjectLogicalOp>(ChannelProxy(),
                                                        QueryBindings{{ChannelName(u"id"), ChannelField(u"id")}}),
                        1, QueryOrderBys{{ChannelField(u"id"), true}}));
                // The attribute belongs to the logical query itself and not to one of its
                // operators.
                query.SetUserAttribute(attribute, text);
                return LogicalDocument(query);
            }
            RefCntPtr<QueryFunction> function =
                new TopNQueryFunction(new ProjectQueryFunction(new RelationQueryFunction(),
                                          QueryBindings{{ChannelName(u"id"), ChannelField(u"id")}}),
                    1, QueryOrderBys{{ChannelField(u"id"), true}});
            // Set on the outermost function, here the top n.
            function->SetUserAttribute(attribute, text);
            return FunctionDocument(*function);
        };
        // Returns the message of the refusal, or "ran" if there was none. A query that wrongly
        // succeeds then fails the caller's text comparison with a readable value.
        const auto refused = [&](LayeredProtocolNs::FileChannel &channel,
                                 const Database_VariablesCollection_DataModel &answers) -> std::string {
            try {
                channel.RunQuery(ChannelQuery(document(answers)), {});
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
                return failure.GetMessage().toUtf8();
            }
            return "ran";
        };
        InSession([&] {
            RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
            channel->Connect();
            // The connection of the kept source is the one RunQuery uses, so variables set on it
            // here apply to the queries that follow.
            const RefCntPtr<DataConnection> connection = channel->LoadDataSource()->GetDataConnection();
            // The connection has a variables collection, but no variable in it.
            connection->SetVariables(new Database_VariablesCollection_DataModel());
            RefCntPtr<TupleSource> rows = channel->RunQuery(ChannelQuery(document(*none)), {});
            ASSERT_TRUE(rows) << "answers without variables are ignored";
            EXPECT_EQ(CorTest::Rows(*rows), (std::vector<std::string>{"1"}));
            // The connection now has a collection, but an empty one, which is treated as having no
            // variables.
            EXPECT_EQ(refused(*channel, *answered), LookupTStr(957855994).toUtf8());

            // With the variable, the answers are applied to a clone of the query's context: an
            // answer for another variable is refused, and the data source keeps its own values.
            connection->SetVariables(regionVariable(u"guid-1", u"south"));
            // The guid of the answer is not among the connection's variables, so the refusal names
            // that variable as one the connection does not have.
            EXPECT_NE(refused(*channel, *foreign).find("which the connection does not have"), std::string::npos);
            rows = channel->RunQuery(ChannelQuery(document(*answered)), {});
            ASSERT_TRUE(rows);
            EXPECT_EQ(CorTest::Rows(*rows), (std::vector<std::string>{"1"}));
            // The answer was "north". Finding "south" and no response mark shows that the answers
            // were applied to a copy.
            const DBVariableRef own = connection->GetVariables()->GetVariable(0);
            EXPECT_FALSE(own->IsPromptResponded());
            EXPECT_EQ(own->GetCurrentValues().at(0)->GetValue().GetString(), TString(u"south"));
        });
    }
}

// The alias puts X_ in front of the name. In a join with the served table, id then means the
// served column and X_id the temporary one.
MetadataRecord TempColumn(const char16_t *name, DataType type)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), 0, type);
    column.SetRemoteName(TString(name));
    column.SetRemoteAlias(TString(u"X_") + TString(name));
    return column;
}

// The defining query of a temporary table: an unordered top 0 of the layered source.
TString TopZeroDocument(bool logical, uint64_t count = 0)
{
    // The count can be raised to get a document that must be refused as a definition. No ordering
    // is given in either form.
    if (logical)
        return LogicalDocument(std::make_shared<TopNLogicalOp>(ChannelProxy(), count));
    return FunctionDocument(
        TopNQueryFunction(new TableQueryFunction(QualifiedName::ParseUnquoted(TString(u"sqlproxy"))), count));
}

// Fits tables whose columns are an integer followed by a string. The values are matched to the
// columns by position.
RefCntPtr<Tuple> TempRow(int id, const char16_t *label)
{
    return new Tuple({DataValue(id), DataValue(GetUnknownCollation(), TString(label))});
}

// The table #labels with its columns, created in the active mode and filled with three rows.
void CreateThreeLabelRows(
    LayeredProtocolNs::FileChannel &channel, const std::vector<MetadataRecord> &columns, bool logical)
{
    // The asserts return only from this helper, so a caller has to look at HasFatalFailure before
    // it goes on.
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"#labels"));
    const RawQuery top0 = ChannelQuery(TopZeroDocument(logical));
    // The table has to exist before an inserter is asked for, because MakeDataInserter gives null
    // for an unknown table.
    ASSERT_TRUE(channel.CreateTable(table, columns, &top0));
    RefCntPtr<TupleSink> sink = channel.MakeDataInserter(table, columns, nullptr);
    ASSERT_TRUE(sink);
    for (const RefCntPtr<Tuple> &row : {TempRow(1, u"one"), TempRow(2, u"two"), TempRow(3, u"three")})
        sink->AddTuple(row);
    // Ends the insertion once the three rows are added. The tests read the table only after this
    // call.
    sink->Finish();
}

// What SQL gives for those rows joined with the served table.
std::vector<std::string> ThreeLabelRowsJoined()
{
    // The three rows are written as VALUES, so PostgreSQL answers without the temporary table. The
    // amounts are 1.5, 3 and 4.5 for ids 1, 2 and 3.
    return CorTest::PsqlRows("SELECT o.id, t.label, o.amount FROM fc_orders o JOIN (VALUES (1, 'one'), (2, 'two'), "
                             "(3, 'three')) AS t(id, label) ON o.id = t.id ORDER BY o.id");
}

// Takes one table name through its life in both modes: refused, created, filled, read, dropped and
// created again. A second session on the same channel uses the same name without seeing the first
// one's table.
TEST_F(FileChannelReal, TemporaryTablesAreCreatedFilledAndReadPerSessionInBothModes)
{
    const TPath path = Write("orders.cds", ChannelDefinition());
    SetTempTables(true);
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"#labels"));
    const AttributeMap tableRequest{{TString(DataConnectionAttrs::attrTablename), TString(u"#labels")}};
    for (const bool logical : {false, true}) {
        SCOPED_TRACE(logical ? "logical queries" : "query functions");
        if (logical)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLogicalQueryTempTables);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
        // A session of its own for each mode. The suffix gives it a different id, and the
        // temporary-table states are looked up by that id.
        RefCntPtr<DataSession> other = new DataSession();
        other->GetSessionContext()->SetSessionId(m_session->GetSessionContext()->GetSessionId() + u"-other");
        // Made outside InSession because both sessions use it. What separates their tables is the
        // session of the thread, not the channel.
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
        const std::vector<MetadataRecord> columns{TempColumn(u"id", DT_INTEGER), TempColumn(u"region", DT_STRING)};
        InSession([&] {
            channel->Connect();
            // Still unordered, but with a count of 5. Only a count of 0 defines an empty table, so
            // the creation is refused with false and not with an exception.
            const RawQuery orderedTop = ChannelQuery(TopZeroDocument(logical, 5));
            EXPECT_FALSE(channel->CreateTable(table, columns, &orderedTop)) << "not a top 0";
            // A null inserter means there is no such table in this session.
            EXPECT_FALSE(channel->MakeDataInserter(table, columns, nullptr)) << "a refused create changes nothing";
            EXPECT_FALSE(channel->CreateTable(table, columns, nullptr)) << "no defining query";

            const RawQuery top0 = ChannelQuery(TopZeroDocument(logical));
            ASSERT_TRUE(channel->CreateTable(table, columns, &top0));
            EXPECT_FALSE(channel->CreateTable(table, columns, &top0)) << "already exists";
            // Two batches through two inserters. The later join finds all three rows only if the
            // second batch adds to the first.
            for (const auto &rows : {std::vector<RefCntPtr<Tuple>>{TempRow(1, u"one"), TempRow(2, u"two")},
                     std::vector<RefCntPtr<Tuple>>{TempRow(3, u"three")}}) {
                RefCntPtr<TupleSink> sink = channel->MakeDataInserter(table, columns, nullptr);
                ASSERT_TRUE(sink);
                for (const RefCntPtr<Tuple> &row : rows)
                    sink->AddTuple(row);
                sink->Finish();
            }
            std::vector<MetadataRecord> records;
            channel->ReadMetadata(tableRequest, records);
            // Two columns and nothing else: a request for one table does not get the data-source
            // record at the end.
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[1].GetLocalName(), QualifiedName::ParseUnquoted(TString(u"region")));

            // The table joined with the PostgreSQL table, as SQL joins them.
            const auto temp = std::make_shared<RelationLogicalOp>(table);
            // Both sides have an id, and the alias X_id makes the condition unambiguous.
            const auto join = std::make_shared<JoinLogicalOp>(ChannelProxy(), temp, QueryJoinType::Inner,
                std::vector<LogicalExpRef>{ChannelCall(u"=", {ChannelField(u"id"), ChannelField(u"X_id")})});
            const auto project = std::make_shared<ProjectLogicalOp>(join,
                QueryBindings{{ChannelName(u"id"), ChannelField(u"id")},
                    {ChannelName(u"label"), ChannelField(u"X_region")},
                    {ChannelName(u"amount"), ChannelField(u"amount")}});
            // Only the logical form is run here. The query function form of such a join has a test
            // of its own below.
            if (logical) {
                RefCntPtr<TupleSource> rows = channel->RunQuery(
                    ChannelQuery(LogicalDocument(
                        std::make_shared<OrderLogicalOp>(project, QueryOrderBys{{ChannelField(u"id"), true}}))),
                    {});
                ASSERT_TRUE(rows);
                EXPECT_EQ(CorTest::Rows(*rows),
                    CorTest::PsqlRows(
                        "SELECT o.id, t.label, o.amount FROM fc_orders o JOIN (VALUES (1, 'one'), (2, 'two'), "
                        "(3, 'three')) AS t(id, label) ON o.id = t.id ORDER BY o.id"));
            }
        });

        // Another session on the same channel sees none of it.
        InSession(
            [&] {
                // The tables of the first session exist at this moment, so the failures show the
                // separation and not an empty state.
                std::vector<MetadataRecord> records;
                EXPECT_THROW(channel->ReadMetadata(tableRequest, records), DataSourceException);
                EXPECT_FALSE(channel->MakeDataInserter(table, columns, nullptr));
                // One column instead of two under the same table name, so the number of records
                // tells whose definition was read.
                const std::vector<MetadataRecord> own{TempColumn(u"code", DT_STRING)};
                const RawQuery top0 = ChannelQuery(TopZeroDocument(logical));
                ASSERT_TRUE(channel->CreateTable(table, own, &top0));
                channel->ReadMetadata(tableRequest, records);
                ASSERT_EQ(records.size(), 1u) << "its own definition";
            },
            other.get());
        // Back on the first session, whose definition must not have been replaced by the other
        // one's.
        InSession([&] {
            std::vector<MetadataRecord> records;
            channel->ReadMetadata(tableRequest, records);
            EXPECT_EQ(records.size(), 2u) << "the first session still reads its own";

            // Dropped and re-created with other columns: the new ones are read.
            EXPECT_TRUE(channel->DropTable(table));
            EXPECT_FALSE(channel->MakeDataInserter(table, columns, nullptr)) << "dropped";
            // Three columns instead of two, so a definition left over from before the drop would
            // show in the count.
            const std::vector<MetadataRecord> wider{
                TempColumn(u"id", DT_INTEGER), TempColumn(u"region", DT_STRING), TempColumn(u"extra", DT_REAL)};
            const RawQuery top0 = ChannelQuery(TopZeroDocument(logical));
            ASSERT_TRUE(channel->CreateTable(table, wider, &top0)) << "re-created after the drop";
            // The vector still holds two records from the read above, so a count of 3 also shows
            // that it was replaced.
            channel->ReadMetadata(tableRequest, records);
            EXPECT_EQ(records.size(), 3u);
        });
        // Taken before Close, as the id is still needed to look for remains of the closed session.
        const TString otherId = other->GetSessionContext()->GetSessionId();
        other->Close();
        // The other session did not drop its table, so closing the session is what removed it.
        // Both state holders are checked whatever the mode.
        EXPECT_FALSE(DataServerQFTempTableState::GetInstance()->HasSession(otherId));
        EXPECT_FALSE(DataServerLQTempTableState::GetInstance()->HasSession(otherId));
        const TString ownId = m_session->GetSessionContext()->GetSessionId();
        // Dropping the last table of a session also removes the session's entry, although the
        // session itself stays open.
        InSession([&] { EXPECT_TRUE(channel->DropTable(table)); });
        EXPECT_FALSE(DataServerQFTempTableState::GetInstance()->HasSession(ownId));
        EXPECT_FALSE(DataServerLQTempTableState::GetInstance()->HasSession(ownId));
    }
}

// The defining top-0 names the layered source as the table "sqlproxy"; the query function path
// once refused every query reading such a table, as a table the data source does not have.
TEST_F(FileChannelReal, AQueryFunctionJoiningATempTableWithTheLayeredSourceIsNotRefusedAsAMissingTable)
{
    const TPath path = Write("orders.cds", ChannelDefinition());
    SetTempTables(true);
    FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"#labels"));
    const std::vector<MetadataRecord> columns{TempColumn(u"id", DT_INTEGER), TempColumn(u"region", DT_STRING)};
    // id comes from the served table and X_id from the temporary one, through the alias that
    // TempColumn sets.
    const std::vector<LogicalExpRef> joinOn{ChannelCall(u"=", {ChannelField(u"id"), ChannelField(u"X_id")})};
    const QueryBindings joinedFields{{ChannelName(u"id"), ChannelField(u"id")},
        {ChannelName(u"label"), ChannelField(u"X_region")}, {ChannelName(u"amount"), ChannelField(u"amount")}};
    // Keeps the join, projection and order fixed and varies only how the layered source is named,
    // so a difference in the result can come from nothing else.
    const auto joinedWith = [&](const QueryFunctionRef &source) {
        return FunctionDocument(OrderQueryFunction(
            new ProjectQueryFunction(
                new JoinQueryFunction(source, new TableQueryFunction(table), QueryJoinType::Inner, joinOn),
                joinedFields),
            QueryOrderBys{{ChannelField(u"id"), true}}));
    };
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
        channel->Connect();
        CreateThreeLabelRows(*channel, columns, false);
        // The helper's asserts do not leave this lambda, and the queries below would only add
        // misleading failures.
        if (HasFatalFailure())
            return;
        const std::vector<std::string> joined = ThreeLabelRowsJoined();
        // Three spellings of one source: the relation function and two table names of the layered
        // table space. They must give identical rows.
        const std::pair<const char *, QueryFunctionRef> layered[] = {
            {"the relation function", new RelationQueryFunction()},
            {"the table sqlproxy", new TableQueryFunction(QualifiedName::ParseUnquoted(TString(u"sqlproxy")))},
            {"the table sqllayered", new TableQueryFunction(QualifiedName::ParseUnquoted(TString(u"sqllayered")))},
        };
        for (const auto &[name, source] : layered) {
            SCOPED_TRACE(name);
            RefCntPtr<TupleSource> rows = channel->RunQuery(ChannelQuery(joinedWith(source)), {});
            ASSERT_TRUE(rows);
            EXPECT_EQ(CorTest::Rows(*rows), joined);
        }
        // The connection's own table is no table of the layered space: still refused.
        try {
            // fc_orders exists in the database, but queries may name only the tables of the
            // layered space. The refusal has to come from compilation and to name the table.
            channel->RunQuery(
                ChannelQuery(joinedWith(new TableQueryFunction(QualifiedName::ParseUnquoted(TString(u"fc_orders"))))),
                {});
            ADD_FAILURE() << "the connection's table was read";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kQueryCompile);
            EXPECT_NE(failure.GetMessage().toUtf8().find("fc_orders"), std::string::npos);
        }
    });
}

// The temporary table's columns are its own: a join once resolved them against the data source's
// fields, so a column the served table lacks was refused as not in the join's input.
TEST_F(FileChannelReal, AJoinOfATempTableWhoseColumnTheServedTableLacksIsNotRefusedAsNotInItsInput)
{
    const TPath path = Write("orders.cds", ChannelDefinition());
    SetTempTables(true);
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"#labels"));
    // label is the column that matters: the served table has only id, amount and region, so it can
    // be resolved only from the temporary table's own definition.
    const std::vector<MetadataRecord> columns{TempColumn(u"id", DT_INTEGER), TempColumn(u"label", DT_STRING)};
    const std::vector<LogicalExpRef> joinOn{ChannelCall(u"=", {ChannelField(u"id"), ChannelField(u"X_id")})};
    const QueryBindings joinedFields{{ChannelName(u"id"), ChannelField(u"id")},
        {ChannelName(u"label"), ChannelField(u"X_label")}, {ChannelName(u"amount"), ChannelField(u"amount")}};
    const QueryOrderBys byId{{ChannelField(u"id"), true}};
    // Computed once, because both modes must give the same rows.
    const std::vector<std::string> joined = ThreeLabelRowsJoined();
    for (const bool logical : {true, false}) {
        SCOPED_TRACE(logical ? "logical queries" : "query functions");
        if (logical)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLogicalQueryTempTables);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
        InSession([&] {
            RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
            channel->Connect();
            // The table is created in the mode of the pass, since the defining query has to be of
            // the form that is switched on.
            CreateThreeLabelRows(*channel, columns, logical);
            if (HasFatalFailure())
                return;

            // The same join, projection and order in the two document forms. Only the operator
            // classes differ.
            const TString document = logical
                ? LogicalDocument(std::make_shared<OrderLogicalOp>(
                      std::make_shared<ProjectLogicalOp>(
                          std::make_shared<JoinLogicalOp>(
                              ChannelProxy(), std::make_shared<RelationLogicalOp>(table), QueryJoinType::Inner, joinOn),
                          joinedFields),
                      byId))
                : FunctionDocument(OrderQueryFunction(
                      new ProjectQueryFunction(new JoinQueryFunction(new RelationQueryFunction(),
                                                   new TableQueryFunction(table), QueryJoinType::Inner, joinOn),
                          joinedFields),
                      byId));
            RefCntPtr<TupleSource> rows = channel->RunQuery(ChannelQuery(document), {});
            ASSERT_TRUE(rows);
            EXPECT_EQ(CorTest::Rows(*rows), joined);
            // Drops the table while its mode is still active, so the next pass starts without it.
            EXPECT_TRUE(channel->DropTable(table));
        });
    }
}

// The answer to a question about variable values comes in one cell, as XML holding the whole
// collection with its values filled in. The test also covers the ways in which such a request can
// be wrong.
TEST_F(FileChannelReal, AVariablesExtendedQueryAnswersOneRowWithTheCollectionAndItsValues)
{
    const TPath path = Write("orders.cds", ChannelDefinition());
    InSession([&] {
        RefCntPtr<LayeredProtocolNs::FileChannel> channel = Channel(Attributes(path));
        channel->Connect();
        try {
            // An unsupported type is an error that names the type, unlike the faulty variable
            // requests below, which give null.
            channel->ExtendedQuery({{TString(ProtocolQueryAttributes::attrQueryType), TString(u"other")}});
            ADD_FAILURE() << "another type ran";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
            EXPECT_EQ(failure.GetMessage(), TString(u"Extended query not supported for query type 'other'"));
        }
        const TString type(ProtocolQueryAttributes::valueQT_VariableValues);
        // A missing variable attribute gives no result and no exception, and so does a text that
        // cannot be parsed.
        EXPECT_FALSE(channel->ExtendedQuery({{TString(ProtocolQueryAttributes::attrQueryType), type}}));
        EXPECT_FALSE(channel->ExtendedQuery({{TString(ProtocolQueryAttributes::attrQueryType), type},
            {TString(ProtocolQueryAttributes::attrVariable), TString(u"<not-variables")}}));

        RefCntPtr<Database_Variable_DataModel> variable(new Database_Variable_DataModel(
            TString(u"guid-1"), QualifiedName::ParseLocal(TString(u"[Region]")), TString(), DT_STRING));
        // Names the relation and, in the next statement, the column from which the values are to
        // be read. The selection values at the end of the test come from there.
        variable->SetAttribute(TString(XMLTokens::attrDBVarRelationName),
            DataValue(GetUnknownCollation(), TString(u"[public].[fc_orders]")));
        variable->SetAttribute(
            TString(XMLTokens::attrDBVarValueAttribute), DataValue(GetUnknownCollation(), TString(u"region")));
        RefCntPtr<Database_VariablesCollection_DataModel> collection(new Database_VariablesCollection_DataModel());
        collection->AddVariable(variable);
        RefCntPtr<TupleSource> rows = channel->ExtendedQuery({{TString(ProtocolQueryAttributes::attrQueryType), type},
            {TString(ProtocolQueryAttributes::attrVariable),
                DBVariablesDataModelBuilder::ToXMLString(*collection, false)}});
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->GetColumnCount(), 1u);
        // Checked before NextTuple, which needs a row to return.
        ASSERT_TRUE(rows->HasMoreTuples());
        const RefCntPtr<Tuple> row = rows->NextTuple();
        EXPECT_FALSE(rows->HasMoreTuples());
        // Parsed back with the same builder that wrote the request, so both directions of the
        // format are used.
        const DBVariablesRef answer = DBVariablesDataModelBuilder::FromXMLString(row->GetDataValue(0).GetString());
        ASSERT_EQ(answer->GetVariableCount(), 1u);
        std::vector<std::string> values;
        // The null region is turned into the text that the psql helper gives for null, so the two
        // lists can be compared directly.
        for (const auto &value : answer->GetVariable(0)->GetSelectionValues())
            values.push_back(value->GetValue().IsNull() ? "<null>" : value->GetValue().GetString().toUtf8());
        // Expects r0, r1 and r2 followed by null: the values are distinct and sorted, with null at
        // the end.
        EXPECT_EQ(values, CorTest::PsqlRows("SELECT DISTINCT region FROM fc_orders ORDER BY region NULLS LAST"));
    });
}

} // namespace
