// The two connection strings of the Hive family, key by key: per sign-in kind, with the vendor's
// keys, the extras' driver override, delegation on behalf of a viewer, the SSL pairs, and values
// that must stay one value or be refused.
#include "connectors/hive/HiveProtocol.h"
#include "connectors/hive/HiveServerDriverResolver.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TPath.h"

#include "tests/connectors/hive/HiveScriptedApi.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace hive_builder_test {

namespace Attrs = DataConnectionAttrs;
using DriverDetails = DataConnectionDiagnostics::DriverDetails;

// kHead spells this same name inside the DRIVER braces, so the two constants must change together.
constexpr const char16_t *kDriver = u"Hortonworks Hive ODBC Driver";

// The resolver describes one installed driver, version 2.1.0. Passing false for meetsMinimum
// leaves name and version as they are and turns off just the minimum check, so a test can tell the
// two effects apart.
RefCntPtr<HiveServerDriverResolver> Resolver(
    bool meetsMinimum = true, const char16_t *connectionClass = HortonWorksConstants::valueClassAttr)
{
    return HiveServerDriverResolver::CreateResolver(
        TString(connectionClass), DriverDetails{VersionNumber(2, 1, 0), TString(kDriver), 0, meetsMinimum, 1});
}

// The map already holds a value for each credential, Kerberos and HTTP path key the cases ask
// about. A key that is absent from the built text was therefore left out by the builder and not
// for want of a value. The connection type and the sign-in kind are not set here, which is how the
// rows for an empty type and an empty kind come about.
AttributeMap Base(std::initializer_list<std::pair<const char16_t *, const char16_t *>> more)
{
    AttributeMap attributes{{Attrs::attrClass, HortonWorksConstants::valueClassAttr}, {Attrs::attrServer, u"hive.test"},
        {Attrs::attrPort, u"10000"}, {Attrs::attrUsername, u"me"}, {Attrs::attrPassword, u"pw"},
        {Attrs::attrKerberosRealm, u"R.TEST"}, {Attrs::attrKerberosHost, u"kdc.test"},
        {Attrs::attrKerberosService, u"hive"}, {Attrs::attrHTTPPath, u"/cli"}};
    // Assigning by key lets a test replace a default as well as add to it: passing attrUsername
    // with "a;PWD=x" takes the place of "me".
    for (const auto &[key, value] : more)
        attributes[key] = value;
    return attributes;
}

enum class Form { HiveServer2, Thrift };

// The builder rewrites the map it is given: it drops keys and sets the sign-in marker. The map is
// therefore passed by reference, so that a test can inspect it afterwards, and a second build
// needs a fresh map or a copy made before the first. No certificate path is asked for here; the
// certificate test calls the builder itself for that reason.
std::string Build(Form form, AttributeMap &attributes, const HiveServerDriverResolver &resolver)
{
    // The parts are compared as one joined text, so an expectation also fixes the order of the
    // pairs.
    std::vector<TString> parts;
    if (form == Form::HiveServer2)
        HiveProtocol::HiveServer2DSBuilder(attributes, parts, &resolver, nullptr);
    else
        HiveProtocol::HiveThriftDSBuilder(attributes, parts, &resolver, nullptr);
    return HiveTest::Joined(parts);
}

struct BuilderCase
{
    const char *name;
    Form form;
    // Copying a row copies this list's view and not its pairs. The rows handed to the tests stay
    // valid because the pairs live as long as the static table kCases.
    std::initializer_list<std::pair<const char16_t *, const char16_t *>> attributes;
    // This is the middle of the text alone. The test puts kHead before it and kTail after it.
    const char *expected;
};

// kHead ends with a semicolon and kTail begins with one, so a row's text carries neither at its
// ends. A text without vendor keys has to lose one of the two, or an empty pair would appear
// before HOST.
const std::string kHead = "DRIVER={Hortonworks Hive ODBC Driver};";
const std::string kTail = ";HOST=hive.test;PORT=10000";

