/*
 * Loads data source definitions from fixture files, plain documents and packages, and checks the
 * connections, flags, paths and errors they report. FixtureBytes reads a fixture, Download copies
 * it into a temporary file, and Make builds a definition over that file, which is then asked its
 * questions. The credential table in the process hub decides which connections count as stored,
 * and the captured log shows what a load did and how often. The feature flags belong to the
 * process, so a test that depends on live query sets the flag before it makes its definition, and
 * TearDown resets them.
 */
#include "sync/definitions/DataSourceDefinition.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/cordoc/AutoTempFile.h"
#include "sync/definitions/DataSourceConnection.h"

#include "tests/support/TempDir.h"
#include "tests/sync/core/LogCapture.h"
#include "tests/sync/definitions/DefinitionTestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VizoRuze;
namespace fs = std::filesystem;

const TString kDefinitionUri(u"corvane://site/datasources/orders");
constexpr size_t npos = std::string::npos;

std::string FixtureBytes(const char *name)
{
    return CorTest::ReadFile(fs::path(CorTest::FromProgramFolder(DEFINITION_FIXTURES)) / name);
}

// A downloaded copy of a fixture, as the refresh execution hands it over: a temporary file that goes
// with the definition.
std::shared_ptr<AutoTempFile> Download(const char *fixture, const char16_t *extension)
{
    // The extension belongs to the copy, not to the fixture: the same plain.cds is saved as .CdS
    // in one case and as .tmp in another.
    TempFileProperties properties;
    properties.extension = TString(extension);
    auto file = std::make_shared<AutoTempFile>(properties);
    CorTest::WriteFile(file->GetPath().StdPath(), FixtureBytes(fixture));
    return file;
}

// Counts lines, not occurrences: a line that holds the text twice adds 1.
size_t CountContaining(const std::vector<std::string> &lines, const std::string &text)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string &line) { return line.find(text) != npos; }));
}

class DefinitionFile : public ::testing::Test
{
protected:
    void SetUp() override { CorTest::RegisterFixtureClasses(); }
    // Flags are process-wide; one left on would change how the next test's definition is read.
    void TearDown() override { FeatureFlags::GetMutable().ResetForTesting(); }

    static void SetLiveQuery(bool on)
    {
        if (on)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kLiveQuery);
    }
    std::shared_ptr<DataSourceDefinition> Make(const char *fixture, const char16_t *extension)
    {
        // The reference returned by Download ends with this statement, so the definition is left
        // holding the temporary file, and the file lives as long as the definition does.
        return std::make_shared<DataSourceDefinition>(kDefinitionUri, Download(fixture, extension), m_madeAt);
    }

    CorTest::LogCapture m_log;
    CorTest::HubWithCredentials m_hub;
    const Time m_madeAt = boost::posix_time::time_from_string("2026-03-04 05:06:07");
};

// A plain document loads the same with live query on (read as it is) and off (through the archive,
// which takes it as it is); a package loads either way.
struct LoadCase
{
    const char *name;
    const char *fixture;
    const char16_t *extension;
    bool liveQuery;
    // True where GetDefinitionFilePath must be the downloaded file itself, false where it must be
    // a document unpacked from it.
    bool plainPath;
    const char *dbname;
};

void PrintTo(const LoadCase &loadCase, std::ostream *out)
{
    *out << loadCase.name;
}

class DefinitionFileLoad : public DefinitionFile, public ::testing::WithParamInterface<LoadCase>
{ };

