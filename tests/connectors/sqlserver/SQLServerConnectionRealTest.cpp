// The SQL Server connector over the TDS driver of the fixture's list, registered as start-up
// registers it, against loopback servers that are not there: a closed port, and a listener that
// takes the driver's one connection and drops it.
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/sqlserver/SQLServerConnection.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sqlserver_real {

const char kPassword[] = "Tds-Real-Secret-7";

AttributeMap TdsAttributes(int port)
{
    return AttributeMap{{DataConnectionAttrs::attrClass, SQLServerConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"127.0.0.1"}, {DataConnectionAttrs::attrPort, TString::number(port)},
        {DataConnectionAttrs::attrDatabase, u"sales"}, {DataConnectionAttrs::attrUsername, u"sa"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kPassword)},
        {DataConnectionAttrs::attrExpectedDriverVersion,
            TString::fromUtf8(CorTest::OdbcFixture::Load().freetdsDriver)}};
}

// A loopback port that accepts connections, keeps what each sends first (its first byte is a TDS
// packet's type) and closes them.
class DroppingListener
{
public:
    DroppingListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool ready = ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(m_socket, 4) == 0 && ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0;
        EXPECT_TRUE(ready);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~DroppingListener()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    DroppingListener(const DroppingListener &) = delete;
    DroppingListener &operator=(const DroppingListener &) = delete;

    int Port() const { return m_port; }
    // What each connection sent before it was closed, in order.
    std::vector<std::string> Received() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd waiting{m_socket, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int peer = ::accept(m_socket, nullptr, nullptr);
            if (peer < 0)
                continue;
            // The driver sends its first packet and waits for an answer that never comes.
            std::string bytes;
            char buffer[4096];
            pollfd reading{peer, POLLIN, 0};
            ssize_t count = 0;
            while (::poll(&reading, 1, bytes.empty() ? 5000 : 200) > 0 &&
                (count = ::recv(peer, buffer, sizeof buffer, 0)) > 0)
                bytes.append(buffer, static_cast<std::size_t>(count));
            ::close(peer);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(std::move(bytes));
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_received;
    std::thread m_thread;
};

class SQLServerConnectionReal : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
    }
    void SetUp() override
    {
        DataConnection::ForgetProtocolGroupsForTesting();
        m_session->SetProtocolPool(m_pool);
    }
    void TearDown() override
    {
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    // Connecting fails with the connect failure naming the server, the driver's words inside and
    // no password anywhere.
    void ExpectConnectFailure(const AttributeMap &attributes)
    {
        const RefCntPtr<SQLServerConnection> connection(new SQLServerConnection(attributes));
        try {
            connection->Connect(false);
            ADD_FAILURE() << "connected";
        } catch (const CorvaneException &failure) {
            EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(TString(u"127.0.0.1"))));
            EXPECT_EQ(failure.GetConcatenatedMessages().toUtf8().find(kPassword), std::string::npos);
            EXPECT_NE(failure.GetConcatenatedMessages().toUtf8().find("FreeTDS"), std::string::npos)
                << failure.GetConcatenatedMessages().toUtf8();
        }
        EXPECT_FALSE(connection->IsConnected());
        EXPECT_EQ(m_pool->GetPooledCount(), 0u);
        EXPECT_EQ(m_log.Text().find(kPassword), std::string::npos);
    }

    FrameTest::PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

TEST_F(SQLServerConnectionReal, AClosedPortIsTheConnectFailureNamingTheServer)
{
    ExpectConnectFailure(TdsAttributes(FrameTest::ClosedPort()));
}

TEST_F(SQLServerConnectionReal, ADroppedLoginIsNotRetriedWithTheProtocolThatSendsThePasswordInTheClear)
{
    const DroppingListener listener;
    ExpectConnectFailure(TdsAttributes(listener.Port()));
    const std::vector<std::string> received = listener.Received();
    ASSERT_EQ(received.size(), 1u);
    // The pre-login of TDS 7 (0x12), not the old protocol's login (0x02).
    ASSERT_FALSE(received[0].empty());
    EXPECT_EQ(static_cast<unsigned char>(received[0][0]), 0x12);
    EXPECT_EQ(received[0].find(kPassword), std::string::npos);
}

} // namespace sqlserver_real