// Some rows are telling for what they lack. "UserName" expects no PWD although the attributes hold
// a password. "ThriftHttp" expects HTTPPath alone, where "Http" in the other form also expects
// UserName and PWD. An empty type gives HiveServerType=1, and there the sign-in kind is ignored,
// as it is for the unknown type 7. For impala the Thrift form ends with UseSASL in place of
// ThriftTransport: 1 for the sasl transport, 0 when no transport is given.
const BuilderCase kCases[] = {
    {"UserName", Form::HiveServer2, {{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username"}},
        "HiveServerType=2;HS2AuthMech=username;UserName=me;USENATIVEQUERY=1;FastSQLPrepare=1"},
    {"UserAndPassword", Form::HiveServer2,
        {{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username-password"}},
        "HiveServerType=2;HS2AuthMech=username-password;UserName=me;PWD=pw;USENATIVEQUERY=1;FastSQLPrepare=1"},
    {"Kerberos", Form::HiveServer2, {{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"kerberos"}},
        "HiveServerType=2;HS2AuthMech=kerberos;HS2KrbRealm=R.TEST;HS2HostFQDN=kdc.test;HS2KrbServiceName=hive;"
        "USENATIVEQUERY=1;FastSQLPrepare=1"},
    {"Http", Form::HiveServer2, {{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"https"}},
        "HiveServerType=2;HS2AuthMech=https;UserName=me;PWD=pw;HTTPPath=/cli;USENATIVEQUERY=1;FastSQLPrepare=1"},
    {"EmptyKindIsNone", Form::HiveServer2, {{Attrs::attrConnectionType, u"2"}},
        "HiveServerType=2;HS2AuthMech=none;USENATIVEQUERY=1;FastSQLPrepare=1"},
    {"EmptyTypeIsHiveServerOne", Form::HiveServer2, {{Attrs::attrAuthType, u"username"}}, "HiveServerType=1"},
    {"UnknownTypeIsWrittenAlone", Form::HiveServer2,
        {{Attrs::attrConnectionType, u"7"}, {Attrs::attrAuthType, u"username"}}, "HiveServerType=7"},
    {"ThriftBinary", Form::Thrift, {{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username-password"}},
        "HiveServerType=2;HS2AuthMech=username-password;UserName=me;PWD=pw;USENATIVEQUERY=1;FastSQLPrepare=1;"
        "ThriftTransport=binary"},
    {"ThriftKerberos", Form::Thrift, {{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"kerberos"}},
        "HiveServerType=2;HS2AuthMech=kerberos;HS2KrbRealm=R.TEST;HS2HostFQDN=kdc.test;HS2KrbServiceName=hive;"
        "USENATIVEQUERY=1;FastSQLPrepare=1;ThriftTransport=binary"},
    // The Thrift form sends no credentials for SSL sign-in, and no SSL pairs without an SSL mode.
    {"ThriftSsl", Form::Thrift, {{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"ssl"}},
        "HiveServerType=2;HS2AuthMech=ssl;USENATIVEQUERY=1;FastSQLPrepare=1;ThriftTransport=binary"},
    {"ThriftHttp", Form::Thrift,
        {{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"http"}, {Attrs::attrTransportType, u"http"}},
        "HiveServerType=2;HS2AuthMech=http;HTTPPath=/cli;USENATIVEQUERY=1;FastSQLPrepare=1;ThriftTransport=http"},
    {"ThriftImpalaSasl", Form::Thrift,
        {{Attrs::attrConnectionType, u"impala"}, {Attrs::attrAuthType, u"username"},
            {Attrs::attrTransportType, u"sasl"}},
        "HiveServerType=impala;HS2AuthMech=username;UserName=me;USENATIVEQUERY=1;FastSQLPrepare=1;UseSASL=1"},
    {"ThriftImpalaBinary", Form::Thrift, {{Attrs::attrConnectionType, u"impala"}},
        "HiveServerType=impala;HS2AuthMech=none;USENATIVEQUERY=1;FastSQLPrepare=1;UseSASL=0"},
};

class HiveProtocolBuilder : public ::testing::TestWithParam<BuilderCase>
{ };

TEST_P(HiveProtocolBuilder, WritesTheVendorsKeys)
{
    const BuilderCase &row = GetParam();
    AttributeMap attributes = Base(row.attributes);
    // The whole text is compared, so a surplus, missing or moved pair fails the row.
    EXPECT_EQ(Build(row.form, attributes, *Resolver()), kHead + row.expected + kTail);
}

// GoogleTest takes the row's name as part of the test's name, so it must be unique in the table
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(HiveProtocolBuilderKinds, HiveProtocolBuilder, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<BuilderCase> &info) { return std::string(info.param.name); });

// The tests of this fixture change process-wide state: the server role, the application options,
// the feature flags and the impersonation validators. They leave the cleaning up to TearDown,
// which keeps the result of one test independent of those that ran before it.
class HiveProtocolBuilderRules : public ::testing::Test
{
protected:
    // This runs even when a test stops at a fatal assertion. The validator is removed after tests
    // that registered none as well, so a test need not keep track of whether it did.
    void TearDown() override
    {
        AppConfig::GetInstance().SetIsServer(false);
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        FeatureFlags::GetMutable().ResetForTesting();
        DataConnectionAuthentication::sMustImpersonateValidators.Remove(TString(HortonWorksConstants::valueClassAttr));
    }
    // Two conditions have to hold before a connection acts for a viewer: the process is a server,
    // and the validator of the connection's class says yes. The class registered here is the one
    // Base writes, so the maps built by Base are affected. The plus sign turns the lambda into a
    // plain function pointer.
    static void ImpersonateEveryConnection()
    {
        AppConfig::GetInstance().SetIsServer(true);
        DataConnectionAuthentication::sMustImpersonateValidators.Register(
            TString(HortonWorksConstants::valueClassAttr), +[](const AttributeMap &) { return true; });
    }
};

// The extras name another driver, whose keys the vendor's resolver cannot know. That name replaces
// the resolved one and gains braces, the DRIVER pair leaves the extras, and the rest of them,
// LogLevel=2, follows the port.
TEST_F(HiveProtocolBuilderRules, ADriverOverrideLeavesOutEveryVendorKeyInBothForms)
{
    for (Form form : {Form::HiveServer2, Form::Thrift}) {
        AttributeMap attributes = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username-password"},
            {Attrs::attrSSLMode, Attrs::valueSSLRequire},
            {ODBCConstants::attrODBCConnectStringExtras, u"DRIVER=Other Hive Driver;LogLevel=2"}});
        // The resolver still meets the minimum, so the missing vendor keys can come from the
        // override alone.
        const std::string text = Build(form, attributes, *Resolver());
        // The SSL pairs of the Thrift form survive the override and stand after the extras. The
        // HiveServer2 form expects none for the same mode.
        const std::string ssl = form == Form::Thrift ? ";SSL=1;AllowSelfSignedServerCert=1" : "";
        EXPECT_EQ(text, "DRIVER={Other Hive Driver}" + kTail + ";LogLevel=2" + ssl);
    }
}

TEST_F(HiveProtocolBuilderRules, ADriverBelowTheMinimumGetsNoVendorKeys)
{
    AttributeMap attributes = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username"}});
    // The last semicolon of kHead is cut off because kTail brings its own: the text runs
    // "Driver};HOST=hive.test" and not "Driver};;HOST=hive.test".
    EXPECT_EQ(Build(Form::HiveServer2, attributes, *Resolver(false)), kHead.substr(0, kHead.size() - 1) + kTail);
    // The sign-in kind still marks the attributes.
    EXPECT_EQ(attributes[Attrs::attrAuthentication].toUtf8(), TString(Attrs::valueYesAttr).toUtf8());
}

// The sign-in kind none takes the user name out of the map but leaves the password, and the marker
// becomes the "no" value. The user name kind in the test above sets it to the "yes" value.
TEST_F(HiveProtocolBuilderRules, TheAttributesKeepOnlyTheKnownKeysAndTheSignInMarker)
{
    AttributeMap attributes = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"none"},
        {Attrs::attrWorkgroupAuthMode, u"as-is"}, {u"unrelated", u"x"}});
    Build(Form::HiveServer2, attributes, *Resolver());
    EXPECT_EQ(attributes.count(u"unrelated"), 0u);
    EXPECT_EQ(attributes.count(Attrs::attrWorkgroupAuthMode), 0u);
    EXPECT_EQ(attributes.count(Attrs::attrUsername), 0u);
    EXPECT_EQ(attributes[Attrs::attrPassword].toUtf8(), "pw");
    EXPECT_EQ(attributes[Attrs::attrAuthentication].toUtf8(), TString(Attrs::valueNoAttr).toUtf8());
}

