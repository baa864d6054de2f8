// The BigQuery dialects: their instances and record, and what they write, construct by construct.
// There is no BigQuery here: the texts are transcribed from what the dialects are to write, and
// names and literals from outside are read back with BigQuery's own quoting rules.
#include "connectors/bigquery/BigQueryDialect.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/BigQueryTokens.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace BigQueryDialectTests {

using namespace DialectCases;
using Expression::Type;

// The pair of flags picks the object: Legacy() and Legacy(true) are different instances, and
// repeated calls with the same pair return the same one. The reference stays usable after the call
// because it refers to a singleton, not to a temporary.
const BigQueryBQLDialect &Legacy(bool joinEach = false, bool groupEach = false)
{
    return *BigQueryBQLDialect::Singleton(joinEach, groupEach);
}

const BigQuerySQLDialect &Standard()
{
    return *BigQuerySQLDialect::Singleton();
}

// Takes the components by value and moves them on, so a braced list of TString can be written in
// the middle of a case.
QualifiedName Name(std::vector<TString> components)
{
    return QualifiedName(std::move(components));
}

// The token readers return std::u16string while the dialects return TString; bringing both to
// UTF-8 lets gtest compare them and print a mismatch as readable text.
std::string Utf8(const std::u16string &text)
{
    return TString(text).toUtf8();
}

// What the legacy dialect's select writes of every clause, with the limit and target given.
TString LegacySelect(const BigQueryBQLDialect &dialect, double top, SortUnits units, const char16_t *target = nullptr)
{
    // The arguments after the column list are the FROM, WHERE, GROUP BY, HAVING and ORDER BY
    // texts. "unused" must not turn up in the result: the expected texts below don't contain it.
    // The call returns a list of statements, and front() takes the first. A top of -1.0 stands for
    // no limit.
    return dialect
        .FormatSelectInto(
            u"a", {TString(u"unused")}, u"[d.t]", u"b > 1", u"a", u"COUNT(*) > 1", u"a", top, units, target)
        .front();
}

TEST(BigQueryDialect, EachPairOfFlagsHasItsOwnInstanceWhateverThreadAskedFirst)
{
    // 64 threads ask at once, the four pairs mixed: each pair's instance is built once, with its own
    // flags, whichever pair came first.
    std::vector<const BigQueryBQLDialect *> seen(64, nullptr);
    // A starting gate. Without it the first threads could finish before the last ones exist, and
    // the calls to Singleton would hardly overlap.
    std::atomic<bool> start{false};
    std::vector<std::thread> threads;
    // The vector has its 64 elements from the start and never grows here, so each thread can write
    // its own element without a lock.
    for (size_t index = 0; index < seen.size(); ++index) {
        // index is captured by value because the loop changes it while the threads run. The rest
        // is captured by reference, which holds because the threads are joined before these locals
        // go away.
        threads.emplace_back([&, index] {
            while (!start)
                std::this_thread::yield();
            // Bit 0 of the index is joinEach and bit 1 is groupEach. Index 6 is binary 110, so it
            // asks for (false, true), the same pair as index 2.
            seen[index] = BigQueryBQLDialect::Singleton((index & 1) != 0, (index & 2) != 0);
        });
    }
    start = true;
    // The joins must come before seen is read: they make the threads' writes visible here. A
    // std::thread destroyed while still joinable would also end the program.
    for (std::thread &thread : threads)
        thread.join();
    for (size_t index = 0; index < seen.size(); ++index) {
        ASSERT_NE(seen[index], nullptr);
        // The remainder by 4 keeps the two flag bits, so index 63 is compared with index 3, which
        // asked for the same pair.
        EXPECT_EQ(seen[index], seen[index % 4]);
    }
    for (size_t pair = 0; pair < 4; ++pair) {
        SCOPED_TRACE(pair);
        const bool joinEach = (pair & 1) != 0;
        const bool groupEach = (pair & 2) != 0;
        // Compares each pair with those before it, 0 + 1 + 2 + 3 = 6 comparisons, which covers
        // every combination of the four instances once.
        for (size_t other = 0; other < pair; ++other)
            EXPECT_NE(seen[pair], seen[other]);
        EXPECT_EQ(BigQueryBQLDialect::Singleton(joinEach, groupEach), seen[pair]);
        // Distinct addresses alone wouldn't show that an instance got the right flags, so the
        // flags are also read off the text it writes: joinEach here, groupEach in the select
        // below.
        EXPECT_EQ(seen[pair]->FormatJoin(TString(u"a"), TString(u"b"), JT_LEFT_OUTER, TString(u"c")).toUtf8(),
            joinEach ? "a\n  LEFT JOIN EACH b ON c" : "a\n  LEFT JOIN b ON c");
        const TString select = LegacySelect(*seen[pair], -1.0, ST_RECORDS);
        // "GROUP EACH BY" doesn't contain "GROUP BY", so the two checks together demand exactly
        // one of the spellings.
        EXPECT_EQ(select.contains(u"\nGROUP EACH BY a"), groupEach) << select.toUtf8();
        EXPECT_EQ(select.contains(u"\nGROUP BY a"), !groupEach) << select.toUtf8();
    }
    // The casts bring both sides to the common base, so that pointers to different dialect classes
    // can be compared. seen[0] is the instance with both flags off.
    EXPECT_NE(static_cast<const BaseDialect *>(seen[0]), BigQueryDialect::Singleton());
    EXPECT_NE(static_cast<const BaseDialect *>(seen[0]), BigQuerySQLDialect::Singleton());
    EXPECT_EQ(BigQuerySQLDialect::Singleton(), &Standard());
    EXPECT_EQ(BigQueryDialect::Singleton(), BigQueryDialect::Singleton());
}

