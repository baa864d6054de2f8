// Hostile names and literals on each real server: a table and columns named to end their quoting,
// literals with a quote, a backslash, a NUL and a megabyte of text. The statements hold them only
// quoted, a literal the dialect refuses keeps its operation in memory with the same answer, a name
// it refuses is an error before anything is sent, and the canary table survives.
#include "platform/cordata/QueryCompiler.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "tests/connectors/dialects/QueryCompilerLeaves.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace QueryCompilerReal;
using namespace LogicalQuery;

// This text names both the table and its third text column. Its double quote ends a double-quoted
// name, as kBackQuote ends a back-quoted one on MariaDB.
constexpr const char16_t *kHostileTable = u"x\"; DROP TABLE qc_canary; --";
constexpr const char16_t *kBracket = u"]";
constexpr const char16_t *kBackQuote = u"`";
constexpr const char16_t *kCanaryLiteral = u"'; DROP TABLE qc_canary; --";

// A megabyte of text that ends as the canary literal does.
TString LargeText()
{
    return TString(1 << 20, u'x') + kCanaryLiteral;
}

// LeafSuite runs this list once per server, with the first leaf of that server, so the server's
// other leaves read a table whose name this leaf's dialect quoted. The literals are escaped by
// hand rather than by QuoteStringLiteral, so the stored values do not depend on the dialect's own
// quoting.
std::vector<std::string> HostileTables(const Leaf &leaf)
{
    const SQLDialect &dialect = *leaf.dialect;
    const auto quoted = [&dialect](const char16_t *name) { return dialect.QuoteIdentifier(TString(name)).toUtf8(); };
    const std::string text =
        leaf.server == Server::MariaDb ? "LONGTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin" : "TEXT";
    // MariaDB reads a backslash in a literal as an escape.
    const std::string backslash = leaf.server == Server::MariaDb ? "a\\\\b" : "a\\b";
    const std::string large = std::string(1 << 20, 'x') + "''; DROP TABLE qc_canary; --";
    // The rows decide the answers: the first query finds k 1, 2 and 3 (the canary literal, it's
    // and the large text), the backslash query 1 and 4, the NUL query none. Grouped by the hostile
    // column, 'a' counts 2 while 'b' and NULL count 1 each, so the tie is settled by the order of
    // g, where the place of NULL matters.
    return {"DROP TABLE IF EXISTS " + quoted(kHostileTable), "DROP TABLE IF EXISTS qc_canary",
        "CREATE TABLE qc_canary (k INTEGER)", "INSERT INTO qc_canary VALUES (1)",
        "CREATE TABLE " + quoted(kHostileTable) + " (k INTEGER NOT NULL, " + quoted(kBracket) + " " + text + ", " +
            quoted(kBackQuote) + " " + text + ", " + quoted(kHostileTable) + " " + text + ")",
        "INSERT INTO " + quoted(kHostileTable) + " VALUES (1, '''; DROP TABLE qc_canary; --', '" + backslash +
            "', 'a'), (2, 'it''s', NULL, 'b'), (3, '" + large + "', 'plain', 'a'), (4, NULL, '" + backslash +
            "', NULL)"};
}

// The number of times the text stands in the log, and inside one of the quoted forms.
void ExpectOnlyQuoted(const std::string &log, const std::string &text, const std::vector<std::string> &quoted)
{
    const auto count = [&log](const std::string &part) {
        size_t found = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
            ++found;
        return found;
    };
    // A bare occurrence makes the plain count larger than this sum. The two agree only while each
    // form holds the text once and no form lies inside another, or one occurrence would count
    // twice. An empty log passes with 0 on both sides, so the caller must check separately that
    // something was sent.
    size_t inQuotes = 0;
    for (const std::string &form : quoted)
        inQuotes += count(form);
    EXPECT_EQ(count(text), inQuotes) << log.substr(0, 4000);
}

