/*
 * Checks the records that a metadata read makes from a scripted cube: their names, order, types,
 * counts and attributes, and the requests sent to get them. A test opens a protocol from the cube
 * fixture, reads through it, and compares the result with a fixed list or looks records up by full
 * name. The fixture's provider counts requests per rowset kind and can refuse some, which the
 * tests arrange after opening and before reading. The parameterized cases instead edit the cube
 * first, then open and read. Several tests also confirm that the protocol's caches end up empty,
 * after success and after failure.
 */
#include "connectors/sapbw/SapBWProtocol.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/sapbw/SapBWTestCube.h"

#include <functional>

namespace {

using SapBWMetadataTest = SapBWTestCube;

// Renders a record as its class number, a space and its full local name, for example "2
// [0CALDAY].[0CALDAY].[Day]". Record order is kept, so comparing two lists checks order along with
// content.
std::vector<std::string> SapBWNames(const std::vector<MetadataRecord> &records)
{
    std::vector<std::string> names;
    for (const MetadataRecord &record : records)
        names.push_back(
            std::to_string(static_cast<int>(record.GetClass())) + " " + record.GetLocalName().GetFullValue().toUtf8());
    return names;
}

// Thirteen records: a dimension comes first, then its hierarchies, each directly followed by its
// levels, and the measure closes the list. A leading 4 marks a hierarchy and 2 a level. [REGION]
// stands before [0CUSTOMER] because the order within a dimension follows the caption.
const std::vector<std::string> kSapBWCubeNames{"3 [0CALDAY]", "4 [0CALDAY].[0CALDAY]", "2 [0CALDAY].[0CALDAY].[(All)]",
    "2 [0CALDAY].[0CALDAY].[Day]", "3 [0CUSTOMER]", "4 [0CUSTOMER].[REGION]", "2 [0CUSTOMER].[REGION].[(All)]",
    "2 [0CUSTOMER].[REGION].[Region]", "2 [0CUSTOMER].[REGION].[Country]", "4 [0CUSTOMER].[0CUSTOMER]",
    "2 [0CUSTOMER].[0CUSTOMER].[(All)]", "2 [0CUSTOMER].[0CUSTOMER].[Customer]", "1 [Revenue]"};

TEST_F(SapBWMetadataTest, OneCubeWideRequestPerRowsetKind)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    const std::vector<MetadataRecord> records = Read(*protocol);
    EXPECT_EQ(SapBWNames(records), kSapBWCubeNames);
    // The cube has two dimensions and three hierarchies, so a count of 1 proves that the read did
    // not ask for them one at a time.
    EXPECT_EQ(m_provider.RequestCount(u"MDSCHEMA_HIERARCHIES"), 1);
    EXPECT_EQ(m_provider.RequestCount(u"MDSCHEMA_LEVELS"), 1);
    EXPECT_EQ(m_provider.RequestCount(u"MDSCHEMA_PROPERTIES"), 1);

    const MetadataRecord &calendar = *Find(records, u"[0CALDAY].[0CALDAY]");
    EXPECT_TRUE(calendar.IsDefault());
    EXPECT_EQ(calendar.GetParentName().GetFullValue(), TString(u"[0CALDAY]"));
    // A hierarchy's approximate count comes from the cardinality of its levels, here the 365 of
    // [Day]; the record of [Day] itself carries no count, as checked below.
    EXPECT_EQ(calendar.GetApproxCnt(), 365u);
    EXPECT_EQ(calendar.GetRemoteType(), 3);
    EXPECT_EQ(calendar.GetStringAttribute(MetadataRecordAttributes::attrHierarchyDisplayFolder), TString(u"Time"));
    EXPECT_TRUE(calendar.GetBoolAttribute(MetadataRecordAttributes::attrHierarchyUser));
    const MetadataRecord &region = *Find(records, u"[0CUSTOMER].[REGION]");
    EXPECT_TRUE(region.IsDefault());
    // With true as the fallback, this passes only if the attribute was stored as false, not if it
    // is absent.
    EXPECT_FALSE(region.GetBoolAttribute(MetadataRecordAttributes::attrHierarchyUser, true));
    EXPECT_EQ(region.GetApproxCnt(), 12u); // Region's: Country has none
    EXPECT_FALSE(Find(records, u"[0CUSTOMER].[0CUSTOMER]")->IsDefault());

