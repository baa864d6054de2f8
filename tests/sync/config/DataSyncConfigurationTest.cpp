/*
 * Checks the life of the client's configuration file: defaults written when it is missing, limits
 * and bad input, reload after an edit, saving, the handling of the proxy password, and use from
 * two threads. Tests of the shared instance go through ConfigFolder, which points AppConfig at a
 * temporary folder and drops the instance before and after. They change the file with Edit, which
 * by default moves its time one second on, and call GetInstance again: the same pointer means that
 * nothing was reloaded, another pointer means a new record. Tests that need no shared instance use
 * ReadJson, LoadFromFile or a record of their own.
 */
#include "sync/config/DataSyncConfiguration.h"

#include "sync/config/ConnectionPoolSettings.h"
#include "sync/config/ConnectionSettings.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/config/DataSourceSettings.h"
#include "sync/config/ProxyServer.h"
#include "sync/config/ServiceConnectionSettings.h"

#include "tests/support/FreedSecretProbe.h"
#include "tests/sync/config/ConfigTestSupport.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace VizoRuze;
using boost::posix_time::microseconds;
using boost::posix_time::seconds;
using CorTest::ConfigFolder;
using CorTest::FailureText;
using CorTest::TempDir;

// The exact text expected for a record of defaults, used both for the file on disk and for
// ToJsonText. Only the service URL is taken from the code under test; the other values are spelled
// out, so a changed default makes the tests fail. The workflow intervals and the refresh timeout
// do not appear, because they are not written to the file.
std::string DefaultFileText()
{
    return "{\n"
           "    \"serviceConnectionSettings\": {\n"
           "        \"serviceUrl\": \"" +
        ServiceConnectionSettings::GetDefaultServiceUrl().toUtf8() +
        "\",\n"
        "        \"connection\": {\n"
        "            \"connectTimeout\": \"00:01:00\",\n"
        "            \"operationTimeout\": \"00:15:00\",\n"
        "            \"maxAttemptsToRedirectHttpRequests\": 20\n"
        "        },\n"
        "        \"connectionPool\": {\n"
        "            \"size\": 5\n"
        "        }\n"
        "    },\n"
        "    \"dataSourceRefreshSettings\": {\n"
        "        \"shutdownTimeoutInSeconds\": \"00:00:30\",\n"
        "        \"downloadDataSourcesInterval\": \"00:30:00\",\n"
        "        \"checkRefreshDataSourcesInterval\": \"00:00:05\",\n"
        "        \"dataSources\": []\n"
        "    },\n"
        "    \"dataSyncRestartInterval\": \"24:00:00\",\n"
        "    \"internetConnectionMonitorInterval\": \"00:00:30\",\n"
        "    \"secureStorageMonitorInterval\": \"00:00:30\"\n"
        "}";
}

// This is the interval that ServiceFile can set, so it tells which file a record was read from.
Duration CheckInterval(const DataSyncConfiguration &configuration)
{
    return configuration.GetDataSourceRefreshSettings()->GetCheckRefreshDataSourcesInterval();
}

// Gives a small valid file in which everything but the service URL and the check interval stays at
// its default. Both texts go in without JSON escaping, so they must not hold quotes or
// backslashes. Tests also pass values that have to be refused, such as "seven" or an ftp URL.
std::string ServiceFile(const std::string &serviceUrl, const std::string &check = "00:00:05")
{
    return "{ \"serviceConnectionSettings\": { \"serviceUrl\": \"" + serviceUrl +
        "\" }, \"dataSourceRefreshSettings\": { \"checkRefreshDataSourcesInterval\": \"" + check + "\" } }";
}

