/*
 * Sends a command whose text repeats the connection's password through the protocol's logging,
 * then reads the log file back to see that the command arrived and the password did not.
 */
#include "platform/cordata/LogCommandObserver.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/cordata/Protocol.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(ProtocolRegistryLogCommand, ObserverWritesTheMaskedCommandAtDebugSeverity)
{
    CorTest::TempDir folder;
    LogImpl::Get().Open(TPath(folder / "log.txt"));
    LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
    ThreadContext::Set(RefCntPtr<ThreadContext>(new ThreadContext()));
    ThreadContext::GetMutable().SetSessionContext(RefCntPtr<SessionContext>(new SessionContext()));
    // The observer is attached to this thread's session, so both contexts have to be set up first.
    SessionContext::GetMutable().GetObservable().AddObserver(LogCommandObserver::Singleton::Instance());

    AttributeMap attributes{{u"password", u"s3cret-marker"}, {u"server", u"db.example"}};
    Protocol::LogCommand(u"SELECT 's3cret-marker' AS probe", attributes);

    ThreadContext::CleanupThread();
    // Closed before the file is read, so that nothing still buffered is missed.
    LogImpl::Get().Close();
    LogImpl::Get().SetMinimalAcceptedSeverity(TString());
    const std::string text = CorTest::ReadFile(folder / "log.txt");
    EXPECT_NE(text.find("debug: Command: SELECT"), std::string::npos) << text;
    EXPECT_NE(text.find("AS probe"), std::string::npos) << text;
    // The marker is in the attributes and in the statement, so both must be masked.
    EXPECT_EQ(text.find("s3cret-marker"), std::string::npos) << text;
}

} // namespace
