// The Vertica dialect's own texts, transcribed from what it is to write (no Vertica server runs
// here): the one instance, date-part texts, tables and columns, SELECT INTO with its limit, the
// other statements and predicates, literals, mangled names and the collation of a session locale.
#include "connectors/vertica/VerticaDialect.h"
#include "connectors/redshift/RedShiftDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <typeinfo>

namespace VerticaDialectTests {

using namespace DialectCases;

// Returns the singleton by reference without copying it, which the address check in
// OneInstanceForEveryVersion relies on.
const VerticaDialect &Vertica()
{
    return *VerticaDialect::Singleton();
}

// Wraps each statement in brackets, so the expected text shows where a statement begins and ends
// and how many there are. Two statements would read "[a][b]", and an empty list gives an empty
// text.
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += u"[" + statement + u"]";
    return joined;
}

// Runs in a process of its own (CASE_PROCESS_SUITES), so that the threads meet in the first call of
// each class: each is built once, and its threads share the one instance.
TEST(VerticaRedShiftFirstUse, SixtyFourThreadsAtOnceShareOneInstancePerClass)
{
    // The mutex, the condition variable and the flag form a gate. Threads wait behind it until all
    // 64 have been started, so that their first calls to Singleton fall as close together as
    // possible.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    // Sized before any thread starts and never resized. Each thread writes its own element, so the
    // writes need no lock.
    std::vector<const SQLDialect *> seen(64, nullptr);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < seen.size(); ++index) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, so those locals must outlive the threads, which the joins below
        // ensure.
        threads.emplace_back([&, index] {
            {
                // The inner block releases the mutex before Singleton is called. With the lock
                // still held, the threads would make their calls one after another and never meet.
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate covers spurious wake-ups, and also a thread that gets here after
                // the gate has been opened: it sees the flag and does not wait.
                opened.wait(lock, [&] { return open; });
            }
            // Even threads ask for Vertica and odd ones for RedShift, 32 of each. The casts give
            // both branches of the conditional one common pointer type.
            seen[index] = index % 2 == 0 ? static_cast<const SQLDialect *>(VerticaDialect::Singleton())
                                         : static_cast<const SQLDialect *>(RedShiftDialect::Singleton());
        });
    }
    {
        // The flag is set under the mutex, so a waiter cannot test it, find it false and then miss
        // the notification before it sleeps.
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    opened.notify_all();
    // Joining first makes the threads' writes to seen visible here, so the loop below can read
    // them without a lock.
    for (std::thread &thread : threads)
        thread.join();
    for (size_t index = 0; index < seen.size(); ++index) {
        // Asks for the instance again after the race, so each thread's pointer is also compared
        // with what later callers get.
        const SQLDialect *expected = index % 2 == 0 ? static_cast<const SQLDialect *>(VerticaDialect::Singleton())
                                                    : static_cast<const SQLDialect *>(RedShiftDialect::Singleton());
        EXPECT_EQ(seen[index], expected) << index;
    }
    // Two distinct pointers among 64: the threads of a class share one instance, and the two
    // classes do not share theirs.
    EXPECT_EQ(std::set<const SQLDialect *>(seen.begin(), seen.end()).size(), 2u);
}

TEST(VerticaDialect, OneInstanceForEveryVersion)
{
    EXPECT_EQ(&Vertica(), VerticaDialect::Singleton());
    // Checks the type of the object behind the reference, so a singleton built from a derived
    // class would fail.
    EXPECT_EQ(typeid(Vertica()), typeid(VerticaDialect));
    EXPECT_EQ(Vertica().GetClass(), TString(VerticaConstants::valueClassAttr));
    // The version is 0.0.0, so nothing may read the server's version from this instance.
    EXPECT_EQ(Vertica().GetVersion().GetNumbers(), VersionNumber(0, 0, 0).GetNumbers());
    EXPECT_EQ(Vertica().GetMaxIdentifierLength(), 63);
    // The set is compared whole, so adding or dropping a supported aggregation has to be matched
    // here. The gaps count too: 10 to 13, 25, 34 to 38 and 40 must stay out.
    EXPECT_EQ(Vertica().GetSupportedAggTypes(),
        (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31,
            32, 33, 39, 41, 42, 43, 44}));
}