    const MetadataRecord &day = *Find(records, u"[0CALDAY].[0CALDAY].[Day]");
    EXPECT_FALSE(day.HasApproxCnt());
    EXPECT_EQ(day.GetLevelNumber(), 1u);
    EXPECT_EQ(day.GetRemoteType(), LevelType_Time);
    // The alias is built on the level's unique name, [0CALDAY].[LEVEL01], whereas the local name
    // ends in the level's own name, [Day].
    EXPECT_EQ(day.GetRemoteAlias(), TString(u"[0CALDAY].[LEVEL01].[MEMBER_UNIQUE_NAME]"));
    EXPECT_EQ(day.GetStringAttribute(AnalysisServicesConstants::attrSQLColumnName), TString(u"CALDAY"));
    EXPECT_FALSE(
        Find(records, u"[0CALDAY].[0CALDAY].[(All)]")->HasAttribute(AnalysisServicesConstants::attrSQLColumnName));
    EXPECT_EQ(Find(records, u"[0CALDAY].[0CALDAY].[(All)]")->GetRemoteType(), LevelType_All);
    // The name (All) is not enough for LevelType_All: this level stays regular while the
    // calendar's gets the type. The AllMember cases below show that the hierarchy's ALL_MEMBER
    // value matters.
    EXPECT_EQ(Find(records, u"[0CUSTOMER].[REGION].[(All)]")->GetRemoteType(), LevelType_Regular);

    EXPECT_EQ(Find(records, u"[0CALDAY]")->GetAliasTypesDefined(), 15u);
    EXPECT_EQ(Find(records, u"[0CUSTOMER]")->GetAliasTypesDefined(), 0u);
}

TEST_F(SapBWMetadataTest, RefusedCubeWideRowsetsGoToTheBaseForThatRead)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    m_provider.RefuseUnrestricted(u"MDSCHEMA_HIERARCHIES", 3);
    m_provider.RefuseUnrestricted(u"MDSCHEMA_LEVELS", 4);
    EXPECT_EQ(SapBWNames(Read(*protocol)), kSapBWCubeNames); // still sorted by caption
    // Each sum is the refused cube-wide request plus its follow-ups: two for hierarchies, as many
    // as the cube has dimensions, and three for levels, as many as it has hierarchies.
    EXPECT_EQ(m_provider.RequestCount(u"MDSCHEMA_HIERARCHIES"), 1 + 2);
    EXPECT_EQ(m_provider.RequestCount(u"MDSCHEMA_LEVELS"), 1 + 3);
    EXPECT_EQ(protocol->GetHierarchiesStatus(), SapBWProtocol::MD_NotRead);

    // The refusal is lifted with -1, and the next read on the same protocol goes back to one
    // cube-wide request per kind. The counters run on across reads, hence 3 + 1 and 4 + 1; a
    // remembered refusal would give larger totals.
    m_provider.RefuseUnrestricted(u"MDSCHEMA_HIERARCHIES", -1);
    m_provider.RefuseUnrestricted(u"MDSCHEMA_LEVELS", -1);
    EXPECT_EQ(SapBWNames(Read(*protocol)), kSapBWCubeNames);
    EXPECT_EQ(m_provider.RequestCount(u"MDSCHEMA_HIERARCHIES"), 3 + 1);
    EXPECT_EQ(m_provider.RequestCount(u"MDSCHEMA_LEVELS"), 4 + 1);
}