TEST(ConfigFileDefaults, WritesExactlyTheDefaultsWhenTheFileIsMissing)
{
    ConfigFolder folder;
    // ConfigFolder only sets the repository path, so this call has to create the folder below it
    // as well as the file.
    const DataSyncConfiguration::Ptr configuration = DataSyncConfiguration::GetInstance();
    ASSERT_TRUE(std::filesystem::exists(folder.File()));
    EXPECT_EQ(folder.Text(), DefaultFileText());
    // The file says "24:00:00": 24 * 3600 = 86400 seconds.
    EXPECT_EQ(configuration->GetDataSyncRestartInterval(), seconds(86400));
    // The workflow values are not in the file text compared above, so they need checks of their
    // own.
    EXPECT_EQ(configuration->GetWorkflowMonitorInterval(), seconds(2));
    EXPECT_EQ(configuration->GetWorkflowMaxInterval(), seconds(1800));
    EXPECT_EQ(configuration->GetConnectTimeout(), seconds(60));
    EXPECT_EQ(configuration->GetOperationTimeout(), seconds(900));
    EXPECT_EQ(configuration->GetMaxAttemptsToRedirectHttpRequests(), 20);
    EXPECT_EQ(configuration->GetDataSourceRefreshSettings()->GetRefreshTimeout(), seconds(900));
    // The engine's own write is not an edit.
    EXPECT_EQ(DataSyncConfiguration::GetInstance(), configuration);
}

TEST(ConfigFileDefaults, AnEmptyObjectGivesTheDefaultsAndIsNotRewritten)
{
    ConfigFolder folder;
    folder.Edit("{}");
    // Noted before the first load, so that a rewrite shows by its time as well as by its content.
    const auto time = folder.Time();
    const DataSyncConfiguration::Ptr configuration = DataSyncConfiguration::GetInstance();
    // The record is complete although the file holds only "{}": missing members are filled in
    // memory and the file is left as the user wrote it.
    EXPECT_EQ(configuration->ToJsonText().toUtf8(), DefaultFileText());
    EXPECT_EQ(folder.Text(), "{}");
    EXPECT_EQ(folder.Time(), time);
}

TEST(ConfigFileDefaults, ReadsAFileWithAByteOrderMarkAndComments)
{
    ConfigFolder folder;
    // The line break ends the // comment, and without it the whole object would be part of the
    // comment. The escape \xBF ends at the slash, which is no hex digit; a digit or a letter from
    // a to f placed there would become part of the escape. The unknown member is passed over
    // without a failure.
    folder.Edit("\xEF\xBB\xBF// edited by hand\n{ \"dataSyncRestartInterval\": \"02:00:00\", /* two hours */ "
                "\"unknown\": [1, 2] }");
    EXPECT_EQ(DataSyncConfiguration::GetInstance()->GetDataSyncRestartInterval(), seconds(7200));
}

TEST(ConfigFileDefaults, NeedsTheUserRepositoryFolder)
{
    ConfigFolder folder;
    // An empty path counts as no folder at all. GetInstance reports it with category 21, while
    // EnsureDirectoryExists, called directly, fails with category 9.
    AppConfig::GetInstance().SetUserRepositoryDir(TPath());
    EXPECT_EQ(
        FailureText([] { DataSyncConfiguration::GetInstance(); }), "21/The user repository directory can not be null.");
    EXPECT_EQ(FailureText([] { DataSyncConfiguration::EnsureDirectoryExists(TPath()); }),
        "9/Failed to create the configuration directory of the Corvane Online sync client.");
}

