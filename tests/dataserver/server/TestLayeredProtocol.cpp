/*
 * Supplies a protocol for tests that counts its instances and fails on request. Register gives the
 * protocol registry a factory; each protocol made through it notes the calling thread's user,
 * throws where its attributes ask for that, and keeps counts in file-level state. The free
 * functions at the end read that state back. The counters are atomic and the name sits behind a
 * mutex, so other threads may read them while protocols come and go.
 */
#include "tests/dataserver/server/TestLayeredProtocol.h"

#include "platform/corcore/Identity.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <atomic>
#include <mutex>

namespace TestLayeredProtocol {
namespace {

std::atomic<std::size_t> s_live{0};
std::atomic<std::size_t> s_dialectRequests{0};
std::mutex s_mutex;
TString s_lastUser;

TString CurrentUser()
{
    const RefCntPtr<SessionContext> context = SessionContext::GetCurrent();
    const RefCntPtr<Identity::Resolver> resolver = context ? context->GetIdentityResolver() : nullptr;
    if (!resolver)
        return TString(u"<none>");
    try {
        return resolver->GetCurrentUser().GetName();
    } catch (const DataSourceException &) {
        // A session whose request names neither user nor groups.
        return TString(u"<no identity>");
    }
}

class Layered final : public Protocol
{
public:
    explicit Layered(const AttributeMap &attributes) : Protocol(attributes)
    {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            // Noted before the failure check, so a protocol that refuses to be made still records
            // its user.
            s_lastUser = CurrentUser();
        }
        if (LookupString(attributes, attrFail) == failConstruct)
            throw DataSourceException(TString(u"The test data source cannot be opened."), 3);
        // Counted last: a constructor that throws gets no destructor call, so an earlier increment
        // would never be taken back.
        ++s_live;
    }
    ~Layered() override { --s_live; }

    const BaseDialect *GetBaseDialect() override
    {
        // Counted before the check, so a request that fails is counted too.
        ++s_dialectRequests;
        if (GetConnectionAttribute(attrFail) == failDialect)
            throw DataSourceException(TString(u"The test channel cannot connect."), 1);
        // The dialect is a member, so the pointer lasts only as long as this protocol.
        return &m_dialect;
    }

    static RefCntPtr<IProtocol> Construct(const AttributeMap &attributes) { return new Layered(attributes); }

private:
    SQLDialect m_dialect{TString(SQLLayeredConstants::valueClassAttr), VersionNumber(1, 0, 0)};
};

} // namespace

void Register()
{
    Protocol::RegisterProtocol(SQLLayeredConstants::valueClassAttr, &Layered::Construct, nullptr, nullptr, nullptr);
}

std::size_t LiveCount()
{
    return s_live;
}

TString LastUserSeen()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_lastUser;
}

std::size_t DialectRequests()
{
    return s_dialectRequests;
}

} // namespace TestLayeredProtocol