TEST_P(DefinitionFileLoad, ReadsTheTopConnection)
{
    const LoadCase &loadCase = GetParam();
    SetLiveQuery(loadCase.liveQuery);
    const std::shared_ptr<DataSourceDefinition> definition = Make(loadCase.fixture, loadCase.extension);

    ASSERT_FALSE(definition->HasParseError()) << definition->GetParseError().toUtf8();
    EXPECT_FALSE(definition->IsFederated());
    EXPECT_TRUE(definition->IsSingleConnection());
    ASSERT_EQ(definition->GetConnections().size(), 1u);
    const DataSourceConnection &connection = *definition->GetConnections().front();
    EXPECT_TRUE(connection.GetConnectionId().IsEmpty());
    EXPECT_EQ(connection.GetClass(), TString(u"cortest-server"));
    EXPECT_EQ(connection.GetAttributes().at(TString(u"dbname")), TString::fromUtf8(loadCase.dbname));
    EXPECT_EQ(connection.GetAttributes().at(TString(u"username")), TString(u"reporter"));

    const TString path = definition->GetDefinitionFilePath();
    if (loadCase.plainPath)
        EXPECT_EQ(path, definition->GetDefinitionFile()->GetPath().String());
    else
        EXPECT_TRUE(path.endsWith(u"/orders.cds")) << path.toUtf8();
    EXPECT_TRUE(fs::exists(TPath(path).StdPath()));
    const size_t plainLines = CountContaining(m_log.Lines("info"), "doesn't need to be extracted");
    // The line is logged only with live query on and the .cds extension, here in mixed case.
    // PlainLiveQueryOn has both and expects 1; PlainWithOtherExtensionLiveQueryOn has live query
    // but .tmp and expects 0, although its path is still the plain file.
    EXPECT_EQ(plainLines, loadCase.liveQuery && std::u16string(loadCase.extension) == u".CdS" ? 1u : 0u);
    EXPECT_EQ(definition->GetLastUpdateTime(), m_madeAt);
}

INSTANTIATE_TEST_SUITE_P(Files, DefinitionFileLoad,
    ::testing::Values(LoadCase{"PlainLiveQueryOn", "plain.cds", u".CdS", true, true, "sales"},
        LoadCase{"PlainLiveQueryOff", "plain.cds", u".CdS", false, true, "sales"},
        LoadCase{"PlainWithOtherExtensionLiveQueryOn", "plain.cds", u".tmp", true, true, "sales"},
        LoadCase{"PackagedLiveQueryOn", "packaged.cdsx", u".cdsx", true, false, "packaged"},
        LoadCase{"PackagedLiveQueryOff", "packaged.cdsx", u".cdsx", false, false, "packaged"}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

TEST_F(DefinitionFile, PackageIsUnpackedWhileTheDefinitionLives)
{
    std::shared_ptr<DataSourceDefinition> definition = Make("packaged.cdsx", u".cdsx");
    // Both paths are copied out now, as the definition can't be asked once it is gone.
    const TPath document(definition->GetDefinitionFilePath());
    const TPath download = definition->GetDefinitionFile()->GetPath();
    ASSERT_TRUE(fs::exists(document.StdPath()));
    // The live-query proxy sends the downloaded package as it is, not the unpacked document.
    const std::vector<uint8_t> content = definition->ReadFileContent();
    EXPECT_EQ(std::string(content.begin(), content.end()), FixtureBytes("packaged.cdsx"));

    definition.reset();
    EXPECT_FALSE(fs::exists(document.StdPath()));
    EXPECT_FALSE(fs::exists(document.Parent().StdPath()));
    EXPECT_FALSE(fs::exists(download.StdPath()));
}

TEST_F(DefinitionFile, FederatedDefinitionListsItsNamedConnectionsInOrder)
{
    const std::shared_ptr<DataSourceDefinition> definition = Make("federated.cds", u".cdsx");

    EXPECT_TRUE(definition->IsFederated());
    EXPECT_FALSE(definition->IsSingleConnection());
    const auto &connections = definition->GetConnections();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0]->GetConnectionId().GetName(), TString(u"sales.1a2b"));
    EXPECT_EQ(connections[0]->GetConnectionId().GetCaption(), TString(u"Sales database"));
    EXPECT_EQ(connections[0]->GetAttributes().at(TString(u"dbname")), TString(u"sales"));
    EXPECT_EQ(connections[1]->GetConnectionId().GetName(), TString(u"budget.3c4d"));
    EXPECT_EQ(connections[1]->GetClass(), TString(u"cortest-server"));
    EXPECT_EQ(connections[1]->GetAttributes().at(TString(u"server")), TString(u"fin.example.test"));

    // The ids asked for have a name and an empty caption. A name that matches gives the very
    // object in the list; an empty id and an unknown name both give null, not an exception.
    EXPECT_EQ(definition->FindConnection(DataConnectionID(TString(u"budget.3c4d"), TString())), connections[1]);
    EXPECT_EQ(definition->FindConnection(DataConnectionID()), nullptr);
    EXPECT_EQ(definition->FindConnection(DataConnectionID(TString(u"other"), TString())), nullptr);
}