TEST(BigQueryDialect, TheSharedRecordHoldsBigQuerysValues)
{
    using GenericODBC::TypeConversionPair;
    const GenericODBC::DialectProperties &record = BigQueryDialect::GetProperties();
    // Compares addresses, not contents: every caller gets a reference to one record, so a change
    // made through it would reach all the dialects that read it.
    EXPECT_EQ(&record, &BigQueryDialect::GetProperties());
    EXPECT_EQ(record.leadCode, 1u);
    EXPECT_TRUE(record.leadFlag);
    EXPECT_EQ(record.maxIdentifierLength, 254);
    EXPECT_EQ(record.identifierQuote.toUtf8(), "\"");
    EXPECT_TRUE(record.spareText.empty());
    EXPECT_EQ(record.identifierChars.toUtf8(), "_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_TRUE(record.flag1 && !record.flag2 && !record.flag3 && record.flag4);
    // These are 25 values: 0 to 9, 14 to 24 and 41 to 44. The dialects' GetSupportedAggTypes()
    // must report the same number further down.
    EXPECT_EQ(record.supportedAggregations,
        (std::set<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44}));
    // The size is checked along with two sampled members. Standard SQL's own copy has two entries
    // fewer, 24.
    EXPECT_EQ(record.capabilities.size(), 26u);
    EXPECT_EQ(record.capabilities.count(1406951231) + record.capabilities.count(1911598980), 2u);
    EXPECT_EQ(
        record.secondaryCapabilities, (std::set<uint32_t>{1156474453, 2095811703, 767024100, 2142530211, 710379188}));
    EXPECT_EQ(record.codeSet, (std::set<int32_t>{0, 1, 2, 8, 11, 12, 20, 21, 23, 24}));
    EXPECT_EQ(record.datePartSet, (std::set<int32_t>{7}));
    EXPECT_TRUE(record.datePartSetsA[0].empty() && record.datePartSetsA[2].empty());
    EXPECT_EQ(record.datePartSetsA[1], (std::set<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Unlike the set at index 1, this one lacks 3 and 5. The sets at 0 and 2 must be empty.
    EXPECT_EQ(record.datePartSetsA[3], (std::set<uint8_t>{0, 1, 2, 4, 6, 7, 8, 9}));
    EXPECT_EQ(record.datePartSetB, (std::set<uint8_t>{4}));
    EXPECT_TRUE(record.extraSetA.empty() && record.extraSetB.empty() && record.datePartSetC.empty());
    EXPECT_EQ(record.typeConversions.size(), 15u);
    // A pair is directional, source and target, so both directions between Bool and Str are
    // checked separately.
    EXPECT_EQ(record.typeConversions.count(TypeConversionPair(Type::Bool, Type::Str)), 1u);
    EXPECT_EQ(record.typeConversions.count(TypeConversionPair(Type::Str, Type::Bool)), 1u);
    EXPECT_EQ(record.typeConversions.count(TypeConversionPair(Type::DateTime, Type::Bool)), 0u);
    EXPECT_EQ(record.secondaryTypeConversions.size(), 12u);
    // The secondary table isn't just a shorter copy to be taken for the first: Bool to Str is in
    // the first and must be missing here.
    EXPECT_EQ(record.secondaryTypeConversions.count(TypeConversionPair(Type::Bool, Type::Str)), 0u);
    EXPECT_EQ(record.secondaryTypeConversions.count(TypeConversionPair(Type::DateTime, Type::DateTime)), 1u);
    EXPECT_EQ(record.odbcConversions.size(), 186u);
    // The table has 186 pairs, so it is sampled: its size, seven pairs it must hold and five it
    // must not. Order within a pair matters.
    const std::pair<int32_t, int32_t> held[] = {{1, -2}, {12, 11}, {3, -5}, {-5, -7}, {-7, -4}, {11, -3}, {-2, -4}};
    const std::pair<int32_t, int32_t> absent[] = {{2, -7}, {4, -4}, {11, 2}, {-4, 4}, {9, 9}};
    for (const auto &pair : held)
        EXPECT_EQ(record.odbcConversions.count(pair), 1u) << pair.first << " to " << pair.second;
    for (const auto &pair : absent)
        EXPECT_EQ(record.odbcConversions.count(pair), 0u) << pair.first << " to " << pair.second;
    EXPECT_EQ(record.odbcTypeOf, (std::map<uint8_t, int32_t>{{2, 8}, {3, -5}, {4, 12}, {5, 11}}));
    EXPECT_EQ(record.smallSetA, (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(record.smallSetB, (std::set<int32_t>{0, 1}));
    EXPECT_EQ(record.topStyle, 2);

    // The three dialects are unrelated pointer types to the compiler, and a braced list in a
    // range-for needs one element type, hence the casts to the shared base.
    for (const GenericODBCDetectedDialect *dialect : {static_cast<const GenericODBCDetectedDialect *>(&Legacy()),
             static_cast<const GenericODBCDetectedDialect *>(&Standard()),
             static_cast<const GenericODBCDetectedDialect *>(BigQueryDialect::Singleton())}) {
        EXPECT_EQ(dialect->GetClass().toUtf8(), TString(BigQueryConstants::valueClassAttr).toUtf8());
        // The expected version is a default-constructed VersionNumber, so none of the dialects may
        // report a particular server version.
        EXPECT_EQ(dialect->GetVersion(), VersionNumber());
        EXPECT_EQ(dialect->GetSupportedAggTypes().size(), 25u);
        EXPECT_EQ(dialect->GetMaxIdentifierLength(), 254);
    }
}

TEST(BigQueryDialect, StandardSQLChangesOnlyItsOwnCopyOfTheRecord)
{
    const GenericODBC::DialectProperties &shared = BigQueryDialect::GetProperties();
    // shared is a reference to the live record and before is a copy by value; only the copy can
    // show that building the other dialects wrote to the record.
    const GenericODBC::DialectProperties before = shared;
    // Called only for their effect, which is to make sure both instances exist; the returned
    // references are dropped.
    Standard();
    Legacy(true, true);
    EXPECT_TRUE(shared == before);
    // The singletons may already have been built by an earlier test in the same process, in which
    // case before was copied afterwards. These two entries, which Standard SQL takes out of its
    // own copy, are therefore looked for in the shared record directly.
    EXPECT_EQ(shared.capabilities.count(819410668), 1u);
    EXPECT_EQ(shared.capabilities.count(1430333930), 1u);

    const GenericODBC::DialectProperties &own = Standard().GetDialectProperties();
    EXPECT_NE(&own, &shared);
    EXPECT_EQ(own.codeSet, (std::set<int32_t>{20, 21}));
    EXPECT_EQ(own.datePartSet, (std::set<int32_t>{6, 7}));
    EXPECT_EQ(own.capabilities.size(), 24u);
    // The sum is 0 only if both entries are gone; with the shared record's 26 entries that leaves
    // the 24 checked above.
    EXPECT_EQ(own.capabilities.count(819410668) + own.capabilities.count(1430333930), 0u);
    EXPECT_TRUE(own.odbcConversions.empty());
    // Starts from a copy of the shared record and makes the five known changes to it. Comparing
    // the whole record then catches a difference in a field that has no check of its own. A new
    // intended difference in Standard SQL has to be added here too.
    GenericODBC::DialectProperties expected = shared;
    expected.codeSet = {20, 21};
    expected.datePartSet = {6, 7};
    expected.capabilities.erase(819410668);
    expected.capabilities.erase(1430333930);
    expected.odbcConversions.clear();
    EXPECT_TRUE(own == expected);

    // Equal contents are asked for here, not the same address, so these dialects may hold the
    // record either way.
    EXPECT_TRUE(Legacy(true, true).GetDialectProperties() == shared);
    EXPECT_TRUE(BigQueryDialect::Singleton()->GetDialectProperties() == shared);
}

TEST(BigQueryDialectCases, NamesAreOneTokenInEitherQuoting)
{
    // The lambdas below capture this local by reference, so it has to outlive the ExpectCases
    // call.
    const QualifiedName table = Name({TString(u"d"), TString(u"t")});
    // Each row has a label, a call and the text wanted. In Standard SQL a back quote or backslash
    // gets a backslash, and control characters become escapes, a tab being \011 in octal. Legacy
    // brackets leave both as they are. A project goes into the first component's quotes in
    // Standard SQL, `p.d`.`t`, and before a colon in legacy SQL, [p:d.t]. An empty project adds
    // neither name nor separator.
    ExpectCases({
        {"empty qualified name, legacy", [] { return Legacy().QuoteQualifiedName(QualifiedName()); }, u"[]"},
        {"empty qualified name, standard", [] { return Standard().QuoteQualifiedName(QualifiedName()); }, u""},
        {"qualified name, legacy",
            [] {
                // Legacy SQL puts one pair of brackets around the whole path and leaves the dots
                // inside.
                return Legacy().QuoteQualifiedName(Name({TString(u"a"), TString(u"b"), TString(u"c")}));
            },
            u"[a.b.c]"},
        {"qualified name, standard",
            [] {
                // Standard SQL quotes each component on its own and joins them with dots outside
                // the quotes.
                return Standard().QuoteQualifiedName(Name({TString(u"a"), TString(u"b"), TString(u"c")}));
            },
            u"`a`.`b`.`c`"},
        {"qualified name, the base", [&] { return BigQueryDialect::Singleton()->QuoteQualifiedName(table); }, u"[d.t]"},
        {"name, legacy", [] { return Legacy(true, true).QuoteIdentifier(TString(u"Order Total")); }, u"[Order Total]"},
        {"back quote, legacy", [] { return Legacy().QuoteIdentifier(TString(u"a`b")); }, u"[a`b]"},
        {"backslash, legacy", [] { return Legacy().QuoteIdentifier(TString(u"a\\b")); }, u"[a\\b]"},
        {"back quote, standard", [] { return Standard().QuoteIdentifier(TString(u"a`b")); }, u"`a\\`b`"},
        {"backslash, standard", [] { return Standard().QuoteIdentifier(TString(u"a\\b")); }, u"`a\\\\b`"},
        {"closing bracket, standard", [] { return Standard().QuoteIdentifier(TString(u"a]b")); }, u"`a]b`"},
        {"line feed and tab, standard", [] { return Standard().QuoteIdentifier(TString(u"a\nb\tc")); },
            u"`a\\nb\\011c`"},
        {"hostile name, standard", [] { return Standard().QuoteIdentifier(TString(kHostileName)); },
            u"`x\"]; DROP TABLE t; --`"},
        {"hostile back-quoted name, standard",
            [] { return Standard().QuoteIdentifier(TString(kHostileBackQuoteName)); }, u"`x\\`]; DROP TABLE t; --`"},
        {"hostile component, standard",
            [] {
                // Escaping works per component: the back quote in the second name is escaped
                // inside its own quotes and leaves `d` untouched.
                return Standard().QuoteQualifiedName(Name({TString(u"d"), TString(kHostileBackQuoteName)}));
            },
            u"`d`.`x\\`]; DROP TABLE t; --`"},
        {"project, legacy", [&] { return Legacy().QuoteIdentifierWithProject(TString(u"p"), table); }, u"[p:d.t]"},
        {"project, standard", [&] { return Standard().QuoteIdentifierWithProject(TString(u"p"), table); },
            u"`p.d`.`t`"},
        {"no project, legacy", [&] { return Legacy().QuoteIdentifierWithProject(TString(), table); }, u"[d.t]"},
        {"no project, standard", [&] { return Standard().QuoteIdentifierWithProject(TString(), table); }, u"`d`.`t`"},
        {"project of an empty name, legacy",
            [] { return Legacy().QuoteIdentifierWithProject(TString(u"p"), QualifiedName()); }, u"[p:]"},
        {"project with a back quote, standard",
            [&] { return Standard().QuoteIdentifierWithProject(TString(u"p`x"), table); }, u"`p\\`x.d`.`t`"},
    });
}

TEST(BigQueryDialectCases, HostileNamesReadBackAsThemselves)
{
    // The name x\` shows why backslashes need escaping as well as quotes. If only the quote were
    // escaped, the text would be x\\`, which reads as an escaped backslash followed by a closing
    // quote, and the rest would fall outside the name. With both escaped it is x\\\`.
    const TString names[] = {TString(kHostileName), TString(kHostileBackQuoteName), TString(u"a`b"), TString(u"a\\b"),
        TString(u"a]b"), TString(u"\\`"), TString(u"`"), TString(u"\\"), TString(u"x\\` OR 1=1 --"),
        TString(u"line\nfeed\r\t")};
    for (const TString &name : names) {
        SCOPED_TRACE(name.toUtf8());
        // A harmless component stands first, so that a name breaking out of its quotes changes the
        // number of components or the last one.
        const TString quoted = Standard().QuoteQualifiedName(Name({TString(u"d"), name}));
        const auto components = BigQueryTokens::ReadBackQuotedPath(quoted);
        ASSERT_TRUE(components) << quoted.toUtf8();
        ASSERT_EQ(components->size(), 2u);
        EXPECT_EQ(Utf8(components->back()), name.toUtf8());
        const auto projected = BigQueryTokens::ReadBackQuotedPath(
            Standard().QuoteIdentifierWithProject(name, Name({TString(u"d"), TString(u"t")})));
        ASSERT_TRUE(projected);
        // The project shares the quotes of the first component, so the reader gives back a single
        // component, the hostile name followed by ".d".
        EXPECT_EQ(Utf8(projected->front()), (name + u".d").toUtf8());
        // Brackets have no escape for their own closing sign, and the legacy dialect refuses such
        // names; WhatCannotBeWrittenIsRefused covers them.
        if (name.contains(u']'))
            continue;
        const auto inside = BigQueryTokens::ReadBracketedName(Legacy().QuoteQualifiedName(Name({TString(u"d"), name})));
        ASSERT_TRUE(inside);
        // The whole path sits in one pair of brackets, so it is read back as one text, dot
        // included, not as two components.
        EXPECT_EQ(Utf8(*inside), (u"d." + name).toUtf8());
    }
}

TEST(BigQueryDialectCases, StringLiteralsEscapeWithBackslashes)
{
    // Line feed and carriage return have short escapes; other control characters become a
    // backslash and three octal digits. The unit separator 0x1f is 31 = 3 * 8 + 7, so it is
    // written \037. The fixed width keeps a digit that follows from being read as part of the
    // escape. The row with NUL gives the length 4, since a text taken from the bare pointer would
    // end at the NUL. Double quotes, placeholders and accented letters pass unchanged.
    ExpectCases({
        {"a quote, a backslash, a tab and a line feed", [] { return Legacy().QuoteStringLiteral(TString(u"'\\\t\n")); },
            u"'\\'\\\\\\011\\n'"},
        {"the same, standard", [] { return Standard().QuoteStringLiteral(TString(u"'\\\t\n")); }, u"'\\'\\\\\\011\\n'"},
        {"carriage return and bell", [] { return Legacy().QuoteStringLiteral(TString(u"\r\a")); }, u"'\\r\\007'"},
        {"NUL and unit separator",
            [] { return Standard().QuoteStringLiteral(TString(std::u16string(u"a\0b\x1f", 4))); }, u"'a\\000b\\037'"},
        {"space, double quote, placeholders and accents",
            [] { return Standard().QuoteStringLiteral(TString(u" \"%1\" \u00e9\U0001F600")); },
            u"' \"%1\" \u00e9\U0001F600'"},
        {"empty", [] { return Legacy().QuoteStringLiteral(TString()); }, u"''"},
        {"a literal value, legacy", [] { return Legacy().FormatDataValue(DataValue(Collation(), TString(u"it's"))); },
            u"'it\\'s'"},
        {"a literal value, standard",
            [] { return Standard().FormatDataValue(DataValue(Collation(), TString(u"C:\\n"))); }, u"'C:\\\\n'"},
    });
}

TEST(BigQueryDialectCases, EveryFormatterWritesTextsTheServerReadsBackWhole)
{
    // The mix covers characters that end a literal, start an escape or can't stand in it raw,
    // alone and next to each other. A backslash followed by a quote matters most: escaping just
    // one of the two would close the literal early. The text with NUL is built with its length, 3,
    // so that it isn't cut at its first character.
    const TString texts[] = {TString(u"'"), TString(u"\\"), TString(u"\n"), TString(u"\\'); DROP TABLE t; --"),
        TString(u"a'b\\c\nd\re\tf"), TString(std::u16string(u"\0\x01\x7f", 3)), TString(kHostileName),
        TString(kHostileBackQuoteName), TString(u"\\\\'"), TString(u"\u00e9 \U0001F600")};
    // Called through BaseDialect pointers, so the formatter each instance really uses is the one
    // tested, for both flag settings and the base's own instance too.
    const BaseDialect *dialects[] = {&Legacy(), &Legacy(true, true), &Standard(), BigQueryDialect::Singleton()};
    for (const BaseDialect *dialect : dialects) {
        for (const TString &text : texts) {
            SCOPED_TRACE(text.toUtf8());
            const TString literal = dialect->FormatDataValue(DataValue(Collation(), text));
            const std::optional<std::u16string> value = BigQueryTokens::ReadStringLiteral(literal);
            // Stops here if the text doesn't read back as a literal, because the next line
            // dereferences the optional.
            ASSERT_TRUE(value) << literal.toUtf8();
            EXPECT_EQ(Utf8(*value), text.toUtf8());
        }
    }
}

TEST(BigQueryDialectCases, MangledNamesStartWithALetter)
{
    // Each unsuitable character becomes one underscore, and a leading underscore then becomes X.
    // For "9lives" the steps are "_9lives" and "X9lives". In the hostile name the quote, bracket,
    // semicolon and blank after x give four underscores, and so do the last four characters. An
    // empty name still has to give a name, X.
    ExpectCases({
        // The platform puts '_' before a leading digit, which then becomes X.
        {"leading 9", [] { return Legacy().MangleIdentifier(TString(u"9lives")); }, u"X9lives"},
        {"leading underscore", [] { return Standard().MangleIdentifier(TString(u"_total")); }, u"Xtotal"},
        {"hyphen", [] { return Legacy().MangleIdentifier(TString(u"order-total")); }, u"order_total"},
        {"empty", [] { return Legacy().MangleIdentifier(TString()); }, u"X"},
        {"letters and digits kept", [] { return Standard().MangleIdentifier(TString(u"a9_Z")); }, u"a9_Z"},
        {"accent first", [] { return Standard().MangleIdentifier(TString(u"\u00e9t\u00e9")); }, u"Xt_"},
        {"hostile name", [] { return Legacy().MangleIdentifier(TString(kHostileName)); }, u"x____DROP_TABLE_t____"},
        {"cut to 254",
            [] {
                // The rows compare texts, so the length is turned into one. 300 letters are cut to
                // 254, the maxIdentifierLength of the record.
                return TString::number(
                    static_cast<unsigned long long>(Legacy().MangleIdentifier(TString(300, u'a')).size()));
            },
            u"254"},
    });
}

TEST(BigQueryDialectCases, LegacyJoinsWriteEachAndOnlyTheirOwnTypes)
{
    const TString a(u"[d.a]");
    const TString b(u"[d.b]");
    // EACH follows the joinEach flag alone: Legacy(false, true) writes a plain LEFT JOIN. An inner
    // join with an empty condition becomes a CROSS JOIN, which has no ON clause to fill.
    ExpectCases({
        {"inner", [&] { return Legacy().FormatJoin(a, b, JT_INNER, TString(u"x = y")); },
            u"[d.a]\n  INNER JOIN [d.b] ON x = y"},
        {"inner without a condition", [&] { return Legacy().FormatJoin(a, b, JT_INNER, TString()); },
            u"[d.a]\n  CROSS JOIN [d.b]"},
        {"left", [&] { return Legacy(false, true).FormatJoin(a, b, JT_LEFT_OUTER, TString(u"x = y")); },
            u"[d.a]\n  LEFT JOIN [d.b] ON x = y"},
        {"left, each", [&] { return Legacy(true, false).FormatJoin(a, b, JT_LEFT_OUTER, TString(u"x = y")); },
            u"[d.a]\n  LEFT JOIN EACH [d.b] ON x = y"},
        {"inner, each", [&] { return Legacy(true, true).FormatJoin(a, b, JT_INNER, TString(u"x = y")); },
            u"[d.a]\n  INNER JOIN EACH [d.b] ON x = y"},
        // Not partial SQL: the empty text the compiler's capability check keeps away.
        {"right", [&] { return Legacy(true, false).FormatJoin(a, b, JT_RIGHT_OUTER, TString(u"x = y")); }, u""},
        {"full", [&] { return Legacy().FormatJoin(a, b, JT_FULL_OUTER, TString(u"x = y")); }, u""},
        {"not a join type", [&] { return Legacy().FormatJoin(a, b, static_cast<SQLJoinType>(4), TString()); }, u""},
        {"standard, the platform's",
            [] { return Standard().FormatJoin(TString(u"`a`"), TString(u"`b`"), JT_RIGHT_OUTER, TString(u"x = y")); },
            u"`a`\n  RIGHT OUTER JOIN `b` ON x = y"},
    });
}

TEST(BigQueryDialectCases, LegacySelectsLimitGroupEachAndInsertIntoTheirTarget)
{
    const TString head(u"SELECT a\nFROM [d.t]\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a");
    // Returns a new TString, and the rows below take c_str() of it. Those temporaries live until
    // the end of the full expression, that is, until ExpectCases returns; moving the rows into a
    // variable first would leave the pointers dangling.
    auto with = [&](const char16_t *tail) { return head + tail; };
    // Row limits drop the fraction, 10.9 giving 10, while percentages keep theirs to six
    // significant digits, a third giving 33.3333. Zero is a real limit and is written; only -1.0
    // leaves the clause out. 3e9 is above 2147483647, so a signed 32-bit conversion would spoil
    // it. The blank after the limit is part of the text, and a target puts its INSERT INTO line
    // before the SELECT.
    ExpectCases({
        {"no limit", [] { return LegacySelect(Legacy(), -1.0, ST_RECORDS); }, head.c_str()},
        {"10.9 rows", [] { return LegacySelect(Legacy(), 10.9, ST_RECORDS); }, with(u"\nLIMIT 10 ").c_str()},
        {"no row", [] { return LegacySelect(Legacy(), 0.0, ST_RECORDS); }, with(u"\nLIMIT 0 ").c_str()},
        {"more rows than 32 bits hold", [] { return LegacySelect(Legacy(), 3e9, ST_RECORDS); },
            with(u"\nLIMIT 3000000000 ").c_str()},
        {"12.5 percent", [] { return LegacySelect(Legacy(), 12.5, ST_PERCENT); },
            with(u"\nLIMIT 12.5 PERCENT ").c_str()},
        {"a third percent", [] { return LegacySelect(Legacy(), 100.0 / 3.0, ST_PERCENT); },
            with(u"\nLIMIT 33.3333 PERCENT ").c_str()},
        {"group each", [] { return LegacySelect(Legacy(false, true), -1.0, ST_RECORDS); },
            u"SELECT a\nFROM [d.t]\nWHERE b > 1\nGROUP EACH BY a\nHAVING COUNT(*) > 1\nORDER BY a"},
        {"into a target", [] { return LegacySelect(Legacy(), 5.0, ST_RECORDS, u"[d.s]"); },
            (u"INSERT INTO [d.s]\n" + head + u"\nLIMIT 5 ").c_str()},
        {"select only",
            [] {
                // A clause is left out whether its text is null or empty: WHERE is passed as an
                // empty text here, the others as null.
                return Legacy()
                    .FormatSelectInto(u"1", {}, nullptr, u"", nullptr, nullptr, nullptr, -1.0, ST_RECORDS, nullptr)
                    .front();
            },
            u"SELECT 1"},
    });
}

TEST(BigQueryDialectCases, LegacyUnionsAreCommaSeparatedSelects)
{
    // In legacy SQL a comma between tables or subqueries in FROM means UNION ALL, so each query is
    // wrapped as a parenthesised select and the selects are separated by commas.
    ExpectCases({
        {"two queries, no select list",
            [] {
                // With no select list each wrapped query still needs a column, so it selects the
                // constant 1 under a fixed name.
                return Legacy().FormatUnion({TString(u"[d.a]"), TString(u"[d.b]")}, TString(), true, TString());
            },
            u"\n\n  (SELECT 1 AS [_Corvane_union_flag]\n  FROM [d.a])\n  ,\n\n  (SELECT 1 AS "
            u"[_Corvane_union_flag]\n  FROM [d.b])\n\n"},
        {"a select list",
            [] { return Legacy().FormatUnion({TString(u"[d.a]")}, TString(u"x, y"), false, TString(u"u")); },
            u"\n\n  (SELECT x, y\n  FROM [d.a])\n\n"},
        {"no query", [] { return Legacy().FormatUnion({}, TString(), true, TString()); }, u"\n\n"},
        {"standard, the platform's",
            [] {
                // Standard SQL joins the queries as they are; it neither wraps them nor adds a
                // flag column.
                return Standard().FormatUnion({TString(u"q1"), TString(u"q2")}, TString(), true, TString());
            },
            u"q1\nUNION ALL\nq2"},
    });
}

TEST(BigQueryDialectCases, ProjectQualifiersComeAndGo)
{
    // The separator is a colon in legacy SQL and a dot in Standard SQL. Removal looks for project
    // and separator together, respects case and takes out every occurrence. With an empty project
    // only the separator would be left to look for, and "p.d.t" would become "pdt", so the text
    // must come back unchanged.
    ExpectCases({
        {"qualified, legacy", [] { return Legacy().QualifyWithProject(TString(u"p"), TString(u"d")); }, u"p:d"},
        {"qualified, standard", [] { return Standard().QualifyWithProject(TString(u"p"), TString(u"d")); }, u"p.d"},
        {"removed, legacy", [] { return Legacy().RemoveProjectQualifier(TString(u"p"), TString(u"p:d.t")); }, u"d.t"},
        {"another case kept", [] { return Legacy().RemoveProjectQualifier(TString(u"p"), TString(u"P:d.t")); },
            u"P:d.t"},
        {"every occurrence",
            [] { return Legacy().RemoveProjectQualifier(TString(u"p"), TString(u"SELECT * FROM [p:d.t], [p:d.u]")); },
            u"SELECT * FROM [d.t], [d.u]"},
        {"removed, standard", [] { return Standard().RemoveProjectQualifier(TString(u"p"), TString(u"p.d.t")); },
            u"d.t"},
        {"no project takes no separator out",
            [] { return Standard().RemoveProjectQualifier(TString(), TString(u"p.d.t")); }, u"p.d.t"},
    });
}

TEST(BigQueryDialectCases, OrdersDistinctTestsAndCases)
{
    // The sort is written on the expression "a"; the alias passed beside it doesn't appear.
    ExpectCases({
        {"descending", [] { return Legacy().FormatOrderBy(TString(u"alias"), TString(u"a"), SD_DESCENDING); },
            u"a DESC"},
        {"ascending", [] { return Standard().FormatOrderBy(TString(u"alias"), TString(u"a"), SD_ASCENDING); },
            u"a ASC"},
        {"not distinct", [] { return Legacy().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, true); },
            u"(a = b)"},
        {"distinct, legacy: its joins take equality only",
            [] { return Legacy().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, false); }, u"(a != b)"},
        // Null-safe: "=" and "!=" are NULL when a side is.
        {"distinct", [] { return Standard().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, false); },
            u"(a IS DISTINCT FROM b)"},
        {"not distinct", [] { return Standard().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_DATE, true); },
            u"(a IS NOT DISTINCT FROM b)"},
        {"not distinct, the base's own instance keeps the platform's",
            [] {
                // The same null-safe test without IS NOT DISTINCT FROM: true when both sides are
                // NULL, or when neither is and they are equal.
                return BigQueryDialect::Singleton()->FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, true);
            },
            u"((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b))"},
        {"if-then-else", [] { return Legacy().GetIfThenElseFormula(Type::Date); },
            u"(CASE WHEN %1 THEN %2 ELSE %3 END)"},
        {"no if-then-else for a spatial value", [] { return Standard().GetIfThenElseFormula(Type::Spatial); }, u""},
        {"simple case of integers",
            [] {
                // The list is the tested value, then pairs of match and result, then the default
                // if one is left over. Here x is tested, (1, 'a') and (2, 'b') are the pairs and
                // 'c' is the default. Each further pair nests in the ELSE of the one before.
                return Legacy().FormatSimpleCase(Type::Str, Type::Int,
                    {TString(u"x"), TString(u"1"), TString(u"'a'"), TString(u"2"), TString(u"'b'"), TString(u"'c'")});
            },
            u"(CASE WHEN (x = 1) THEN 'a' ELSE (CASE WHEN (x = 2) THEN 'b' ELSE 'c' END) END)"},
        {"simple case of dates, the table's equality",
            [] {
                // Three entries make one pair and no default, so the result is ELSE NULL. The
                // operand type is Date, whose equality casts both sides to TIMESTAMP.
                return Standard().FormatSimpleCase(
                    Type::Int, Type::Date, {TString(u"d"), TString(u"DATE('2024-01-01')"), TString(u"1")});
            },
            u"(CASE WHEN (CAST(d AS TIMESTAMP) = CAST(DATE('2024-01-01') AS TIMESTAMP)) THEN 1 ELSE NULL END)"},
    });
}

