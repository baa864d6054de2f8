// The Vertica bulk load over the scripted driver manager: the data files, the load statement, the
// throttling wait and its cancel, the failures and the row-count check.
#include "connectors/vertica/VerticaInsertDataFormatter.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/vertica/VerticaScripted.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace vertica_bulk_unit {

using namespace VerticaTest;
namespace fs = std::filesystem;

// Checks the bulk load from the inside out: first the bytes of a single data line, then the text
// of one COPY, then whole inserts. An insert test scripts the replies in m_api, calls Insert, and
// compares three traces: the statements executed, the log lines, and whatever is left below
// TMPDIR. Replies must be scripted before the insert that needs them, and they are matched by a
// piece of statement text, which is why kCount and kTupleMover serve both to script a reply and to
// count executions. TMPDIR, the file byte limit and the cancel event outlive a connection, so they
// are put back after use.
constexpr const char16_t *kTupleMover = u"TUPLE_MOVER_OPERATIONS";
constexpr const char16_t *kCount = u"COUNT(*)";

// Builds one data line from the values. The separator is added here and not by the formatter, and
// no record terminator is written, so two booleans give "TRUE|FALSE".
std::string Line(const std::vector<DataValue> &values, const std::vector<std::int32_t> &remoteTypes = {})
{
    VerticaInsertDataFormatter::LineBuffer line;
    for (std::size_t index = 0; index < values.size(); ++index) {
        // The remote type belongs to the formatter, so each column gets its own, while all append
        // to the same buffer. Values beyond the end of remoteTypes get 0.
        VerticaInsertDataFormatter formatter(index < remoteTypes.size() ? remoteTypes[index] : 0, &line);
        if (index > 0)
            line.Append('|');
        values[index].Accept(formatter);
    }
    // The length comes from GetUsed, so the result does not depend on a terminating NUL in the
    // buffer.
    return std::string(line.GetData(), static_cast<std::size_t>(line.GetUsed()));
}

// These texts must agree with the options in the COPY statement checked further down: "|" as
// delimiter, "\N" as null and a newline as record end. Changing one side alone would make the load
// misread its own files.
TEST(VerticaInsertDataFormatter, WritesEachKindAsTheCopyReadsIt)
{
    const DateTime whole(2024, 2, 29, 13, 45, 7);
    const DateTime fraction(2024, 2, 29, 13, 45, 7, 0.25);
    // The smallest 64-bit integer has no positive counterpart, so code that negated it before
    // writing the digits would overflow.
    EXPECT_EQ(Line({DataValue::MakeNull(DT_STRING), DataValue(true), DataValue(false),
                  DataValue(std::numeric_limits<std::int64_t>::min())}),
        "\\N|TRUE|FALSE|-9223372036854775808");
    // A raw "|" or newline would split the field or the record, hence the backslashes. The control
    // character 0x01 passes unchanged, and the emoji, two UTF-16 units, becomes one four-byte
    // UTF-8 sequence.
    EXPECT_EQ(Line({DataValue(GetUnknownCollation(), TString(u"a|b\\c\td\ne\rf\x01g😀"))}),
        "a\\|b\\\\c\\td\\ne\\rf\x01g\xF0\x9F\x98\x80");
    EXPECT_EQ(Line({DataValue(1.5), DataValue(std::nan("")), DataValue(-INFINITY)}), "1.5|NAN|-INF");
    // An error value is written as the null marker, so a bad cell does not stop the line.
    EXPECT_EQ(Line({DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATETIME)}), "\\N");
    // Whole seconds keep their bytes; a fraction is written in microseconds; a time column gets
    // the time of day alone.
    EXPECT_EQ(Line({DataValue(whole), DataValue(fraction)}), "2024-02-29 13:45:07|2024-02-29 13:45:07.250000");
    EXPECT_EQ(Line({DataValue(whole), DataValue(fraction)}, {OLEDBType::DBTYPE_DBTIME, OLEDBType::DBTYPE_DBTIME}),
        "13:45:07|13:45:07.250000");
    // A DT_DATE value loses its time of day, and the year is padded to four digits: 9 becomes
    // 0009.
    EXPECT_EQ(Line({DataValue(DateTime(9, 1, 2), DT_DATE)}), "0009-01-02");
}