TEST_F(DefinitionFile, FederatedWithOneStoredAndOneMissingConnection)
{
    const std::shared_ptr<DataSourceDefinition> definition = Make("federated.cds", u".cdsx");
    // Stored before the first question, since the flags are kept once they are computed.
    m_hub.Table().Store(kDefinitionUri, TString(u"sales.1a2b"));

    // The definition's answers combine its connections: one stored connection is enough for
    // HasStoredCredentials, though budget.3c4d has nothing stored. It is IsMissingCredentials that
    // tells which connection still lacks them.
    EXPECT_TRUE(definition->RequiresCredentials());
    EXPECT_TRUE(definition->HasStoredCredentials());
    EXPECT_FALSE(definition->IsFileBased());
    EXPECT_FALSE(definition->UsesWindowsAuthentication());
    EXPECT_FALSE(definition->IsMissingCredentials(DataConnectionID(TString(u"sales.1a2b"), TString())));
    EXPECT_TRUE(definition->IsMissingCredentials(DataConnectionID(TString(u"budget.3c4d"), TString())));
    EXPECT_FALSE(definition->IsMissingCredentials(DataConnectionID(TString(u"not-there"), TString())));

    // Each connection keeps the set computed for the definition.
    EXPECT_EQ(definition->GetConnections()[0]->GetAuthenticationFlags(), 12u);
    // Both connections have the 4; the stored credentials add 8 to the first, 4 + 8 = 12.
    EXPECT_EQ(definition->GetConnections()[1]->GetAuthenticationFlags(), 4u);
    EXPECT_FALSE(definition->GetConnections()[1]->IsFileBased());
}

TEST_F(DefinitionFile, FederatedWithoutNamedConnectionsHasNoFlags)
{
    const std::shared_ptr<DataSourceDefinition> definition = Make("federated-unnamed.cds", u".cdsx");

    EXPECT_TRUE(definition->IsFederated());
    EXPECT_FALSE(definition->IsSingleConnection());
    // Federated with an empty list is a valid state: with no connection to ask, the four questions
    // below answer false.
    EXPECT_TRUE(definition->GetConnections().empty());
    EXPECT_FALSE(definition->RequiresCredentials());
    EXPECT_FALSE(definition->HasStoredCredentials());
    EXPECT_FALSE(definition->IsFileBased());
    EXPECT_FALSE(definition->UsesWindowsAuthentication());
}

TEST_F(DefinitionFile, SavedCredentialsShowAfterTheFlagsAreReset)
{
    const std::shared_ptr<DataSourceDefinition> definition = Make("plain.cds", u".cdsx");
    EXPECT_TRUE(definition->RequiresCredentials());
    EXPECT_FALSE(definition->HasStoredCredentials());

    m_hub.Table().Store(kDefinitionUri);
    const int lookups = m_hub.Table().Lookups();
    // Kept until the handler resets them.
    EXPECT_FALSE(definition->HasStoredCredentials());
    // An unchanged count shows that the false came from the kept flags and not from a new search
    // of the table.
    EXPECT_EQ(m_hub.Table().Lookups(), lookups);

    definition->ResetAuthenticationFlags();
    EXPECT_TRUE(definition->RequiresCredentials());
    EXPECT_TRUE(definition->HasStoredCredentials());
    // Two questions after the reset cost one lookup: the first computes the whole set and the
    // second reads it.
    EXPECT_EQ(m_hub.Table().Lookups(), lookups + 1);
}

TEST_F(DefinitionFile, EmptyPathIsAParseErrorWithoutReadingAnything)
{
    auto file = std::make_shared<AutoTempFile>();
    file->SetPath(TPath());
    DataSourceDefinition noPath(kDefinitionUri, file, m_madeAt);
    DataSourceDefinition noFile(kDefinitionUri, nullptr, m_madeAt);

    for (DataSourceDefinition *definition : {&noPath, &noFile}) {
        EXPECT_TRUE(definition->HasParseError());
        EXPECT_TRUE(definition->GetConnections().empty());
        EXPECT_TRUE(definition->GetDefinitionFilePath().empty());
        EXPECT_TRUE(definition->ReadFileContent().empty());
    }
    // The parse error is kept in the definition but not logged, unlike the errors of the broken
    // files below.
    EXPECT_TRUE(m_log.Lines("error").empty());
}