// Every limit of the file, each boundary just inside and just outside.
TEST(ConfigFileLimits, TakesEachBoundaryInsideAndRefusesItOutside)
{
    CorTest::LogCapture log;
    using Read = std::function<int64_t(const DataSyncConfiguration &)>;
    // These readers give whole seconds, and total_seconds drops the fraction: an accepted
    // 00:03:00.999999 is therefore expected as 180.
    const Read restart = [](const DataSyncConfiguration &c) { return c.GetDataSyncRestartInterval().total_seconds(); };
    const Read internet = [](const DataSyncConfiguration &c) {
        return c.GetInternetConnectionMonitorInterval().total_seconds();
    };
    const Read storage = [](const DataSyncConfiguration &c) {
        return c.GetSecureStorageMonitorInterval().total_seconds();
    };
    const Read shutdown = [](const DataSyncConfiguration &c) {
        return c.GetDataSourceRefreshSettings()->GetShutdownTimeout().total_seconds();
    };
    const Read download = [](const DataSyncConfiguration &c) {
        return c.GetDataSourceRefreshSettings()->GetDownloadDataSourcesInterval().total_seconds();
    };
    const Read check = [](const DataSyncConfiguration &c) { return CheckInterval(c).total_seconds(); };
    const Read pool = [](const DataSyncConfiguration &c) {
        return static_cast<int64_t>(c.GetServiceConnectionSettings()->GetConnectionPoolSettings()->GetDefaultSize());
    };
    // The refusals are compared in full, with category, wording and limits, so a limit moved in
    // the code has to be moved in these texts and in the boundary cases too.
    const std::string restartRefused =
        "21/The restart interval of the Corvane Online sync client can not be less than : 3600 seconds.";
    const std::string internetRefused = "21/The internet connection monitor interval of the Corvane Online sync "
                                        "client can not be less than : 30 seconds.";
    const std::string storageRefused =
        "21/The secure storage interval of the Corvane Online sync client can not be less than : 30 seconds.";
    const std::string shutdownRefused =
        "21/The shutdown timeout is invalid. The allowed range is between: 15 seconds to 180 seconds.";
    const std::string downloadRefused = "21/The download refresh schedules interval is invalid. The allowed range is "
                                        "between: 300 seconds to 10800 seconds.";
    const std::string checkRefused = "21/The check refresh data sources interval is invalid. The allowed range is "
                                     "between: 0 seconds to 60 seconds.";
    const std::string poolRefused =
        "21/The size of the connection pool is invalid.The allowed range is between: 5 to 24.";
    // The prefixes are open JSON. The first three leave two objects open, so their cases end in
    // "}}" after the value. The pool prefix leaves three open and also names a service URL,
    // because a service section without one is refused before the pool size could be judged.
    const std::string shutdownKey = "{\"dataSourceRefreshSettings\": {\"shutdownTimeoutInSeconds\": ";
    const std::string downloadKey = "{\"dataSourceRefreshSettings\": {\"downloadDataSourcesInterval\": ";
    const std::string checkKey = "{\"dataSourceRefreshSettings\": {\"checkRefreshDataSourcesInterval\": ";
    const std::string poolKey =
        "{\"serviceConnectionSettings\": {\"serviceUrl\": \"https://h\", \"connectionPool\": {\"size\": ";
    struct Case
    {
        std::string json;
        Read read;
        // Looked at only when the failure is "ok"; refused cases carry 0 here.
        int64_t expected;
        std::string failure;
    };
    // Limits are compared in whole seconds: 14.999999 counts as 14 and falls below 15, while
    // 180.999999 counts as 180 and is still inside. A text with a single number is read as hours,
    // so "30" is 30 * 3600 = 108000 seconds, which passes because that interval has only a lower
    // limit. The pool size may also be given as text: "25" is read as a number and then refused
    // for its range.
    const Case cases[] = {
        {R"({"dataSyncRestartInterval": "01:00:00"})", restart, 3600, "ok"},
        {R"({"dataSyncRestartInterval": "00:59:59"})", restart, 0, restartRefused},
        {R"({"dataSyncRestartInterval": "00:59:59.999999"})", restart, 0, restartRefused},
        {R"({"dataSyncRestartInterval": "-01:00:00"})", restart, 0, restartRefused},
        {R"({"internetConnectionMonitorInterval": "00:00:30"})", internet, 30, "ok"},
        {R"({"internetConnectionMonitorInterval": "00:00:29"})", internet, 0, internetRefused},
        {R"({"internetConnectionMonitorInterval": "30"})", internet, 30 * 3600, "ok"},
        {R"({"secureStorageMonitorInterval": "00:00:30"})", storage, 30, "ok"},
        {R"({"secureStorageMonitorInterval": "00:00:29.999999"})", storage, 0, storageRefused},
        {shutdownKey + R"("00:00:15"}})", shutdown, 15, "ok"},
        {shutdownKey + R"("00:00:14.999999"}})", shutdown, 0, shutdownRefused},
        {shutdownKey + R"("00:03:00.999999"}})", shutdown, 180, "ok"},
        {shutdownKey + R"("00:03:01"}})", shutdown, 0, shutdownRefused},
        {shutdownKey + R"(30}})", shutdown, 30, "ok"},
        // 2^32 + 15 seconds: as an unsigned 32-bit count it would pass as 15.
        {shutdownKey + R"("1193046:28:31"}})", shutdown, 0, shutdownRefused},
        {downloadKey + R"("00:05:00"}})", download, 300, "ok"},
        {downloadKey + R"("00:04:59"}})", download, 0, downloadRefused},
        {downloadKey + R"("03:00:00"}})", download, 10800, "ok"},
        {downloadKey + R"("03:00:01"}})", download, 0, downloadRefused},
        {checkKey + R"("00:00:00"}})", check, 0, "ok"},
        {checkKey + R"("-00:00:01"}})", check, 0, checkRefused},
        {checkKey + R"("00:01:00"}})", check, 60, "ok"},
        {checkKey + R"("00:01:01"}})", check, 0, checkRefused},
        {poolKey + R"(5}}})", pool, 5, "ok"},
        {poolKey + R"(4}}})", pool, 0, poolRefused},
        {poolKey + R"(24}}})", pool, 24, "ok"},
        {poolKey + R"("25"}}})", pool, 0, poolRefused},
        {poolKey + R"(-1}}})", pool, 0, poolRefused},
    };
    for (const Case &testCase : cases) {
        // Stays null when ReadJson throws, so the value is read only from an accepted record.
        DataSyncConfiguration::Ptr read;
        EXPECT_EQ(FailureText([&] { read = DataSyncConfiguration::ReadJson(TString::fromUtf8(testCase.json)); }),
            testCase.failure)
            << testCase.json;
        if (read) {
            EXPECT_EQ(testCase.read(*read), testCase.expected) << testCase.json;
        }
    }
}

