// The sync-client channel over connections handed over inline: real SQLite files and the
// PostgreSQL fixture through their ODBC drivers, on the generic ODBC class.
#include "dataserver/layered/SyncClientFileChannel.h"

#include "dataserver/layered/DataServerVersion.h"
#include "dataserver/server/DataSession.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cormixins/TestOdbcProtocol.h"
#include "tests/platform/corquery/DataSourceErrorExpectation.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace sync_client_channel_test {

using LayeredProtocolNs::Channel;
using LayeredProtocolNs::SyncClientFileChannel;
using namespace OdbcProtocolTesting;

// The connection attributes as the sync client hands them over: a document whose root holds the
// connection element.
TString EncodeConnection(const AttributeMap &attributes)
{
    // The root element carries no attributes and its name is free: the channel looks for a
    // connection element below the root. A document whose root is itself the connection element is
    // refused, which RefusesAMissingEncodedConnectionOrRelation relies on.
    XMLStringFormatter formatter{TString(), TString()};
    formatter.OpenElement(TString(u"sqlproxy"));
    XMLFormatter::AttributeList list(attributes.begin(), attributes.end());
    formatter.OutputTag(TString(XMLTokens::tagConnection), list);
    formatter.CloseElement();
    return formatter.GetOutput();
}

// Nests the whole connection as text inside one attribute. The channel's own attributes then name
// just the channel kind and that document, so an override meant for the connection has to go into
// the map before this call, as SqliteChannel does with its extras.
AttributeMap ChannelAttributes(const AttributeMap &connection)
{
    return AttributeMap{{SQLLayeredConstants::attrChannel, SQLLayeredConstants::channelSyncClient},
        {SQLLayeredConstants::attrEncodedConnection, EncodeConnection(connection)}};
}

// The table name is pasted into a single-quoted XML attribute without escaping, so it must hold no
// apostrophe, ampersand or less-than sign. The bracketed names in kInlineServers meet this. The
// relation's name stays 'items' for both servers, since the tests compare column names and types
// and not the relation's name.
AttributeMap RelationRequest(const std::string &table)
{
    return AttributeMap{{SQLLayeredConstants::attrEncodedRelation,
        TString::fromUtf8("<sqlproxy><relation type='table' name='items' table='" + table + "'/></sqlproxy>")}};
}

// Runs statements through a connection of its own, not through the channel under test.
void Seed(const AttributeMap &attributes, const std::vector<const char *> &statements)
{
    RefCntPtr<DataConnection> connection = DataConnectionFactory(attributes);
    connection->Connect(false);
    // The cast is to a reference, so attributes that name a class which is no SQLConnection end in
    // std::bad_cast here instead of a null protocol further down.
    IProtocol &protocol = dynamic_cast<SQLConnection &>(*connection).GetOpenProtocol();
    // The order matters: the seed lists drop, create and then insert, each statement needing the
    // one before it. Results are dropped, and a failing statement leaves through its exception,
    // which ends the test before the channel is tried.
    for (const char *statement : statements)
        protocol.RunQuery(RawQuery(TString::fromUtf8(statement), true, false, false, true), {});
    // Closed before the channel under test opens the same database, so what the test reads later
    // has gone through the database and not through a connection shared with the seed.
    connection->Disconnect();
}

// What ReadMetadata must report for one column. The name is checked twice, as the leaf of the
// local name and as the remote name, because neither server's driver should change it.
struct ExpectedColumn
{
    const char *localName;
    DataType localType;
    // An OLE DB type code, which depends on the driver as well as the declaration: label is
    // varchar(20) on both servers, yet it is DBTYPE_WSTR through PostgreSQL and DBTYPE_STR through
    // SQLite. The local type is DT_STRING for both.
    int32_t remoteType;
};

struct InlineServer
{
    const char *name;
    // A function and not a ready map, because the SQLite attributes need the path of a folder that
    // is created inside the test's loop. The PostgreSQL entry ignores its argument.
    std::function<AttributeMap(const CorTest::TempDir &)> attributes;
    std::vector<const char *> seed;
    const char *table;
    // In the order the table declares them, since the test pairs them with the records by index.
    std::vector<ExpectedColumn> columns;
};