// One variant of the cube: the edit changes the rowsets before the protocol opens, and the check
// receives the records read afterwards.
struct SapBWEdgeCase
{
    const char *name;
    std::function<void(OdboTest::Cube &)> edit;
    std::function<void(const std::vector<MetadataRecord> &)> check;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in failures;
// without it the struct would be printed as raw bytes.
void PrintTo(const SapBWEdgeCase &edgeCase, std::ostream *out)
{
    *out << edgeCase.name;
}

class SapBWMetadataEdgeCases : public SapBWTestCube, public ::testing::WithParamInterface<SapBWEdgeCase>
{ };

TEST_P(SapBWMetadataEdgeCases, ReadsTheVariant)
{
    m_provider.EditCube(GetParam().edit);
    RefCntPtr<SapBWProtocol> protocol = Open();
    GetParam().check(Read(*protocol));
    EXPECT_TRUE(protocol->CachesEmpty());
}

// Returns a reference so that edits land in the cube itself; at() throws for a rowset name the
// cube lacks instead of adding an empty table.
OdboTest::Table &SapBWRowset(OdboTest::Cube &cube, const char16_t *name)
{
    return cube.rowsets.at(TString(name));
}

// The edits address rows by position: row 0 of MDSCHEMA_HIERARCHIES is the calendar hierarchy and
// row 1 of MDSCHEMA_LEVELS its [Day] level, so reordering the cube's rows would redirect them. The
// case name becomes the test name, which GoogleTest wants unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(SapBWMetadata, SapBWMetadataEdgeCases,
    ::testing::Values(
        SapBWEdgeCase{"AllMemberMissing",
            [](OdboTest::Cube &cube) { SapBWRowset(cube, u"MDSCHEMA_HIERARCHIES").RemoveColumn(u"ALL_MEMBER"); },
            [](const std::vector<MetadataRecord> &records) {
                for (const MetadataRecord &record : records) {
                    if (record.GetClass() == MetadataRecordClass::Level) {
                        EXPECT_NE(record.GetRemoteType(), LevelType_All) << record.GetRemoteName().toUtf8();
                    }
                }
            }},
        SapBWEdgeCase{"AllMemberEmpty",
            [](OdboTest::Cube &cube) {
                SapBWRowset(cube, u"MDSCHEMA_HIERARCHIES").Set(0, u"ALL_MEMBER", Com::Variant(TString()));
            },
            [](const std::vector<MetadataRecord> &records) {
                // Emptying row 0 touches the calendar alone: its (All) level drops to regular,
                // while the customer hierarchy keeps LevelType_All.
                EXPECT_EQ(
                    SapBWTestCube::Find(records, u"[0CALDAY].[0CALDAY].[(All)]")->GetRemoteType(), LevelType_Regular);
                EXPECT_EQ(
                    SapBWTestCube::Find(records, u"[0CUSTOMER].[0CUSTOMER].[(All)]")->GetRemoteType(), LevelType_All);
            }},
        SapBWEdgeCase{"HierarchyNameOf5000Characters",
            [](OdboTest::Cube &cube) {
                SapBWRowset(cube, u"MDSCHEMA_HIERARCHIES").Set(0, u"HIERARCHY_NAME", Com::Variant(TString(5000, u'h')));
            },
            [](const std::vector<MetadataRecord> &records) {
                // The 5000 characters are cut to 2047, which makes 2048 with a terminator. Records
                // are picked by position here: 0 is the dimension, 1 its hierarchy, and 2 that
                // hierarchy's first level, whose name still has three parts.
                EXPECT_EQ(records[1].GetLocalName().GetLeafValue(), TString(2047, u'h'));
                EXPECT_EQ(records[2].GetLocalName().GetCount(), 3u);
            }},
        SapBWEdgeCase{"NulInsideAName",
            [](OdboTest::Cube &cube) {
                // The explicit length 4 keeps the NUL and the y behind it in the value. The
                // record's name then ends at the NUL, which turns the level into [Da].
                SapBWRowset(cube, u"MDSCHEMA_LEVELS").Set(1, u"LEVEL_NAME", Com::Variant(TString(u"Da\0y", 4)));
            },
            [](const std::vector<MetadataRecord> &records) {
                EXPECT_NE(SapBWTestCube::Find(records, u"[0CALDAY].[0CALDAY].[Da]"), nullptr);
            }},
        SapBWEdgeCase{"LargestCardinality",
            [](OdboTest::Cube &cube) {
                // Built by hand as VT_UI4 because 4294967295 is the largest unsigned 32-bit value;
                // read as signed it would become -1.
                Com::Variant largest;
                largest.get()->vt = Com::VT_UI4;
                largest.get()->ulVal = 4294967295u;
                SapBWRowset(cube, u"MDSCHEMA_LEVELS").Set(1, u"LEVEL_CARDINALITY", largest);
            },
            [](const std::vector<MetadataRecord> &records) {
                EXPECT_EQ(SapBWTestCube::Find(records, u"[0CALDAY].[0CALDAY]")->GetApproxCnt(), 4294967295u);
            }},
        SapBWEdgeCase{"CollidingNamesCountUp",
            [](OdboTest::Cube &cube) {
                OdboTest::Table &hierarchies = SapBWRowset(cube, u"MDSCHEMA_HIERARCHIES");
                // The copies keep row 0's HIERARCHY_NAME and differ in unique name and caption, so
                // three calendar hierarchies compete for one local name.
                for (const char16_t *suffix : {u"2", u"3"}) {
                    std::vector<Com::Variant> row = hierarchies.rows[0];
                    row[hierarchies.ColumnIndex(u"HIERARCHY_UNIQUE_NAME")] =
                        Com::Variant(TString(u"[0CALDAY].[H") + suffix + u"]");
                    row[hierarchies.ColumnIndex(u"HIERARCHY_CAPTION")] = Com::Variant(TString(u"Calendar ") + suffix);
                    hierarchies.rows.push_back(row);
                }
                // Row 2 is the [REGION] hierarchy; with its name emptied it takes the dimension's
                // name and collides with [0CUSTOMER].
                hierarchies.Set(2, u"HIERARCHY_NAME", Com::Variant(TString()));
            },
            [](const std::vector<MetadataRecord> &records) {
                std::vector<std::string> hierarchies;
                for (const MetadataRecord &record : records) {
                    if (record.GetClass() == MetadataRecordClass::Hierarchy)
                        hierarchies.push_back(record.GetLocalName().GetFullValue().toUtf8());
                }
                // The suffixes follow rowset order, the records caption order. The original
                // calendar row keeps the plain name and the copies get 1 and 2, but "Calendar 2"
                // and "Calendar 3" sort ahead of "Calendar Day".
                EXPECT_EQ(hierarchies,
                    (std::vector<std::string>{"[0CALDAY].[0CALDAY1]", "[0CALDAY].[0CALDAY2]", "[0CALDAY].[0CALDAY]",
                        "[0CUSTOMER].[0CUSTOMER1]", "[0CUSTOMER].[0CUSTOMER]"}));
            }},
        SapBWEdgeCase{"DimensionWithoutHierarchies",
            [](OdboTest::Cube &cube) {
                OdboTest::Table &hierarchies = SapBWRowset(cube, u"MDSCHEMA_HIERARCHIES");
                // Finding the next dimension at index 1 shows that the calendar's hierarchy and
                // level records went away with this row.
                hierarchies.rows.erase(hierarchies.rows.begin());
            },
            [](const std::vector<MetadataRecord> &records) { EXPECT_EQ(SapBWNames(records)[1], "3 [0CUSTOMER]"); }}),
    [](const ::testing::TestParamInfo<SapBWEdgeCase> &info) { return info.param.name; });