TEST(ConfigFileBadInput, GivesTypedFailures)
{
    CorTest::LogCapture log;
    // Text that is not a JSON object at all ends in this same failure, although an empty object is
    // accepted and gives the defaults. The table below keeps pointers into this string, so it has
    // to outlive the table and stay unchanged.
    const std::string notAnObject = "21/The service connection settings object can not be null.";
    struct Case
    {
        const char *json;
        const char *failure;
    };
    // Category 0 marks a single member that could not be read, and the message names its key and
    // mostly its value. An empty duration is a failure and not a request for the default, and so
    // are too many parts or an hour count too large to hold. A service section may be absent, but
    // once present it needs a serviceUrl that is text: the number 7 is reported like a missing
    // member.
    const Case cases[] = {
        {"not json", notAnObject.c_str()},
        {"[1, 2]", notAnObject.c_str()},
        {"{\"dataSyncRestartInterval\": \"01:00:00\"", notAnObject.c_str()},
        {R"({"dataSyncRestartInterval": "one hour"})",
            R"(0/Failed to parse the JSON string: "dataSyncRestartInterval": "one hour")"},
        {R"({"dataSourceRefreshSettings": {"downloadDataSourcesInterval": "1:2:3:4:5"}})",
            R"(0/Failed to parse the JSON string: "downloadDataSourcesInterval": "1:2:3:4:5")"},
        {R"({"secureStorageMonitorInterval": "99999999999:00:00"})",
            R"(0/Failed to parse the JSON string: "secureStorageMonitorInterval": "99999999999:00:00")"},
        {R"({"serviceConnectionSettings": {"connection": {"connectTimeout": ""}, "serviceUrl": "https://h"}})",
            R"(0/Failed to parse the JSON string: "connectTimeout": "")"},
        {R"({"serviceConnectionSettings": {}})",
            "0/Failed to read the JSON field: serviceUrl because it does not exist."},
        {R"({"serviceConnectionSettings": {"serviceUrl": 7}})",
            "0/Failed to read the JSON field: serviceUrl because it does not exist."},
        {R"({"dataSourceRefreshSettings": {"dataSources": [{"uri": "a"}, 3]}})",
            R"(0/Failed to parse the JSON string: "dataSources": "an element that is not an object")"},
        {R"({"dataSourceRefreshSettings": {"dataSources": [{"uri": "a", "connections": ["x"]}]}})",
            R"(0/Failed to parse the JSON string: "connections": "an element that is not an object")"},
        // Members of the wrong type count as missing.
        {R"({"serviceConnectionSettings": 5, "dataSourceRefreshSettings": [], "dataSyncRestartInterval": 7200})", "ok"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(
            FailureText([&] { DataSyncConfiguration::ReadJson(TString::fromUtf8(testCase.json)); }), testCase.failure)
            << testCase.json;
}

TEST(ConfigFileReload, AStrictlyLaterEditIsReadAndAnUnchangedTimeIsNot)
{
    ConfigFolder folder;
    folder.Edit(ServiceFile("https://first.example.com"));
    const DataSyncConfiguration::Ptr first = DataSyncConfiguration::GetInstance();
    EXPECT_EQ(first->GetServiceConnectionSettings()->GetServiceUrl(), u"https://first.example.com");

    // Same time stamp: not an edit.
    const auto time = folder.Time();
    // Edit moves the time one second on and the next line puts it back, so the content is new
    // while the time is the old one.
    folder.Edit(ServiceFile("https://second.example.com"));
    folder.SetTime(time);
    EXPECT_EQ(DataSyncConfiguration::GetInstance(), first);

    // One microsecond later is later.
    folder.SetTime(time + std::chrono::microseconds(1));
    const DataSyncConfiguration::Ptr second = DataSyncConfiguration::GetInstance();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->GetServiceConnectionSettings()->GetServiceUrl(), u"https://second.example.com");
    // A record a caller holds is never changed by a reload.
    EXPECT_EQ(first->GetServiceConnectionSettings()->GetServiceUrl(), u"https://first.example.com");

    // An earlier time is not an edit either.
    folder.Edit(ServiceFile("https://third.example.com"), -std::chrono::seconds(5));
    // The negative step sets the time five seconds before that of the record in force, so the
    // third URL is not read.
    EXPECT_EQ(DataSyncConfiguration::GetInstance(), second);
}

TEST(ConfigFileReload, ABrokenEditKeepsTheLastGoodRecordAndLogsEachTry)
{
    ConfigFolder folder;
    // Seven seconds differs from the default of five, so the check at the end can tell this record
    // from one made of defaults.
    folder.Edit(ServiceFile("https://good.example.com", "00:00:07"));
    const DataSyncConfiguration::Ptr good = DataSyncConfiguration::GetInstance();

    struct Case
    {
        const char *name;
        std::string content;
    };
    // Each content fails at another stage: the JSON syntax, a limit (00:01:01 is 61 seconds, one
    // above the maximum), a duration text, the two URL checks, and the type of a list element.
    // Once a good record exists, none of these failures may reach the caller of GetInstance.
    const Case cases[] = {
        {"not JSON", "{ \"serviceConnectionSettings\": "},
        {"out of range", ServiceFile("https://good.example.com", "00:01:01")},
        {"unparsable duration", ServiceFile("https://good.example.com", "seven")},
        {"invalid URL", ServiceFile("ftp://good.example.com")},
        {"clear-text service URL", ServiceFile("http://good.example.com")},
        {"non-object element", R"({"dataSourceRefreshSettings": {"dataSources": [[]]}})"},
    };
    size_t expectedErrors = 0;
    for (const Case &testCase : cases) {
        folder.Edit(testCase.content);
        // The second call finds the same broken file. It must try again and log again, so a failed
        // read must not note the time of the file as already read. Six contents with two calls
        // each make twelve errors.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(DataSyncConfiguration::GetInstance(), good) << testCase.name;
            ++expectedErrors;
        }
    }
    size_t parseErrors = 0;
    // Only lines with exactly this text are counted, so other error lines do not disturb the sum.
    for (const std::string &line : folder.Log().Lines("error"))
        parseErrors += line == "Config file parse error";
    EXPECT_EQ(parseErrors, expectedErrors);
    EXPECT_EQ(CheckInterval(*good), seconds(7));

    // The failures before it do not block a later good edit.
    folder.Edit(ServiceFile("https://fixed.example.com"));
    EXPECT_EQ(DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetServiceUrl(),
        u"https://fixed.example.com");
}

