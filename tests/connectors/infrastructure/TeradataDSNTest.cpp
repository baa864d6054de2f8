// The Teradata data sources are read from the driver manager's real lists: a user list the test
// writes beside the fixture's system list, whose one data source is of the SQLite driver.
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/TeradataDSNs.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace teradata_dsn_test {

using Names = std::vector<TString>;

// A user list of data sources, named to the driver manager for the test's scope.
class UserDataSources
{
public:
    // One pass over the pairs fills two texts, because the list section must be complete before
    // the first data source's own section starts. The pair zeta and D gives "zeta=D" in the list
    // and a section "[zeta]" with "Driver=D".
    explicit UserDataSources(const std::vector<std::pair<std::string, std::string>> &dataSources)
        : m_file(m_folder / "odbc.ini")
    {
        std::string listed = "[ODBC Data Sources]\n";
        std::string sections;
        for (const auto &[name, driver] : dataSources) {
            listed += name + "=" + driver + "\n";
            sections += "\n[" + name + "]\nDriver=" + driver + "\nDescription=listed by the test\n";
        }
        CorTest::WriteFile(m_file, listed + sections);
        // The variable is set once the file is complete. It is optional because it can't be
        // constructed before the body has written the file.
        m_odbcIni.emplace("ODBCINI", m_file.c_str());
    }

private:
    // The order of the members counts: the file's path is built from the folder, and on
    // destruction the environment variable is restored before the folder goes.
    CorTest::TempDir m_folder;
    std::filesystem::path m_file;
    std::optional<CorTest::ScopedEnv> m_odbcIni;
};

const std::string kTeradata = TString(TeradataConstants::valueDriverName).toUtf8();
// The literal is split after the escape because a hexadecimal escape takes in all hex digits that
// follow, and the "b" of the next part is one.
const TString kSpacedName = TString::fromUtf8("Sales Warehouse \xc3\x9c"
                                              "bersicht");

// Three of the five data sources qualify. One has another driver, and "cased" has the Teradata
// name in lower case, which shows that the driver name is compared exactly.
TEST(TeradataDSN, TheTeradataDriversDataSourcesFollowTheListInNameOrder)
{
    const UserDataSources user({{"zeta", kTeradata}, {TString(kSpacedName).toUtf8(), kTeradata}, {"alpha", kTeradata},
        {"other", CorTest::OdbcFixture::Load().sqliteDriver}, {"cased", "teradata database odbc driver"}});
    Names names{u"typed before"};
    EnumerateTeradataDSNs(names);
    // The order is by character code, so the capital S comes before "alpha". The earlier entry
    // stays in front although it would sort after "alpha", so just the added names are sorted.
    EXPECT_EQ(names, (Names{u"typed before", kSpacedName, u"alpha", u"zeta"}));
}

// Both a filled and an empty list are tried, since finding nothing must neither clear the one nor
// add a blank entry to the other.
TEST(TeradataDSN, WithoutTeradataDataSourcesTheListIsLeftAsItWas)
{
    const UserDataSources user({{"other", CorTest::OdbcFixture::Load().sqliteDriver}});
    Names names{u"kept"};
    EnumerateTeradataDSNs(names);
    EXPECT_EQ(names, Names{u"kept"});
    names.clear();
    EnumerateTeradataDSNs(names);
    EXPECT_TRUE(names.empty());
}

TEST(TeradataDSN, TheCubeDialogOffersThemAsTheServersChoices)
{
    const UserDataSources user({{"warehouse", kTeradata}, {"other", CorTest::OdbcFixture::Load().sqliteDriver}});
    const RefCntPtr<DSConnectionConfig> made =
        Connect::factories::CreateConnectionConfig<TeradataOLAPConnectionConfig>(nullptr, nullptr, TString(u"leaf"));
    auto *config = dynamic_cast<HierarchicalDSConnectionConfig *>(made.get());
    ASSERT_NE(config, nullptr);
    std::vector<HierarchicalDSConnectionConfig::ConnectionSpecificationOption> options;
    // The server typed here isn't among the data sources listed. It must come back as the option's
    // value without being added to the choices.
    config->GetConnectionOptions(options, AttributeMap{{DataConnectionAttrs::attrServer, u"typed.example.test"}});
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].choices, Names{u"warehouse"});
    EXPECT_EQ(options[0].value, TString(u"typed.example.test"));
    EXPECT_TRUE(options[0].selected);
}

} // namespace teradata_dsn_test