TEST_F(DefinitionFile, DocumentWithoutConnectionHasNone)
{
    const std::shared_ptr<DataSourceDefinition> definition = Make("no-connection.cds", u".cdsx");

    // A document without a connection is not an error; a missing data source element is, as the
    // NoDataSourceElement row below shows.
    EXPECT_FALSE(definition->HasParseError());
    EXPECT_FALSE(definition->IsFederated());
    EXPECT_TRUE(definition->GetConnections().empty());
}

struct BrokenCase
{
    const char *name;
    const char *fixture;
    const char16_t *extension;
    bool liveQuery;
    // In the kept message, and in the log line.
    const char *error;
    // Searched for in the whole captured log, which can hold more detail than the kept message:
    // InternalEntity keeps "DTD refused", while the log also names the entity 'secret'.
    const char *logged;
};

void PrintTo(const BrokenCase &broken, std::ostream *out)
{
    *out << broken.name;
}

class DefinitionFileParseError : public DefinitionFile, public ::testing::WithParamInterface<BrokenCase>
{ };

TEST_P(DefinitionFileParseError, IsReportedAndNothingIsRaised)
{
    const BrokenCase &broken = GetParam();
    SetLiveQuery(broken.liveQuery);
    const std::shared_ptr<DataSourceDefinition> definition = Make(broken.fixture, broken.extension);

    EXPECT_TRUE(definition->HasParseError());
    const std::string message = definition->GetParseError().toUtf8();
    EXPECT_NE(message.find(broken.error), npos) << message;
    EXPECT_TRUE(definition->GetConnections().empty());
    EXPECT_FALSE(definition->IsFederated());
    EXPECT_TRUE(definition->GetDefinitionFilePath().empty());
    const std::vector<std::string> errors = m_log.Lines("error");
    ASSERT_EQ(CountContaining(errors, "Data source " + kDefinitionUri.toUtf8() + " encountered parsing error: "), 1u)
        << m_log.Text();
    EXPECT_NE(m_log.Text().find(broken.logged), npos) << m_log.Text();
    // Not tried again.
    EXPECT_TRUE(definition->HasParseError());
    // A second parse would add error lines. The total is compared with the earlier total, not with
    // 1, because lines other than the parsing error may be there too.
    EXPECT_EQ(m_log.Lines("error").size(), errors.size());

    // Entities are never expanded or loaded: neither their text nor the file they name shows anywhere.
    for (const std::string &text : {m_log.Text(), message}) {
        EXPECT_EQ(text.find("RESOLVED-ENTITY-TEXT"), npos);
        EXPECT_EQ(text.find("root:"), npos);
    }
}

// broken.cds appears twice, once read directly and once through the archive, and must give the
// same error both ways. The package rows cover entries that would land outside the unpack folder,
// links, and archives that are corrupt, truncated or damaged.
INSTANTIATE_TEST_SUITE_P(Files, DefinitionFileParseError,
    ::testing::Values(BrokenCase{"BrokenXmlPlain", "broken.cds", u".cds", true, "tag mismatch", "tag mismatch"},
        BrokenCase{"BrokenXmlThroughArchive", "broken.cds", u".cds", false, "tag mismatch", "tag mismatch"},
        BrokenCase{
            "InternalEntity", "internal-entity.cds", u".cds", true, "DTD refused", "entity 'secret' was not expanded"},
        BrokenCase{"ExternalEntity", "external-entity.cds", u".cds", false, "DTD refused",
            "entity 'passwd' ('file:///etc/passwd') was not loaded"},
        BrokenCase{"NoDataSourceElement", "no-datasource.cds", u".cds", true, "no data source element",
            "no data source element"},
        BrokenCase{"DotDotEntry", "dotdot.cdsx", u".cdsx", true, "reaches outside the package", "../escape.cds"},
        BrokenCase{"LinkEntry", "symlink.cdsx", u".cdsx", false, "is a link", "secrets.cds"},
        BrokenCase{"AbsoluteEntry", "absolute.cdsx", u".cdsx", false, "absolute path", "/tmp/absolute.cds"},
        BrokenCase{"CorruptZip", "corrupt.cdsx", u".cdsx", false, "cannot be opened", "cannot be opened"},
        BrokenCase{"TruncatedZip", "truncated.cdsx", u".cdsx", true, "cannot be opened", "cannot be opened"},
        BrokenCase{"DamagedZip", "damaged.cdsx", u".cdsx", false, "cannot be opened", "notes.txt"}),
    [](const ::testing::TestParamInfo<BrokenCase> &info) { return std::string(info.param.name); });