// Both servers get the same two rows, so one expected result serves both. The big column holds the
// largest and smallest 64-bit integers, 9223372036854775807 and -9223372036854775808, which a
// detour through a double or a 32-bit integer would change, and the second row has a NULL label.
// PostgreSQL needs the leading DROP because its database outlives a run; the SQLite file lies in a
// new folder.
const InlineServer kInlineServers[] = {
    {"PostgreSQL", [](const CorTest::TempDir &) { return GenericOdbcAttributes(PostgresAttributes()); },
        {"DROP TABLE IF EXISTS sync_client_items",
            "CREATE TABLE sync_client_items (id integer, label varchar(20), price double precision, sold date, "
            "big bigint)",
            "INSERT INTO sync_client_items VALUES (1, 'first', 1.5, '2024-02-29', 9223372036854775807), "
            "(2, NULL, -0.25, NULL, -9223372036854775808)"},
        "[public].[sync_client_items]",
        {{"id", DT_INTEGER, OLEDBType::DBTYPE_I4}, {"label", DT_STRING, OLEDBType::DBTYPE_WSTR},
            {"price", DT_REAL, OLEDBType::DBTYPE_R8}, {"sold", DT_DATE, OLEDBType::DBTYPE_DBDATE},
            {"big", DT_INTEGER, OLEDBType::DBTYPE_I8}}},
    {"SQLite", [](const CorTest::TempDir &folder) { return GenericSqliteAttributes(folder / "items.sqlite"); },
        {"CREATE TABLE sync_client_items (id INTEGER, label VARCHAR(20), price DOUBLE, sold DATE, big BIGINT)",
            "INSERT INTO sync_client_items VALUES (1, 'first', 1.5, '2024-02-29', 9223372036854775807)",
            "INSERT INTO sync_client_items VALUES (2, NULL, -0.25, NULL, -9223372036854775808)"},
        "[sync_client_items]",
        {{"id", DT_INTEGER, OLEDBType::DBTYPE_I4}, {"label", DT_STRING, OLEDBType::DBTYPE_STR},
            {"price", DT_REAL, OLEDBType::DBTYPE_R8}, {"sold", DT_DATE, OLEDBType::DBTYPE_DBDATE},
            {"big", DT_INTEGER, OLEDBType::DBTYPE_I8}}},
};

// The data server's request thread: a session context of its own.
class SyncClientChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CorTest::RegisterDesktopDataSourcesOnce();
        RefCntPtr<SessionContext> context(new SessionContext());
        context->SetSessionId(TString(u"sync-client-channel"));
        // The restorer lives as long as the test, from here until TearDown resets it, so the test
        // body runs with this context.
        m_restorer.emplace(context);
    }
    // The flags are shared by the process. GoogleTest calls TearDown after a fatal assertion too,
    // so a flag that a test enabled before it stopped does not carry over into the next test.
    void TearDown() override
    {
        FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
        FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
        m_restorer.reset();
    }

    // A connected channel over a fresh SQLite file.
    RefCntPtr<SyncClientFileChannel> SqliteChannel(AttributeMap extra = {})
    {
        // Extras are laid over the inner connection's attributes, not over the channel's, and win
        // over a default of the same name. The file exists afresh for each test, because
        // GoogleTest builds a new fixture, and so a new folder, per test. Callers disconnect the
        // data connection themselves when they are done.
        AttributeMap connection = GenericSqliteAttributes(m_folder / "plain.sqlite");
        for (const auto &[key, value] : extra)
            connection[key] = value;
        RefCntPtr<SyncClientFileChannel> channel(new SyncClientFileChannel(ChannelAttributes(connection)));
        channel->Connect();
        return channel;
    }

    // Declared first and so destroyed last: the files stay in place until the other members are
    // gone.
    CorTest::TempDir m_folder;
    std::optional<SessionContextRestorer> m_restorer;
};

