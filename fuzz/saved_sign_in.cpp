// A saved sign-in of the user's credential store: a text read as a record writes back to a text
// that reads as the same record, and a refused text leaves the record as it was.
#include "fuzz/FuzzTarget.h"

#include "platform/corworkgroup/OnlineCredentialRecord.h"

#include <string_view>

namespace {

using Record = WorkgroupConnection::OnlineCredential;

Record Marker()
{
    Record record;
    record.m_displayName = TString(u"marker");
    record.m_password = TString(u"marker-password");
    return record;
}

} // namespace

COR_FUZZ_TARGET(saved_sign_in)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    Record record = Marker();
    if (!OnlineCredentialRecord::TryRead(text, record)) {
        CorFuzz::Check(record.m_displayName == TString(u"marker") && record.m_password == TString(u"marker-password") &&
                record.m_tokens.empty(),
            "a refused record changed the record it was read into");
        return;
    }
    CorFuzz::Check(record.m_tokens.size() <= OnlineCredentialRecord::kMaxTokenSets, "too many token sets were read");
    const std::string written = OnlineCredentialRecord::Write(record);
    Record again;
    CorFuzz::Check(OnlineCredentialRecord::TryRead(written, again), "a written record does not read back");
    CorFuzz::Check(OnlineCredentialRecord::Write(again) == written, "a record read back is another record");
    CorFuzz::Check(again.m_password == record.m_password && again.m_userName == record.m_userName &&
            again.m_timeStamp == record.m_timeStamp && again.m_tokens.size() == record.m_tokens.size(),
        "a record read back lost a field");
}