// Only the part up to the first backslash counts as the domain, so "CORP\Viewer\Two" becomes
// "Viewer\Two" and the second backslash stays in the name.
TEST_F(HiveProtocolBuilderRules, DelegationNamesTheViewerWithoutItsDomain)
{
    ImpersonateEveryConnection();
    AttributeMap attributes = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username"},
        {Attrs::attrWorkgroupAuthMode, DataConnectionAuthentication::valueAuthModeDBImpersonate},
        {Attrs::attrImpersonateUser, u"CORP\\Viewer\\Two"}});
    // Searching up to ";HOST=" also shows that the name ends where it should and that the
    // delegation is the last pair before the host.
    EXPECT_NE(
        Build(Form::HiveServer2, attributes, *Resolver()).find(";DelegationUID=Viewer\\Two;HOST="), std::string::npos);

    // The option is set after the first build, which has shown that the case of the name is kept
    // without it.
    AppOptions::Map options;
    options.SetOptionValue(TString(corvane::appoptions::kHiveDelegationUidLowercase), TString(u"true"));
    AppConfig::GetInstance().SetAppOptions(options);
    // This map has no connection type, and the Thrift form is still expected to name the viewer.
    AttributeMap lower = Base({{Attrs::attrAuthType, u"username"},
        {Attrs::attrWorkgroupAuthMode, DataConnectionAuthentication::valueAuthModeKerberosImpersonate},
        {Attrs::attrImpersonateUser, u"CORP\\Viewer"}});
    const std::string text = Build(Form::Thrift, lower, *Resolver());
    EXPECT_NE(text.find(";DelegationUID=viewer;"), std::string::npos) << text;
    // Lower case is applied to the written pair alone. The attribute loses its domain but keeps
    // its capital, so later readers of the map see "Viewer" while the server is sent "viewer".
    EXPECT_EQ(lower[Attrs::attrImpersonateUser].toUtf8(), "Viewer");
}