TEST(VerticaInsertDataFormatter, ARealWithAScaleHasThatManyDecimalsAndALongTextGrowsTheBuffer)
{
    VerticaInsertDataFormatter::LineBuffer line;
    VerticaInsertDataFormatter formatter(0, &line);
    // The scale of 2 fixes the decimals, giving "1.50", where the same number without a scale gave
    // "1.5" above.
    formatter.InspectReal(1.5, 10, 2);
    EXPECT_EQ(std::string(line.GetData(), line.GetUsed()), "1.50");
    // Formatters append, so without this the four bytes of "1.50" would be counted in the size
    // below.
    line.Clear();
    // Each "|" needs a backslash, so 100000 characters become 200000 bytes, twice what a buffer
    // sized by the text length would hold.
    const TString text(100000, u'|');
    formatter.InspectString(GetUnknownCollation(), text);
    EXPECT_EQ(line.GetUsed(), 200000u);
}

TEST(VerticaCopyStatement, SixLinesWithTheTableAndTheFileAsOneLiteral)
{
    // The table name arrives already quoted and is copied as it is, while the quote in the path is
    // doubled here: x'y becomes x''y. Inside the E'' literal the doubled backslash is read as one,
    // which leaves \N, the formatter's null marker.
    EXPECT_EQ(VerticaConnection::FormatCopyStatement(u"\"a\"\"b\"", u"/tmp/x'y/table000.tbl"),
        u"COPY \"a\"\"b\" FROM LOCAL '/tmp/x''y/table000.tbl'\nDELIMITER '|'\nNULL E'\\\\N'\nDIRECT\n"
        u"RECORD TERMINATOR E'\\n'\nABORT ON ERROR\n");
}

