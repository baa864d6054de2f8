/*
 * Checks how ODBC connection strings are written, read, merged with extra settings and vetted,
 * without opening a connection. Tables of cases drive the parameterised tests, and single tests
 * cover refusals and merging. Written parts are parsed again, so the writer and the reader have to
 * agree on braces, blanks and separators. Refusals are compared by the type number of
 * DataSourceException: 4 for text or keys that may not be used, 7 for a driver or data source that
 * is not in the given lists.
 */
#include "platform/cordata/ODBCConnectString.h"

#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>

namespace {

using ODBCConnectString::FormatKeyValuePair;
using ODBCConnectString::Parse;

constexpr const char16_t *kSpecial = ODBCConnectStringConstants::SPECIAL_CHARS;

// One value to write and the exact text expected for it. readBack equals value except for a DRIVER
// that arrives properly braced: there the braces are syntax, so {SQLite3} is read back as SQLite3.
struct FormatCase
{
    const char *name;
    const char16_t *key;
    const char16_t *value;
    // Characters that force braces in addition to the built-in ones. Even with an empty set, a
    // semicolon, a closing brace or a blank at either end still leads to braces, while = and @
    // stay plain.
    const char16_t *specialChars;
    bool alwaysBrace;
    const char16_t *expected;
    // What a reader of the part gets back as the value.
    const char16_t *readBack;
};

// GoogleTest finds this overload by the argument's type and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const FormatCase &formatCase, std::ostream *out)
{
    *out << formatCase.name;
}

// Escaping puts the value in braces and doubles each closing brace inside, while opening braces
// stay single: x} becomes {x}}}. A DRIVER value is kept only if its first brace closes at the very
// end. In {x};DRIVER={y} the brace after x is single and more text follows, so the whole value is
// escaped to {{x}};DRIVER={y}}} and stays one value.
const FormatCase kFormatCases[] = {
    {"PlainValue", u"UID", u"scott", kSpecial, false, u"UID=scott", u"scott"},
    {"EmptyValue", u"PWD", u"", kSpecial, false, u"PWD=", u""},
    {"InnerBlanksStayPlain", u"DRIVER", u"PostgreSQL Unicode", kSpecial, false, u"DRIVER=PostgreSQL Unicode",
        u"PostgreSQL Unicode"},
    {"SemicolonIsBraced", u"PWD", u"a;b", kSpecial, false, u"PWD={a;b}", u"a;b"},
    {"ClosingBraceIsDoubled", u"PWD", u"a}b", kSpecial, false, u"PWD={a}}b}", u"a}b"},
    {"OpeningBraceIsBraced", u"PWD", u"a{b", kSpecial, false, u"PWD={a{b}", u"a{b"},
    {"BracedPasswordReachesDriverBraced", u"PWD", u"{abc}", kSpecial, false, u"PWD={{abc}}}", u"{abc}"},
    {"BracedValueOfOtherKeyIsEscaped", u"DATABASE", u"{db}", kSpecial, false, u"DATABASE={{db}}}", u"{db}"},
    {"AlreadyBracedDriverIsKept", u"DRIVER", u"{PostgreSQL Unicode}", kSpecial, false, u"DRIVER={PostgreSQL Unicode}",
        u"PostgreSQL Unicode"},
    {"AlreadyBracedDriverAnyCase", u"Driver", u"{SQLite3}", kSpecial, false, u"Driver={SQLite3}", u"SQLite3"},
    {"BracedDriverWithDoubledBraceIsKept", u"DRIVER", u"{a}}b}", kSpecial, false, u"DRIVER={a}}b}", u"a}b"},
    {"DriverWithUnclosedBraceIsEscaped", u"DRIVER", u"{abc", kSpecial, false, u"DRIVER={{abc}", u"{abc"},
    {"DriverWithInjectionInsideBracesIsEscaped", u"DRIVER", u"{x};DRIVER={y}", kSpecial, false,
        u"DRIVER={{x}};DRIVER={y}}}", u"{x};DRIVER={y}"},
    {"InjectionInsideBracesStaysInValue", u"PWD", u"x};DRIVER={y", kSpecial, false, u"PWD={x}};DRIVER={y}",
        u"x};DRIVER={y"},
    {"InjectedDriverPartStaysInValue", u"PWD", u"s;DRIVER=/tmp/evil.so", kSpecial, false,
        u"PWD={s;DRIVER=/tmp/evil.so}", u"s;DRIVER=/tmp/evil.so"},
    {"LeadingBlankIsBraced", u"PWD", u" pad", kSpecial, false, u"PWD={ pad}", u" pad"},
    {"TrailingTabIsBraced", u"PWD", u"pad\t", kSpecial, false, u"PWD={pad\t}", u"pad\t"},
    {"CharacterOfTheSetIsBraced", u"SERVER", u"a=b", kSpecial, false, u"SERVER={a=b}", u"a=b"},
    {"EmptySetStillBracesSemicolon", u"UID", u"a;b", u"", false, u"UID={a;b}", u"a;b"},
    {"EmptySetStillDoublesBrace", u"UID", u"x}", u"", false, u"UID={x}}}", u"x}"},
    {"EmptySetStillBracesEdgeBlank", u"UID", u"x ", u"", false, u"UID={x }", u"x "},
    {"EmptySetLeavesOthersPlain", u"UID", u"a=b@c", u"", false, u"UID=a=b@c", u"a=b@c"},
    {"AlwaysBraceBracesPlainValue", u"UID", u"scott", u"", true, u"UID={scott}", u"scott"},
    {"CallerSetAddsCharacters", u"PWD", u"a#b", u"#", false, u"PWD={a#b}", u"a#b"},
};

class ConnectionStringFormat : public testing::TestWithParam<FormatCase>
{ };

TEST_P(ConnectionStringFormat, ProtectsValue)
{
    const FormatCase &formatCase = GetParam();
    const TString part =
        FormatKeyValuePair(formatCase.key, formatCase.value, formatCase.specialChars, formatCase.alwaysBrace);
    EXPECT_EQ(part.toUtf8(), TString(formatCase.expected).toUtf8());

    // Read back the way the driver manager reads it, after a part before and after: the value
    // must come back whole and no other key may appear.
    const ConnectStringPairs pairs = Parse(u"A=1;" + part + u";Z=2");
    // Stops the test here on a wrong count, because the lines below index up to pairs[2]. A fourth
    // pair would mean that part of the value was read as a key of its own.
    ASSERT_EQ(pairs.size(), 3u) << part.toUtf8();
    EXPECT_EQ(pairs[1].key, TString(formatCase.key));
    EXPECT_EQ(pairs[1].value.toUtf8(), TString(formatCase.readBack).toUtf8());
    EXPECT_EQ(pairs[2].key, u"Z");
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionStringFormat, testing::ValuesIn(kFormatCases),
    [](const testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// Turns the outcome of a call into a number that a table can hold: the type of the
// DataSourceException, or 0 if the call returned. An exception of another kind is not caught and
// fails the test by itself.
int ThrownType(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DataSourceException &exception) {
        return exception.GetType();
    }
    return 0;
}

TEST(ConnectionString, FormatRefusesFileKeysAndUnwritableKeys)
{
    // The value is a harmless x, so only the key can cause the refusal. The file keys are refused
    // in any case; the others are empty or hold a separator, a brace or a leading blank, which the
    // parser would trim, split or reject instead of returning the same key.
    for (const char16_t *key : {u"FILEDSN", u"filedsn", u"SaveFile", u"", u"A=B", u"K;", u" K", u"{K}"}) {
        EXPECT_EQ(ThrownType([key] { FormatKeyValuePair(key, u"x", kSpecial, false); }), 4) << TString(key).toUtf8();
    }
}

TEST(ConnectionString, FormatRefusesNulInValue)
{
    // The explicit length of 3 keeps the NUL and the b in the value; without it the literal would
    // end at the NUL and only a would be tested.
    EXPECT_EQ(ThrownType([] { FormatKeyValuePair(u"PWD", TString(u"a\0b", 3), kSpecial, false); }), 4);
}

// The pairs are listed in the order of the text, with values as they are after braces are removed
// and doubled closing braces are made single.
struct ParseCase
{
    const char *name;
    const char16_t *text;
    std::vector<std::pair<const char16_t *, const char16_t *>> pairs;
};

void PrintTo(const ParseCase &parseCase, std::ostream *out)
{
    *out << parseCase.name;
}

// Blanks around keys and values are dropped, but blanks within braces belong to the value: PWD = {
// p } gives a blank, p and a blank. Parts without any text are skipped, whereas PWD= is a pair
// with an empty value. The first = ends the key, so OPT=a=b gives a=b. Repeated keys are all kept,
// leaving it to the callers to merge or refuse them.
const ParseCase kParseCases[] = {
    {"Simple", u"DRIVER={x};UID=u;PWD={a}}b}", {{u"DRIVER", u"x"}, {u"UID", u"u"}, {u"PWD", u"a}b"}}},
    {"BlanksAroundKeysAndValues", u"  UID = scott ;  PWD = { p } ", {{u"UID", u"scott"}, {u"PWD", u" p "}}},
    {"EmptyPartsAndTrailingSeparator", u";;UID=a;;", {{u"UID", u"a"}}},
    {"EqualsInsidePlainValue", u"OPT=a=b", {{u"OPT", u"a=b"}}},
    {"EmptyValue", u"PWD=;UID=", {{u"PWD", u""}, {u"UID", u""}}},
    {"BracedValueWithSemicolons", u"PWD={;;};X=1", {{u"PWD", u";;"}, {u"X", u"1"}}},
    {"RepeatedKeyKeptTwice", u"A=1;a=2", {{u"A", u"1"}, {u"a", u"2"}}},
    {"Empty", u"", {}},
};

class ConnectionStringParse : public testing::TestWithParam<ParseCase>
{ };

TEST_P(ConnectionStringParse, ReadsParts)
{
    const ConnectStringPairs pairs = Parse(GetParam().text);
    // The loop indexes both lists by the same number, so the sizes must match before it starts.
    ASSERT_EQ(pairs.size(), GetParam().pairs.size());
    for (size_t index = 0; index < pairs.size(); ++index) {
        EXPECT_EQ(pairs[index].key, TString(GetParam().pairs[index].first));
        EXPECT_EQ(pairs[index].value, TString(GetParam().pairs[index].second));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionStringParse, testing::ValuesIn(kParseCases),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST(ConnectionString, MalformedTextIsATypedErrorWithoutTheValue)
{
    // In order: no =, no key, a brace left open, text after the closing brace, a stray closing and
    // a stray opening brace in a plain value, a braced key, and a last part without =.
    const char16_t *malformed[] = {
        u"UID",
        u"=hunter2",
        u"PWD={hunter2",
        u"PWD={hunter2}x",
        u"PWD=hun}ter2",
        u"PWD=hun{ter2",
        u"{PWD}=hunter2",
        u"UID=a;hunter2",
    };
    for (const char16_t *text : malformed) {
        try {
            Parse(text);
            // Records the failure without leaving the test, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "accepted " << TString(text).toUtf8();
        } catch (const DataSourceException &exception) {
            EXPECT_EQ(exception.GetType(), 4);
            EXPECT_EQ(std::string(exception.what()).find("hunter2"), std::string::npos) << exception.what();
        }
    }
}

TEST(ConnectionString, ExtrasKeepLastValueOfARepeatedKey)
{
    // Keys are matched without regard to case. The merged pair keeps the place and spelling of the
    // first Fetch and takes the value 3 of the last, so B stays second.
    const ConnectStringPairs pairs = ODBCConnectString::ParseExtras(u"Fetch=1; B = x ;fetch=3");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].key, u"Fetch");
    EXPECT_EQ(pairs[0].value, u"3");
    EXPECT_EQ(pairs[1].key, u"B");
    EXPECT_EQ(pairs[1].value, u"x");
}

TEST(ConnectionString, ExtrasRefuseFileKeysAndMalformedText)
{
    // Extras come under the same refusals as whole strings: file keys are rejected even behind a
    // valid part, and so is a part that cannot be parsed.
    for (const char16_t *extras : {u"FILEDSN=/tmp/a.dsn", u"x=1;SAVEFILE=/tmp/out.dsn", u"x=1;y", u"PWD={open"})
        EXPECT_EQ(ThrownType([extras] { ODBCConnectString::ParseExtras(extras); }), 4) << TString(extras).toUtf8();
}

TEST(ConnectionString, ExtrasOverrideSettingsAndReturnTheRest)
{
    std::map<TString, TString> settings{
        {u"DRIVER", u"{PostgreSQL Unicode}"}, {u"UseDeclareFetch", u"1"}, {u"Fetch", u"2048"}};
    // Keys that settings already holds are overwritten in place under their existing spelling:
    // fetch changes Fetch to 100, and Driver changes DRIVER. The other pairs come back as text in
    // their given order, with PWD braced again because of its semicolon.
    const TString rest = ODBCConnectString::ProcessConnectionExtras(
        settings, u" fetch = 100 ; SSLmode=require;Driver={PostgreSQL ANSI};PWD={a;b}");
    EXPECT_EQ(settings[u"Fetch"], u"100");
    // The value is stored as parsed, without the braces that the earlier setting had.
    EXPECT_EQ(settings[u"DRIVER"], u"PostgreSQL ANSI");
    EXPECT_EQ(settings[u"UseDeclareFetch"], u"1");
    EXPECT_EQ(rest.toUtf8(), "SSLmode=require;PWD={a;b}");
}

TEST(ConnectionString, EmptyExtrasChangeNothing)
{
    std::map<TString, TString> settings{{u"Fetch", u"2048"}};
    EXPECT_EQ(ODBCConnectString::ProcessConnectionExtras(settings, u"  "), u"");
    EXPECT_EQ(settings.at(u"Fetch"), u"2048");
}

struct CheckCase
{
    const char *name;
    const char16_t *text;
    int expectedType; // 0: accepted
};

void PrintTo(const CheckCase &checkCase, std::ostream *out)
{
    *out << checkCase.name;
}

// Type 4 is expected for file keys, a library file or path as driver, a repeated DRIVER or DSN,
// and malformed text, type 7 for names missing from the lists. Names are compared with their case,
// so postgresql unicode is unknown. In InstalledDriver the password is x};DRIVER={y, because the
// doubled brace does not close it; the string therefore names one driver and is accepted.
const CheckCase kCheckCases[] = {
    {"InstalledDriver", u"DRIVER={PostgreSQL Unicode};UID=a;PWD={x}};DRIVER={y}", 0},
    {"ListedDataSource", u"DSN=CorTestSQLite;UID=a", 0},
    {"NeitherDriverNorDataSource", u"UID=a", 0},
    {"UnlistedDataSource", u"DSN=Elsewhere", 7},
    {"EmptyDataSource", u"DSN=", 7},
    {"UnknownDriver", u"DRIVER={Oracle 19}", 7},
    {"DriverNameInOtherCase", u"DRIVER={postgresql unicode}", 7},
    {"LibraryPathAsDriver", u"DRIVER=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", 4},
    {"BracedLibraryFileAsDriver", u"DRIVER={psqlodbcw.so}", 4},
    {"VersionedLibraryFileAsDriver", u"DRIVER=libtdsodbc.so.0", 4},
    {"RelativeLibraryPathAsDriver", u"DRIVER=./evil", 4},
    {"FileDataSource", u"FILEDSN=/tmp/a.dsn", 4},
    {"SaveFile", u"DRIVER={PostgreSQL Unicode};savefile=/tmp/out.dsn", 4},
    {"InjectedSecondDriver", u"DRIVER={PostgreSQL Unicode};PWD=x;DRIVER=/tmp/evil.so", 4},
    {"DataSourceTwice", u"DSN=CorTestSQLite;DSN=CorTestSQLite", 4},
    {"Malformed", u"DRIVER={PostgreSQL Unicode", 4},
};

class ConnectionStringCheck : public testing::TestWithParam<CheckCase>
{ };

TEST_P(ConnectionStringCheck, AcceptsOnlySafeStrings)
{
    const std::set<TString> installed{u"PostgreSQL Unicode", u"SQLite3 ODBC Driver"};
    const std::set<TString> dataSources{u"CorTestSQLite"};
    EXPECT_EQ(ThrownType([&] { ODBCConnectString::CheckConnectString(GetParam().text, installed, dataSources); }),
        GetParam().expectedType);
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionStringCheck, testing::ValuesIn(kCheckCases),
    [](const testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

// A builder's string with hostile values still names only the builder's driver.
TEST(ConnectionString, HostileValuesCannotAddADriver)
{
    const std::set<TString> installed{u"PostgreSQL Unicode"};
    for (const char16_t *hostile : {u"x};DRIVER={y", u";DRIVER=/tmp/evil.so", u"}}}", u"{", u" ;FILEDSN=/tmp/x "}) {
        // The same text goes through both ways of bracing: forced with an empty set for UID, and
        // decided by the characters for PWD. For a single { both write {{}, which reads back as {.
        const TString text = FormatKeyValuePair(u"DRIVER", u"{PostgreSQL Unicode}", kSpecial, false) + u";" +
            FormatKeyValuePair(u"UID", hostile, u"", true) + u";" +
            FormatKeyValuePair(u"PWD", hostile, kSpecial, false);
        EXPECT_EQ(ThrownType([&] { ODBCConnectString::CheckConnectString(text, installed, {}); }), 0) << text.toUtf8();
        const ConnectStringPairs pairs = Parse(text);
        ASSERT_EQ(pairs.size(), 3u);
        // Comparing the last pair shows that PWD kept every character, including the blanks at
        // both ends of the last text.
        EXPECT_EQ(pairs[2].value, TString(hostile));
    }
}

} // namespace
