/*
 * Builds the leaves that the query compiler's tests run against, each a dialect paired with a
 * recording link to a real server, and turns the rows they return into comparable text. MakeLeaves
 * registers the data sources first, since the helpers open connections by class, then gives each
 * leaf its quoting-only dialect and probe in a second pass; Leaf::Table needs that dialect for
 * tables read in memory. A statement sent over a link is noted by CountingProtocol, whose result
 * is wrapped so that each row read is counted back on the link. CanonicalRows drains such a source
 * and writes each value by its column's type.
 */
#include "tests/connectors/dialects/QueryCompilerLeaves.h"

#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/marklogic/MarkLogicDialect.h"
#include "connectors/mysql/MySQLBaseDialect.h"
#include "connectors/mysql/MySQLLeafDialects.h"
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolTupleSource.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "tests/support/DesktopDataSources.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace QueryCompilerReal {

using namespace OdbcProtocolTesting;

namespace {

// The rows of a query, each counted on its link as it is read.
class CountedRows : public ProtocolTupleSource
{
public:
    // The base class is initialized before the members, so the columns are taken from rows before
    // it is moved into m_rows.
    CountedRows(RefCntPtr<TupleSource> rows, CountingProtocol &link)
        : ProtocolTupleSource(MemoryTupleSource::ColumnsOf(*rows)), m_rows(std::move(rows)), m_link(link)
    { }

