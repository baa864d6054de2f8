// The Sybase ASE connector over the fixture's TDS driver, registered under the connector's driver
// name, as start-up registers the connector: a closed loopback port, and a listener that records
// the one connection the driver makes.
#include "connectors/sybase/SybaseASEConnection.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/frame/ConnectorSessionTest.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/LoopbackRecorder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace sybase_real {

const char kAsePassword[] = "Ase-Real-Secret-3";

AttributeMap AseAttributes(int port)
{
    return AttributeMap{{DataConnectionAttrs::attrClass, SybaseASEConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"127.0.0.1"}, {DataConnectionAttrs::attrPort, TString::number(port)},
        {DataConnectionAttrs::attrDatabase, u"sales"}, {DataConnectionAttrs::attrUsername, u"ase_user"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kAsePassword)}};
}

// The bytes the packets carry, without their 8-byte headers (the length, big-endian, at 2).
std::string TdsPayload(const std::string &stream)
{
    std::string payload;
    std::size_t at = 0;
    while (at + 8 <= stream.size()) {
        const std::size_t length =
            (static_cast<unsigned char>(stream[at + 2]) << 8) | static_cast<unsigned char>(stream[at + 3]);
        if (length < 8 || at + length > stream.size())
            break;
        payload += stream.substr(at + 8, length - 8);
        at += length;
    }
    return payload;
}

class SybaseASEConnectorReal : public FrameTest::ConnectorSessionTest
{
protected:
    // The shared driver list has outgrown what the driver manager lists (it stops near 1 KB of
    // names), so the suite points the driver manager at a list of its own: the connector's driver
    // name over the fixture's TDS library.
    static void SetUpTestSuite()
    {
        s_drivers = std::make_unique<CorTest::TempDir>();
        std::ofstream(*s_drivers / "odbcinst.ini") << "[" << TString(SybaseASEConstants::valueDriverName).toUtf8()
                                                   << "]\nDescription=freetds (test driver list)\nDriver="
                                                   << CorTest::OdbcFixture::Load().LibraryPath("freetds") << "\n";
        ::setenv("ODBCSYSINI", s_drivers->StdPath().c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        ConnectorSessionTest::SetUpTestSuite();
    }

    // The connect failure naming the server, the driver's words inside, no password in it or in
    // the log, and no protocol kept.
    void ExpectConnectFailure(const AttributeMap &attributes)
    {
        const RefCntPtr<SybaseASEConnection> connection(new SybaseASEConnection(attributes));
        try {
            connection->Connect(false);
            ADD_FAILURE() << "connected";
        } catch (const CorvaneException &failure) {
            EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(TString(u"127.0.0.1"))));
            EXPECT_EQ(failure.GetConcatenatedMessages().toUtf8().find(kAsePassword), std::string::npos);
            EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find("FreeTDS"), std::string::npos)
                << failure.GetConcatenatedMessages().toUtf8();
        }
        EXPECT_FALSE(connection->IsConnected());
        EXPECT_EQ(m_pool->GetPooledCount(), 0u);
        EXPECT_EQ(m_log.Text().find(kAsePassword), std::string::npos);
    }

    static inline std::unique_ptr<CorTest::TempDir> s_drivers;
};

TEST_F(SybaseASEConnectorReal, AClosedPortIsTheConnectFailureNamingTheServer)
{
    ExpectConnectFailure(AseAttributes(FrameTest::ClosedPort()));
}

// Passed to the driver as written (braced where it must be); the driver refuses it.
TEST_F(SybaseASEConnectorReal, APortThatIsNotANumberIsTheDriversConnectFailure)
{
    for (const char16_t *port : {u"50x0", u"50;00"}) {
        AttributeMap attributes = AseAttributes(0);
        attributes[DataConnectionAttrs::attrPort] = TString(port);
        ExpectConnectFailure(attributes);
    }
    EXPECT_EQ(m_log.LinesWith(";PORT=50x0;UID=ase_user;"), 2) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith(";PORT={50;00};UID=ase_user;"), 2) << m_log.Text();
}

TEST_F(SybaseASEConnectorReal, TheListenerSeesTheDriversOneLoginNamingTheUser)
{
    const CorTest::LoopbackRecorder listener;
    AttributeMap attributes = AseAttributes(listener.Port());
    // The server's own protocol version, so that the driver sends one login and tries no other.
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"TDS_Version=5.0";
    ExpectConnectFailure(attributes);
    const std::vector<std::string> received = listener.Received();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_FALSE(received[0].empty());
    // The login packet of that protocol version, naming the user and the language.
    EXPECT_EQ(static_cast<unsigned char>(received[0][0]), 0x02);
    EXPECT_NE(received[0].find("ase_user"), std::string::npos);
    EXPECT_NE(received[0].find("us_english"), std::string::npos);

    // The driver was given CHARSET=utf8, yet the login's character-set field (30 bytes at 525 of
    // the record, its length at 555) is empty: the driver reads no such key, and the server would
    // answer in its own default character set.
    EXPECT_EQ(m_log.LinesWith("connecting with \"DRIVER=" + TString(SybaseASEConstants::valueDriverName).toUtf8() +
                  ";SERVER=127.0.0.1;CHARSET=utf8;"),
        1)
        << m_log.Text();
    const std::string login = TdsPayload(received[0]);
    ASSERT_GT(login.size(), 563u);
    EXPECT_EQ(login.substr(480, 10), "us_english");
    EXPECT_EQ(static_cast<unsigned char>(login[510]), 10u);
    EXPECT_EQ(static_cast<unsigned char>(login[555]), 0u);
    EXPECT_EQ(login.substr(525, 30), std::string(30, '\0'));
    // The packet-size field after it, as the record places it.
    EXPECT_EQ(login.substr(557, 3), "512");
}

} // namespace sybase_real
