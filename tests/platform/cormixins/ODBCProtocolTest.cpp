/*
 * Checks, without connecting to a server, how connection attributes become an ODBC connection
 * string, how a driver is picked from the installed ones, and when two attribute maps count as the
 * same connection. The builder cases are a table run through one parameterized test, which
 * compares the joined parts with the expected text and then parses them back.
 * BuildODBCConnectString also changes the attribute map it is given, so the tests hand it a map of
 * their own.
 */
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/MyODBCProtocol.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/cormixins/SQLODBCProtocol.h"

#include <gtest/gtest.h>

namespace {

// The builder writes the keys in this order, after DRIVER, and the expected strings below depend
// on it.
const std::vector<ODBCDSKey> kKeys{{u"SERVER", DataConnectionAttrs::attrServer},
    {u"UID", DataConnectionAttrs::attrUsername}, {u"PWD", DataConnectionAttrs::attrPassword}};

struct BuilderCase
{
    const char *name;
    TString driver;
    AttributeMap attributes;
    TString expected;
};

// GoogleTest finds this overload by its name and prints the case's name in failures, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const BuilderCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

class OdbcProtocolConnectionString : public ::testing::TestWithParam<BuilderCase>
{ };

TEST_P(OdbcProtocolConnectionString, BuildsTheDriversString)
{
    // A copy, because the builder edits the map and the parameter is const and is read again
    // below.
    AttributeMap attributes = GetParam().attributes;
    std::vector<TString> parts;
    BuildODBCConnectString(attributes, parts, GetParam().driver, kKeys);
    TString joined;
    for (const TString &part : parts)
        joined += (joined.empty() ? TString() : TString(u";")) + part;
    EXPECT_EQ(joined.toUtf8(), GetParam().expected.toUtf8());
    // What the driver manager reads back is what the attributes said.
    const ConnectStringPairs read = ODBCConnectString::Parse(joined);
    // Only the password is compared, since extras may rightly replace other keys, as SERVER in one
    // case. For the password x};DRIVER={y the parser has to give back that whole text as one value
    // and no second DRIVER.
    for (const ConnectStringPair &pair : read) {
        if (pair.key != u"PWD")
            continue;
        EXPECT_EQ(pair.value, LookupString(GetParam().attributes, DataConnectionAttrs::attrPassword));
    }
}

// Starts with a class entry that belongs to no key in kKeys; no expected string contains it, so
// each case also shows that it is left out.
AttributeMap Attributes(std::initializer_list<std::pair<const char16_t *, const char16_t *>> entries)
{
    AttributeMap attributes{{u"class", u"test"}};
    for (const auto &[key, value] : entries)
        attributes[key] = value;
    return attributes;
}

// A value with special characters is wrapped in braces and each closing brace in it is doubled:
// {abc} becomes {{abc}}}, and x};DRIVER={y becomes {x}};DRIVER={y}, where the doubled brace does
// not end the value. In the extras, the spaces around key and value are dropped, server replaces
// the value of SERVER in its place without regard to case, and the unknown Timeout is appended at
// the end.
INSTANTIATE_TEST_SUITE_P(OdbcProtocol, OdbcProtocolConnectionString,
    ::testing::Values(BuilderCase{"Plain", u"PostgreSQL Unicode",
                          Attributes({{u"server", u"db"}, {u"username", u"me"}, {u"password", u"pw"}}),
                          u"DRIVER={PostgreSQL Unicode};SERVER=db;UID=me;PWD=pw"},
        BuilderCase{"MissingAttributesWriteEmptyValues", u"D", Attributes({}), u"DRIVER={D};SERVER=;UID=;PWD="},
        BuilderCase{"BracedPasswordStaysWhatItIs", u"D", Attributes({{u"password", u"{abc}"}}),
            u"DRIVER={D};SERVER=;UID=;PWD={{abc}}}"},
        BuilderCase{"InjectedDriverInPasswordIsBraced", u"D", Attributes({{u"password", u"x};DRIVER={y"}}),
            u"DRIVER={D};SERVER=;UID=;PWD={x}};DRIVER={y}"},
        BuilderCase{
            "DriverNameWithBraceIsDoubled", u"odd}name", Attributes({}), u"DRIVER={odd}}name};SERVER=;UID=;PWD="},
        BuilderCase{"ExtrasOverrideSameNamedKeyWithoutCase", u"D",
            Attributes(
                {{u"server", u"db"}, {ODBCConstants::attrODBCConnectStringExtras, u" server = other ;Timeout=5"}}),
            u"DRIVER={D};SERVER=other;UID=;PWD=;Timeout=5"},
        BuilderCase{"EmptyExtrasAddNothing", u"D", Attributes({{ODBCConstants::attrODBCConnectStringExtras, u""}}),
            u"DRIVER={D};SERVER=;UID=;PWD="},
        BuilderCase{"NoDriverFoundWritesAnEmptyDriver", u"", Attributes({}), u"DRIVER=;SERVER=;UID=;PWD="}),
    [](const ::testing::TestParamInfo<BuilderCase> &info) { return info.param.name; });

TEST(OdbcProtocolConnectionStringExtras, RefusedAndMalformedExtrasAreTypedFailures)
{
    // The first two are refused for their keywords, which make the driver manager read or write a
    // file. The third opens a brace that is not closed.
    for (const char16_t *extras : {u"FILEDSN=/tmp/x.dsn", u"SAVEFILE=/tmp/out", u"Timeout={5"}) {
        AttributeMap attributes = Attributes({{ODBCConstants::attrODBCConnectStringExtras, extras}});
        std::vector<TString> parts;
        try {
            BuildODBCConnectString(attributes, parts, u"D", kKeys);
            ADD_FAILURE() << "extras accepted: " << TString(extras).toUtf8();
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
        }
    }
}

TEST(OdbcProtocolConnectionStringExtras, BuilderKeepsOnlyTheKeysItKnows)
{
    AttributeMap attributes = Attributes({{u"server", u"db"}, {u"custom-option", u"1"},
        {DataConnectionAttrs::attrInitialSQL, u"SET x"}, {DataConnectionAttrs::attrImpersonateUser, u"u"}});
    std::vector<TString> parts;
    BuildODBCConnectString(attributes, parts, u"D", kKeys);
    // The builder takes unknown attributes out of the caller's map itself, not just out of the
    // string. Initial SQL and the impersonated user stay although kKeys does not list them.
    EXPECT_EQ(attributes.count(u"custom-option"), 0u);
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrInitialSQL), TString(u"SET x"));
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrImpersonateUser), TString(u"u"));
    // Every known key read stays, empty when it was absent.
    EXPECT_EQ(attributes.at(DataConnectionAttrs::attrPassword), TString());
}