// A refused properties rowset is not skipped: the error reaches the caller, and the caches are
// still emptied on the way out.
TEST_F(SapBWMetadataTest, RefusedPropertiesFailTheRead)
{
    RefCntPtr<SapBWProtocol> protocol = Open();
    m_provider.RefuseRowset(u"MDSCHEMA_PROPERTIES");
    try {
        Read(*protocol);
        FAIL() << "the read went on";
    } catch (const DataSourceException &failure) {
        EXPECT_NE(failure.GetMessage().toUtf8().find("GetRowset"), std::string::npos);
    }
    EXPECT_TRUE(protocol->CachesEmpty());
    EXPECT_EQ(protocol->GetHierarchiesStatus(), SapBWProtocol::MD_NotRead);
}

TEST_F(SapBWMetadataTest, MetadataLogWritesTheThreeOutputs)
{
    const FrameTest::PlatformLog log;
    ODBOProtocol::m_bLogMetadata = true;
    RefCntPtr<SapBWProtocol> protocol = Open();
    Read(*protocol);
    // The flag is static, so it outlives this protocol; turning it off also lets the second read
    // show that the output stops.
    ODBOProtocol::m_bLogMetadata = false;
    const std::string text = log.Text();
    for (const char *expected :
        {R"(<dimension name="[0CALDAY]")",
            R"(<hierarchy name="0CALDAY" caption="Calendar Day" uniquename="[0CALDAY]" allmember="[0CALDAY].[All]" defaultfolder="Time" hierarchyOrigin="1"/>)",
            R"(<hierarchy name="[0CUSTOMER].[REGION]" remote-name="[0CUSTOMER].[REGION]")",
            R"(<column name="[Day]" caption="Day" uniquename="[0CALDAY].[LEVEL01]" level-flags="3" level="1" count="365"/>)",
            "<Properties>",
            "  <Property>\n    <Name>20CALDAY</Name>\n    <Caption>Key</Caption>\n    <Dimension>[0CALDAY]</Dimension>\n  </Property>",
            "</Properties>"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // Searching from the old end of the log looks at the second read alone; the first read's
    // property list would otherwise match.
    const size_t before = text.size();
    Read(*protocol);
    EXPECT_EQ(log.Text().find("<Properties>", before), std::string::npos);
}

} // namespace