TEST(VerticaDialect, DatePartTextsByFunction)
{
    using namespace Expression;
    // The text depends on the function as well as the part. A quarter is QUARTER for DATEPART and
    // DATEDIFF but MONTH for DATEADD, and as a quarter has three months, this text alone does not
    // carry the factor. DATENAME gives format patterns, whose FM prefix suppresses padding. A
    // weekday is DOW as a part but DAY in a difference.
    ExpectCases({
        {"a quarter is added as months", [] { return Vertica().FormatDatepart(DATEADD, DP_QUARTER); }, u"MONTH"},
        {"a quarter's part", [] { return Vertica().FormatDatepart(DATEPART, DP_QUARTER); }, u"QUARTER"},
        {"quarters between", [] { return Vertica().FormatDatepart(DATEDIFF, DP_QUARTER); }, u"QUARTER"},
        {"the week's name", [] { return Vertica().FormatDatepart(DATENAME, DP_WEEK); }, u"FMD"},
        {"the month's name", [] { return Vertica().FormatDatepart(DATENAME, DP_MONTH); }, u"FMMonth"},
        {"weekdays between are days", [] { return Vertica().FormatDatepart(DATEDIFF, DP_WEEKDAY); }, u"DAY"},
        {"a day of year truncates to the day", [] { return Vertica().FormatDatepart(DATETRUNC, DP_DAYOFYEAR); },
            u"DAY"},
        {"the weekday's part", [] { return Vertica().FormatDatepart(DATEPART, DP_WEEKDAY); }, u"DOW"},
        {"the day of year's part", [] { return Vertica().FormatDatepart(DATEPART, DP_DAYOFYEAR); }, u"DOY"},
        {"the hour's name", [] { return Vertica().FormatDatepart(DATENAME, DP_HOUR); }, u"FMHH24"},
        {"Sunday", [] { return Vertica().FormatStartOfWeek(DSW_SUNDAY); }, u"0"},
        {"Saturday", [] { return Vertica().FormatStartOfWeek(DSW_SATURDAY); }, u"6"},
    });
    // The casts force in values outside the enumerations. Each case names the condition that has
    // to fail, so a refusal for another reason does not count.
    ExpectRefusals({
        {"date function 5", [] { Vertica().FormatDatepart(static_cast<DateFunction>(5), DP_YEAR); },
            u"function >= 0 && function < kDateFunctionCount"},
        {"date part 10", [] { Vertica().FormatDatepart(DATEPART, static_cast<DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"no start of week", [] { Vertica().FormatStartOfWeek(DSW_INVALID); }, u"sow != Expression::DSW_INVALID"},
    });
}

TEST(VerticaDialect, TablesAreUnsegmentedAndTemporaryOnesKeepTheirRows)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"id", DT_INTEGER, 3), Column(u"name", DT_STRING, 130)};
    // The names are passed in parts and unquoted. The dialect quotes each part and joins them with
    // a dot, so the quote inside the hostile name must come out doubled.
    const QualifiedName table({TString(u"s"), TString(u"t")});
    const QualifiedName hostile({TString(u"s"), TString(kHostileName)});
    // Shared by all the expected statements, so they differ just in the words before the name and
    // after the columns. The string column has no length set and gets 255.
    const TString body = u"(\n\t\"id\" BIGINT,\n\t\"name\" VARCHAR(255)\n\t)";
    const TString permanent = u"[CREATE TABLE \"s\".\"t\" " + body + u" UNSEGMENTED ALL NODES]";
    // The commit clause stands before the segmentation clause. Without it a Vertica temporary
    // table would lose its rows at the first commit.
    const TString local =
        u"[CREATE LOCAL TEMPORARY TABLE \"s\".\"t\" " + body + u" ON COMMIT PRESERVE ROWS UNSEGMENTED ALL NODES]";
    const TString global =
        u"[CREATE GLOBAL TEMPORARY TABLE \"s\".\"t\" " + body + u" ON COMMIT PRESERVE ROWS UNSEGMENTED ALL NODES]";
    const TString quotedHostile =
        u"[CREATE TABLE \"s\".\"x\"\"]; DROP TABLE t; --\" " + body + u" UNSEGMENTED ALL NODES]";
    // The two flags are temporary and global, in that order. Global matters when temporary is set
    // as well, so false with true gives the permanent statement. The cases take character
    // pointers, which is why the expected texts are named locals that live until the call returns.
    ExpectCases({
        {"permanent", [&] { return Joined(Vertica().FormatCreateTable(table, false, false, columns)); },
            permanent.c_str()},
        {"global alone is permanent", [&] { return Joined(Vertica().FormatCreateTable(table, false, true, columns)); },
            permanent.c_str()},
        {"temporary", [&] { return Joined(Vertica().FormatCreateTable(table, true, false, columns)); }, local.c_str()},
        {"global temporary", [&] { return Joined(Vertica().FormatCreateTable(table, true, true, columns)); },
            global.c_str()},
        {"a hostile name", [&] { return Joined(Vertica().FormatCreateTable(hostile, false, false, columns)); },
            quotedHostile.c_str()},
    });
}

