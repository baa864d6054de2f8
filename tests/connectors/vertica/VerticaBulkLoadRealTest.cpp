// The Vertica bulk load on PostgreSQL: the connector's files, loaded by a COPY that the test's
// protocol rewrites from COPY FROM LOCAL into PostgreSQL's server-side form, read back unchanged.
#include "connectors/infrastructure/VerticaProvider.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/RawQuery.h"
#include "tests/connectors/frame/RealConnectorTest.h"
#include "tests/connectors/vertica/VerticaRealSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace vertica_bulk_real {

using namespace VerticaTest;
namespace fs = std::filesystem;

// Where the server's user reads the copies, and what the loads saw.
struct CopySeen
{
    // Guards the fields below, which are written inside the protocol as well as by the fixture.
    std::mutex mutex;
    // The fixture's folder that the server's user can enter. The rewritten COPY reads from here,
    // not from the connector's own folder.
    fs::path readable;
    // The paths the connector wrote, not those of the copies. The tests use them to check what was
    // deleted. Entry i belongs to entry i of the contents.
    std::vector<fs::path> files;
    // Taken while the load runs, because the connector deletes its files afterwards and the tests
    // could no longer read them.
    std::vector<std::string> contents;
};
// A global, because the protocol is made through a plain function pointer that takes only
// attributes and leaves no way to hand it the fixture.
CopySeen g_seen;

// The connector's protocol, with its load statement turned into PostgreSQL's COPY of a copy of the
// file that the server's user can read.
class CopyRewritingProtocol : public VerticaODBCProtocol
{
public:
    using VerticaODBCProtocol::VerticaODBCProtocol;

    // Matches the creator signature that RegisterProtocol takes, which lets the fixture put this
    // class in place of the usual one.
    static RefCntPtr<IProtocol> Make(const AttributeMap &attributes) { return new CopyRewritingProtocol(attributes); }

