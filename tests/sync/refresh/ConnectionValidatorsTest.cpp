/*
 * Checks the functions that put stored credentials and file paths into a connection's attributes,
 * and the swap of the platform's validation functions. Two pieces of shared state lie underneath:
 * the resource record, filled by the Set functions and read by the Apply functions, and the table
 * of validation functions, changed by OverrideValidationMethods and put back by
 * RestoreValidationMethods. A test therefore fills the record first and then applies it to an
 * attribute map. Separate tests cover the single-table rewrite, the version check on snapshots and
 * the SetRestoreValue guard.
 */
#include "sync/refresh/ConnectionValidators.h"

#include "platform/cordata/AccessConnection.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordata/TextConnectionHelpers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "sync/config/DataConnectionID.h"
#include "sync/core/SecureString.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/refresh/ConnectionResources.h"
#include "sync/refresh/ConnectionValidatorException.h"
#include "sync/refresh/SetRestoreValue.h"
#include "sync/refresh/SingleTableEditor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace VizoRuze;
namespace Record = ConnectionResourceRecord;

// Serves as a recognisable address: the override test registers it as the platform's entry and
// looks for the same pointer after the restore.
RefCntPtr<DataSource> PlatformOwn(NamespaceEditor &, AttributeMap &, const RefCntPtr<DataSource> &dataSource,
    RefCntPtr<DataConnection>, ValidatingConnector::Authenticator &)
{
    return dataSource;
}

std::unique_ptr<UserCredentials> Credentials(const std::string &user, const std::string &password)
{
    return UserCredentials::MakeUnique(
        SecureString::MakeFromCopy(TString::fromUtf8(user)), SecureString::MakeFromCopy(TString::fromUtf8(password)));
}

// The marker tells a missing key from an empty value. The path test expects an empty directory,
// the driver test a missing driver.
std::string Attribute(const AttributeMap &attributes, const char16_t *name)
{
    const auto found = attributes.find(name);
    return found == attributes.end() ? "<unset>" : found->second.toUtf8();
}

class ConnectionValidatorsTest : public ::testing::Test
{
protected:
    void SetUp() override { Record::ClearConnectionResources(); }
    // The record and the function table outlive a test, so leftovers would change the next one's
    // result. The restore also runs after tests that replaced nothing, and so has to cope with
    // nothing to put back.
    void TearDown() override
    {
        ConnectionValidators::RestoreValidationMethods();
        Record::ClearConnectionResources();
    }
};

TEST_F(ConnectionValidatorsTest, NamesFortyNineClassesOnceEachWithTheFederatedClassFirst)
{
    const auto &validators = ConnectionValidators::GetClassValidators();
    std::set<TString> classes;
    for (const auto &validator : validators)
        classes.insert(validator.connectionClass);
    EXPECT_EQ(validators.size(), 49u);
    EXPECT_EQ(classes.size(), 49u);
    EXPECT_EQ(validators.front().connectionClass, Connect::Registry::GetClassForFederatedConnection());
}

TEST_F(ConnectionValidatorsTest, ReplacingTwiceThenRestoringOnceGivesBackWhatThePlatformHad)
{
    const TString postgres(PostgreSQLConstants::valueClassAttr);
    const TString hana(HanaConstants::valueClassAttr);
    ValidatingConnector::sValidationMethods.Register(postgres, &PlatformOwn);
    ValidatingConnector::sValidationMethods.Remove(hana);

    ConnectionValidators::OverrideValidationMethods();
    EXPECT_EQ(
        *ValidatingConnector::sValidationMethods.Find(postgres), &ConnectionValidators::ValidateDatabaseConnection);
    // The second override must not save the functions the first one installed as if they were the
    // platform's. If it did, the single restore would bring back ValidateDatabaseConnection
    // instead of PlatformOwn.
    ConnectionValidators::OverrideValidationMethods();
    ConnectionValidators::RestoreValidationMethods();

    EXPECT_EQ(*ValidatingConnector::sValidationMethods.Find(postgres), &PlatformOwn);
    // A class that had no function of its own has the registry's default entry after the restore.
    ASSERT_TRUE(ValidatingConnector::sValidationMethods.Find(hana));
    EXPECT_EQ(
        *ValidatingConnector::sValidationMethods.Find(hana), *ValidatingConnector::sValidationMethods.GetDefault());
}