TEST(VerticaDialect, ColumnsAreWideIntegersDoublesAndNarrowStrings)
{
    // Code 2 here and code 3 in the hostile-name case both give BIGINT, so the width the column
    // asks for is not kept.
    SQL::ColumnDefinition required = Column(u"n", DT_INTEGER, 2);
    required.nullable = false;
    // The fixed length picks CHAR, and the 10 is written unchanged. Code 130 does not lead to a
    // national character type here.
    SQL::ColumnDefinition sized = Column(u"s", DT_STRING, 130);
    sized.length = 10;
    sized.fixedLength = true;
    // Precision and scale are set to show that they leave no trace: the column becomes DOUBLE
    // PRECISION, just as the single-precision one does.
    SQL::ColumnDefinition decimal = Column(u"d", DT_REAL, 131);
    decimal.precision = 10;
    decimal.scale = 2;
    ExpectCases({
        {"a small integer", [&] { return Vertica().FormatColumnDefinition(required); }, u"\"n\" BIGINT NOT NULL"},
        {"a decimal", [&] { return Vertica().FormatColumnDefinition(decimal); }, u"\"d\" DOUBLE PRECISION"},
        {"a single", [] { return Vertica().FormatColumnDefinition(Column(u"f", DT_REAL, 4)); },
            u"\"f\" DOUBLE PRECISION"},
        {"a wide fixed string", [&] { return Vertica().FormatColumnDefinition(sized); }, u"\"s\" CHAR(10)"},
        {"a date-time", [] { return Vertica().FormatColumnDefinition(Column(u"t", DT_DATETIME, 135)); },
            u"\"t\" TIMESTAMP"},
        {"a boolean", [] { return Vertica().FormatColumnDefinition(Column(u"b", DT_BOOLEAN, 11)); }, u"\"b\" BOOLEAN"},
        {"a date", [] { return Vertica().FormatColumnDefinition(Column(u"d", DT_DATE, 133)); }, u"\"d\" DATE"},
        {"a hostile name", [] { return Vertica().FormatColumnDefinition(Column(kHostileName, DT_INTEGER, 3)); },
            u"\"x\"\"]; DROP TABLE t; --\" BIGINT"},
        {"a back-quoted hostile name",
            [] { return Vertica().FormatColumnDefinition(Column(kHostileBackQuoteName, DT_STRING, 129)); },
            u"\"x`]; DROP TABLE t; --\" VARCHAR(255)"},
    });
    // A column of unknown type is refused, so no statement with a guessed type can be written.
    ExpectRefusals({
        {"an unknown value type", [] { Vertica().FormatColumnDefinition(Column(u"u", DT_UNKNOWN, 0)); }, nullptr, 14},
    });
}