// Ignores the requested name and takes the lowest in the set's order, so the result depends only
// on which drivers were enumerated.
TString TakeFirst(std::set<TString> installed, TString)
{
    return installed.empty() ? TString() : *installed.begin();
}

TEST(OdbcProtocolDriverMatching, A64BitProcessSearchesOnly64BitDrivers)
{
    // The rest assumes a process that cannot load drivers of the other bitness, so the test stops
    // here if that does not hold.
    ASSERT_FALSE(Protocol::CanRunOtherBitnessDrivers());
    const ODBCProtocol::DriverMatch match =
        ODBCProtocol::MatchDriverForBitness(&TakeFirst, TString(u"Test"), TString(), true);
    EXPECT_EQ(match.second, DriverBitness64);
    // Compared with a fresh enumeration and not with a fixed name, so it holds on a machine with
    // any set of drivers, even with none, where both sides are empty.
    EXPECT_EQ(match.first, TakeFirst(ODBCProtocol::EnumerateDrivers(DriverBitness64), TString()));
    EXPECT_TRUE(ODBCProtocol::EnumerateDrivers(DriverBitness32).empty());
}

TEST(OdbcProtocolDriverMatching, MatchersPickTheirDriversOnly)
{
    const std::set<TString> installed{u"MariaDB ODBC 3.1 Driver", u"MySQL ODBC 8.0 ANSI Driver",
        u"MySQL ODBC 8.0 Unicode Driver", u"PostgreSQL Unicode", u"SQLite3"};
    // With no name requested, the Unicode driver wins over the ANSI one and over the MariaDB
    // driver, though both sort before it.
    EXPECT_EQ(MyODBCProtocol::MatchDriver(installed, TString()), TString(u"MySQL ODBC 8.0 Unicode Driver"));
    EXPECT_EQ(MyODBCProtocol::MatchDriver(installed, TString(u"MariaDB ODBC 3.1 Driver")),
        TString(u"MariaDB ODBC 3.1 Driver"));
    // A requested driver that is not installed gives an empty name; the matcher does not fall back
    // to another one.
    EXPECT_EQ(MyODBCProtocol::MatchDriver(installed, TString(u"Not Installed")), TString());
    EXPECT_EQ(MyODBCProtocol::MatchDriver({u"PostgreSQL Unicode"}, TString()), TString());
    // This matcher hands the requested name back as it was written, braces included, and picks
    // nothing by itself when none is requested.
    EXPECT_EQ(SQLODBCProtocol::MatchDriver(installed, TString(u"{SQLite3}")), TString(u"{SQLite3}"));
    EXPECT_EQ(SQLODBCProtocol::MatchDriver(installed, TString()), TString());
}

TEST(OdbcProtocolMatching, OdbcMatcherIgnoresEmptyValuesAndServerCase)
{
    const AttributeMap base{{u"class", u"x"}, {u"server", u"DB.example"}, {u"port", u"5432"}};
    AttributeMap withEmpty = base;
    // An empty value counts the same as an absent one, so the added schema must not tell the two
    // maps apart.
    withEmpty[u"schema"] = u"";
    withEmpty[u"server"] = u"db.EXAMPLE";
    EXPECT_TRUE(SQLODBCProtocol::MatchesConnectionAttr(base, withEmpty));
    AttributeMap otherPort = base;
    otherPort[u"port"] = u"5433";
    EXPECT_FALSE(SQLODBCProtocol::MatchesConnectionAttr(base, otherPort));
    AttributeMap otherPassword = base;
    // Unlike the empty schema, a password that only one side has makes these different
    // connections, so a pooled one is not shared across them.
    otherPassword[u"password"] = u"x";
    EXPECT_FALSE(SQLODBCProtocol::MatchesConnectionAttr(base, otherPassword));
}

} // namespace