// Gives each test its own temporary folder inside m_root and puts the process settings back
// afterwards.
class VerticaBulkLoad : public VerticaScriptedTest
{
protected:
    void SetUp() override
    {
        VerticaScriptedTest::SetUp();
        // The value is copied because a later setenv may invalidate the pointer from getenv. An
        // empty optional means the variable was unset, which TearDown must tell apart from an
        // empty value.
        m_savedTmp = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
        // The quote in the folder name makes the data file paths need escaping in the COPY
        // literal.
        m_tmp = m_root.StdPath() / "tmp'dir";
        fs::create_directory(m_tmp);
        ::setenv("TMPDIR", m_tmp.c_str(), 1);
        // Runs on the thread that does the inserts, before the cancel test asks CancelMgr for its
        // event.
        CancelMgr::InitThread();
    }
    void TearDown() override
    {
        if (m_savedTmp)
            ::setenv("TMPDIR", m_savedTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // The limit is set through a static method, so a small value would otherwise carry over
        // into later tests.
        VerticaConnection::SetFileByteLimitForTesting(0);
        VerticaScriptedTest::TearDown();
    }

    static std::vector<MetadataRecord> Columns()
    {
        std::vector<MetadataRecord> columns;
        for (const auto &[name, type] :
            std::vector<std::pair<const char16_t *, DataType>>{{u"id", DT_INTEGER}, {u"name", DT_STRING}}) {
            MetadataRecord column(MetadataRecordClass::Column, TString(name), 0, type);
            column.SetLocalName(QualifiedName(std::vector<TString>{name}));
            column.SetRemoteName(name);
            columns.push_back(column);
        }
        return columns;
    }
    // Yields (0, row), (1, row) and so on. The columns argument changes how the source describes
    // itself, not the order of the values.
    static RefCntPtr<TupleSource> Rows(int count, std::vector<MetadataRecord> columns = Columns())
    {
        MemoryTupleSource::Rows rows;
        for (int index = 0; index < count; ++index)
            rows.push_back(new Tuple(
                {DataValue(static_cast<std::int64_t>(index)), DataValue(GetUnknownCollation(), TString(u"row"))}));
        return new MemoryTupleSource(std::move(columns), std::move(rows));
    }
    // Scripts the row count the table reports after the load. It goes to the end of the list, so a
    // test can replace it through answers.back().
    void AnswerCount(SQLBIGINT count) { m_api.answers.push_back({kCount, {{IntColumn(u"COUNT")}, {{count}}}}); }
    // The walk is recursive, so a folder and a file inside it count as two entries; an empty
    // result means both are gone.
    std::vector<fs::path> LeftInTmp() const
    {
        std::vector<fs::path> left;
        for (const auto &entry : fs::recursive_directory_iterator(m_tmp))
            left.push_back(entry.path());
        return left;
    }
    void Insert(const TString &table, RefCntPtr<TupleSource> rows, const RefCntPtr<VerticaConnection> &connection)
    {
        connection->InsertDataImpl(
            QualifiedName(std::vector<TString>{u"public", table}), Columns(), std::move(rows), {});
    }

    CorTest::TempDir m_root;
    fs::path m_tmp;
    std::optional<std::string> m_savedTmp;
};

// The scripted server takes the rows; the COPY names the quoted table and the file as a literal.
TEST_F(VerticaBulkLoad, ThrottledOnceThenAcceptedLoadsOnceWithBothWarnings)
{
    // The first COPY is refused, the wait asks once for pending operations and finds none, and the
    // second COPY is accepted: two COPY statements, one monitor query.
    m_api.copyThrottles = 1;
    AnswerCount(3);
    const RefCntPtr<VerticaConnection> connection = Connected();
    Insert(u"ta\"ble", Rows(3), connection);
    EXPECT_EQ(m_api.Executed(u"COPY "), 2);
    EXPECT_EQ(m_api.Executed(kTupleMover), 1);
    EXPECT_EQ(m_log.LinesWith("Throttling upload due to insufficient server resources."), 1);
    EXPECT_EQ(
        m_log.LinesWith("No pending operations in V_MONITOR.TUPLE_MOVER_OPERATIONS, attempting upload again."), 1);
    EXPECT_EQ(m_log.LinesWith("Inserted 3 tuples into"), 1);
    const TString copy = m_api.LastWith(u"COPY ");
    EXPECT_TRUE(copy.startsWith(u"COPY \"public\".\"ta\"\"ble\" FROM LOCAL '")) << copy.toUtf8();
    // Compared as it stands inside the SQL literal, where tmp'dir reads tmp''dir.
    const TString folder = TString::fromUtf8(m_tmp.string()).replace(u"'", u"''");
    EXPECT_NE(copy.find(folder), TString::npos) << copy.toUtf8();
    EXPECT_NE(copy.find(u"/table000.tbl'\nDELIMITER '|'\n"), TString::npos) << copy.toUtf8();
    EXPECT_TRUE(LeftInTmp().empty());
}

TEST_F(VerticaBulkLoad, ASmallLimitRollsIntoTheNextFileAndAnEmptySourceSendsOnlyTheCount)
{
    // Rows stay whole, so a file may pass the limit: after one row it holds 6 bytes and goes on,
    // after two it holds 12 and is closed.
    VerticaConnection::SetFileByteLimitForTesting(10);
    // The expected count spans both files, 2 + 1 rows.
    AnswerCount(3);
    const RefCntPtr<VerticaConnection> connection = Connected();
    Insert(u"t", Rows(3), connection);
    // "0|row\n" is 6 bytes: two rows reach the limit, the third starts table001.tbl.
    EXPECT_EQ(m_api.Executed(u"COPY "), 2);
    EXPECT_NE(m_api.LastWith(u"COPY ").find(u"table001.tbl"), TString::npos);
    EXPECT_EQ(m_log.LinesWith("Inserting 2 tuples into"), 1);
    EXPECT_EQ(m_log.LinesWith("Inserting 1 tuples into"), 1);

    // Replaces the earlier answer, since both would match the same statement.
    m_api.answers.back() = {kCount, {{IntColumn(u"COUNT")}, {{SQLBIGINT(0)}}}};
    // Forgets the first insert's statements, so the counts below belong to the empty one.
    m_api.executed.clear();
    Insert(u"empty", Rows(0), connection);
    EXPECT_EQ(m_api.Executed(u"COPY "), 0);
    EXPECT_EQ(m_api.Executed(kCount), 1);
    EXPECT_EQ(m_log.LinesWith("Table now contains 0 rows"), 1);
    EXPECT_TRUE(LeftInTmp().empty());
}

TEST_F(VerticaBulkLoad, CancelDuringTheWaitEndsAtOnceAndDeletesTheFile)
{
    m_api.copyThrottles = 1;
    // A pending operation keeps the load waiting. With none it would be retried, as in the first
    // test, and could finish before the signal.
    m_api.answers.push_back({kTupleMover, {{TextColumn(u"operation_name")}, {{T(u"Moveout")}}}});
    const RefCntPtr<VerticaConnection> connection = Connected();
    const RefCntPtr<TCancelEvent> token = CancelMgr::GetCancelEvent();
    ASSERT_TRUE(token);
    std::thread canceller([token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token->Signal();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(Insert(u"t", Rows(2), connection), CorvaneCancelException);
    // Joining first makes sure the signal has been given; one arriving after the reset would leave
    // the event set.
    canceller.join();
    token->Reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_EQ(m_api.Executed(kCount), 0);
    EXPECT_TRUE(LeftInTmp().empty());
}

TEST_F(VerticaBulkLoad, AFailingMonitorQueryRethrowsTheThrottlingAndKeepsTheFolder)
{
    m_api.copyThrottles = 1;
    // The monitor query fails too, but the caller must still learn why the load itself was
    // refused.
    m_api.failures = {{kTupleMover, {u"42501", 0, u"[CorTest] permission denied"}}};
    const RefCntPtr<VerticaConnection> connection = Connected();
    try {
        Insert(u"t", Rows(2), connection);
        ADD_FAILURE() << "loaded";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 11);
        const std::string messages = failure.GetConcatenatedMessages().toUtf8();
        EXPECT_NE(messages.find("insufficient resources"), std::string::npos) << messages;
        EXPECT_NE(messages.find("Inserting 2 rows into [public].[t] failed."), std::string::npos) << messages;
        // Both rows were read before the COPY failed, so the last one has index 1.
        EXPECT_NE(messages.find("The last row read: (1, row)."), std::string::npos) << messages;
    }
    EXPECT_EQ(m_log.LinesWith("Unable to query V_MONITOR.TUPLE_MOVER_OPERATIONS system table to track progress."), 1);
    // The folder stays for a look; the file of the failed load is gone.
    const std::vector<fs::path> left = LeftInTmp();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(fs::is_directory(left[0]));
}

TEST_F(VerticaBulkLoad, ATableThatHeldRowsFailsTheCountAndKeepsTheFolderNamed)
{
    // Two rows are sent but the table reports seven, as if five had been there before.
    AnswerCount(7);
    const RefCntPtr<VerticaConnection> connection = Connected();
    try {
        Insert(u"t", Rows(2), connection);
        ADD_FAILURE() << "loaded";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
        EXPECT_EQ(failure.GetMessage(), LookupTStr(1741737393));
    }
    const std::vector<fs::path> left = LeftInTmp();
    ASSERT_EQ(left.size(), 1u);
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat status
    { };
    ASSERT_EQ(::stat(left[0].c_str(), &status), 0);
    // The mask keeps the permission bits. Mode 0700 shuts out other users, as the folder holds the
    // rows as plain text during a load.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(m_log.LinesWith("Expected 2 rows!  See logs in " + left[0].string()), 1);
}

TEST_F(VerticaBulkLoad, WrongColumnOrderAndAnUnwritableFolderWriteNothing)
{
    const RefCntPtr<VerticaConnection> connection = Connected();
    // The source calls its columns name, id while the target keeps id, name; the mismatch must be
    // found before any row is sent.
    std::vector<MetadataRecord> swapped = Columns();
    std::swap(swapped[0], swapped[1]);
    try {
        connection->InsertDataImpl(QualifiedName(std::vector<TString>{u"t"}), Columns(), Rows(1, swapped), {});
        ADD_FAILURE() << "loaded";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
        EXPECT_EQ(failure.GetMessage(), u"InsertData: source tuples have incorrect column order");
    }
    EXPECT_TRUE(LeftInTmp().empty());

    // No directory can be made below a plain file, even by root, whom a missing write permission
    // would not stop.
    const fs::path notAFolder = m_root.StdPath() / "plain";
    std::ofstream(notAFolder) << "x";
    ::setenv("TMPDIR", notAFolder.c_str(), 1);
    EXPECT_THROW(Insert(u"t", Rows(1), connection), CorvaneException);
    EXPECT_EQ(m_api.Executed(u"COPY "), 0);
}

} // namespace vertica_bulk_unit