TEST_F(SyncClientChannel, InlineConnectionsAnswerAnEncodedRelationsMetadataAndRunAQuery)
{
    for (const InlineServer &server : kInlineServers) {
        SCOPED_TRACE(server.name);
        CorTest::TempDir folder;
        // Built once and used for both the seed and the channel, so that both reach the same
        // database, for SQLite the same file in this iteration's folder.
        AttributeMap connection = server.attributes(folder);
        Seed(connection, server.seed);
        // Whatever name the connection carried, the data source's is the channel's own.
        connection[DataConnectionAttrs::attrName] = u"service-chosen";

        RefCntPtr<SyncClientFileChannel> channel(new SyncClientFileChannel(ChannelAttributes(connection)));
        channel->Connect();
        EXPECT_NE(channel->GetBaseDialect(), nullptr);
        const RefCntPtr<DataSource> dataSource = channel->LoadDataSource();
        EXPECT_EQ(dataSource->GetName(), TString(u"rqs-connection"));
        EXPECT_EQ(dataSource->GetDataConnection()->GetConnectionAttribute(DataConnectionAttrs::attrName),
            TString(u"rqs-connection"));
        // Compares pointers: a second call has to hand back the same object, or the connection
        // that Connect opened would not be the one the caller gets.
        EXPECT_EQ(channel->LoadDataSource(), dataSource) << "the data source is made once";

        // Two blank records go in on purpose. ReadMetadata must replace the list and not append to
        // it: with five columns the size has to be 5, where appending would give 7.
        std::vector<MetadataRecord> records{MetadataRecord(), MetadataRecord()};
        channel->ReadMetadata(RelationRequest(server.table), records);
        // Fatal, because the loop below indexes server.columns with the position of a record.
        ASSERT_EQ(records.size(), server.columns.size());
        for (std::size_t columnIndex = 0; columnIndex < records.size(); ++columnIndex) {
            const ExpectedColumn &expected = server.columns[columnIndex];
            SCOPED_TRACE(expected.localName);
            EXPECT_EQ(records[columnIndex].GetLocalName().GetLeafValue(), TString::fromUtf8(expected.localName));
            EXPECT_EQ(records[columnIndex].GetRemoteName(), TString::fromUtf8(expected.localName));
            EXPECT_EQ(records[columnIndex].GetLocalType(), expected.localType);
            EXPECT_EQ(records[columnIndex].GetRemoteType(), expected.remoteType);
        }

        // ORDER BY makes the row order certain, which SQL otherwise leaves open. The column list
        // is passed empty, so the rows have to take their shape from the query's own result.
        const RefCntPtr<TupleSource> rows = channel->RunQuery(
            RawQuery(TString(u"SELECT id, label, big FROM sync_client_items ORDER BY id"), false, false, false, true),
            {});
        EXPECT_EQ(CorTest::Rows(*rows),
            (std::vector<std::string>{"1|first|9223372036854775807", "2|<null>|-9223372036854775808"}));
        // Disconnected before the iteration ends, as the folder with the SQLite file is removed
        // there.
        dataSource->GetDataConnection()->Disconnect();
    }
}

TEST_F(SyncClientChannel, AQueryTextReachesTheConnectionsProtocolUnchanged)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    RefCntPtr<SyncClientFileChannel> channel(
        new SyncClientFileChannel(ChannelAttributes(GenericOdbcAttributes(PostgresAttributes()))));
    channel->Connect();
    // An alias with an apostrophe inside double quotes and a trailing comment: text that a parser,
    // a re-quoting step or a whitespace clean-up on the way would be likely to alter. The
    // arithmetic gives a value, 42, that does not appear in the query itself.
    const std::string query = "SELECT 41 + 1 AS \"sync client's answer\" /* kept as written */";
    // Taken before the query, so the search starts behind whatever the log already holds. The same
    // text from an earlier run would otherwise satisfy the check.
    const std::uintmax_t logStart = postgres.StatementLogSize();
    const RefCntPtr<TupleSource> rows =
        channel->RunQuery(RawQuery(TString::fromUtf8(query), false, false, false, true), {});
    EXPECT_EQ(CorTest::Rows(*rows), (std::vector<std::string>{"42"}));
    EXPECT_NE(postgres.ReadStatementLog(logStart).find(query), std::string::npos);
    channel->LoadDataSource()->GetDataConnection()->Disconnect();
}