TEST(ConfigFileReload, AFailedFirstLoadKeepsNoInstanceAndIsTriedAgain)
{
    ConfigFolder folder;
    folder.Edit("{ broken");
    // Without an earlier good record there is nothing to fall back on, so here the failure reaches
    // the caller.
    EXPECT_EQ(FailureText([] { DataSyncConfiguration::GetInstance(); }),
        "21/The service connection settings object can not be null.");
    folder.Edit(ServiceFile("https://later.example.com"));
    EXPECT_EQ(DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetServiceUrl(),
        u"https://later.example.com");
}

TEST(ConfigFileReload, SaveIsNotAnEditAndKeepsWhatIsOnlyInMemory)
{
    ConfigFolder folder;
    const DataSyncConfiguration::Ptr configuration = DataSyncConfiguration::GetInstance();
    // Changes the refresh settings that belong to the shared record, so the Save below has to
    // write them without being handed them again.
    configuration->GetDataSourceRefreshSettings()->SetDataSourceSettings(
        std::make_shared<DataSourceSettings>(TString(u"/ds/one"), TPath(u"/data/one.hyper")));
    // Not part of the file, and different from the default of 1800, so after the reload it can
    // only come from the record before.
    configuration->SetWorkflowMaxInterval(seconds(600));
    configuration->Save();
    // Save gives the file a new time. The instance has to take that time as its own, otherwise
    // this call would reload and return another pointer.
    EXPECT_EQ(DataSyncConfiguration::GetInstance(), configuration);
    EXPECT_NE(folder.Text().find("/data/one.hyper"), std::string::npos);

    // An edit reloads; what the file does not hold carries over.
    folder.Edit(ServiceFile("https://edited.example.com"));
    const DataSyncConfiguration::Ptr reloaded = DataSyncConfiguration::GetInstance();
    ASSERT_NE(reloaded, configuration);
    EXPECT_EQ(reloaded->GetWorkflowMaxInterval(), seconds(600));
}

