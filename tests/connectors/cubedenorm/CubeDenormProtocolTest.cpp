/*
 * Checks a protocol that works on top of another one, the cube connector whose class is named in
 * its attributes. The suite registers two cube classes with Protocol, one that counts the
 * protocols it makes and one that always throws, and removes them at the end. Most tests start
 * from the full attribute map made by Attributes and change one entry to see its effect on
 * construction, normalisation or matching. Others set the protocol's public members directly to
 * check cache metadata, reset and partition order, and a table of answers covers the decoding of
 * member counts.
 */
#include "connectors/cubedenorm/CubeDenormProtocol.h"

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/Field.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace {

const TString kCubeDenormProtocolFakeCube(u"cubedenorm-test-cube");
const TString kCubeDenormProtocolBrokenCube(u"cubedenorm-test-broken-cube");
const TString kCubeDenormProtocolServer(u"server");

// Shared by the whole program and never set back, so each test notes the value first and compares
// the difference.
std::atomic<int> g_cubeProtocolsMade{0};

class CubeDenormProtocolFakeCube : public ProtocolBase
{
public:
    using ProtocolBase::ProtocolBase;
    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes)
    {
        ++g_cubeProtocolsMade;
        return RefCntPtr<IProtocol>(new CubeDenormProtocolFakeCube(attributes));
    }
    // The cube connector's own normalisation: server names in lower case; it also drops the
    // denormaliser's attributes, which the denormaliser must keep.
    static void Normalize(AttributeMap &attributes)
    {
        // Indexing adds an empty server entry when the map has none, so normalising can enlarge
        // the map. Only the letters A to Z are lowered.
        TString &server = attributes[kCubeDenormProtocolServer];
        for (char16_t &c : server)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
        attributes.erase(TString(CubeDenormConstants::attrCubeFilters));
        attributes.erase(TString(DataConnectionAttrs::attrTablename));
    }
};

RefCntPtr<IProtocol> CreateCubeDenormProtocolBrokenCube(const AttributeMap &)
{
    throw DataSourceException(TString(u"The cube server is down."));
}

