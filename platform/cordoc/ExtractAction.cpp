#include "platform/cordoc/ExtractAction.h"

#include "platform/cordatamodel/DataSourceException.h"

namespace {
std::atomic<IExtractAction *> s_installedAction{nullptr};
} // namespace

std::int64_t ExtractAction::RefreshRemoteExtract(const UploadConnectionFactory &, const ValidatorGuardFactory &,
    WorkbookEditor &, ValidatingConnector::Authenticator &, const TPath &, const TString &, RefreshType)
{
    throw CorvaneException(TString(u"The extract refresh is not built yet."));
}

IExtractAction &ExtractAction::GetInstance()
{
    static ExtractAction platformAction;
    IExtractAction *installed = s_installedAction.load();
    return installed ? *installed : platformAction;
}

void ExtractAction::SetInstance(IExtractAction *action)
{
    s_installedAction.store(action);
}