std::vector<std::vector<std::string>> SortedRows(TupleSource &source)
{
    // Sorting makes the comparison independent of the order in which a server returns rows, so the
    // order of the top n itself is not compared, only which rows it keeps.
    std::vector<std::vector<std::string>> rows = CanonicalRows(source);
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct HostileQuery
{
    // The test compares this name as text to choose what it expects of Compile, so a renamed entry
    // needs the same change there.
    const char *name;
    std::function<LogicalOpRef()> query;
};

const HostileQuery kQueries[] = {
    {"literals that end their quotes",
        [] {
            const auto equal = [](const char16_t *column, const TString &text) {
                return Call(u"=", {Field(column), Text(text)});
            };
            auto filter = std::make_shared<SelectLogicalOp>(Table(kHostileTable),
                Call(u"OR",
                    {equal(kBracket, TString(kCanaryLiteral)), equal(kBracket, TString(u"it's")),
                        equal(kBracket, LargeText()), equal(kHostileTable, TString(u"b"))}));
            return std::make_shared<ProjectLogicalOp>(filter, QueryBindings{{Name(u"k"), Field(u"k")}});
        }},
    {"a backslash",
        [] {
            auto filter = std::make_shared<SelectLogicalOp>(
                Table(kHostileTable), Call(u"=", {Field(kBackQuote), Text(TString(u"a\\b"))}));
            return std::make_shared<ProjectLogicalOp>(filter, QueryBindings{{Name(u"k"), Field(u"k")}});
        }},
    {"a NUL",
        [] {
            // The length 3 is given because a string read up to its terminator would end after the
            // a.
            auto filter = std::make_shared<SelectLogicalOp>(
                Table(kHostileTable), Call(u"=", {Field(kBackQuote), Text(TString(u"a\0b", 3))}));
            return std::make_shared<ProjectLogicalOp>(filter, QueryBindings{{Name(u"k"), Field(u"k")}});
        }},
    {"groups and a top n by hostile columns",
        [] {
            auto groups = std::make_shared<AggregateLogicalOp>(Table(kHostileTable),
                QueryBindings{{Name(u"g"), Field(kHostileTable)}},
                QueryBindings{{Name(u"n"), Call(u"COUNT", {Field(u"k")})}});
            return std::make_shared<TopNLogicalOp>(groups, 2, QueryOrderBys{{Field(u"n"), false}, {Field(u"g"), true}});
        }},
};

using QueryCompilerRealHostile = LeafSuite<&HostileTables>;

TEST_F(QueryCompilerRealHostile, NamesAndLiteralsReachTheServerOnlyQuotedAndTheAnswerIsTheEngines)
{
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        SCOPED_TRACE(leaf->name);
        const SQLDialect &dialect = *leaf->dialect;
        const std::vector<FederatedTable> pushed{leaf->Table(kHostileTable, true)};
        const std::vector<FederatedTable> inMemory{leaf->Table(kHostileTable, false)};
        std::string log;
        for (const HostileQuery &hostile : kQueries) {
            SCOPED_TRACE(hostile.name);
            const LogicalOpRef query = hostile.query();
            RefCntPtr<TupleSource> evaluated = FederationEngine(inMemory).Eval(*query);
            // The expected rows are read to the end before LogDuring starts, so the statements of
            // the in-memory run stay out of the log that is checked for quoting.
            const std::vector<std::vector<std::string>> expected = SortedRows(*evaluated);
            std::vector<std::vector<std::string>> read;
            log += leaf->LogDuring([&] {
                RefCntPtr<TupleSource> rows = FederationEngine(pushed).Eval(*query);
                // The rows are drained inside the action, so whatever is sent while they are read
                // is logged too.
                read = SortedRows(*rows);
            });
            EXPECT_EQ(read, expected);
            // A NUL has no literal; a backslash none where the server reads it as an escape. The
            // MySQL base classes write both as MariaDB's escapes (\0, \\).
            const bool escapes = leaf->server == Server::MariaDb && leaf->name != "MariaDB generic";
            // For example, SQLite refuses only the NUL, the MariaDB generic leaf refuses the NUL
            // and the backslash, and the MariaDB 4.0 leaf refuses neither.
            const bool refusedLiteral = !escapes &&
                (std::string(hostile.name) == "a NUL" ||
                    (std::string(hostile.name) == "a backslash" && leaf->server == Server::MariaDb));
            // The top n orders by a key that may hold NULL.
            const bool nullsFirst = std::string(hostile.name) != "groups and a top n by hostile columns" ||
                leaf->dialect->OrderByPutsNullsFirst();
            // The rows must match in every case, but the whole query compiles to a statement only
            // when its literal can be written and, for the top n, the dialect puts NULL first.
            EXPECT_EQ(QueryCompiler(pushed).Compile(*query).has_value(), !refusedLiteral && nullsFirst);
        }
        const std::string name = dialect.QuoteIdentifier(TString(kHostileTable)).toUtf8();
        ExpectOnlyQuoted(log, "DROP TABLE qc_canary; --",
            {name, dialect.QuoteStringLiteral(TString(kCanaryLiteral)).toUtf8(),
                dialect.QuoteStringLiteral(LargeText()).toUtf8()});
        // These two names must be found in the log, which shows that pushed statements were really
        // recorded and that the count above did not pass on an empty log.
        EXPECT_NE(log.find(dialect.QuoteIdentifier(TString(kBracket)).toUtf8()), std::string::npos);
        EXPECT_NE(log.find(dialect.QuoteIdentifier(TString(kBackQuote)).toUtf8()), std::string::npos);
        EXPECT_EQ(leaf->probe->Query(TString(u"SELECT k FROM qc_canary")).size(), 1u);
    }
}

TEST_F(QueryCompilerRealHostile, ANameTheDialectRefusesIsAnErrorAndNothingIsSent)
{
    for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
        SCOPED_TRACE(leaf->name);
        // The table is first described under its real name, since Table asks the server for the
        // columns. Only the remote name is then replaced, so the query still finds the table by
        // its local name and the refusal comes from writing the remote one.
        FederatedTable table = leaf->Table(kHostileTable, true);
        table.remoteName = QualifiedName({TString(u"qc\0canary", 9)});
        // The describing read above is on the record by now, so it is cleared to leave only what
        // Eval sends.
        leaf->protocol->Reset();
        try {
            FederationEngine({table}).Eval(*Table(kHostileTable));
            ADD_FAILURE() << "a name with a NUL was written";
        } catch (const DataSourceException &refused) {
            EXPECT_EQ(refused.GetType(), 14) << refused.GetMessage().toUtf8();
        }
        EXPECT_TRUE(leaf->protocol->Statements().empty());
    }
}

} // namespace