    // Recognizes the connector's load statement by its start and by FROM LOCAL, and passes other
    // queries on unchanged. For a load it copies the file, then sends a server-side COPY through
    // the base class, so execution and error handling remain those of the connector's protocol.
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override
    {
        const TString text = query.GetQueryString();
        const TString local(u" FROM LOCAL '");
        const std::size_t from = text.find(local);
        if (!text.startsWith(u"COPY ") || from == TString::npos)
            return VerticaODBCProtocol::RunQueryImpl(query, columns);
        // "COPY " is five characters long. In "COPY a.b FROM LOCAL '/d/f.tbl'" the marker stands
        // at 8, so three characters from position 5 give "a.b", and the path starts at 8 + 13 =
        // 21.
        const TString table = text.mid(5, from - 5);
        const std::size_t pathStart = from + local.size();
        // Looks for the closing quote together with the line that follows it. A search for a quote
        // alone would stop at a quote inside the path.
        const std::size_t pathEnd = text.find(u"'\nDELIMITER");
        TString path = text.mid(pathStart, pathEnd - pathStart);
        // The path is an SQL literal with its quotes doubled. They are made single again before it
        // is used as a file name.
        path.replace(u"''", u"'");
        fs::path copy;
        {
            // Held across the copying too, since the copy's number comes from the list's size and
            // two loads must not get the same one.
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            g_seen.files.emplace_back(path.toUtf8());
            std::ifstream in(path.toUtf8(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            g_seen.contents.push_back(content.str());
            // The path has already been added, so the numbers start at 1: copy1.tbl, then
            // copy2.tbl.
            copy = g_seen.readable / ("copy" + std::to_string(g_seen.files.size()) + ".tbl");
            // The stream is a temporary and closes at the end of the statement. The content is
            // thus on file before the server is told to read it.
            std::ofstream(copy, std::ios::binary) << g_seen.contents.back();
            // The server process may run as another user, so reading must be allowed to everyone;
            // the default mode depends on the umask.
            fs::permissions(
                copy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
        }
        // PostgreSQL's text format undoes backslash escapes and takes an unquoted \N as null. A
        // field that holds these two characters as text must therefore arrive with its backslash
        // escaped.
        const RawQuery rewritten(TString(u"COPY ") + table + u" FROM '" + TString::fromUtf8(copy.string()) +
                u"' (FORMAT text, DELIMITER '|', NULL '\\N')",
            true, false, false, true);
        return VerticaODBCProtocol::RunQueryImpl(rewritten, columns);
    }
};

// Puts the rewriting protocol in place of the Vertica one for the length of a test. The connection
// under test is the real VerticaConnection, and only the last step, the COPY statement, differs
// from normal use.
class VerticaBulkLoadReal : public FrameTest::RealConnectorTest
{
protected:
    void SetUp() override
    {
        RealConnectorTest::SetUp();
        SeedVerticaCatalog(m_postgres);
        // On a folder, read permission alone is not enough: the server's user also needs the
        // execute bit to open files inside it.
        fs::permissions(m_readable.StdPath(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
        {
            // The record outlives a test, so it is emptied here. Otherwise the file counts and the
            // indexes used by the tests would include earlier loads.
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            g_seen.readable = m_readable.StdPath();
            g_seen.files.clear();
            g_seen.contents.clear();
        }
        // Only the creator differs from the normal registration; the other functions are the
        // connector's own. This has to happen before a test connects.
        Protocol::RegisterProtocol(VerticaConstants::valueClassAttr, &CopyRewritingProtocol::Make,
            &VerticaODBCProtocol::NormalizeConnectionInfo, &VerticaODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr);
    }
    void TearDown() override
    {
        // The registry is shared by the process, so the normal creator is put back, or later
        // Vertica tests would silently get the rewriting protocol.
        Protocol::RegisterProtocol(VerticaConstants::valueClassAttr,
            &Connect::factories::ConstructProtocolWith<Connect::kVerticaProtocolCreator>,
            &VerticaODBCProtocol::NormalizeConnectionInfo, &VerticaODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr);
        // The limit is static as well. It is taken back here so that it is undone even when a test
        // stops at a failed assertion.
        VerticaConnection::SetFileByteLimitForTesting(0);
        RealConnectorTest::TearDown();
    }

    // Starts from the PostgreSQL attributes under the Vertica class name and signs in as the
    // seeded role instead of the fixture's usual user.
    AttributeMap RoleAttributes() const
    {
        AttributeMap attributes = PostgresAttributes(VerticaConstants::valueClassAttr);
        attributes[DataConnectionAttrs::attrUsername] = TString::fromUtf8(kVerticaRole);
        attributes[DataConnectionAttrs::attrPassword] = TString::fromUtf8(kVerticaRolePassword);
        return attributes;
    }
    // Gives the column the same local and remote name, so the name that a test passes is also the
    // one in the target table.
    static MetadataRecord Column(const char16_t *name, DataType type)
    {
        MetadataRecord column(MetadataRecordClass::Column, TString(name), 0, type);
        column.SetLocalName(QualifiedName(std::vector<TString>{name}));
        column.SetRemoteName(name);
        return column;
    }

    CorTest::TempDir m_readable;
};

TString Text(const char16_t *text)
{
    return TString(text);
}

TEST_F(VerticaBulkLoadReal, EveryKindOfValueReadsBackAsLoadedAndNoFileOutlivesItsLoad)
{
    // The process number keeps the names of runs that share a server apart.
    const std::string table = "load_" + std::to_string(::getpid());
    const std::string qualified = std::string(kVerticaSchema) + "." + table;
    VerticaConnection connection(RoleAttributes());
    connection.Connect(false);
    Query(connection,
        TString::fromUtf8("CREATE TABLE " + qualified +
            " (id bigint, s text, d date, ts timestamp, t time, r double precision, b boolean)"));
    const std::vector<MetadataRecord> columns{Column(u"id", DT_INTEGER), Column(u"s", DT_STRING), Column(u"d", DT_DATE),
        Column(u"ts", DT_DATETIME), Column(u"t", DT_DATETIME), Column(u"r", DT_REAL), Column(u"b", DT_BOOLEAN)};
    const Collation &text = GetUnknownCollation();
    const DataValue noDate = DataValue::MakeNull(DT_DATE);
    // An error value is not a null, but a file has no form for it. It is expected to come back as
    // some special value, as the check by IsSpecial shows.
    const DataValue invalid = DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATETIME);
    // The rows pair the extremes of 64-bit integers with text holding the delimiter, the escape
    // character and control characters. The third row holds a literal \N as text and the fourth a
    // real null, so that the two cannot be confused. NaN and both infinities cover the reals.
    const std::vector<std::vector<DataValue>> values{
        {DataValue(std::numeric_limits<std::int64_t>::min()), DataValue(text, Text(u"a|b\\c")),
            DataValue(DateTime(2024, 2, 29), DT_DATE), DataValue(DateTime(2024, 2, 29, 13, 45, 7)),
            DataValue(DateTime::FromTimeOfDay(13, 45, 7)), DataValue(1.5), DataValue(true)},
        {DataValue(std::numeric_limits<std::int64_t>::max()), DataValue(text, Text(u"tab\tlf\ncr\rctl\x01\x1f")),
            noDate, DataValue(DateTime(1999, 12, 31, 23, 59, 59, 0.123456)),
            DataValue(DateTime::FromTimeOfDay(1, 2, 3, 250000)), DataValue(std::nan("")), DataValue(false)},
        {DataValue(std::int64_t{0}), DataValue(text, Text(u"😀 four bytes, \\N and |")), noDate, invalid,
            DataValue::MakeNull(DT_DATETIME), DataValue(INFINITY), DataValue::MakeNull(DT_BOOLEAN)},
        {DataValue(std::int64_t{1}), DataValue::MakeNull(DT_STRING), noDate, DataValue::MakeNull(DT_DATETIME),
            DataValue::MakeNull(DT_DATETIME), DataValue(-INFINITY), DataValue(true)},
    };
    MemoryTupleSource::Rows rows;
    for (const std::vector<DataValue> &row : values)
        rows.push_back(new Tuple(row));
    // Two rows a file: the third starts table001.tbl.
    VerticaConnection::SetFileByteLimitForTesting(100);
    // The rows are moved into the source, so the comparisons below go back to the values list and
    // not to rows, which is no longer usable.
    connection.InsertDataImpl(
        QualifiedName(std::vector<TString>{TString::fromUtf8(kVerticaSchema), TString::fromUtf8(table)}), columns,
        new MemoryTupleSource(columns, std::move(rows)), {});

    // Four rows at two a file make two files. It is an assertion because the next lines index both
    // entries.
    ASSERT_EQ(g_seen.files.size(), 2u);
    EXPECT_EQ(g_seen.files[1].filename(), "table001.tbl");
    // The parent folder is checked, not just the file, as a successful load must remove the whole
    // folder.
    for (const fs::path &file : g_seen.files)
        EXPECT_FALSE(fs::exists(file.parent_path())) << file;
    // Whole seconds as the server writes them, a fraction in microseconds, the time of day alone.
    EXPECT_NE(g_seen.contents[0].find("|2024-02-29 13:45:07|13:45:07|1.5|TRUE\n"), std::string::npos)
        << g_seen.contents[0];
    // The second row shows the fractions: 0.123456 seconds becomes ".123456" and 250000
    // microseconds become ".250000", with six digits in both. It also stands in the first file, as
    // two rows fit there.
    EXPECT_NE(g_seen.contents[0].find("|1999-12-31 23:59:59.123456|01:02:03.250000|NAN|FALSE\n"), std::string::npos)
        << g_seen.contents[0];

    // The boolean is cast to an integer on the server, so it arrives as 1 or 0 and is compared by
    // GetInt below. Sorting by id makes the row order definite.
    const RefCntPtr<TupleSource> read =
        Query(connection, TString::fromUtf8("SELECT id, s, d, ts, t, r, b::int FROM " + qualified + " ORDER BY id"));
    // Dropped ahead of the checks, so that a failed assertion leaves no table on the server.
    Query(connection, TString::fromUtf8("DROP TABLE " + qualified));
    std::vector<RefCntPtr<Tuple>> back;
    while (read && read->HasMoreTuples())
        back.push_back(read->NextTuple());
    ASSERT_EQ(back.size(), 4u);
    // Maps the sorted rows back to the list above: by id they come as the minimum, 0, 1 and the
    // maximum, which are entries 0, 2, 3 and 1.
    const std::vector<std::size_t> order{0, 2, 3, 1};
    for (std::size_t index = 0; index < order.size(); ++index) {
        SCOPED_TRACE(index);
        const std::vector<DataValue> &expected = values[order[index]];
        const Tuple &row = *back[index];
        EXPECT_EQ(row.GetDataValue(0).GetInt(), expected[0].GetInt());
        EXPECT_EQ(row.GetDataValue(1).IsNull(), expected[1].IsNull());
        EXPECT_EQ(row.GetDataValue(1).GetString(), expected[1].GetString());
        for (const std::size_t column : {std::size_t{2}, std::size_t{3}}) {
            // Compares being special, not the kind of special: the error value was sent in the
            // third row and comes back as a null. The date is compared only where a real one was
            // sent.
            EXPECT_EQ(row.GetDataValue(column).IsSpecial(), expected[column].IsSpecial());
            if (!expected[column].IsSpecial()) {
                EXPECT_EQ(row.GetDataValue(column).GetDatetime(), expected[column].GetDatetime());
            }
        }
        EXPECT_EQ(row.GetDataValue(4).IsNull(), expected[4].IsNull());
        if (!expected[4].IsNull()) {
            const DateTime &time = row.GetDataValue(4).GetDatetime();
            const DateTime &sent = expected[4].GetDatetime();
            // Only the time of day is compared, counted in microseconds, since the day attached to
            // a time value may differ after the round trip. For 01:02:03.25 both sides give
            // 3,723,250,000.
            EXPECT_EQ(time.GetHour() * 3600000000LL + time.GetMinute() * 60000000LL + time.GetSecond() * 1000000LL +
                    time.GetMicroseconds(),
                sent.GetHour() * 3600000000LL + sent.GetMinute() * 60000000LL + sent.GetSecond() * 1000000LL +
                    sent.GetMicroseconds());
        }
        const double real = row.GetDataValue(5).GetReal();
        // NaN is not equal to itself, so it needs its own check. The infinities do compare equal
        // and go through the ordinary branch.
        if (std::isnan(expected[5].GetReal()))
            EXPECT_TRUE(std::isnan(real));
        else
            EXPECT_EQ(real, expected[5].GetReal());
        EXPECT_EQ(row.GetDataValue(6).IsNull(), expected[6].IsNull());
        EXPECT_EQ(row.GetDataValue(6).GetInt(), expected[6].GetBool() ? 1 : 0);
    }
}

TEST_F(VerticaBulkLoadReal, ALoadTheServerRejectsNamesTheTableTheCountAndTheLastRow)
{
    const std::string table = "reject_" + std::to_string(::getpid());
    const std::string qualified = std::string(kVerticaSchema) + "." + table;
    VerticaConnection connection(RoleAttributes());
    connection.Connect(false);
    Query(connection, TString::fromUtf8("CREATE TABLE " + qualified + " (id bigint, s text)"));
    // The text column is bound to an integer target column: the server refuses the row.
    const std::vector<MetadataRecord> columns{Column(u"s", DT_STRING), Column(u"id", DT_STRING)};
    MemoryTupleSource::Rows rows;
    // The values follow the column list, not the table's order: "x" goes to s, and "not a number"
    // goes to id, a bigint, where the server cannot convert it.
    rows.push_back(new Tuple(
        {DataValue(GetUnknownCollation(), Text(u"x")), DataValue(GetUnknownCollation(), Text(u"not a number"))}));
    try {
        connection.InsertDataImpl(
            QualifiedName(std::vector<TString>{TString::fromUtf8(kVerticaSchema), TString::fromUtf8(table)}), columns,
            new MemoryTupleSource(columns, std::move(rows)), {});
        ADD_FAILURE() << "loaded";
    } catch (const DataSourceException &failure) {
        // The failure can carry several messages, the server's and those the connector adds, so
        // the joined text is searched instead of the first message alone.
        const std::string messages = failure.GetConcatenatedMessages().toUtf8();
        // Table, row count and last row come from the connector, which knows them; the server's
        // own error would not name the values in this form.
        EXPECT_NE(messages.find("Inserting 1 rows into [" + std::string(kVerticaSchema) + "].[" + table + "] failed."),
            std::string::npos)
            << messages;
        EXPECT_NE(messages.find("The last row read: (x, not a number)."), std::string::npos) << messages;
    }
    // Runs on the same connection, which also shows that a rejected load leaves it usable.
    Query(connection, TString::fromUtf8("DROP TABLE " + qualified));
    ASSERT_EQ(g_seen.files.size(), 1u);
    // The data file itself must go even when the load fails, although its folder stays behind.
    EXPECT_FALSE(fs::exists(g_seen.files[0]));
    // The folder is kept for a look at what else it held.
    EXPECT_TRUE(fs::is_directory(g_seen.files[0].parent_path()));
    // The connector leaves this folder in place after a failure, so the test has to remove it.
    fs::remove_all(g_seen.files[0].parent_path());
}

} // namespace vertica_bulk_real