// Connectivity's refusals hold for a connection handed over inline: the service picks class and
// driver, so neither may name what is not registered or installed.
TEST_F(SyncClientChannel, RefusesAnUnregisteredClassAndADriverThatIsNotAnInstalledName)
{
    const std::string sqliteLibrary = CorTest::OdbcFixture::Load().LibraryPath("sqlite");
    const TString library = TString::fromUtf8(sqliteLibrary);
    // One attribute, or one part of the connect string, laid over an otherwise complete SQLite
    // connection, so the refusal can be traced to that single override. The type is the
    // exception's number and textPart a piece of its message.
    struct Refused
    {
        const char *name;
        AttributeMap overrides;
        int type;
        const char16_t *textPart;
    };
    // A library path is refused in both places where it can be given, with a different text for
    // each: as the driver attribute it is a name that is not installed, in the connect string
    // extras it is a library file. The types tell the kinds apart: 2 for the unknown class, 4 for
    // the driver and file keywords, 7 for the DSN that is not listed.
    const Refused kRefused[] = {
        {"a class without a factory", {{DataConnectionAttrs::attrClass, u"cortest-never-registered"}}, 2,
            u"cortest-never-registered"},
        {"a DRIVER library path", {{ODBCConstants::attrODBCDriver, library}}, 4, u"not installed"},
        {"a DRIVER library path in the extras", {{ODBCConstants::attrODBCConnectStringExtras, u"DRIVER=" + library}}, 4,
            u"library file"},
        {"a FILEDSN in the extras", {{ODBCConstants::attrODBCConnectStringExtras, u"FILEDSN=/tmp/cortest.dsn"}}, 4,
            u"FILEDSN"},
        {"a SAVEFILE in the extras", {{ODBCConstants::attrODBCConnectStringExtras, u"SAVEFILE=/tmp/cortest.dsn"}}, 4,
            u"SAVEFILE"},
        {"an unlisted DSN in the extras", {{ODBCConstants::attrODBCConnectStringExtras, u"DSN=cortest-unlisted"}}, 7,
            u"\"cortest-unlisted\" is not defined"},
    };
    for (const Refused &refused : kRefused) {
        SCOPED_TRACE(refused.name);
        AttributeMap connection = GenericSqliteAttributes(m_folder / "refused.sqlite");
        for (const auto &[key, value] : refused.overrides)
            connection[key] = value;
        RefCntPtr<SyncClientFileChannel> channel(new SyncClientFileChannel(ChannelAttributes(connection)));
        // Twice: a failed load keeps nothing, so the second call meets the same refusal.
        for (int attempt = 0; attempt < 2; ++attempt)
            ExpectDataSourceError([&] { channel->Connect(); }, refused.type, refused.textPart);
        // SQLite creates a missing database file when it is opened and written, so a file here
        // would mean that the connection got past the refusal.
        EXPECT_FALSE(std::filesystem::exists(m_folder / "refused.sqlite")) << "the driver was reached";
    }
}

TEST_F(SyncClientChannel, GivesTheFixedAnswersOfAChannelWithoutTablesOrInserts)
{
    // GetSecondaryDialects needs this flag; the end of the test turns it off again and expects the
    // same call to throw.
    FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
    // The version 9.9.9 is a decoy. Further down the addresses are compared, so the channel must
    // return the build's own version object and not merely an equal value.
    RefCntPtr<SyncClientFileChannel> channel = SqliteChannel({{TString(u"dataserver-version"), TString(u"9.9.9")}});
    const QualifiedName table = QualifiedName::ParseUnquoted(TString(u"t"));
    EXPECT_EQ(channel->ExtendedQuery(AttributeMap{{TString(u"type"), TString(u"variable-values")}}), nullptr);
    RefCntPtr<TupleSource> rows =
        channel->RunQuery(RawQuery(TString(u"SELECT 1 AS one"), false, false, false, true), {});
    EXPECT_EQ(channel->MakeDataInserter(table, {}, rows), nullptr);
    // The test's own pointer must be the one reference left. A channel that stored the source,
    // even though it returns no inserter, would raise the count to 2.
    EXPECT_EQ(rows->GetRefCount(), 1) << "the channel kept the rows it was given";
    // Creating and dropping both answer true although no table named t was made in the new file:
    // these are fixed answers and not the outcome of a statement.
    EXPECT_TRUE(channel->CreateTable(table, {}, nullptr));
    EXPECT_TRUE(channel->DropTable(table));
    EXPECT_EQ(channel->GetSecondaryDialects(), nullptr);
    EXPECT_TRUE(channel->GetDialectRefs().empty());
    // The build's version, whatever the attributes say.
    EXPECT_EQ(&channel->GetServerVersion(), &GetDataServerVersion());
    EXPECT_EQ(channel->GetQueryVersion(), VersionNumber(0, 0, 0));
    // Switched on while the channel is connected: the query version goes from 0.0.0 to 1.0.0 on
    // the same object, so it is worked out at the call and not kept from Connect.
    FeatureFlags::GetMutable().Enable(FeatureIds::kLogicalQueryTempTables);
    EXPECT_EQ(channel->GetQueryVersion(), VersionNumber(1, 0, 0));
    EXPECT_NO_THROW(channel->GetCollation());

    FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
    EXPECT_THROW(channel->GetSecondaryDialects(), LogicException);
    channel->LoadDataSource()->GetDataConnection()->Disconnect();
}