TEST(VerticaDialect, SelectIntoWritesEveryAmountAsARowLimit)
{
    // Fixes every clause and the target, so that the cases using it differ in the amount and its
    // unit alone.
    auto into = [](double top, SortUnits units) {
        return Joined(Vertica().FormatSelectInto(
            u"a", {TString(u"a")}, u"\"t\"", u"a > 1", nullptr, nullptr, u"a", top, units, u"\"T\""));
    };
    // The bracket that Joined opens is left unclosed here. Each expected text below adds its own
    // limit, or none, and then the closing bracket.
    const TString head =
        u"[SELECT a\nINTO LOCAL TEMPORARY TABLE \"T\" ON COMMIT PRESERVE ROWS\nFROM \"t\"\nWHERE a > 1\nORDER BY a";
    const TString limit10 = head + u"\nLIMIT 10]", unlimited = head + u"]", limit2 = head + u"\nLIMIT 2]",
                  limit12 = head + u"\nLIMIT 12]", limit7 = head + u"\nLIMIT 7]";
    // FormatSelectInto writes the target as it is given, so a raw name has to go through
    // QuoteIdentifier first.
    const TString hostileTarget = Vertica().QuoteIdentifier(TString(kHostileName));
    // The fraction of an amount is dropped: 10.9 gives LIMIT 10 and 2.9 percent gives LIMIT 2. The
    // unit has no effect on the text, and -1 means no limit.
    ExpectCases({
        {"10.9 rows", [&] { return into(10.9, ST_RECORDS); }, limit10.c_str()},
        {"no limit", [&] { return into(-1.0, ST_RECORDS); }, unlimited.c_str()},
        {"a percentage is a row count", [&] { return into(2.9, ST_PERCENT); }, limit2.c_str()},
        {"a percentage sample too", [&] { return into(12.5, ST_SAMPLE_PERCENT); }, limit12.c_str()},
        {"a record sample too", [&] { return into(7, ST_SAMPLE_RECORDS); }, limit7.c_str()},
        {"every clause, empty ones keep their keyword",
            [] {
                // A clause that is empty but not null keeps its keyword, hence the WHERE followed
                // by nothing. To leave a clause out, the caller must pass nullptr, as the next
                // case does.
                return Joined(Vertica().FormatSelectInto(
                    u"a, b", {}, u"\"t\"", u"", u"a, b", u"COUNT(*) > 1", u"a", -1.0, ST_RECORDS, u"\"T\""));
            },
            u"[SELECT a, b\nINTO LOCAL TEMPORARY TABLE \"T\" ON COMMIT PRESERVE ROWS\nFROM \"t\"\nWHERE \nGROUP BY a, "
            u"b\nHAVING COUNT(*) > 1\nORDER BY a]"},
        {"no target, no INTO",
            [] {
                return Joined(Vertica().FormatSelectInto(
                    u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, 3, ST_RECORDS, nullptr));
            },
            u"[SELECT a\nFROM \"t\"\nLIMIT 3]"},
        {"no select list, no SELECT",
            [] {
                // With a null select list the text begins with the line break that precedes FROM,
                // so a caller who adds its own SELECT needs no separator.
                return Joined(Vertica().FormatSelectInto(
                    nullptr, {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, nullptr));
            },
            u"[\nFROM \"t\"]"},
        {"a hostile target, quoted by the dialect",
            [&] {
                return Joined(Vertica().FormatSelectInto(
                    u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, hostileTarget.c_str()));
            },
            u"[SELECT a\nINTO LOCAL TEMPORARY TABLE \"x\"\"]; DROP TABLE t; --\" ON COMMIT PRESERVE ROWS\nFROM \"t\"]"},
    });
    std::vector<Refusal> refusals;
    // Negative infinity also fails the range condition but is expected to fail the finite one, so
    // that check has to come first. -5 is finite and is neither a count nor the -1 that stands for
    // no limit. 2147483648 is 2 to the power 31, one more than a signed 32-bit integer holds.
    const std::pair<double, const char16_t *> limits[] = {{std::nan(""), u"std::isfinite(top)"},
        {std::numeric_limits<double>::infinity(), u"std::isfinite(top)"},
        {-std::numeric_limits<double>::infinity(), u"std::isfinite(top)"}, {-5.0, u"top >= 0 || top == -1.0"},
        {2147483648.0, u"top fits a 32-bit integer"}};
    // Four units by five limits make 20 refusals, so no unit may skip the checks on the amount.
    for (const SortUnits units : {ST_PERCENT, ST_RECORDS, ST_SAMPLE_PERCENT, ST_SAMPLE_RECORDS}) {
        // The lambda outlives this iteration, so it copies what it needs. The amount is captured
        // as top = top because C++17 does not let a lambda capture a structured binding directly.
        for (const auto &[top, expression] : limits)
            refusals.push_back({"a limit out of range", [into, top = top, units] { into(top, units); }, expression});
    }
    ExpectRefusals(refusals);
}

TEST(VerticaDialect, StatementsAndPredicates)
{
    // FormatDropTable writes its argument unchanged, so the names are quoted beforehand.
    // FormatKillSession differs: it takes the raw session id and makes the literal itself.
    const TString hostile = Vertica().QuoteIdentifier(TString(kHostileName));
    const TString hostileBackQuote = Vertica().QuoteIdentifier(TString(kHostileBackQuoteName));
    // An empty session id gives an empty text, which the caller must not run as a statement. The
    // <=> operator is an equality that treats two NULLs as equal. The last argument of
    // FormatIsDistinct asks for that equality when true and for its negation when false.
    ExpectCases({
        {"drop with its dependants", [&] { return Joined(Vertica().FormatDropTable(hostile)); },
            u"[DROP TABLE \"x\"\"]; DROP TABLE t; --\" CASCADE]"},
        {"drop a back-quoted name", [&] { return Joined(Vertica().FormatDropTable(hostileBackQuote)); },
            u"[DROP TABLE \"x`]; DROP TABLE t; --\" CASCADE]"},
        {"explain", [] { return Joined(Vertica().FormatExplainPlan(TString(u"SELECT 1"))); },
            u"[EXPLAIN VERBOSE SELECT 1]"},
        {"close a session", [] { return Vertica().FormatKillSession(TString(u"node-1:0x1f")); },
            u"SELECT CLOSE_SESSION('node-1:0x1f')"},
        {"a session id that tries to end the literal stays one literal",
            [] { return Vertica().FormatKillSession(TString(u"x'); SELECT 1; --")); },
            u"SELECT CLOSE_SESSION('x''); SELECT 1; --')"},
        {"no session, no statement", [] { return Vertica().FormatKillSession(TString()); }, u""},
        {"is not null", [] { return Vertica().FormatIsNotNull(TString(u"a")); }, u"(NOT a IS NULL)"},
        {"not distinct", [] { return Vertica().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, true); },
            u"(a <=> b)"},
        {"distinct", [] { return Vertica().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, false); },
            u"(NOT (a <=> b))"},
        {"true", [] { return Vertica().FormatTrueFalse(true); }, u"TRUE"},
        {"false", [] { return Vertica().FormatTrueFalse(false); }, u"FALSE"},
    });
}