TEST_F(ConnectionValidatorsTest, StoredValuesReachTheAttributesOfTheConnectionTheyBelongTo)
{
    struct Case
    {
        const char *name;
        bool wholeDataSource;
        std::string storedUser, storedPassword;
        std::string leafName; // of the connection validated
        std::string expectedUser, expectedPassword;
    };
    // The map starts with the definition's values, so a stored value that isn't applied shows up
    // as definition-user or definition-pw. An entry for the whole data source applies with or
    // without a leaf name; the entry for sales needs that leaf name. User and password are handled
    // separately, and an empty stored one leaves the definition's in place.
    const Case cases[] = {
        {"whole data source", true, "ann", "pw", "", "ann", "pw"},
        {"whole data source wins over a leaf name", true, "ann", "pw", "sales", "ann", "pw"},
        {"empty password sets only the user", true, "ann", "", "", "ann", "definition-pw"},
        {"empty user sets only the password", true, "", "pw", "", "definition-user", "pw"},
        {"leaf entry by name", false, "bob", "bpw", "sales", "bob", "bpw"},
        {"leaf without a leaf name gets nothing", false, "bob", "bpw", "", "definition-user", "definition-pw"},
        {"leaf of another name gets nothing", false, "bob", "bpw", "budget", "definition-user", "definition-pw"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp clears the record once for the test, not for each row, and a whole data source
        // entry left from an earlier row could win in the leaf rows.
        Record::ClearConnectionResources();
        if (c.wholeDataSource)
            Record::SetDataSourceConnectionResources(Credentials(c.storedUser, c.storedPassword), TPath());
        else
            Record::SetConnectionResources(DataConnectionID(TString(u"sales"), TString(u"Sales")),
                Credentials(c.storedUser, c.storedPassword), TPath());
        AttributeMap attributes{{DataConnectionAttrs::attrUsername, TString(u"definition-user")},
            {DataConnectionAttrs::attrPassword, TString(u"definition-pw")}};
        if (!c.leafName.empty())
            attributes[DataConnectionAttrs::attrLeafConnectionName] = TString::fromUtf8(c.leafName);
        ConnectionValidators::ApplyConnectionCredentials(attributes);
        EXPECT_EQ(Attribute(attributes, DataConnectionAttrs::attrUsername), c.expectedUser);
        EXPECT_EQ(Attribute(attributes, DataConnectionAttrs::attrPassword), c.expectedPassword);
    }
}

TEST_F(ConnectionValidatorsTest, AStoredTextPathBecomesItsFileNameAndItsFolderWithOneSlash)
{
    struct Case
    {
        const char16_t *path;
        std::string filename, directory;
    };
    // The folder keeps its closing slash, and the root is a single slash, not two. Backslashes
    // come out as forward slashes. A bare file name still sets the directory, to an empty string.
    const Case cases[] = {
        {u"/data/in/orders.csv", "orders.csv", "/data/in/"},
        {u"/orders.csv", "orders.csv", "/"},
        {u"orders.csv", "orders.csv", ""},
        {u"C:\\data\\orders.csv", "orders.csv", "C:/data/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(TString(c.path).toUtf8());
        Record::ClearConnectionResources();
        Record::SetDataSourceConnectionResources(nullptr, TPath(c.path));
        AttributeMap attributes;
        ConnectionValidators::ApplyTextFilePath(attributes);
        EXPECT_EQ(Attribute(attributes, DataConnectionAttrs::attrFilename), c.filename);
        EXPECT_EQ(Attribute(attributes, DataConnectionAttrs::attrDirectory), c.directory);
    }
}

TEST_F(ConnectionValidatorsTest, AFileAndItsAccessDriverComeFromTheStoredPathOnly)
{
    // With nothing stored both functions must leave the map alone; the driver isn't worked out
    // from /definition.mdb either, although the map names that file.
    AttributeMap untouched{{DataConnectionAttrs::attrFilename, TString(u"/definition.mdb")}};
    ConnectionValidators::ApplyConnectionFilename(untouched);
    ConnectionValidators::ApplyAccessDriver(untouched);
    EXPECT_EQ(Attribute(untouched, DataConnectionAttrs::attrFilename), "/definition.mdb");
    EXPECT_EQ(Attribute(untouched, JetConstants::attrDriver), "<unset>");

    Record::SetDataSourceConnectionResources(nullptr, TPath(u"/stored/sales.accdb"));
    AttributeMap attributes = untouched;
    ConnectionValidators::ApplyConnectionFilename(attributes);
    ConnectionValidators::ApplyAccessDriver(attributes);
    EXPECT_EQ(Attribute(attributes, DataConnectionAttrs::attrFilename), "/stored/sales.accdb");
    EXPECT_EQ(Attribute(attributes, JetConstants::attrDriver),
        AccessConnection::DriverForFile(TPath(u"/stored/sales.accdb")).toUtf8());
}

RefCntPtr<SQLRelation> Table(const char16_t *name)
{
    return RefCntPtr<SQLRelation>(new SQLTableRelation(TString(), TString(name), QualifiedName({TString(name)}),
        AttributeMap{}, {AttributeMap{{TString(u"name"), TString(u"id")}}}));
}

TEST_F(ConnectionValidatorsTest, ATextScanOfOneTableReadsTheStoredFileAndOneOfTwoTablesIsRefused)
{
    // The table name becomes what TableFromFile makes of orders.csv, while the relation's own name
    // old#csv and its column id survive the rewrite.
    Workgroup::SingleTableEditor single(TString(u"orders.csv"));
    const RefCntPtr<SQLRelation> rewritten = single.Clone(Table(u"old#csv"));
    const auto *table = dynamic_cast<const SQLTableRelation *>(rewritten.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetTableName().GetComponents(),
        std::vector<TString>{TextConnectionHelpers::TableFromFile(TString(u"orders.csv"))});
    EXPECT_EQ(table->GetColumns(), std::vector<TString>{TString(u"id")});
    EXPECT_EQ(table->GetAttributes().at(TString(u"name")), TString(u"old#csv"));

    const RefCntPtr<SQLRelation> join(
        new SQLJoinRelation(TString(u"inner"), {Table(u"a#csv"), Table(u"b#csv")}, AttributeMap()));
    // A new editor makes sure the refusal comes from the two tables of the join, not from the one
    // the first editor has already rewritten.
    Workgroup::SingleTableEditor second(TString(u"orders.csv"));
    try {
        second.Clone(join);
        FAIL() << "two tables were taken";
    } catch (const ConnectionValidatorException &exception) {
        EXPECT_EQ(exception.GetType(), 3);
        // The readable reason sits in the embedded exception, which has a type of its own.
        EXPECT_EQ(exception.GetEmbeddedException().GetType(), 5);
        EXPECT_EQ(exception.GetEmbeddedException().GetConcatenatedMessages().toUtf8(),
            "The data source uses multiple files (tables), but only one was expected because a full path was "
            "provided.");
    }
}

// A snapshot goes back only if the version is still the one the caller noted. In the first half
// nothing touches the record after typed is stored, so refresh returns. In the second half the
// clear and the next set move the version on, so the restore is refused; otherwise it would wipe
// out the credentials just stored for next refresh.
TEST_F(ConnectionValidatorsTest, ATestsRecordGoesBackOnlyWhenNobodyReplacedItMeanwhile)
{
    Record::SetDataSourceConnectionResources(Credentials("refresh", "r"), TPath());
    {
        const Record::Snapshot before = Record::TakeSnapshot();
        Record::SetDataSourceConnectionResources(Credentials("typed", "t"), TPath());
        EXPECT_TRUE(Record::RestoreSnapshotIfUnchanged(before, Record::GetVersion()));
    }
    AttributeMap attributes;
    ConnectionValidators::ApplyConnectionCredentials(attributes);
    EXPECT_EQ(Attribute(attributes, DataConnectionAttrs::attrUsername), "refresh");

    const Record::Snapshot before = Record::TakeSnapshot();
    Record::SetDataSourceConnectionResources(Credentials("typed", "t"), TPath());
    // Has to be read right after the test's own set. Read after the next one, it would match the
    // other record and the restore would go through.
    const uint64_t ours = Record::GetVersion();
    Record::ClearConnectionResources();
    Record::SetDataSourceConnectionResources(Credentials("next refresh", "n"), TPath());
    EXPECT_FALSE(Record::RestoreSnapshotIfUnchanged(before, ours));
    AttributeMap after;
    ConnectionValidators::ApplyConnectionCredentials(after);
    EXPECT_EQ(Attribute(after, DataConnectionAttrs::attrUsername), "next refresh");
}

TEST(SetRestoreValue, AppliesTheNewValueAtOnceAndTheOldOneWhenItGoes)
{
    // Declared outside the inner block because the guard calls the function once more, with the
    // old value 1, when it is destroyed.
    std::vector<int> applied;
    {
        SetRestoreValue<int> guard(2, 1, [&applied](int value) { applied.push_back(value); });
        EXPECT_EQ(applied, std::vector<int>{2});
    }
    EXPECT_EQ(applied, (std::vector<int>{2, 1}));
}

} // namespace
