// The session set-up that every protocol runs before its first query of a link.
#include "platform/cordata/ProtocolBase.h"

#include "platform/corsys/CorvaneException.h"

#include <gtest/gtest.h>

#include <string>

namespace ProtocolBaseTests {

// Records the set-up steps; the first initial SQL can be made to fail.
class SessionStepsProtocol : public ProtocolBase
{
public:
    SessionStepsProtocol() : ProtocolBase(AttributeMap()) { }

    void InitSession() override { steps += "init;"; }
    void EstablishIsolationLevel() override { steps += "isolation;"; }
    void EstablishInitialSQL() override
    {
        steps += "initial-sql;";
        if (failInitialSQL) {
            failInitialSQL = false;
            throw CorvaneException(TString(u"initial SQL failed"));
        }
    }
    using ProtocolBase::EnsureSession;

    std::string steps;
    bool failInitialSQL = false;
};

TEST(ProtocolBaseTest, SessionIsSetUpOnceInOrderAndAgainAfterAFailure)
{
    SessionStepsProtocol protocol;
    protocol.EnsureSession();
    protocol.EnsureSession();
    EXPECT_EQ(protocol.steps, "init;isolation;initial-sql;");

    SessionStepsProtocol failing;
    failing.failInitialSQL = true;
    EXPECT_THROW(failing.EnsureSession(), CorvaneException);
    failing.EnsureSession();
    failing.EnsureSession();
    EXPECT_EQ(failing.steps, "init;isolation;initial-sql;init;isolation;initial-sql;");
}

} // namespace ProtocolBaseTests