// The parsed members and the file's bytes held "userPassword" and were freed unwiped, always when
// the file did not read.
TEST(ConfigFileSecrets, ReadingLeavesNoUnwipedCopyOfTheProxyPassword)
{
    CorTest::LogCapture log;
    TempDir folder;
    // Too long for the buffer inside a string object, so copies of it live in heap blocks, which
    // is where a freed copy can be found.
    const std::string password = "a-proxy-password-longer-than-any-short-buffer";
    const std::string whole = R"({"serviceConnectionSettings": {"serviceUrl": "https://h.example.com",
        "proxyServer": {"serverName": "p.example.com", "serverPort": 3128, "userName": "alice",
        "userPassword": ")" +
        password + R"("}}})";
    // Cuts the last two braces. The object of the proxy is still closed, so the password has been
    // parsed in full when the reading fails.
    const std::string broken = whole.substr(0, whole.size() - 2);
    const std::filesystem::path file = folder.StdPath() / "configuration.txt";
    // The test's own copies, this one and the contents, are made before the probe and live longer
    // than it, so freeing them is not counted against the reader.
    const TString watched = TString::fromUtf8(password);
    for (const std::string &content : {whole, broken}) {
        SCOPED_TRACE(content == whole ? "whole" : "broken");
        CorTest::WriteFile(file, content);
        // Declared outside the inner block because a loaded record holds the password in use.
        // Freed inside, it would be part of what the probe measures.
        DataSyncConfiguration::Ptr configuration;
        {
            // Set up after the file is written, so that only the loading falls into its lifetime.
            CorTest::FreedSecretProbe probe(watched);
            try {
                configuration = DataSyncConfiguration::LoadFromFile(TPath(file));
            } catch (const DataSyncException &) {
                // A failure is accepted for the cut file alone; for the whole file it fails the
                // test.
                EXPECT_EQ(content, broken);
            }
            // Asked while the probe is still alive and after LoadFromFile has ended, normally or
            // by the exception, so the temporary copies of both ways out are already freed.
            EXPECT_EQ(probe.UnwipedBlocks(), 0u);
        }
        EXPECT_EQ(configuration != nullptr, content == whole);
    }
}