// The name is looked for in a fixed order: the impersonate user, then the viewer, then the
// server's user. Whatever is found is written back to the impersonate user attribute without its
// domain, so "CORP\Ann" in the viewer's attribute ends as "Ann" in both places.
TEST_F(HiveProtocolBuilderRules, WithoutAnImpersonateUserTheViewingUserIsDelegated)
{
    ImpersonateEveryConnection();
    struct Case
    {
        const char *name;
        std::initializer_list<std::pair<const char16_t *, const char16_t *>> users;
        const char *delegated;
    };
    const Case cases[] = {
        {"the viewer before the server's user",
            {{Attrs::attrServerViewerId, u"CORP\\Ann"}, {Attrs::attrServerUserId, u"bob"}}, "Ann"},
        {"the server's user without a viewer", {{Attrs::attrServerUserId, u"bob"}}, "bob"},
        {"a set impersonate user stays", {{Attrs::attrImpersonateUser, u"carl"}, {Attrs::attrServerViewerId, u"Ann"}},
            "carl"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        AttributeMap attributes = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username"},
            {Attrs::attrWorkgroupAuthMode, DataConnectionAuthentication::valueAuthModeDBImpersonate}});
        for (const auto &[key, value] : row.users)
            attributes[key] = value;
        const std::string text = Build(Form::HiveServer2, attributes, *Resolver());
        // The closing semicolon makes the whole name match; without it a longer name beginning
        // with "Ann" would pass too.
        EXPECT_NE(text.find(std::string(";DelegationUID=") + row.delegated + ";"), std::string::npos) << text;
        EXPECT_EQ(attributes[Attrs::attrImpersonateUser].toUtf8(), row.delegated);
    }
}

// With Kerberos the viewer's identity is not a pair of the string. The session tests show it taken
// on around the opening of the link instead.
TEST_F(HiveProtocolBuilderRules, KerberosOnBehalfOfTheViewerWritesNoDelegationAndNoServerNone)
{
    AttributeMap kerberos = Base({{Attrs::attrAuthType, u"kerberos"},
        {Attrs::attrWorkgroupAuthMode, DataConnectionAuthentication::valueAuthModeKerberosImpersonate},
        {Attrs::attrImpersonateUser, u"CORP\\Viewer"}});
    // The copy has to be made before the first build, which changes the map it is given.
    AttributeMap asIs = kerberos;
    ImpersonateEveryConnection();
    EXPECT_EQ(Build(Form::HiveServer2, kerberos, *Resolver()).find("DelegationUID"), std::string::npos);
    // Outside a server nothing is delegated at all.
    AppConfig::GetInstance().SetIsServer(false);
    // Kerberos writes no DelegationUID even on a server, so the half about the server role signs
    // in by user name instead.
    asIs[Attrs::attrAuthType] = u"username";
    EXPECT_EQ(Build(Form::HiveServer2, asIs, *Resolver()).find("DelegationUID"), std::string::npos);
}