class CubeDenormProtocolTest : public ::testing::Test
{
protected:
    // The registry outlives the suite, which is why the classes are registered once here and taken
    // out again in TearDownTestSuite. The broken class is registered without a normaliser.
    static void SetUpTestSuite()
    {
        Protocol::RegisterProtocol(kCubeDenormProtocolFakeCube, &CubeDenormProtocolFakeCube::Create,
            &CubeDenormProtocolFakeCube::Normalize, nullptr, nullptr);
        Protocol::RegisterProtocol(
            kCubeDenormProtocolBrokenCube, &CreateCubeDenormProtocolBrokenCube, nullptr, nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        Protocol::ForgetClassForTesting(kCubeDenormProtocolFakeCube);
        Protocol::ForgetClassForTesting(kCubeDenormProtocolBrokenCube);
    }

    static AttributeMap Attributes(const TString &cubeClass)
    {
        AttributeMap attributes;
        attributes[TString(DataConnectionAttrs::attrClass)] = TString(CubeDenormConstants::valueClassAttr);
        attributes[TString(CubeDenormConstants::attrCubeConnClass)] = cubeClass;
        // Mixed case on purpose: the server is the entry whose change shows that the cube
        // connector's normaliser ran.
        attributes[kCubeDenormProtocolServer] = TString(u"Cube.Example");
        attributes[TString(CubeDenormConstants::attrCubeFilters)] = TString(u"<filters/>");
        attributes[TString(DataConnectionAttrs::attrTablename)] = TString(u"Flat");
        return attributes;
    }
};

TEST_F(CubeDenormProtocolTest, ConstructionMakesOneCubeProtocolOrFailsWithTheCubeConnector)
{
    const int before = g_cubeProtocolsMade;
    RefCntPtr<CubeDenormProtocol> protocol(new CubeDenormProtocol(Attributes(kCubeDenormProtocolFakeCube)));
    // The cube protocol is made while the denormalisation protocol is constructed, and exactly
    // once.
    EXPECT_EQ(g_cubeProtocolsMade, before + 1);
    EXPECT_TRUE(protocol->m_metadata.empty());
    EXPECT_TRUE(protocol->m_partitionLevels.empty());

    try {
        CubeDenormProtocol broken(Attributes(kCubeDenormProtocolBrokenCube));
        FAIL() << "a cube connector that cannot make its protocol makes no denormalisation protocol";
    } catch (const DataSourceException &error) {
        // The cube connector's own message has to survive, so the user learns why the cube could
        // not be reached.
        EXPECT_NE(error.GetMessage().find(u"The cube server is down."), TString::npos);
    }
}

TEST_F(CubeDenormProtocolTest, MissingCubeClassIsAnErrorNamingTheAttribute)
{
    AttributeMap attributes = Attributes(kCubeDenormProtocolFakeCube);
    attributes.erase(TString(CubeDenormConstants::attrCubeConnClass));
    const int before = g_cubeProtocolsMade;
    try {
        CubeDenormProtocol protocol(attributes);
        FAIL() << "no protocol without a cube class";
    } catch (const DataSourceException &error) {
        EXPECT_NE(error.GetMessage().find(CubeDenormConstants::attrCubeConnClass), TString::npos)
            << error.GetMessage().toStdString();
    }
    // The counter has not moved, so the missing class was noticed before any cube protocol was
    // made.
    EXPECT_EQ(g_cubeProtocolsMade, before);
}

TEST_F(CubeDenormProtocolTest, NormalisationIsTheCubeConnectorsKeepingClassFiltersAndTable)
{
    AttributeMap attributes = Attributes(kCubeDenormProtocolFakeCube);
    // The fake normaliser erases the filters and the table name, so finding both afterwards proves
    // that they were kept aside or put back. The class must still be the denormaliser's own and
    // not the cube's.
    CubeDenormProtocol::NormalizeConnectionInfo(attributes);
    EXPECT_EQ(attributes[kCubeDenormProtocolServer], TString(u"cube.example"));
    EXPECT_EQ(attributes[TString(DataConnectionAttrs::attrClass)], TString(CubeDenormConstants::valueClassAttr));
    EXPECT_EQ(attributes[TString(CubeDenormConstants::attrCubeConnClass)], kCubeDenormProtocolFakeCube);
    EXPECT_EQ(attributes[TString(CubeDenormConstants::attrCubeFilters)], TString(u"<filters/>"));
    EXPECT_EQ(attributes[TString(DataConnectionAttrs::attrTablename)], TString(u"Flat"));

    AttributeMap withoutCube = Attributes(kCubeDenormProtocolFakeCube);
    withoutCube.erase(TString(CubeDenormConstants::attrCubeConnClass));
    // Without a cube class there is no connector to normalise by, so the map must stay as it is,
    // with the capitals in the server name.
    const AttributeMap unchanged = withoutCube;
    CubeDenormProtocol::NormalizeConnectionInfo(withoutCube);
    EXPECT_EQ(withoutCube, unchanged);
}

TEST_F(CubeDenormProtocolTest, MatchingComparesClassesThenNormalisedMaps)
{
    const AttributeMap a = Attributes(kCubeDenormProtocolFakeCube);
    AttributeMap otherCase = a;
    // "Cube.Example" and "CUBE.example" both normalise to "cube.example", so the two maps count as
    // the same connection.
    otherCase[kCubeDenormProtocolServer] = TString(u"CUBE.example");
    EXPECT_TRUE(CubeDenormProtocol::MatchesConnectionAttr(a, otherCase));

    AttributeMap otherServer = a;
    otherServer[kCubeDenormProtocolServer] = TString(u"other");
    EXPECT_FALSE(CubeDenormProtocol::MatchesConnectionAttr(a, otherServer));

    // The classes are compared first: another class, or none at all, rules out a match even though
    // every other entry is equal.
    AttributeMap otherClass = a;
    otherClass[TString(DataConnectionAttrs::attrClass)] = TString(u"other");
    EXPECT_FALSE(CubeDenormProtocol::MatchesConnectionAttr(a, otherClass));
    AttributeMap noClass = a;
    noClass.erase(TString(DataConnectionAttrs::attrClass));
    EXPECT_FALSE(CubeDenormProtocol::MatchesConnectionAttr(a, noClass));
}

TEST_F(CubeDenormProtocolTest, CacheKeyIsTheLastComponentAndResetInvalidatesTheTable)
{
    CubeDenormProtocol protocol(Attributes(kCubeDenormProtocolFakeCube));
    // Database and schema play no part in the key: db, schema and Flat give just Flat.
    EXPECT_EQ(protocol.CompileCacheKey(QualifiedName({TString(u"db"), TString(u"schema"), TString(u"Flat")})),
        TString(u"Flat"));

    // The members are filled by hand so that the reset has something to clear. Afterwards the
    // partition levels are gone and the table does not count as materialised.
    protocol.m_tableName = QualifiedName({TString(u"Flat")});
    protocol.m_partitionLevels.emplace_back(TString(u"[A].[B]"), 10);
    protocol.ResetDenormSpec();
    EXPECT_TRUE(protocol.m_partitionLevels.empty());
    EXPECT_FALSE(protocol.IsCacheTableMaterialised(protocol.m_tableName));
}

TEST_F(CubeDenormProtocolTest, CacheMetadataIsTheFlatColumnsUnderTheTable)
{
    CubeDenormProtocol protocol(Attributes(kCubeDenormProtocolFakeCube));
    // The delegatee is a fake with no attributes and adds no records; the two expected ones come
    // from m_metadata.
    protocol.SetDelegatee(RefCntPtr<IProtocol>(new CubeDenormProtocolFakeCube(AttributeMap())));
    protocol.m_tableName = QualifiedName({TString(u"Flat")});
    MetadataRecord region(MetadataRecordClass(1), TString(u"Region"), -1, DataType(0));
    // An alias left from earlier must not reach the cache's records: the result carries the column
    // name Region in its place.
    region.SetRemoteAlias(TString(u"stale"));
    protocol.m_metadata = {region, MetadataRecord(MetadataRecordClass(1), TString(u"Sales"), -1, DataType(0))};

    std::list<MetadataRecord> records;
    protocol.ReadCacheMetadata(protocol.m_tableName, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.front().GetRemoteAlias(), TString(u"Region"));
    EXPECT_EQ(records.back().GetRemoteAlias(), TString(u"Sales"));
    for (const MetadataRecord &record : records)
        EXPECT_EQ(record.GetParentName().GetFullValue(), protocol.m_tableName.GetFullValue());
}

// Wraps each value in a row of one integer measure column. An empty list gives a source without
// rows, which the "no row" case needs.
RefCntPtr<TupleSource> CountAnswer(std::vector<DataValue> values)
{
    MemoryTupleSource::Rows rows;
    for (DataValue &value : values)
        rows.push_back(new Tuple({std::move(value)}));
    return new MemoryTupleSource(
        {MetadataRecord(MetadataRecordClass::Measure, TString(u"count"), -1, DT_INTEGER)}, std::move(rows));
}

TEST(CubeDenormPartitionCounts, CountAnswersDecodeToCardinalitiesOrUnknown)
{
    // Unknown has to stay apart from 0, which is a real count of no members.
    const std::uint64_t unknown = Field::UNKNOWN_COUNT;
    // A null counts as 0, but a missing row, a text, even "12", and an error value are unknown.
    // Reals are cut, so 12.9 gives 12. Negative values, NaN, the infinities and 1e30, which is
    // beyond 64 bits, have to be caught before the conversion, since C++ leaves the result of
    // casting them to an unsigned integer undefined.
    const struct
    {
        const char *name;
        std::vector<DataValue> answer;
        std::uint64_t count;
    } cases[] = {
        {"one", {DataValue(std::int64_t(1))}, 1},
        {"zero", {DataValue(std::int64_t(0))}, 0},
        {"large integer", {DataValue(std::int64_t(5000))}, 5000},
        {"null", {DataValue::MakeNull(DT_INTEGER)}, 0},
        {"no row", {}, unknown},
        {"real truncated", {DataValue(12.9)}, 12},
        {"text", {DataValue(Collation(), TString(u"12"))}, unknown},
        {"error value", {DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_INTEGER)}, unknown},
        {"negative integer", {DataValue(std::int64_t(-5))}, unknown},
        {"negative real", {DataValue(-1.5)}, unknown},
        {"NaN", {DataValue(std::numeric_limits<double>::quiet_NaN())}, unknown},
        {"infinity", {DataValue(std::numeric_limits<double>::infinity())}, unknown},
        {"minus infinity", {DataValue(-std::numeric_limits<double>::infinity())}, unknown},
        {"1e30", {DataValue(1e30)}, unknown},
    };
    for (const auto &row : cases) {
        // A new source for each case, because decoding reads the row out of it.
        const RefCntPtr<TupleSource> rows = CountAnswer(row.answer);
        EXPECT_EQ(CubeDenormProtocol::DecodeMemberCount(*rows), row.count) << row.name;
    }
}

