// The Aster nCluster OLE DB protocol over a scripted driver manager: its string with and without
// the oldest driver's keys, the one retry without a refused driver (two refusals make no protocol,
// which the connect reports), and the table listing's fall-back from its ODBC link.
#include "connectors/aster/AsterNClusterProtocol.h"
#include "connectors/aster/AsterNClusterConnection.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "tests/connectors/aster/AsterScriptedApi.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"

#include <gtest/gtest.h>

namespace asteroledb_unit {

using namespace AsterTest;
using namespace FrameTest;

// The retry hangs on this text in the diagnostics. A refusal with the same state and native error
// but other words, such as "the server is busy" below, is thrown after a single connect.
constexpr const char16_t *kMismatch = u"Version mismatch detected between nCluster server and this client";

// Holds one attribute of each kind the builder treats differently: values that go into the string,
// customizations that stay in the map without being written to it, and an unknown key that the
// builder removes from the map.
AttributeMap OledbAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, AsterNClusterConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"aster.test"}, {DataConnectionAttrs::attrDatabase, u"beehive"},
        {DataConnectionAttrs::attrPort, u"2406"}, {DataConnectionAttrs::attrUsername, u"me"},
        {DataConnectionAttrs::attrPassword, u"se;cret"},
        {DataConnectionAttrs::attrProtocolCustomizations, u"CAP_ODBC_USE_NATIVE_PROTOCOL=no"}, {u"unknown-key", u"x"}};
}

TEST(AsterOleDbBuilder, TheOldestDriverAloneGetsTheBooleanAndLineFeedKeysAndTheUTF8Charset)
{
    // The semicolon in the password would end the value in a connect string, so the value must
    // come out in double quotes. These keys follow DRIVER unchanged whichever driver is picked.
    const std::string tail = "DATABASE=beehive;SERVER=aster.test;PORT=2406;UID=me;PWD=\"se;cret\"";
    struct Case
    {
        std::vector<TString> installed;
        std::string expected;
        const char16_t *charset;
    };
    // With the oldest driver alone, the two extra keys stand before DRIVER and the UTF-8 charset
    // is recorded. Adding the 5.1 driver makes the builder prefer it, which drops both keys and
    // leaves the expected charset empty.
    const Case cases[] = {
        {{kOldest}, "BOOLSASCHAR=0;LFCONVERSION=0;DRIVER={nCluster CorTest};" + tail,
            AsterNClusterConstants::valueCharsetUTF8},
        {{kOldest, kMiddle}, "DRIVER={Aster ODBC Driver 5.1 CorTest};" + tail, u""},
    };
    for (const Case &entry : cases) {
        const ScopedDriverListing listing(Listing64(entry.installed));
        // A fresh map for each case, because the builder edits the one it is given: it erases the
        // unknown key and may write the expected charset, which would otherwise leak into the next
        // case.
        AttributeMap attributes = OledbAttributes();
        std::vector<TString> parts;
        AsterNClusterProtocol::AsterNClusterOLEDBDSBuilder(attributes, parts);
        EXPECT_EQ(JoinedParts(parts), entry.expected);
        EXPECT_EQ(LookupString(attributes, AsterNClusterConstants::attrExpectedCharset), TString(entry.charset));
        EXPECT_EQ(attributes.count(u"unknown-key"), 0u);
        EXPECT_EQ(attributes.count(DataConnectionAttrs::attrProtocolCustomizations), 1u);
    }

    // The excluded version is passed over; a NUL is refused before any part is made.
    const ScopedDriverListing listing(Listing64({kOldest, kNewest}));
    AttributeMap excluding = OledbAttributes();
    // The driver is excluded by its version, not by its listed name. With 6.2.1 ruled out the
    // oldest driver is what remains, so the string equals that of the first case.
    excluding[AsterNClusterConstants::attrIncompatibleDriver] = u"6.2.1";
    std::vector<TString> parts;
    AsterNClusterProtocol::AsterNClusterOLEDBDSBuilder(excluding, parts);
    EXPECT_EQ(JoinedParts(parts), "BOOLSASCHAR=0;LFCONVERSION=0;DRIVER={nCluster CorTest};" + tail);
    AttributeMap withNul = OledbAttributes();
    // The NUL is built by count, since a plain literal handed over as a C string would end at it
    // and the server would be just "a".
    withNul[DataConnectionAttrs::attrServer] = TString(u"a") + TString(1, u'\0') + u"b";
    std::vector<TString> refused;
    try {
        AsterNClusterProtocol::AsterNClusterOLEDBDSBuilder(withNul, refused);
        ADD_FAILURE() << "a NUL reached the string";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
    }
    EXPECT_TRUE(refused.empty());
}