TEST(VerticaDialect, LiteralsArePlainEscapedOrUnicodeEscaped)
{
    // Takes the path of data values, which can choose the U&'' form. The cases that call
    // QuoteStringLiteral directly show the plain and the E'' forms.
    auto text = [](const TString &value) { return Vertica().FormatDataValue(DataValue(Collation(), value)); };
    // QuoteStringLiteral turns to an E'' literal once a control character or a backslash occurs,
    // and doubles apostrophes in either form. FormatDataValue keeps that quoting for printable
    // ASCII and otherwise writes U&'' with four upper-case hex digits, so a line break is \n in
    // the one and \000A in the other. Texts with a NUL are built with their length, since a bare
    // pointer would end there. The seconds of a date-time carry six decimals, so 0.25 is written
    // .250000.
    ExpectCases({
        {"a quote is doubled in a plain literal", [] { return Vertica().QuoteStringLiteral(TString(u"O'Neil")); },
            u"'O''Neil'"},
        {"a tab makes an E literal", [] { return Vertica().QuoteStringLiteral(TString(u"a\tb")); }, u"E'a\\tb'"},
        {"a lone backslash", [] { return Vertica().QuoteStringLiteral(TString(u"\\")); }, u"E'\\\\'"},
        {"code 1 in octal", [] { return Vertica().QuoteStringLiteral(TString(u"\u0001")); }, u"E'\\001'"},
        {"each control its letter", [] { return Vertica().QuoteStringLiteral(TString(u"\b\n\f\r")); },
            u"E'\\b\\n\\f\\r'"},
        {"a NUL in octal", [] { return Vertica().QuoteStringLiteral(TString(u"a\0b", 3)); }, u"E'a\\000b'"},
        {"a quote beside an escape", [] { return Vertica().QuoteStringLiteral(TString(u"'\n")); }, u"E'''\\n'"},
        {"empty", [] { return Vertica().QuoteStringLiteral(TString()); }, u"''"},
        {"the canary's end of literal", [] { return Vertica().QuoteStringLiteral(TString(u"'; DROP TABLE t; --")); },
            u"'''; DROP TABLE t; --'"},
        {"printable ASCII as the dialect quotes it", [&] { return text(TString(u"it's")); }, u"'it''s'"},
        {"a backslash in printable ASCII: an E literal", [&] { return text(TString(u"a\\b")); }, u"E'a\\\\b'"},
        {"é as its code, a quote doubled", [&] { return text(TString(u"caf\u00e9's")); }, u"U&'caf\\00E9''s'"},
        {"a surrogate pair as two codes", [&] { return text(TString(u"\U0001F600")); }, u"U&'\\D83D\\DE00'"},
        {"a lone surrogate", [&] { return text(TString(u"\xD83D")); }, u"U&'\\D83D'"},
        {"a backslash beside non-ASCII", [&] { return text(TString(u"\\\u00e9")); }, u"U&'\\\\\\00E9'"},
        {"controls and DEL as codes", [&] { return text(TString(u"a\nb\u007f")); }, u"U&'a\\000Ab\\007F'"},
        {"a NUL as its code", [&] { return text(TString(u"\0", 1)); }, u"U&'\\0000'"},
        {"empty text", [&] { return text(TString()); }, u"''"},
        {"true", [] { return Vertica().FormatDataValue(DataValue(true)); }, u"TRUE"},
        {"a date", [] { return Vertica().FormatDataValue(DataValue(DateTime(2020, 1, 31), DT_DATE)); },
            u"(DATE '2020-01-31')"},
        {"a date-time", [] { return Vertica().FormatDataValue(DataValue(DateTime(2020, 1, 31, 13, 45, 7, 0.25))); },
            u"(TIMESTAMP '2020-01-31 13:45:07.250000')"},
    });
}

