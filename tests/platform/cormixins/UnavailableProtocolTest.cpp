/*
 * Checks the protocol families that cannot connect here: JDBC, OLE DB, OLE DB for OLAP and Excel.
 * The parameterised suite constructs them through FamilyCase and expects a typed
 * DataSourceException that names the missing part and does not leak the password. The second test
 * shows that the code around the connection still works: the JDBC connect string builder runs
 * before the failure, and the static helpers answer without a connection. The builder reports back
 * through the global s_builderRan, which has to be reset before use.
 */
#include "platform/cormixins/UnavailableProtocol.h"

#include "platform/corcore/Collation.h"
#include "platform/cordata/ConstructProtocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ExcelProtocol.h"
#include "platform/cormixins/JDBCProtocol.h"
#include "platform/cormixins/ODBOProtocol.h"
#include "platform/cormixins/OLEDBProtocol.h"
#include "platform/corquery/MetadataRecord.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct FamilyCase
{
    const char *name;
    // Constructs the protocol and discards it, since the exception is expected from the
    // construction itself and no connect call follows.
    std::function<void(const AttributeMap &)> construct;
    // Text that the exception's message must contain.
    const char *missing;
};

// GoogleTest finds this by its name and argument type and prints the case's name in its output,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const FamilyCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

bool s_builderRan = false;

class ProtocolRegistryUnavailableFamilies : public ::testing::TestWithParam<FamilyCase>
{ };

TEST_P(ProtocolRegistryUnavailableFamilies, ConnectFailsTypedAndNamesWhatIsMissing)
{
    // The class must come back on the exception as an attribute, while the password must not show
    // up in its messages.
    const AttributeMap attributes{
        {DataConnectionAttrs::attrClass, u"some-class"}, {DataConnectionAttrs::attrPassword, u"pw9"}};
    try {
        GetParam().construct(attributes);
        FAIL() << "the family connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
        EXPECT_NE(failure.GetMessage().toUtf8().find(GetParam().missing), std::string::npos)
            << failure.GetMessage().toUtf8();
        EXPECT_EQ(failure.GetAttribute(DataConnectionAttrs::attrClass), TString(u"some-class"));
        EXPECT_EQ(failure.GetConcatenatedMessages().find(u"pw9"), TString::npos);
    }
}

// The names become part of the test names, where GoogleTest accepts just letters, digits and
// underscores; hence SQLServerOLEDB without blanks.
INSTANTIATE_TEST_SUITE_P(ProtocolRegistry, ProtocolRegistryUnavailableFamilies,
    ::testing::Values(
        FamilyCase{"JDBC", [](const AttributeMap &a) { JDBCProtocol protocol(a, nullptr); }, "Java runtime"},
        FamilyCase{"OLEDB", [](const AttributeMap &a) { SQLOLEDBProtocol protocol(a, nullptr); }, "OLE DB providers"},
        FamilyCase{"SQLServerOLEDB", [](const AttributeMap &a) { SQLServerOLEDBProtocol::NewProtocol(a); },
            "OLE DB providers"},
        FamilyCase{"OLEDBForOLAP", [](const AttributeMap &a) { ODBOProtocol protocol(a); }, "OLE DB for OLAP"},
        FamilyCase{"OLAPDatabase", [](const AttributeMap &a) { ODBOProtocol::CreateDatabase(a, Collation()); },
            "OLE DB for OLAP"},
        FamilyCase{"Excel", [](const AttributeMap &a) { ExcelProtocol protocol(a); }, "Excel"}),
    [](const ::testing::TestParamInfo<FamilyCase> &info) { return info.param.name; });

RefCntPtr<IProtocol> CreateJdbc(const AttributeMap &attributes)
{
    // The builder sets the flag as its first act, so the flag shows that it was called even though
    // the constructor then throws.
    return new JDBCProtocol(attributes, [](AttributeMap &working) {
        s_builderRan = true;
        return TString(u"jdbc:test://") + working[DataConnectionAttrs::attrServer];
    });
}

TEST(ProtocolRegistryUnavailableFamily, BuildersAndStaticsStillWork)
{
    s_builderRan = false;
    // With false the protocol is not constructed on a separate thread.
    EXPECT_THROW(ConstructProtocol(&CreateJdbc, AttributeMap{{u"server", u"db"}}, false), DataSourceException);
    EXPECT_TRUE(s_builderRan);

    EXPECT_EQ(JDBCProtocol::DetectDriverBitness({}), DriverBitness64);
    EXPECT_EQ(ODBOProtocol::DetectDriverBitness({}), DriverBitness64);
    EXPECT_TRUE(OLEDBProtocol::MatchesConnectionAttr({{u"a", u"1"}}, {{u"a", u"1"}}));
    EXPECT_FALSE(OLEDBProtocol::MatchesConnectionAttr({{u"a", u"1"}}, {{u"a", u"2"}}));
    // Without the attribute the answer is true; the value no turns it off.
    EXPECT_TRUE(OLEDBProtocol::CheckConnectOnThread({}));
    EXPECT_FALSE(OLEDBProtocol::CheckConnectOnThread({{ProtocolBase::attrConnectOnThread, u"no"}}));
    EXPECT_EQ(OLEDBProtocol::GetEquivalentLocalDataType(OLEDBType::DBTYPE_I8), DT_INTEGER);
    EXPECT_EQ(OLEDBProtocol::GetEquivalentLocalDataType(OLEDBType::DBTYPE_WSTR), DT_STRING);
    EXPECT_EQ(OLEDBProtocol::GetEquivalentLocalDataType(OLEDBType::DBTYPE_DBTIMESTAMP), DT_DATETIME);
    // An interface pointer has no local counterpart and maps to DT_UNKNOWN instead of failing.
    EXPECT_EQ(OLEDBProtocol::GetEquivalentLocalDataType(OLEDBType::DBTYPE_IUNKNOWN), DT_UNKNOWN);
}

} // namespace