TEST_F(HiveProtocolBuilderRules, TheSSLPairsOfBothForms)
{
    // In this form the ssl kind does send the user name and password, unlike the "ThriftSsl" row
    // of the table.
    AttributeMap hs2 = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"ssl"},
        {Attrs::attrSSLMode, Attrs::valueSSLVerify}});
    EXPECT_EQ(Build(Form::HiveServer2, hs2, *Resolver()),
        kHead + "HiveServerType=2;HS2AuthMech=ssl;UserName=me;PWD=pw;USENATIVEQUERY=1;FastSQLPrepare=1" + kTail +
            ";AllowSelfSignedServerCert=1");

    // A verified link never takes any self-signed certificate.
    AttributeMap verified = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrSSLMode, Attrs::valueSSLVerify}});
    const std::string verifiedText = Build(Form::Thrift, verified, *Resolver());
    EXPECT_NE(verifiedText.find(";SSL=1"), std::string::npos) << verifiedText;
    EXPECT_EQ(verifiedText.find("AllowSelfSignedServerCert"), std::string::npos) << verifiedText;

    // The mode that requires encryption without verification writes both pairs, directly after the
    // port.
    AttributeMap required = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrSSLMode, Attrs::valueSSLRequire}});
    const std::string requiredText = Build(Form::Thrift, required, *Resolver());
    EXPECT_NE(requiredText.find(kTail + ";SSL=1;AllowSelfSignedServerCert=1"), std::string::npos) << requiredText;
}