TEST(VerticaDialect, MangledNamesAreLowerCaseAsciiWithinTheLimit)
{
    // Sixteen times é, which mangling writes as the four characters 00e9. That makes 64
    // characters, one more than the limit of 63.
    TString sixteen;
    TString fifteenCodes;
    for (int index = 0; index < 16; ++index) {
        sixteen.push_back(u'\u00e9');
        // Adds codes for the first 15 letters only, which gives the 60 characters that can survive
        // the cut.
        fifteenCodes += index < 15 ? u"00e9" : u"";
    }
    // The leading underscore and 15 codes make 61 characters. A sixteenth code would make 65, and
    // a code is dropped whole, never split, so two places stay unused.
    const TString cutSixteen = u"_" + fifteenCodes;
    // The input is 012 and 15 letters, which would fill exactly 3 + 60 = 63 places. The underscore
    // put before the digit makes it 64, so the last code goes and 4 + 56 = 60 characters remain.
    const TString cutAfterPrefix = u"_012" + fifteenCodes.left(14 * 4);
    // A code counts as part of the name when the first character is checked: é at the start
    // becomes 00e9, begins with a digit and so gets an underscore, as 1st does.
    ExpectCases({
        {"lower case", [] { return Vertica().MangleIdentifier(TString(u"OrderID")); }, u"orderid"},
        {"non-ASCII as its code", [] { return Vertica().MangleIdentifier(TString(u"Stra\u00dfe")); }, u"stra00dfe"},
        {"a leading code that is a digit", [] { return Vertica().MangleIdentifier(TString(u"\u00e9t\u00e9")); },
            u"_00e9t00e9"},
        {"blanks and quotes", [] { return Vertica().MangleIdentifier(TString(u"a b\"c")); }, u"a_b_c"},
        {"a leading digit", [] { return Vertica().MangleIdentifier(TString(u"1st")); }, u"_1st"},
        {"cut before the encoding that would pass 63", [&] { return Vertica().MangleIdentifier(sixteen); },
            cutSixteen.c_str()},
        {"the leading '_' takes a place of the limit",
            [&] { return Vertica().MangleIdentifier(u"012" + sixteen.left(15)); }, cutAfterPrefix.c_str()},
    });
    // These names check the bound and the case without an exact text: digits followed by codes,
    // codes alone, and 70 plain letters, where no code is involved in the cut.
    for (const TString &name : {TString(u"012") + sixteen, sixteen + sixteen, TString(70, u'a')}) {
        const TString mangled = Vertica().MangleIdentifier(name);
        // An upper bound and not an equality, because dropping a whole code can leave up to three
        // places unused.
        EXPECT_LE(mangled.size(), 63u) << mangled.toUtf8();
        EXPECT_EQ(mangled, mangled.toLower());
    }
}