TEST(BigQueryDialectCases, ConversionsAndTypedNulls)
{
    // Legacy SQL writes its conversion function even from Int to Int, while Standard SQL returns
    // the text untouched when the types agree. BigQuery's CAST from FLOAT64 to INT64 rounds, so
    // TRUNC comes first: 1.7 becomes 1, not 2. Text goes to FLOAT64 first because CAST doesn't
    // take '1.5' as an INT64. The rows with '%1' make sure an argument that looks like a
    // placeholder isn't filled in itself.
    ExpectCases({
        {"legacy, int to int", [] { return Legacy().AddCorvaneTypeConversion(TString(u"x"), Type::Int, Type::Int); },
            u"INTEGER(x)"},
        {"legacy, real to str", [] { return Legacy().AddCorvaneTypeConversion(TString(u"x"), Type::Real, Type::Str); },
            u"STRING(x)"},
        {"legacy, str to real", [] { return Legacy().AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::Real); },
            u"FLOAT(x)"},
        {"legacy, str to datetime",
            [] { return Legacy().AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::DateTime); },
            u"TIMESTAMP(x)"},
        {"legacy, to bool", [] { return Legacy().AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::Bool); },
            u"x"},
        {"legacy, to date", [] { return Legacy().AddCorvaneTypeConversion(TString(u"x"), Type::DateTime, Type::Date); },
            u"x"},
        {"legacy, a placeholder text",
            [] { return Legacy().AddCorvaneTypeConversion(TString(u"'%1'"), Type::Int, Type::Str); }, u"STRING('%1')"},
        {"standard, same type", [] { return Standard().AddCorvaneTypeConversion(TString(u"x"), Type::Int, Type::Int); },
            u"x"},
        {"standard, str to int",
            [] { return Standard().AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::Int); },
            u"CAST(CAST(x AS FLOAT64) AS INT64)"},
        {"standard, real to int",
            [] { return Standard().AddCorvaneTypeConversion(TString(u"x"), Type::Real, Type::Int); },
            u"CAST(TRUNC(x) AS INT64)"},
        {"standard, bool to int",
            [] { return Standard().AddCorvaneTypeConversion(TString(u"x"), Type::Bool, Type::Int); },
            u"CAST(x AS INT64)"},
        {"standard, to date", [] { return Standard().AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::Date); },
            u"CAST(x AS DATE)"},
        {"standard, to datetime",
            [] { return Standard().AddCorvaneTypeConversion(TString(u"x"), Type::Date, Type::DateTime); },
            u"CAST(x AS TIMESTAMP)"},
        {"standard, to str", [] { return Standard().AddCorvaneTypeConversion(TString(u"x"), Type::Real, Type::Str); },
            u"CAST(x AS STRING)"},
        {"standard, to real", [] { return Standard().AddCorvaneTypeConversion(TString(u"x"), Type::Int, Type::Real); },
            u"CAST(x AS FLOAT64)"},
        {"standard, to bool", [] { return Standard().AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::Bool); },
            u"CAST(x AS BOOLEAN)"},
        {"standard, a placeholder text",
            [] { return Standard().AddCorvaneTypeConversion(TString(u"'%1'"), Type::Int, Type::Str); },
            u"CAST('%1' AS STRING)"},
        {"integer part, legacy", [] { return Legacy().FormatIntegerPart(TString(u"x")); }, u"INTEGER(x)"},
        {"integer part, standard", [] { return Standard().FormatIntegerPart(TString(u"x")); },
            u"CAST(TRUNC(x) AS INT64)"},
    });
}