// Scripts the words of a refusal but not the refusal itself. A test chooses that through refusals
// (the first connects fail), refusedFrom (the later ones fail) or connectResult (the result when
// neither is set).
class AsterOleDbRetry : public ScriptedSessionTest<AsterScriptedApi>
{
protected:
    void SetUp() override
    {
        ScriptedSessionTest::SetUp();
        m_api.connectDiagnostics = {{u"HY000", 0, kMismatch}};
    }

    // Two drivers are needed for a retry: the newest is tried first, and the oldest is left once
    // that one is excluded.
    ScopedDriverListing m_listing{Listing64({kOldest, kNewest})};
};

TEST_F(AsterOleDbRetry, OneMismatchIsRetriedWithoutTheRefusedDriverAndConnects)
{
    // The first connect takes the count from 1 to 0 and returns an error; the second finds 0 and
    // succeeds.
    m_api.refusals = 1;
    const RefCntPtr<IProtocol> protocol = AsterNClusterProtocol::NewProtocol(OledbAttributes());
    ASSERT_NE(dynamic_cast<AsterNClusterProtocol *>(protocol.get()), nullptr);
    ASSERT_EQ(m_api.connectStrings.size(), 2u);
    EXPECT_TRUE(m_api.connectStrings[0].contains(TString(u"DRIVER={") + kNewest + u"}"))
        << m_api.connectStrings[0].toUtf8();
    // The string must begin with the two extra keys, which shows that it was built anew for the
    // oldest driver and not patched by swapping the driver name.
    EXPECT_TRUE(m_api.connectStrings[1].startsWith(TString(u"BOOLSASCHAR=0;LFCONVERSION=0;DRIVER={") + kOldest + u"}"))
        << m_api.connectStrings[1].toUtf8();
    // Neither the services nor the provider reach the driver.
    EXPECT_FALSE(m_api.connectStrings[1].contains(u"Provider")) << m_api.connectStrings[1].toUtf8();
    EXPECT_EQ(m_log.LinesWith("AsterNClusterProtocol::NewProtocol: Connection attempt failed, 1 retries remaining"), 1)
        << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("AsterNClusterProtocol::NewProtocol: Trying to connect again by excluding driver "
                              "[6.2.1]"),
        1)
        << m_log.Text();
    // The charset is set for the oldest driver alone, so finding it here shows that the protocol
    // kept the attributes of the second attempt rather than those of the first.
    EXPECT_EQ(protocol->GetConnectionInfo().at(AsterNClusterConstants::attrExpectedCharset),
        TString(AsterNClusterConstants::valueCharsetUTF8));
}

// Covers the end of the retry: a second mismatch yields a null protocol instead of an exception,
// so a caller of NewProtocol has to check for null, and the connection turns that null into a
// typed error.
TEST_F(AsterOleDbRetry, TwoMismatchesMakeNoProtocolAndTheConnectFailsTyped)
{
    m_api.connectResult = SQL_ERROR;
    EXPECT_EQ(AsterNClusterProtocol::NewProtocol(OledbAttributes()).get(), nullptr);
    // Two strings mean one retry and no third attempt, even though connects go on failing.
    EXPECT_EQ(m_api.connectStrings.size(), 2u);
    EXPECT_EQ(m_log.LinesWith("1 retries remaining"), 1) << m_log.Text();

    // Through the catalogue the connection's connect reports the missing protocol.
    AsterNClusterConnection connection(OledbAttributes());
    try {
        connection.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const CorvaneException &failure) {
        // The main message names the server; the missing protocol is told further down, so it is
        // looked for in the concatenated messages.
        EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(TString(u"aster.test"))));
        EXPECT_TRUE(failure.GetConcatenatedMessages().contains(u"made no protocol"))
            << failure.GetConcatenatedMessages().toUtf8();
    }
    EXPECT_FALSE(connection.IsConnected());
    // A failed connect must not leave its connection in the pool, where a later caller could be
    // handed it.
    EXPECT_EQ(m_pool->GetPooledCount(), 0u);
}