TEST_F(SyncClientChannel, ACloneMustBeConnectedAgain)
{
    RefCntPtr<SyncClientFileChannel> channel = SqliteChannel();
    ASSERT_NE(channel->GetBaseDialect(), nullptr);
    RefCntPtr<Channel> clone(channel->Clone());
    // The pointer made from Clone's result is the sole owner. A count of 2 would leave the clone
    // alive after the test lets go of it.
    EXPECT_EQ(clone->GetRefCount(), 1);
    try {
        clone->GetBaseDialect();
        ADD_FAILURE() << "the clone answered before it was connected";
    } catch (const LogicException &failure) {
        // The failed expression is compared and not just the exception type, so that a logic error
        // raised for another reason does not pass as the missing data source.
        EXPECT_EQ(failure.GetExpression(), TString(u"m_ds"));
    }
    clone->Connect();
    EXPECT_NE(clone->GetBaseDialect(), nullptr);
    // Channel and clone each hold a data source of their own, which is why both connections are
    // closed separately below.
    EXPECT_NE(static_cast<SyncClientFileChannel &>(*clone).LoadDataSource(), channel->LoadDataSource());
    channel->LoadDataSource()->GetDataConnection()->Disconnect();
    static_cast<SyncClientFileChannel &>(*clone).LoadDataSource()->GetDataConnection()->Disconnect();
}

TEST_F(SyncClientChannel, RefusesAMissingEncodedConnectionOrRelation)
{
    const TString noConnection = LookupTStr(583684686);
    const TString noRelation = LookupTStr(1799228004);
    // By its assertion text, an id without a row shows up as a string starting with "[[". Without
    // this guard the comparisons below could match that placeholder and prove nothing about the
    // wording.
    ASSERT_FALSE(noConnection.startsWith(u"[[")) << "the text has no row";
    ASSERT_FALSE(noRelation.startsWith(u"[[")) << "the text has no row";

    // A missing attribute is refused by the constructor itself, before Connect.
    ExpectDataSourceError([] { SyncClientFileChannel channel(AttributeMap{}); }, 4, noConnection.c_str());
    // Neither a document nor one whose root holds a connection element: refused when first loaded.
    for (const char16_t *encoded : {u"", u"not xml <", u"<connection class='genericodbc'/>",
             u"<sqlproxy><relation/></sqlproxy>", u"<!DOCTYPE x [<!ENTITY e 'y'>]><x><connection/></x>"}) {
        SCOPED_TRACE(TString(encoded).toUtf8());
        // Construction must succeed here, as the attribute is present; the text is parsed at
        // Connect. Among the cases, a connection element standing as the root is refused, and so
        // is a document with a DOCTYPE although its root does hold a connection element.
        RefCntPtr<SyncClientFileChannel> channel(new SyncClientFileChannel(
            AttributeMap{{TString(SQLLayeredConstants::attrEncodedConnection), TString(encoded)}}));
        ExpectDataSourceError([&] { channel->Connect(); }, 4, noConnection.c_str());
    }

    // Relations need a working channel, so that what is refused below is the request and not the
    // connection.
    RefCntPtr<SyncClientFileChannel> channel = SqliteChannel();
    std::vector<MetadataRecord> records{MetadataRecord()};
    ExpectDataSourceError([&] { channel->ReadMetadata({}, records); }, 4, noRelation.c_str());
    // The same three faults as for the connection: empty text, the wanted element as the root
    // instead of below it, and a root without it.
    for (const char16_t *encoded : {u"", u"<relation type='table' name='t' table='[t]'/>", u"<sqlproxy/>"}) {
        SCOPED_TRACE(TString(encoded).toUtf8());
        ExpectDataSourceError(
            [&] {
                channel->ReadMetadata(
                    AttributeMap{{TString(SQLLayeredConstants::attrEncodedRelation), TString(encoded)}}, records);
            },
            4, noRelation.c_str());
    }
    // One blank record went in before the refused calls and must still be alone there: the list is
    // left as it was until a request has been accepted.
    EXPECT_EQ(records.size(), 1u) << "a refused request changed the list";
    channel->LoadDataSource()->GetDataConnection()->Disconnect();
}