TEST(BigQueryDialectCases, LegacyCastsByODBCType)
{
    struct Cast
    {
        int32_t code;
        const char *expected;
    };
    // The rows are grouped by the function they give. Codes without a conversion, 0 among them,
    // must return the text as it came, not fail or produce an empty one. Note that 11 is converted
    // and 93 is not.
    const Cast casts[] = {{-6, "INTEGER(x)"}, {-5, "INTEGER(x)"}, {4, "INTEGER(x)"}, {5, "INTEGER(x)"},
        {-1, "STRING(x)"}, {1, "STRING(x)"}, {12, "STRING(x)"}, {6, "FLOAT(x)"}, {7, "FLOAT(x)"}, {8, "FLOAT(x)"},
        {9, "TIMESTAMP(x)"}, {11, "TIMESTAMP(x)"}, {2, "x"}, {3, "x"}, {10, "x"}, {-7, "x"}, {93, "x"}, {0, "x"}};
    // One plain loop, with the code in the message, since the expected text alone doesn't tell
    // which of the codes sharing it failed.
    for (const Cast &cast : casts)
        EXPECT_EQ(Legacy().FormatODBCTypeCast(TString(u"x"), cast.code).toUtf8(), cast.expected) << cast.code;
}

TEST(BigQueryDialectCases, TypedNullsOfEachDialect)
{
    struct TypedNull
    {
        Type type;
        const char *legacy;
        const char *standard;
    };
    // Legacy SQL gives a type only to Str, DateTime and Date nulls, and Date shares TIMESTAMP with
    // DateTime, as its date literals do. Standard SQL casts each type listed except Bool, Spatial
    // and Unknown, which stay a bare NULL in both.
    const TypedNull nulls[] = {{Type::Bool, "NULL", "NULL"}, {Type::Real, "NULL", "CAST(NULL AS FLOAT64)"},
        {Type::Int, "NULL", "CAST(NULL AS INT64)"}, {Type::Str, "STRING(NULL)", "CAST(NULL AS STRING)"},
        {Type::DateTime, "TIMESTAMP(NULL)", "CAST(NULL AS TIMESTAMP)"},
        {Type::Date, "TIMESTAMP(NULL)", "CAST(NULL AS DATE)"}, {Type::Spatial, "NULL", "NULL"},
        {Type::Unknown, "NULL", "NULL"}};
    for (const TypedNull &typed : nulls) {
        // The trace shows the type as a number, so a failure can be matched to its row.
        SCOPED_TRACE(static_cast<int>(typed.type));
        EXPECT_EQ(Legacy().FormatNULLExpression(typed.type).toUtf8(), typed.legacy);
        EXPECT_EQ(Standard().FormatNULLExpression(typed.type).toUtf8(), typed.standard);
    }
}