TEST_F(AsterOleDbRetry, OtherFailuresAndAMismatchWithNoOtherDriverPassAtOnce)
{
    m_api.connectResult = SQL_ERROR;
    // Same state and native error as the mismatch but different words, so the failure is thrown at
    // once and one connect string is recorded.
    m_api.connectDiagnostics = {{u"HY000", 0, u"the server is busy"}};
    EXPECT_THROW(AsterNClusterProtocol::NewProtocol(OledbAttributes()), DataSourceException);
    EXPECT_EQ(m_api.connectStrings.size(), 1u);

    // This listing takes over from the fixture's while it is in scope. Excluding the newest driver
    // now leaves nothing to retry with, so the mismatch itself is thrown.
    const ScopedDriverListing onlyNewest(Listing64({kNewest}));
    m_api.connectDiagnostics = {{u"HY000", 0, kMismatch}};
    try {
        AsterNClusterProtocol::NewProtocol(OledbAttributes());
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_TRUE(failure.GetConcatenatedMessages().contains(kMismatch));
    }
    // The count runs through the whole test: one connect for the busy server and one for the
    // mismatch.
    EXPECT_EQ(m_api.connectStrings.size(), 2u);
    EXPECT_EQ(m_log.LinesWith("Trying to connect again"), 0) << m_log.Text();

    // A driver outside the family does not count as installed, so the builder fails before a
    // connect is tried and the total checked at the end is still two.
    const ScopedDriverListing none(Listing64({u"PostgreSQL Unicode"}));
    try {
        AsterNClusterProtocol::NewProtocol(OledbAttributes());
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(
            failure.GetMessage(), u"No Aster nCluster ODBC driver is installed for the asterncluster connection.");
    }
    EXPECT_EQ(m_api.connectStrings.size(), 2u);
}

TEST_F(AsterOleDbRetry, AWildcardSchemaFallsBackToTheLinkWhenItsODBCLinkFails)
{
    const RefCntPtr<IProtocol> protocol = AsterNClusterProtocol::NewProtocol(OledbAttributes());
    ASSERT_NE(protocol.get(), nullptr);
    // The protocol's own connect is already recorded, so the count of strings is 1. The link
    // opened for the listing makes it 2, which is above 1, and is refused.
    m_api.refusedFrom = 1;
    m_api.connectDiagnostics = {{u"08001", 0, u"[CorTest] no second link"}};
    AttributeMap request = OledbAttributes();
    // In an ODBC catalogue pattern an underscore matches any one character, so this schema name
    // counts as a wildcard and the listing tries an ODBC link of its own first.
    request[DataConnectionAttrs::attrSchema] = u"sales_2017";
    EXPECT_NE(protocol->EnumerateTables(request).get(), nullptr);
    EXPECT_EQ(m_api.tableListings, 1) << "listed through the protocol's own link";
    EXPECT_EQ(m_api.connectStrings.size(), 2u);
    EXPECT_EQ(m_log.LinesWith("AsterNClusterProtocol::EnumerateTables: Attempting to enumerate tables using ODBC."), 1)
        << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("AsterNClusterProtocol::EnumerateTables: Unable to enumerate tables using ODBC, "
                              "falling back to OLE DB."),
        1)
        << m_log.Text();
    // The second link had the first one's secrets.
    EXPECT_EQ(m_api.connectStrings[1], m_api.connectStrings[0]);
}

} // namespace asteroledb_unit