// Only a generic ODBC connection is connected by the channel; a query on another class's
// connection used to reach an empty protocol.
TEST_F(SyncClientChannel, AQueryOnAConnectionThatIsNotOpenIsATypedFailureNotAnEmptyProtocol)
{
    const AttributeMap connection{{DataConnectionAttrs::attrClass, TextScanConstants::valueClassAttr},
        {DataConnectionAttrs::attrDirectory, TString::fromUtf8(m_folder.StdPath().string())},
        {DataConnectionAttrs::attrFilename, TString(u"items.csv")}};
    RefCntPtr<SyncClientFileChannel> channel(new SyncClientFileChannel(ChannelAttributes(connection)));
    // Returns without an exception although nothing has been opened, so the state under test is a
    // loaded data source with a closed connection. The calls below must notice that themselves.
    channel->Connect();
    ExpectDataSourceError([&] { channel->RunQuery(RawQuery(TString(u"SELECT 1"), false, false, false, true), {}); }, 4,
        u"rqs-connection is not open");
    ExpectDataSourceError([&] { channel->GetLastModifiedDateTime(DateTime()); }, 4, u"not open");
}

// A class whose factory makes a federation over one SQLite leaf, as a handed-over connection
// could name if such a class were registered.
constexpr const char16_t *kFederatedInlineClass = u"cortest-federated-inline";

// The class has to be exchanged before the factory is called again. With the class unchanged the
// factory would find this very function and recurse without end.
RefCntPtr<DataConnection> MakeFederatedInline(const AttributeMap &attributes)
{
    AttributeMap leaf = attributes;
    leaf[DataConnectionAttrs::attrClass] = GenericODBCConstants::valueClassAttr;
    return new FederatedSQLConnection({DataConnectionFactory(leaf)});
}

TEST_F(SyncClientChannel, AFederatedInlineConnectionIsRefusedAndAnsweredAsADocument)
{
    DataConnectionImpls::Register(kFederatedInlineClass, &MakeFederatedInline, nullptr, nullptr);
    AttributeMap connection = GenericSqliteAttributes(m_folder / "federated.sqlite");
    connection[DataConnectionAttrs::attrClass] = kFederatedInlineClass;
    RefCntPtr<SyncClientFileChannel> channel(new SyncClientFileChannel(ChannelAttributes(connection)));
    TString answer;
    try {
        channel->Connect();
        ADD_FAILURE() << "a federated connection was connected";
    } catch (const LogicException &failure) {
        EXPECT_EQ(failure.GetExpression(), TString(u"!fedConn"));
        // The exception is not handed to ReportException as an argument, so the call has to stay
        // inside the handler, where the failure is still the current exception.
        answer = DataSession::ReportException(TString(u"create"), TString(u"sync-client"));
    }
    DOM document;
    // Parsed first and fatally: the answer must be well-formed XML even though the failed
    // expression inside it starts with an exclamation mark.
    ASSERT_TRUE(document.SetFromXMLString(answer)) << answer.toUtf8();
    EXPECT_TRUE(answer.contains(u"!fedConn")) << answer.toUtf8();
    EXPECT_FALSE(std::filesystem::exists(m_folder / "federated.sqlite")) << "the leaf was connected";
}

} // namespace sync_client_channel_test