TEST(BigQueryDialectCases, DateLiteralsOfEachDialect)
{
    // Only this value is marked DT_DATE. The other two are given no type and are written as
    // date-times, even the one at midnight.
    const DataValue leapDay(DateTime(2024, 2, 29), DT_DATE);
    const DataValue quarter(DateTime(2024, 2, 29, 13, 14, 15, 0.25));
    const DataValue midnight(DateTime(1999, 12, 31));
    // Legacy SQL writes a date as a timestamp at midnight without a fraction; a date-time has
    // three decimals in both dialects, so 0.25 seconds becomes .250. NULL dates and NaN have no
    // literal of their own and become NULL.
    ExpectCases({
        {"date, legacy", [&] { return Legacy().FormatDataValue(leapDay); }, u"TIMESTAMP('2024-02-29 00:00:00')"},
        {"date, standard", [&] { return Standard().FormatDataValue(leapDay); }, u"DATE('2024-02-29')"},
        {"date-time, legacy", [&] { return Legacy().FormatDataValue(quarter); },
            u"TIMESTAMP('2024-02-29 13:14:15.250')"},
        {"date-time, standard", [&] { return Standard().FormatDataValue(quarter); },
            u"TIMESTAMP('2024-02-29 13:14:15.250')"},
        {"midnight", [&] { return Standard().FormatDataValue(midnight); }, u"TIMESTAMP('1999-12-31 00:00:00.000')"},
        {"NULL date", [] { return Legacy().FormatDataValue(DataValue::MakeNull(DT_DATE)); }, u"NULL"},
        {"NaN", [] { return Standard().FormatDataValue(DataValue(std::nan(""))); }, u"NULL"},
    });
}