// The distances from 100 are 0 for 100, 10 for both 90 and 110, 20 for 80, 98 for 2 and 4900 for
// 5000. The tie keeps the order of insertion, so 90 stays ahead of 110.
TEST_F(CubeDenormProtocolTest, PartitionLevelsOrderByDistanceFromAHundredKeepingTies)
{
    CubeDenormProtocol protocol(Attributes(kCubeDenormProtocolFakeCube));
    // The huge cardinality guards the distance arithmetic: read as a signed number it would be -2,
    // at distance 102, and would land before 5000 instead of last.
    const std::pair<const char16_t *, std::uint64_t> levels[] = {
        {u"[L].[90]", 90},
        {u"[L].[5000]", 5000},
        {u"[L].[110]", 110},
        {u"[L].[100]", 100},
        {u"[L].[2]", 2},
        {u"[L].[max]", std::numeric_limits<std::uint64_t>::max() - 1},
        {u"[L].[80]", 80},
    };
    // The levels go in unsorted and one at a time, so each insertion has to find its own place
    // among those already there.
    for (const auto &[name, cardinality] : levels)
        protocol.InsertPartitionLevel(TString(name), cardinality);
    std::vector<TString> order;
    for (const auto &level : protocol.m_partitionLevels)
        order.push_back(level.first);
    EXPECT_EQ(order,
        (std::vector<TString>{TString(u"[L].[100]"), TString(u"[L].[90]"), TString(u"[L].[110]"), TString(u"[L].[80]"),
            TString(u"[L].[2]"), TString(u"[L].[5000]"), TString(u"[L].[max]")}));
}

} // namespace