    void Shutdown() override { m_rows->Shutdown(); }
    bool HasMoreTuples() const override { return m_rows->HasMoreTuples(); }
    RefCntPtr<Tuple> NextTuple() override
    {
        // The row is counted before it is fetched, so a fetch that throws is counted as well.
        m_link.CountRow();
        return m_rows->NextTuple();
    }

private:
    RefCntPtr<TupleSource> m_rows;
    // A plain reference does not keep the link alive, so the link must outlive the rows read
    // through it.
    CountingProtocol &m_link;
};

RefCntPtr<CountingProtocol> Link(const AttributeMap &attributes, bool plainEscapes)
{
    // The test's own link, or the registered protocol of a connection class.
    RefCntPtr<IProtocol> inner = LookupString(attributes, DataConnectionAttrs::attrClass) == kClass
        ? RefCntPtr<IProtocol>(new TestOdbcProtocol(attributes))
        : Protocol::NewProtocol(attributes);
    RefCntPtr<CountingProtocol> link(new CountingProtocol(std::move(inner)));
    // The setting belongs to one PostgreSQL session and makes a backslash in an ordinary literal
    // an escape. Each link therefore has to set it for itself, and the statement goes through the
    // counting link, so it stays on the record until Reset.
    if (plainEscapes)
        link->RunQuery(RawQuery(TString(u"SET standard_conforming_strings = off"), true, false, false, true), {});
    return link;
}

// The dialect the generic ODBC class detects for the server, from a connection of that class.
std::unique_ptr<Leaf> GenericLeaf(std::string name, Server server, const AttributeMap &attributes)
{
    auto leaf = std::make_unique<Leaf>();
    leaf->name = std::move(name);
    leaf->server = server;
    leaf->connection = DataConnectionFactory(GenericOdbcAttributes(attributes));
    leaf->connection->Connect(false);
    // The dialect is a bare pointer obtained from the connection, which the leaf keeps for as long
    // as it uses the dialect. A failed cast gives null and is reported by the check below.
    leaf->dialect = dynamic_cast<const SQLDialect *>(leaf->connection->GetBaseDialect());
    EXPECT_NE(dynamic_cast<const GenericODBCDetectedDialect *>(leaf->dialect), nullptr) << leaf->name;
    // The link takes the attributes as given, not the generic ones the connection was opened with.
    // They are kept so that OpenLink can open another link in the same way.
    leaf->attributes = attributes;
    leaf->protocol = Link(attributes, false);
    return leaf;
}

// A leaf of the PostgreSQL connection class, as a data source of the class has it: the dialect its
// connection picks for the server's version, every statement through the class's own protocol
// (its session in UTC, its driver keys).
std::unique_ptr<Leaf> PostgreSQLClassLeaf()
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    auto leaf = std::make_unique<Leaf>();
    leaf->name = "PostgreSQL connection class";
    leaf->server = Server::Postgres;
    leaf->attributes = {{DataConnectionAttrs::attrClass, PostgreSQLConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, Utf8(postgres.host)},
        {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
        {DataConnectionAttrs::attrDatabase, Utf8(postgres.database)},
        {DataConnectionAttrs::attrUsername, Utf8(postgres.user)},
        {DataConnectionAttrs::attrPassword, Utf8(postgres.password)}};
    leaf->connection = DataConnectionFactory(leaf->attributes);
    leaf->connection->Connect(false);
    leaf->dialect = dynamic_cast<const SQLDialect *>(leaf->connection->GetBaseDialect());
    // The dialects are singletons, so comparing pointers shows exactly which class the connection
    // picked; a dialect derived from it would not pass.
    EXPECT_EQ(leaf->dialect, PostgreSQL90Dialect::Singleton());
    leaf->protocol = Link(leaf->attributes, false);
    return leaf;
}

// A dialect class given to a leaf of the server; its name starts with the server's.
std::unique_ptr<Leaf> DialectLeaf(
    std::string name, Server server, const AttributeMap &attributes, const SQLDialect *dialect, bool plainEscapes)
{
    // No connection is opened here, so the leaf's connection stays null unless the caller sets it;
    // the dialect is the caller's and must outlive the leaf.
    auto leaf = std::make_unique<Leaf>();
    leaf->name = std::move(name);
    leaf->server = server;
    leaf->dialect = dialect;
    leaf->attributes = attributes;
    leaf->plainEscapes = plainEscapes;
    leaf->protocol = Link(leaf->attributes, plainEscapes);
    return leaf;
}

std::unique_ptr<Leaf> ClassLeaf(std::string name, const SQLDialect *dialect, bool plainEscapes)
{
    return DialectLeaf("PostgreSQL " + name, Server::Postgres, PostgresAttributes(), dialect, plainEscapes);
}

// A dialect class given to a MariaDB leaf, as a MySQL-family connection would have it.
std::unique_ptr<Leaf> MariaDbClassLeaf(std::string name, const SQLDialect *dialect)
{
    return DialectLeaf("MariaDB " + name, Server::MariaDb, MariaDbAttributes(), dialect, false);
}

// The dialect a connection of the MySQL class chooses for the MariaDB fixture behind the MariaDB
// driver under a MySQL name, playing a MySQL driver of 8.0.
std::unique_ptr<Leaf> MySQLClassLeaf()
{
    const TString library = TString::fromUtf8(
        std::filesystem::path(CorTest::OdbcFixture::Load().LibraryPath("mariadb")).filename().string());
    // The version has to be set before Connect for the connection to choose its dialect by it, and
    // it is replaced only after the dialect has been read.
    OdbcConnection::SetDriverVersionForTesting(library, u"08.00.0033");
    AttributeMap attributes = MariaDbAttributes();
    attributes[DataConnectionAttrs::attrClass] = MySQLConstants::valueClassAttr;
    attributes.erase(ODBCConstants::attrODBCDriver);
    attributes.erase(ODBCConstants::attrODBCConnectStringExtras);
    RefCntPtr<DataConnection> connection = DataConnectionFactory(attributes);
    connection->Connect(false);
    const auto *dialect = dynamic_cast<const SQLConnection &>(*connection).GetDialect();
    OdbcConnection::SetDriverVersionForTesting(library, TString());
    // Only the dialect comes from the MySQL class. The leaf's statements go over a link with the
    // fixture's unchanged attributes, as for the other MariaDB class leaves.
    auto leaf = DialectLeaf("MariaDB 4.1 mysql class", Server::MariaDb, MariaDbAttributes(), dialect, false);
    EXPECT_EQ(dialect, MySQL41UnicodeDriverDialect::Singleton());
    leaf->connection = connection;
    return leaf;
}

std::string RealText(double real)
{
    if (std::isnan(real))
        return "NaN";
    if (std::isinf(real))
        return real > 0 ? "Infinity" : "-Infinity";
    // Minus zero compares equal to zero, so it is written without its sign.
    if (real == 0.0)
        return "0";
    char text[32];
    // Fifteen significant digits hide the last-bit differences between a server's arithmetic and
    // the engine's: 0.1 + 0.2 is written as 0.3. The longest such text has 22 characters and fits
    // the buffer.
    std::snprintf(text, sizeof text, "%.15g", real);
    return text;
}

std::optional<double> RealOf(const DataValue &value)
{
    switch (value.GetDataType()) {
    case DT_REAL:
        return value.GetReal();
    case DT_INTEGER:
        return static_cast<double>(value.GetInt());
    case DT_BOOLEAN:
        return value.GetBool() ? 1.0 : 0.0;
    case DT_STRING: {
        const std::string text = value.GetString().trimmed().toUtf8();
        if (text == "NaN" || text == "nan")
            return std::nan("");
        if (text == "Infinity" || text == "inf")
            return HUGE_VAL;
        if (text == "-Infinity" || text == "-inf")
            return -HUGE_VAL;
        double real = 0;
        // The whole trimmed text must be a number: 12abc stops at the a and gives nothing, as do
        // an empty text and one beyond the range of a double.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), real);
        if (error == std::errc() && end == text.data() + text.size())
            return real;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

RefCntPtr<TupleSource> CountingProtocol::RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    {
        // The statement is noted before it runs, so one that fails is on the record too. The lock
        // ends with this block and is not held while the server works.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_statements.push_back(query.GetQueryString());
    }
    RefCntPtr<TupleSource> rows = SynchronizedProtocol::RunQueryImpl(query, columns);
    // A null result is passed on as it is, because CountedRows reads the columns through the
    // pointer.
    if (!rows)
        return rows;
    return new CountedRows(std::move(rows), *this);
}

std::vector<TString> CountingProtocol::Statements() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_statements;
}

void CountingProtocol::Reset()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_statements.clear();
    // The row count is atomic because CountRow changes it without taking the lock.
    m_rowsRead = 0;
}

FederatedTable Leaf::Table(const char16_t *name, bool pushed, const RefCntPtr<CountingProtocol> &other) const
{
    FederatedTable table;
    table.name = QualifiedName::ParseUnquoted(TString(name));
    table.remoteName = QualifiedName({TString(name)});
    table.protocol = RefCntPtr<IProtocol>(other ? other.get() : protocol.get());
    // The table gets a bare pointer to the dialect, so it must not be used after its leaf is gone.
    table.dialect = pushed ? dialect : quotingOnly.get();
    // The condition is never true, so the read brings back the columns and no rows. It is quoted
    // with the leaf's full dialect even for a table read in memory, and it lands on the record of
    // the link used.
    const TString read = u"SELECT * FROM " + dialect->QuoteIdentifier(TString(name)) + u" WHERE 1 = 0";
    RefCntPtr<TupleSource> rows = table.protocol->RunQuery(RawQuery(read, false, false, false, true), {});
    table.columns = MemoryTupleSource::ColumnsOf(*rows);
    // The key column of the tests' tables holds no NULL.
    for (MetadataRecord &column : table.columns) {
        if (column.GetRemoteName() == TString(u"k"))
            column.SetContainsNull(false);
    }
    return table;
}

RefCntPtr<CountingProtocol> Leaf::OpenLink() const
{
    return Link(attributes, plainEscapes);
}

void Leaf::Run(const std::vector<std::string> &statements) const
{
    for (const std::string &statement : statements) {
        // A failed statement is reported as a test failure with its text, and the ones after it
        // still run.
        try {
            protocol->RunQuery(RawQuery(TString::fromUtf8(statement), true, false, false, true), {});
        } catch (const DataSourceException &error) {
            ADD_FAILURE() << name << ": " << statement << "\n" << error.GetMessage().toUtf8();
        }
    }
}

std::string Leaf::LogDuring(const std::function<void()> &action) const
{
    if (!IsPostgres()) {
        // The reset clears the link's row count as well as its statements. The record covers the
        // leaf's own link only, so statements sent over a second link from OpenLink do not appear
        // in it.
        protocol->Reset();
        action();
        std::string log;
        for (const TString &statement : protocol->Statements())
            log += statement.toUtf8() + "\n";
        return log;
    }
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    // The size of the log before the action marks where reading starts, so earlier statements are
    // left out.
    const std::uintmax_t start = postgres.StatementLogSize();
    action();
    return postgres.ReadStatementLog(start);
}

std::vector<std::unique_ptr<Leaf>> MakeLeaves(const std::filesystem::path &folder, bool withClasses)
{
    // As start-up registers: the program's connectors join the platform's classes.
    RegisterProDataServer::Install();
    CorTest::RegisterDesktopDataSourcesOnce();
    const std::filesystem::path sqliteFile = folder / "compiler.sqlite";
    std::vector<std::unique_ptr<Leaf>> leaves;
    // Each server's generic leaf comes before its class leaves, and LeafSuite creates the tables
    // through the first leaf it meets of a server. Reordering would change which dialect quotes
    // the names in that DDL.
    leaves.push_back(GenericLeaf("PostgreSQL generic", Server::Postgres, PostgresAttributes()));
    if (withClasses) {
        leaves.push_back(ClassLeaf("9.0", PostgreSQL90Dialect::Singleton(), false));
        leaves.push_back(ClassLeaf("8.3", PostgreSQL83Dialect::Singleton(), false));
        leaves.push_back(ClassLeaf("8.2", PostgreSQL82Dialect::Singleton(), false));
        leaves.push_back(ClassLeaf("7.3", PostgreSQL73Dialect::Singleton(), true));
        leaves.push_back(ClassLeaf("7.x", PostgreSQLDialect::Singleton(), true));
        leaves.push_back(PostgreSQLClassLeaf());
    }
    leaves.push_back(GenericLeaf("SQLite generic", Server::Sqlite, SqliteAttributes(sqliteFile)));
    if (withClasses) {
        leaves.push_back(DialectLeaf(
            "SQLite MarkLogic", Server::Sqlite, SqliteAttributes(sqliteFile), MarkLogicDialect::Singleton(), false));
    }
    leaves.push_back(GenericLeaf("MariaDB generic", Server::MariaDb, MariaDbAttributes()));
    if (withClasses) {
        const TString mysql(MySQLConstants::valueClassAttr);
        leaves.push_back(MariaDbClassLeaf("4.0", MySQLBase4Dialect::Singleton(mysql)));
        leaves.push_back(MariaDbClassLeaf("4.1", MySQLBase41Dialect::Singleton(mysql)));
        leaves.push_back(MariaDbClassLeaf("4.1 Unicode driver", MySQLBase41UnicodeDriverDialect::Singleton(mysql)));
        leaves.push_back(MySQLClassLeaf());
    }
    for (const std::unique_ptr<Leaf> &leaf : leaves) {
        const bool backQuotes = leaf->server == Server::MariaDb;
        // The quote marks follow the server rather than the leaf's dialect: back quotes for
        // MariaDB, double quotes for PostgreSQL and SQLite.
        leaf->quotingOnly = std::make_shared<SQLDialect>(TString(u"cortest-quoting"), VersionNumber(1, 0),
            TString(backQuotes ? u"`" : u"\""), TString(backQuotes ? u"`" : u"\""));
        leaf->probe = std::make_unique<SqlProbe>(leaf->server == Server::Postgres ? SqlProbe::Postgres(*leaf->dialect)
                : leaf->server == Server::Sqlite ? SqlProbe::Sqlite(*leaf->dialect, sqliteFile)
                                                 : SqlProbe::MariaDb(*leaf->dialect, false));
        // The probe needs the same setting as the link, or the two would read a backslash in one
        // literal differently.
        if (leaf->plainEscapes)
            leaf->probe->RunStatement(TString(u"SET standard_conforming_strings = off"));
    }
    return leaves;
}

std::string Canonical(const DataValue &value, DataType type)
{
    if (value.IsNull())
        return "<null>";
    if (value.IsSpecial())
        return "<special>";
    switch (type) {
    case DT_REAL:
    case DT_INTEGER: {
        // An integer is written without passing through a double, which would turn
        // 9007199254740993 into 9007199254740992.
        if (type == DT_INTEGER && value.GetDataType() == DT_INTEGER)
            return std::to_string(value.GetInt());
        const std::optional<double> real = RealOf(value);
        if (!real)
            return "<not a number: " + DataValueFormatter::Format(value).toUtf8() + ">";
        // An integer's text of more digits than a double holds reads as itself.
        if (type == DT_INTEGER && value.GetDataType() == DT_STRING) {
            const std::string digits = value.GetString().trimmed().toUtf8();
            int64_t whole = 0;
            // Text such as 3.0 is not consumed whole here and goes on to the check below, which
            // writes it as 3.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
            if (error == std::errc() && end == digits.data() + digits.size())
                return std::to_string(whole);
        }
        if (type == DT_INTEGER) {
            // 2^63 is the first double above the range.
            if (!(*real == std::trunc(*real) && *real >= -9223372036854775808.0 && *real < 9223372036854775808.0))
                return "<not an integer: " + RealText(*real) + ">";
            return std::to_string(static_cast<int64_t>(*real));
        }
        return RealText(*real);
    }
    case DT_BOOLEAN:
        if (value.GetDataType() == DT_BOOLEAN)
            return value.GetBool() ? "true" : "false";
        // Numbers and numeric text come first, so "0" is false and "1" is true. Other text is true
        // only when it starts with t in either case, as in "t" or "TRUE".
        if (const std::optional<double> real = RealOf(value))
            return *real != 0.0 ? "true" : "false";
        if (const TString *text = value.GetStringIfText())
            return text->startsWith(u"t", TString::CaseInsensitive) ? "true" : "false";
        return "<not a boolean>";
    case DT_DATETIME:
        // A driver may return a date where the engine's column is a datetime, or the reverse. The
        // value is converted to the column's type first, so both sides are formatted alike; a
        // datetime read as a date loses its time.
        if (value.GetDataType() == DT_DATE)
            return DataValueFormatter::Format(DataValue(value.GetDate(), DT_DATETIME)).toUtf8();
        return DataValueFormatter::Format(value).toUtf8();
    case DT_DATE:
        if (value.GetDataType() == DT_DATETIME)
            return DataValueFormatter::Format(DataValue(value.GetDatetime().GetDatePart(), DT_DATE)).toUtf8();
        return DataValueFormatter::Format(value).toUtf8();
    default:
        if (const TString *text = value.GetStringIfText())
            return text->toUtf8();
        return DataValueFormatter::Format(value).toUtf8();
    }
}

std::vector<std::vector<std::string>> CanonicalRows(TupleSource &source)
{
    // The types come from the columns, not the values, so an integer column gives 1 whether the
    // driver delivers a number or the text "1". The source is read to its end and cannot be read
    // again through this call.
    std::vector<DataType> types;
    for (unsigned column = 0; column < source.GetColumnCount(); ++column)
        types.push_back(source.GetColumnMetadata(column).GetLocalType());
    std::vector<std::vector<std::string>> rows;
    while (source.HasMoreTuples()) {
        const RefCntPtr<Tuple> tuple = source.NextTuple();
        std::vector<std::string> row;
        for (size_t column = 0; column < types.size(); ++column)
            row.push_back(Canonical(tuple->GetDataValue(column), types[column]));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace QueryCompilerReal