TEST(BigQueryDialectCases, RegexDelimitersEscapedForThePatternAndTheLiteral)
{
    // Two layers of escaping are applied. A special character first gets a backslash for the
    // pattern, then each backslash is doubled for the string literal: | becomes \| and then \\|. A
    // backslash becomes two and then four. The C++ source doubles them once more, so u"\\\\|" is
    // three characters. The quote needs only the literal's layer, \', and a comma needs neither.
    ExpectCases({
        {"comma", [] { return BigQueryDialect::EscapeRegexDelimiter(TString(u",")); }, u","},
        {"vertical bar", [] { return BigQueryDialect::EscapeRegexDelimiter(TString(u"|")); }, u"\\\\|"},
        {"backslash", [] { return BigQueryDialect::EscapeRegexDelimiter(TString(u"\\")); }, u"\\\\\\\\"},
        {"empty", [] { return BigQueryDialect::EscapeRegexDelimiter(TString()); }, u""},
        {"quote", [] { return BigQueryDialect::EscapeRegexDelimiter(TString(u"'")); }, u"\\'"},
        {"every special", [] { return BigQueryDialect::EscapeRegexDelimiter(TString(u"$()*+-.;?[]^{|}")); },
            u"\\\\$\\\\(\\\\)\\\\*\\\\+\\\\-\\\\.\\\\;\\\\?\\\\[\\\\]\\\\^\\\\{\\\\|\\\\}"},
        // A line feed left as it is would break the literal it stands in.
        {"line feed and tab", [] { return BigQueryDialect::EscapeRegexDelimiter(TString(u"\n\t")); }, u"\\n\\011"},
    });
}