TEST(ConfigFileSecrets, AProxyPasswordIsNeverWrittenNorLogged)
{
    ConfigFolder folder;
    const std::string password = "Proxy-Secret-4711";
    // Kept as a fragment because it is used twice, in the valid file here and in the broken one at
    // the end.
    const std::string proxy = "\"proxyServer\": {\"serverName\": \"proxy.example.com\", \"serverPort\": 3128, "
                              "\"protocol\": \"http\", \"userName\": \"alice\", \"userPassword\": \"" +
        password + "\"}";
    const std::string file =
        "{ \"serviceConnectionSettings\": { \"serviceUrl\": \"https://h.example.com\", " + proxy + " } }";
    folder.Edit(file);
    const auto time = folder.Time();
    const DataSyncConfiguration::Ptr configuration = DataSyncConfiguration::GetInstance();
    const auto proxyServer = configuration->GetServiceConnectionSettings()->GetProxyServer();
    // The password is held in memory, where the connection needs it; the checks below are about
    // the ways it could leave the record.
    EXPECT_EQ(proxyServer->GetUserPassword().Get().toUtf8(), password);
    EXPECT_EQ(proxyServer->GetProtocol(), ProxyServer::PROTOCOL_HTTP);
    // Read, not rewritten.
    EXPECT_EQ(folder.Text(), file);
    EXPECT_EQ(folder.Time(), time);
    // The text form of the record leaves the password out, and Save is held to the same rule
    // below.
    EXPECT_EQ(configuration->ToJsonText().toUtf8().find(password), std::string::npos);

    // Saved without it, and still in force, also after the next edit of the same proxy.
    configuration->Save();
    EXPECT_EQ(folder.Text().find("userPassword"), std::string::npos);
    EXPECT_NE(folder.Text().find("alice"), std::string::npos);
    // Writes the saved text back unchanged but one second later, which forces a reload from a file
    // without the password. The new record can then have it only from the one before.
    folder.Edit(folder.Text());
    const DataSyncConfiguration::Ptr reloaded = DataSyncConfiguration::GetInstance();
    ASSERT_NE(reloaded, configuration);
    EXPECT_EQ(reloaded->GetServiceConnectionSettings()->GetProxyServer()->GetUserPassword().Get().toUtf8(), password);

    // Never handed to another proxy host.
    folder.Edit(R"({ "serviceConnectionSettings": { "serviceUrl": "https://h.example.com",
        "proxyServer": {"serverName": "other.example.com", "serverPort": 3128, "userName": "alice"} } })");
    // The port and the user name match the record before, yet the password does not come along,
    // because the server name is another one.
    EXPECT_TRUE(DataSyncConfiguration::GetInstance()
                    ->GetServiceConnectionSettings()
                    ->GetProxyServer()
                    ->GetUserPassword()
                    .isEmpty());

    // A broken file holding the password: neither the failure nor anything else names it.
    folder.Edit("{ \"serviceConnectionSettings\": { \"serviceUrl\": \"https://h.example.com\", " + proxy + " ");
    // A good record is still held, so this call logs the failure and returns that record. After
    // the reset the same file makes GetInstance throw, and so both ways of reporting are covered.
    DataSyncConfiguration::GetInstance();
    DataSyncConfiguration::ResetInstanceForTesting();
    EXPECT_EQ(FailureText([] { DataSyncConfiguration::GetInstance(); }),
        "21/The service connection settings object can not be null.");
    const std::string log = folder.Log().Text();
    EXPECT_NE(log.find("Config file parse error"), std::string::npos);
    // The log describes the unreadable text by a placeholder in angle brackets instead of quoting
    // it, as the text may hold the password.
    EXPECT_NE(log.find("Failed to parse the JSON string: <configuration, "), std::string::npos);
    EXPECT_EQ(log.find(password), std::string::npos);
}

TEST(ConfigFileWorkflow, RefusesAMaximumAboveHalfAnHourOrNegative)
{
    CorTest::LogCapture log;
    DataSyncConfiguration configuration;
    configuration.SetWorkflowMaxInterval(seconds(1800));
    EXPECT_EQ(configuration.GetWorkflowMaxInterval(), seconds(1800));
    // A value other than the maximum just accepted, so that a refused call which changed something
    // would show.
    configuration.SetWorkflowMaxInterval(seconds(60));
    // This setter refuses by a warning and keeps the old value; it does not throw as the setters
    // for null records do.
    configuration.SetWorkflowMaxInterval(seconds(1801));
    configuration.SetWorkflowMaxInterval(seconds(-5));
    EXPECT_EQ(configuration.GetWorkflowMaxInterval(), seconds(60));
    // Compared in whole seconds.
    configuration.SetWorkflowMaxInterval(seconds(1800) + microseconds(999999));
    EXPECT_EQ(configuration.GetWorkflowMaxInterval(), seconds(1800) + microseconds(999999));
    // Exactly two lines in the order of the refused calls: the three accepted values must not log
    // anything. The texts are compared letter by letter with what the code writes.
    const std::vector<std::string> expected = {
        "Max Workflow Monitor internval cannot be too large: 1801",
        "Max Workflow Monitor internval cannot be too large: -5",
    };
    std::vector<std::string> warnings = log.Lines("warn");
    EXPECT_EQ(warnings, expected);
}