TEST(VerticaDialect, TheSessionLocaleGivesItsCollation)
{
    struct LocaleCase
    {
        const char *name;
        TString locale;
        Collation expected;
    };
    // The fallback for a locale that is unknown, empty or overlong. The lookup returns it and
    // raises no error.
    const Collation english(TString(u"LEN_RUS"));
    // The suffix @collation=binary decides first, with or without a locale before it, and it is
    // matched with its case: @Collation=Binary does not count. After any other suffix the part
    // before the @ is looked up, so de_DE@collation=phonebook gives the same collation as de_DE.
    const LocaleCase cases[] = {
        {"binary", TString(u"en_US@collation=binary"), Collation(TString(u"binary"), Collation::CaseDefault)},
        {"binary without a locale", TString(u"@collation=binary"), Collation(TString(u"binary"))},
        {"German", TString(u"de_DE"), Collation(TString(u"LDE_RDE"))},
        {"another collation: the locale decides", TString(u"de_DE@collation=phonebook"),
            Collation(TString(u"LDE_RDE"))},
        {"a collation of another case", TString(u"de_DE@Collation=Binary"), Collation(TString(u"LDE_RDE"))},
        {"unknown", TString(u"xx_YY"), english},
        {"empty", TString(), english},
        {"10,000 characters", TString(10000, u'e'), english},
    };
    for (const LocaleCase &localeCase : cases) {
        // Names the case in a failure message, as the checks in the loop share the same lines.
        SCOPED_TRACE(localeCase.name);
        const Collation collation = Vertica().GetCollationForLocale(localeCase.locale);
        // Compared by name first, so that a failure prints readable text. The check after it
        // covers the rest of the collation.
        EXPECT_EQ(collation.GetName().toUtf8(), localeCase.expected.GetName().toUtf8());
        EXPECT_EQ(collation, localeCase.expected);
    }
}

} // namespace VerticaDialectTests