TEST(BigQueryDialectCases, WhatCannotBeWrittenIsRefused)
{
    const QualifiedName table = Name({TString(u"d"), TString(u"t")});
    // The length 3 is given so that the text keeps what follows the NUL.
    const TString nul(std::u16string(u"a\0b", 3));
    // Each row names either the condition that must be reported as failed or, with nullptr, the
    // number 14. Standard SQL can escape a closing bracket's neighbours and so refuses only NUL
    // here, while brackets have no escape at all. Minus infinity must fail as not finite and not
    // as negative, so that check has to come first. -1.0 is the single negative limit allowed, and
    // -0.5 percent is refused as much as -2 rows.
    ExpectRefusals({
        {"closing bracket, legacy", [] { Legacy().QuoteIdentifier(TString(u"a]b")); }, nullptr, 14},
        {"hostile name, legacy", [] { Legacy().QuoteIdentifier(TString(kHostileName)); }, nullptr, 14},
        {"hostile back-quoted name, legacy", [] { Legacy(true, true).QuoteIdentifier(TString(kHostileBackQuoteName)); },
            nullptr, 14},
        {"closing bracket in a component, legacy",
            [] {
                // The bracket is in the second component, so checking the first one or the path's
                // start isn't enough.
                Legacy().QuoteQualifiedName(Name({TString(u"d"), TString(u"a]b")}));
            },
            nullptr, 14},
        {"closing bracket in the project, legacy", [&] { Legacy().QuoteIdentifierWithProject(TString(u"p]x"), table); },
            nullptr, 14},
        {"NUL, legacy", [&] { Legacy().QuoteIdentifier(nul); }, nullptr, 14},
        {"NUL, standard", [&] { Standard().QuoteIdentifier(nul); }, nullptr, 14},
        {"NUL in a component, standard",
            [&] {
                // Quoting a path must refuse NUL in a component just as quoting a single name
                // does.
                Standard().QuoteQualifiedName(Name({TString(u"d"), nul}));
            },
            nullptr, 14},
        {"NUL in the project, standard", [&] { Standard().QuoteIdentifierWithProject(nul, table); }, nullptr, 14},
        {"NaN rows", [] { LegacySelect(Legacy(), std::nan(""), ST_RECORDS); }, u"std::isfinite(top)"},
        {"infinite percent", [] { LegacySelect(Legacy(), std::numeric_limits<double>::infinity(), ST_PERCENT); },
            u"std::isfinite(top)"},
        {"minus infinite rows", [] { LegacySelect(Legacy(), -std::numeric_limits<double>::infinity(), ST_RECORDS); },
            u"std::isfinite(top)"},
        {"negative rows", [] { LegacySelect(Legacy(), -2.0, ST_RECORDS); }, u"top >= 0 || top == -1.0"},
        {"negative percent", [] { LegacySelect(Legacy(), -0.5, ST_PERCENT); }, u"top >= 0 || top == -1.0"},
        {"a sampled percentage", [] { LegacySelect(Legacy(), 10.0, ST_SAMPLE_PERCENT); }, nullptr, 14},
        {"sampled rows", [] { LegacySelect(Legacy(), 10.0, ST_SAMPLE_RECORDS); }, nullptr, 14},
        {"a limit added to a query", [] { LegacySelect(Legacy(), 10.0, ST_QUERY_LIMIT); }, nullptr, 14},
        {"a date part past the second",
            [] { Standard().GetDatepartFormula(Expression::DATEPART, static_cast<Expression::DatePart>(10), false); },
            u"part >= 0 && part < kDatePartCount"},
        {"a date part past the second, legacy keyword",
            [] { Legacy().FormatDatepart(Expression::DATEADD, static_cast<Expression::DatePart>(200)); },
            u"part >= 0 && part < kDatePartCount"},
        {"no start of week", [] { Standard().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"a case of spatial values",
            [] {
                // The first type is that of the result. There is no if-then-else formula for a
                // spatial value, so the empty formula has to be refused before it is filled in, or
                // the case would silently turn into an empty text.
                Legacy().FormatSimpleCase(Type::Spatial, Type::Int, {TString(u"x"), TString(u"1"), TString(u"a")});
            },
            u"!formula.empty()"},
    });
}

} // namespace BigQueryDialectTests