TEST(ConfigFileSetters, RefuseEmptyRecords)
{
    CorTest::LogCapture log;
    DataSyncConfiguration configuration;
    // Both setters throw with category 21, but the texts differ: the second speaks of the
    // configuration as a whole.
    EXPECT_EQ(FailureText([&] { configuration.SetServiceConnectionSettings(nullptr); }),
        "21/The service connection settings object can not be null.");
    EXPECT_EQ(FailureText([&] { configuration.SetDataSourceRefreshSettings(nullptr); }),
        "21/The configuration of the Corvane Online sync client is not defined.");
}

// Loads, reads and replaces from two threads at once; run under the thread sanitizer now and then.
TEST(ConfigFileThreads, LoadReadAndReplaceFromTwoThreads)
{
    ConfigFolder folder;
    folder.Edit(ServiceFile("https://start.example.com"));
    constexpr int kRounds = 200;
    // Counted by the reader thread and checked by the main thread once the reader has ended.
    std::atomic<int> failures{0};
    std::thread reader([&failures] {
        // The conditions in this loop hold for any mix of states the main thread can produce, so a
        // count above zero means that a half-changed or missing value was seen.
        for (int round = 0; round < kRounds; ++round) {
            const DataSyncConfiguration::Ptr configuration = DataSyncConfiguration::GetInstance();
            const auto service = configuration->GetServiceConnectionSettings();
            // The records in this test come from files with a URL or from a replacement with one,
            // so an empty URL would be a torn read.
            if (service->GetServiceUrl().empty() || service->GetConnectionSettings()->GetIgnoreCertificatesErrors())
                ++failures;
            if (service->GetRemoteAgentPushServiceUrl().empty())
                ++failures;
            const auto refresh = configuration->GetDataSourceRefreshSettings();
            // The main thread sets round % 60, which is 0 to 59 seconds, and ServiceFile writes
            // five, so a value above 60 was never set.
            if (refresh->GetCheckRefreshDataSourcesInterval() > seconds(60))
                ++failures;
            // Held while iterating: the map stays alive for its holder after a change.
            const auto dataSources = refresh->GetDataSources();
            for (const auto &entry : *dataSources)
                failures += entry.second->GetUri() != entry.first;
            // The results of this call and the next are dropped; they are made to read the map and
            // the whole record while the main thread changes them.
            refresh->HasDataSourceSettings(TString(u"/ds/1"));
            configuration->ToJsonText();
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        const DataSyncConfiguration::Ptr configuration = DataSyncConfiguration::GetInstance();
        // Seven URIs in turn, so from the eighth round on entries are replaced as well as added.
        const TString uri = TString(u"/ds/") + TString::number(round % 7);
        configuration->GetDataSourceRefreshSettings()->SetDataSourceSettings(
            std::make_shared<DataSourceSettings>(uri, TPath(u"/data/file")));
        // Each third round takes out the entry it has just set, so the map also shrinks while the
        // reader walks through one it holds.
        if (round % 3 == 0)
            configuration->GetDataSourceRefreshSettings()->RemoveDataSourceSettings(uri);
        // Replaces the whole service record, with null for its parts. The next statement uses the
        // pool settings of the new record at once, so the constructor has to supply them when
        // given null.
        configuration->SetServiceConnectionSettings(std::make_shared<ServiceConnectionSettings>(
            TString(u"https://round.example.com"), TString(), TString(), nullptr, nullptr, nullptr));
        configuration->GetServiceConnectionSettings()->GetConnectionPoolSettings()->SetDefaultSize(6);
        configuration->GetDataSourceRefreshSettings()->SetCheckRefreshDataSourcesInterval(seconds(round % 60));
        // Twenty saves and eight edits in 200 rounds. In a round with both, such as 0 or 50, the
        // edit comes after the save and gets a time one second later, so it counts as an edit.
        if (round % 10 == 0)
            configuration->Save();
        // The reader may meet a file that is only partly written. The instance exists by now, so
        // GetInstance returns the held record; an exception leaving the reader's function would
        // end the whole process.
        if (round % 25 == 0)
            folder.Edit(ServiceFile("https://edited.example.com"));
    }
    // Joined before the count is read and before the folder goes away, since the reader uses both
    // the counter and the file.
    reader.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