// Varies plain.cds by swapping one attribute at a time, so a change in the flags can come from
// that attribute alone. The third row replaces the text by itself and so is the unchanged
// document: not a file, no integrated sign-in, credentials needed.
TEST_F(DefinitionFile, FileBasedAndIntegratedConnections)
{
    struct FlagsCase
    {
        const char *replace;
        const char *with;
        bool fileBased;
        bool windows;
        bool credentials;
    };
    const FlagsCase cases[] = {
        {"class='cortest-server'", "class='cortest-file'", true, false, false},
        {"authentication='username-password'", "authentication='sspi'", false, true, false},
        {"username='reporter'", "username='reporter'", false, false, true},
    };
    for (const FlagsCase &flagsCase : cases) {
        std::string text = FixtureBytes("plain.cds");
        // If the fixture lost the text to replace, find would give npos and replace would throw
        // out_of_range, so the test fails instead of checking an unchanged document.
        text.replace(text.find(flagsCase.replace), std::string(flagsCase.replace).size(), flagsCase.with);
        auto file = std::make_shared<AutoTempFile>();
        CorTest::WriteFile(file->GetPath().StdPath(), text);
        DataSourceDefinition definition(kDefinitionUri, file, m_madeAt);

        EXPECT_EQ(definition.IsFileBased(), flagsCase.fileBased) << flagsCase.with;
        EXPECT_EQ(definition.UsesWindowsAuthentication(), flagsCase.windows) << flagsCase.with;
        EXPECT_EQ(definition.RequiresCredentials(), flagsCase.credentials) << flagsCase.with;
        EXPECT_EQ(definition.GetConnections().front()->IsFileBased(), flagsCase.fileBased) << flagsCase.with;
    }
}

// The windows' thread and the refresh thread ask a fresh definition at the same moment.
TEST_F(DefinitionFile, LoadsOnceWhenTwoThreadsAskTogether)
{
    // With live query on, a .cds document logs one line per load, which is what the final count
    // relies on.
    SetLiveQuery(true);
    for (int round = 0; round < 20; ++round) {
        const std::shared_ptr<DataSourceDefinition> definition = Make("federated.cds", u".cds");
        m_hub.Table().Store(kDefinitionUri, TString(u"budget.3c4d"));
        std::promise<void> start;
        std::shared_future<void> started = start.get_future().share();
        // Captures the round's locals by reference, so both results must be collected before the
        // round ends.
        auto ask = [&](bool resets) {
            started.wait();
            const size_t connections = definition->GetConnections().size();
            const bool stored = definition->HasStoredCredentials();
            // One thread drops the flags while the other may be reading them. The credentials
            // don't change meanwhile, so the recomputed answers must be the same.
            if (resets)
                definition->ResetAuthenticationFlags();
            const bool needsCredentials = definition->RequiresCredentials();
            return connections == 2 && stored && needsCredentials && definition->IsFederated();
        };
        // launch::async gives each call its own thread; a deferred call would run inside get(),
        // and the two would never meet.
        std::future<bool> windows = std::async(std::launch::async, ask, false);
        std::future<bool> refresh = std::async(std::launch::async, ask, true);
        start.set_value();
        EXPECT_TRUE(windows.get());
        EXPECT_TRUE(refresh.get());
    }
    // One load in each of 20 rounds gives 20 lines; a round in which both threads loaded would add
    // another.
    EXPECT_EQ(CountContaining(m_log.Lines("info"), "doesn't need to be extracted"), 20u);
}

} // namespace
