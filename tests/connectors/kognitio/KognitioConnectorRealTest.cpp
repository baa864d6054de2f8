// The Kognitio connector over the shared driver list, its driver name registered over psqlodbc:
// the table-form matcher with each bitness's list, the connect and the protocol's inserter
// against the PostgreSQL fixture, and the driver manager's failures.
#include "connectors/kognitio/KognitioConnection.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/RealConnectorTest.h"

#include <gtest/gtest.h>

#include <limits>

namespace kognitio_real {

using namespace FrameTest;
using Source = OdbcDrivers::ListingForTesting::Source;

const TString kKognitio(KognitioConstants::valueDriver);

class KognitioConnectorReal : public RealConnectorTest
{ };

// One row of the matching table, with the drivers installed, the one asked for and the one that
// must be chosen.
struct MatchCase
{
    const char *name;
    bool otherBitnessRuns;
    std::vector<TString> installed;
    TString requested;
    TString expected;
    // Lines expected from one search without a requested driver. The test below multiplies this by
    // the number of such searches.
    int notFoundLines;
};

// The locator and the bitness detector search the same lists. A requested driver wins if it is
// installed, the Kognitio name is next, and an empty name is the result when neither is there,
// while the detector still answers 64 bits.
TEST_F(KognitioConnectorReal, TheLocatorAndTheBitnessDetectorAgree)
{
    const std::vector<MatchCase> cases{
        {"requested and installed", false, {kKognitio, u"PostgreSQL Unicode"}, u"PostgreSQL Unicode",
            u"PostgreSQL Unicode", 0},
        {"requested, not installed", false, {kKognitio, u"PostgreSQL Unicode"}, u"No Such Driver", kKognitio, 0},
        {"none requested", false, {kKognitio}, u"", kKognitio, 0},
        {"nothing installed, one bitness", false, {}, u"", u"", 1},
        {"nothing installed, both bitnesses", true, {}, u"", u"", 2},
    };
    for (const MatchCase &matchCase : cases) {
        SCOPED_TRACE(matchCase.name);
        // A log for each row keeps the counts of one row out of the next.
        PlatformLog log;
        OdbcDrivers::ListingForTesting listing = Listing64(matchCase.installed);
        listing.otherBitnessRuns = matchCase.otherBitnessRuns;
        listing.bitness32.source = Source::Given;
        const ScopedDriverListing scoped(listing);
        EXPECT_EQ(KognitioODBCProtocol::DriverLocator().LocateDriver(matchCase.requested), matchCase.expected);
        EXPECT_EQ(KognitioODBCProtocol::DetectDriverBitness({}), DriverBitness64);
        // With nothing requested the locator and the detector both log their failed search, so the
        // count doubles: one bitness gives 1 * 2 = 2 lines, both give 2 * 2 = 4. The rows that
        // request a driver expect 0 in any case.
        EXPECT_EQ(log.LinesWith("KognitioODBCProtocol::MatchDriver: Unable to locate any of the expected Kognitio "
                                "drivers."),
            matchCase.notFoundLines * (matchCase.requested.empty() ? 2 : 1))
            << log.Text();
    }
}

// Rows go in through the connector's inserter and come back through a plain query, so values are
// compared after a full round trip through the server.
TEST_F(KognitioConnectorReal, ConnectsAndInsertsEveryRowThroughTheProtocol)
{
    KognitioConnection connection(PostgresAttributes(KognitioConstants::valueClassAttr));
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    EXPECT_EQ(m_log.LinesWith("Connected to Kognitio version \"" + connection.GetServerVersionString().toUtf8() +
                  "\", recognized as \"" + connection.GetServerVersion().GetAsString().toUtf8() + "\""),
        1)
        << m_log.Text();
    // The log line has the driver's name without the braces that the connection string puts around
    // it.
    EXPECT_EQ(m_log.LinesWith("connecting with \"DRIVER=Kognitio ODBC Driver;DATABASE="), 1) << m_log.Text();

    // A temporary table belongs to its session, so the insert and both reads have to use this same
    // connection, and the table goes when the session ends.
    Query(connection, u"CREATE TEMPORARY TABLE cortest_kognitio_rows (id bigint, n bigint, t text)");
    std::vector<MetadataRecord> columns;
    // The columns for the insert come from the server's own description of the table, not from
    // types written out by hand.
    connection.GetOpenProtocol().ReadMetadata(
        RawQuery(u"SELECT id, n, t FROM cortest_kognitio_rows", false, false, false, true), columns);
    ASSERT_EQ(columns.size(), 3u);
    // At 70000 characters the text is longer than 65535, the most that a 16-bit length can hold.
    const TString longText(70000, u'k');
    // The rows cover nulls in both a number and a text column, an empty text, and the two ends of
    // the 64-bit range.
    const std::vector<std::vector<DataValue>> rows{
        {DataValue(std::int64_t{1}), DataValue::MakeNull(DT_INTEGER), DataValue::MakeNull(DT_STRING)},
        {DataValue(std::int64_t{2}), DataValue(std::numeric_limits<std::int64_t>::max()),
            DataValue(GetUnknownCollation(), TString())},
        {DataValue(std::int64_t{3}), DataValue(std::numeric_limits<std::int64_t>::min()),
            DataValue(GetUnknownCollation(), longText)}};
    MemoryTupleSource::Rows tuples;
    for (const std::vector<DataValue> &row : rows)
        tuples.push_back(RefCntPtr<Tuple>(new Tuple(row)));
    connection.InsertDataImpl(QualifiedName({u"cortest_kognitio_rows"}), columns,
        RefCntPtr<TupleSource>(new MemoryTupleSource(columns, std::move(tuples))), {});

    // Without the ORDER BY the server could return the rows in any order, and the loop compares
    // them by position.
    const RefCntPtr<TupleSource> stored = Query(connection, u"SELECT id, n, t FROM cortest_kognitio_rows ORDER BY id");
    for (const std::vector<DataValue> &row : rows) {
        ASSERT_TRUE(stored->HasMoreTuples());
        const RefCntPtr<Tuple> tuple = stored->NextTuple();
        for (std::size_t column = 0; column < row.size(); ++column) {
            SCOPED_TRACE(column);
            if (row[column].IsNull())
                EXPECT_TRUE(tuple->GetDataValue(column).IsNull());
            else
                EXPECT_EQ(tuple->GetDataValue(column).Compare(row[column]), 0);
        }
    }
    // After the three expected rows nothing may be left, so a row inserted twice would show here.
    EXPECT_FALSE(stored->HasMoreTuples());
}

// Two failures come from different steps: a driver that is listed but whose library can't be
// loaded, and a driver that isn't found in the list at all.
TEST_F(KognitioConnectorReal, TheDriverManagersFailuresAreTheConnectFailure)
{
    AttributeMap missingLibrary = PostgresAttributes(KognitioConstants::valueClassAttr);
    // The attribute holds the name of the driver to use, which is how the test requests the one
    // with the missing library.
    missingLibrary[DataConnectionAttrs::attrExpectedDriverVersion] = TString::fromUtf8(m_odbc.missingLibraryDriver);
    KognitioConnection withoutLibrary(missingLibrary);
    ExpectConnectFailure(withoutLibrary, "libcortest-missing.so");

    // Set after the first half, which still uses the real list. Here the Kognitio name isn't
    // installed and none is requested, so the located name is empty and so are the quotes in the
    // message.
    const ScopedDriverListing listing(Listing64({u"PostgreSQL Unicode"}));
    KognitioConnection unlisted(PostgresAttributes(KognitioConstants::valueClassAttr));
    ExpectConnectFailure(unlisted, "The ODBC driver \"\" is not installed.");
}

} // namespace kognitio_real