// A certificate file adds TrustedCerts in both modes, and sslverify=1 follows it in the verify
// mode alone. Neither row expects AllowSelfSignedServerCert, which the exact comparison would
// report.
TEST_F(HiveProtocolBuilderRules, ACertificateFileIsTrustedAndVerifiedOnlyInTheVerifyMode)
{
    const CorTest::TempDir folder;
    const std::filesystem::path file = folder / "server.pem";
    CorTest::WriteFile(file, "-----BEGIN CERTIFICATE-----\n");
    const std::string trusted = ";TrustedCerts=" + file.string();
    const struct
    {
        const char16_t *mode;
        std::string tail;
    } cases[] = {{Attrs::valueSSLVerify, trusted + ";sslverify=1"}, {Attrs::valueSSLRequire, trusted}};
    for (const auto &row : cases) {
        SCOPED_TRACE(TString(row.mode).toUtf8());
        AttributeMap attributes = Base(
            {{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username"}, {Attrs::attrSSLMode, row.mode}});
        // The path is known only at run time, while Base takes pointers to literals, so it is
        // added afterwards.
        attributes[Attrs::attrSSLCert] = TString::fromUtf8(file.string());
        std::vector<TString> parts;
        TPath certificate;
        // The last argument receives the path of the certificate file in use. The resolver is a
        // temporary that lives until the call returns, which is long enough for the raw pointer
        // passed here.
        HiveProtocol::HiveServer2DSBuilder(attributes, parts, Resolver().get(), &certificate);
        EXPECT_EQ(certificate.NativeString().toUtf8(), file.string());
        EXPECT_EQ(HiveTest::Joined(parts),
            kHead + "HiveServerType=2;HS2AuthMech=username;UserName=me;USENATIVEQUERY=1;FastSQLPrepare=1" + kTail +
                row.tail);
    }
}

// Cloudera's Impala driver names its sign-in keys its own way; the builder takes them from the
// resolver.
TEST_F(HiveProtocolBuilderRules, AnImpalaVendorsKeysComeThroughTheBuilder)
{
    const RefCntPtr<HiveServerDriverResolver> impala =
        HiveServerDriverResolver::CreateResolver(TString(HiveConstants::valueImpala),
            DriverDetails{VersionNumber(2, 5, 5), TString(HiveConstants::valueImpalaDriverName), 0, true, 1});
    // The same facts appear under other names than in the table above: AuthMech for HS2AuthMech,
    // UID for UserName, KrbFQDN for HS2HostFQDN. The user and password row of the HiveServer2 form
    // expects UseSASL=1, the Kerberos row of the Thrift form, which sets no transport, UseSASL=0.
    const struct
    {
        Form form;
        const char16_t *auth;
        const char *expected;
    } cases[] = {
        {Form::HiveServer2, u"username-password",
            "HiveServerType=impala;AuthMech=username-password;UID=me;PWD=pw;USENATIVEQUERY=1;FastSQLPrepare=1;"
            "UseSASL=1"},
        {Form::Thrift, u"kerberos",
            "HiveServerType=impala;AuthMech=kerberos;KrbRealm=R.TEST;KrbFQDN=kdc.test;KrbServiceName=hive;"
            "USENATIVEQUERY=1;FastSQLPrepare=1;UseSASL=0"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(TString(row.auth).toUtf8());
        // Base still writes the Hortonworks class into the map. Driver name and keys nevertheless
        // come out as Impala's, since they follow the resolver and not the class attribute.
        AttributeMap attributes = Base({{Attrs::attrConnectionType, u"impala"}, {Attrs::attrAuthType, row.auth}});
        EXPECT_EQ(Build(row.form, attributes, *impala),
            std::string("DRIVER={Cloudera ODBC Driver for Impala};") + row.expected + kTail);
    }
}

TEST_F(HiveProtocolBuilderRules, TheNewerBuilderSwitchTakesTheThriftForm)
{
    AttributeMap attributes = Base({{Attrs::attrConnectionType, u"2"}});
    EXPECT_EQ(Build(Form::HiveServer2, attributes, *Resolver()).find("ThriftTransport"), std::string::npos);
    FeatureFlags::GetMutable().Enable(FeatureIds::kHiveTransportAndSSL);
    AttributeMap again = Base({{Attrs::attrConnectionType, u"2"}});
    // The switch redirects callers of the HiveServer2 builder, so they need no change. The
    // transport is expected although this resolver's driver is below the minimum, which in the
    // older form costs it the vendor keys.
    EXPECT_NE(Build(Form::HiveServer2, again, *Resolver(false)).find(";ThriftTransport=binary"), std::string::npos);
}

TEST_F(HiveProtocolBuilderRules, ACredentialThatCouldEndItsValueStaysOneValueOrIsRefused)
{
    AttributeMap braced = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username-password"},
        {Attrs::attrUsername, u"a;PWD=x"}, {Attrs::attrPassword, u"p}w"}});
    // A value with a semicolon or a closing brace is put in braces, and a closing brace inside it
    // is doubled: "p}w" is written as "{p}}w}". Unquoted, the user name "a;PWD=x" would read as a
    // user name "a" followed by a password pair.
    const std::string text = Build(Form::HiveServer2, braced, *Resolver());
    EXPECT_NE(text.find(";UserName={a;PWD=x};PWD={p}}w};"), std::string::npos) << text;

    AttributeMap withNul = Base({{Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username-password"}});
    // The length is given because a literal without it would end at the NUL. For the same reason
    // the value cannot go through Base, which takes pointers.
    withNul[Attrs::attrPassword] = TString(u"p\0w", 3);
    try {
        Build(Form::HiveServer2, withNul, *Resolver());
        // Reaching this line means the builder returned normally, which has to fail the test.
        ADD_FAILURE() << "a NUL was written";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
        EXPECT_EQ(failure.GetConcatenatedMessages().toUtf8().find("p\0w"), std::string::npos);
    }
}

TEST_F(HiveProtocolBuilderRules, TheProtocolsCustomizationsAddTheFiveHiveCapabilities)
{
    const std::set<TString> names = HiveProtocol::ListAllowableCustomizations();
    for (const TString &name : SQLODBCProtocol::ListAllowableCustomizations())
        EXPECT_EQ(names.count(name), 1u) << name.toUtf8();
    const DataSourceCapabilityNames *capabilityNames = DataSourceCapabilityNames::Singleton();
    for (int capability : {57, 62, 75, 76, 304}) {
        // A capability without a registered name cannot be offered by name, so it is passed over
        // here. The last check makes sure that such a one did not slip in as an empty name.
        if (capabilityNames->HasName(capability)) {
            EXPECT_EQ(names.count(capabilityNames->GetName(capability)), 1u) << capability;
        }
    }
    EXPECT_TRUE(names.count(TString()) == 0);
}

// The decision rests on the key alone, before a value is looked at. The refused keys vary in case
// and in where the telling word stands, as in "ConnectionPassword" and "oauth.Token", so a plain
// comparison of whole keys would not do.
TEST_F(HiveProtocolBuilderRules, ConfigurationValuesOfSecretKeysAreNotLogged)
{
    for (const char16_t *key : {u"javax.jdo.option.ConnectionPassword", u"fs.s3a.secret.key", u"fs.s3a.access.key",
             u"hadoop.security.credential.provider.path", u"hive.server2.keytab", u"oauth.Token"})
        EXPECT_FALSE(HiveProtocol::MayLogConfigurationValue(TString(key))) << TString(key).toUtf8();
    for (const char16_t *key : {u"hive.exec.parallel", u"mapreduce.job.reduces"})
        EXPECT_TRUE(HiveProtocol::MayLogConfigurationValue(TString(key))) << TString(key).toUtf8();
}

} // namespace hive_builder_test
