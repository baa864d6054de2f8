/*
 * Carries out the larger start-up steps against state shared by the process: AppConfig, the
 * persisted settings, the session context and the platform's static repository.
 * InitializeRepository is the longest path: it gets the documents folder and language from
 * GetUserDocumentsAndLanguage, settles the root folder, then publishes both through AppConfig. It
 * therefore needs AppConfig and the settings to be configured beforehand. The other public steps
 * mostly fill one platform object each and hand it over.
 */
#include "sync/startup/TStartup.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/CorICU.h"
#include "platform/corcore/CorvaneRepository.h"
#include "platform/corcore/FaultReporting.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/IPreferences.h"
#include "platform/corcore/LanguageCode.h"
#include "platform/corcore/PlatformStartup.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TSettings.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordata/LogCommandObserver.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordata/StateTrackingProtocolFactory.h"
#include "platform/cordoc/ApplicationStylesheet.h"
#include "platform/cordoc/ExternalProtocol.h"
#include "platform/cordoc/ExtractWriter.h"
#include "platform/cororblang/GeocodingUtils.h"
#include "platform/cororblang/ShapeManager.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/core/Logger.h"

#include <QStandardPaths>

namespace VizoRuze {

namespace {

const char16_t kRepositoryLanguageKey[] = u"RepositoryLanguage";

// The geocoding namespaces the process keeps from start-up to exit.
RefCntPtr<LocalDataNamespace> &FirstGeocodingNamespace()
{
    // A local static is created on first use, which avoids depending on the order of static
    // initialisation across source files. The reference returned lets CacheGeocodingNamespaces
    // assign to it.
    static RefCntPtr<LocalDataNamespace> holder;
    return holder;
}

RefCntPtr<LocalDataNamespace> &SecondGeocodingNamespace()
{
    static RefCntPtr<LocalDataNamespace> holder;
    return holder;
}

} // namespace

void TStartup::FixDefaultConverter()
{
    // US-ASCII cannot represent characters beyond the basic 127, so the system's own 8-bit
    // encoding takes its place. Any other default is left alone.
    if (t_ucnv_getDefaultName() == "US-ASCII")
        t_ucnv_setDefaultName(TSystem::Local8BitEncoding().toUtf8());
}

void TStartup::InitializeSessionContext(bool first, bool second)
{
    SessionContext &session = SessionContext::GetMutable();
    session.GetObservable().AddObserver(LogCommandObserver::Singleton::Instance());
    // When first is true the session keeps its language; otherwise it takes the language of the
    // user interface. The same flag is passed on to the creation of the preferences.
    if (!first) {
        LanguageCode language;
        language.SetLanguageCode(LanguageCode::GetUILanguageCode().GetISOString(), false);
        session.SetLanguage(language);
    }
    session.SetPreferences(IPreferences::CreatePreferences(first));
    session.SetShapeManager(std::make_shared<ShapeManager>());
    session.SetProtocolPool(ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 100, 0));
    session.SetQueryCacheService(QueryCacheService::MakeNew(16, 64, true));
    session.SetApplicationStylesheet(std::make_shared<ApplicationStylesheet>());
    // Lazy connections and state tracking are set up for desktop programs, or wherever second asks
    // for them. With second false and IsDesktop false, the session is finished here.
    if (!second && !AppConfig::GetInstance().IsDesktop())
        return;
    session.SetLazyConnectionsEnabled(FeatureFlags::Get().IsOn(FeatureIds::kLazyConnections));
    StateTrackingProtocolFactory::SetupSessionContext(session);
}

void TStartup::CacheGeocodingNamespaces()
{
    // The static holders keep a reference to each namespace, so it is not released when its other
    // users let go. A repeated call replaces what they hold.
    FirstGeocodingNamespace() = GeocodingUtils::GetGeocodingNamespace();
    SecondGeocodingNamespace() = GeocodingUtils::GetGeocodingNamespace();
}

void TStartup::InitializeFaultReporting(const TString &name)
{
    FaultReporting::Options options;
    options.promptUser = FeatureFlags::Get().IsOn(FeatureIds::kFaultReportingPrompt);
    options.logFolder = TPath();
    // The name used when the caller passes an empty one.
    options.reportName = TString(u"corvane-error");
    if (!name.empty())
        options.reportName = name;
    options.firstNumber = 0;
    options.secondNumber = 1;
    if (options.logFolder.IsEmpty())
        options.logFolder = AppConfig::GetInstance().LogGetDefaultDir();
    options.copyLogs = &ExternalProtocol::CopyServerProcessLogs;
    FaultReporting::SetupFaultReporting(options);
}

// True means the folder exists on return, whether it was there before or has just been made; only
// a new one is logged. An empty path or a failed creation gives false.
bool TStartup::EnsureDirectory(const TPath &folder)
{
    if (folder.IsEmpty())
        return false;
    if (DirectoryExists(folder))
        return true;
    if (!CreateDirectory(folder))
        return false;
    Logger::LogInfo(TString(u"User documents directory created: ") + folder.String());
    return true;
}

bool TStartup::GetUserDocumentsAndLanguage(TPath &folder, TString &language)
{
    language = TSettings::GetString(SettingsGroup::kUser, TString(kRepositoryLanguageKey));
    folder = TPath(TString::fromQString(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    const bool found = EnsureDirectory(folder);
    // A stored language wins. Only with a usable documents folder and nothing stored is one
    // chosen: the default language if its repository folder already exists there, so that an
    // existing repository is found again, else the language of the user interface.
    if (found && language.empty()) {
        const TString defaultLanguage = LanguageCode::GetDefaultISOString();
        const TPath defaultRepository =
            folder / TPath(CorvaneRepository::GetDirectoryName(CorvaneRepository::Root, defaultLanguage));
        language =
            DirectoryExists(defaultRepository) ? defaultLanguage : LanguageCode::GetUILanguageCode().GetISOString();
        // Stored so that later starts keep this choice, even if the interface language changes or
        // the folder disappears.
        TSettings::SetString(SettingsGroup::kUser, TString(kRepositoryLanguageKey), language);
    }
    if (!found) {
        Logger::LogWarning(TString(u"Could not find user's documents directory."));
        // Replaces even a language read from the settings, but only for the caller; the stored
        // setting stays as it was.
        language = LanguageCode::GetClosestSupportedLanguageCode(1024).GetISOString();
    }
    return found;
}

void TStartup::InitializeRepository()
{
    AppConfig &config = AppConfig::GetInstance();
    try {
        TPath documents;
        TString language;
        const bool documentsFound = GetUserDocumentsAndLanguage(documents, language);
        // Set before the root is worked out, as the recent files folder below reads the language
        // back from AppConfig. It also remains in place if a later step throws.
        config.SetRepositoryLanguage(language);

        // The root comes from the first source that gives one: the "Root" option, then the stored
        // "Repository" setting, then the language's default folder under the documents. With no
        // documents folder the last source is skipped.
        TPath root(config.GetAppOptions().GetOptionValue(TString(u"Root")));
        if (root.IsEmpty())
            root = TPath(TSettings::GetString(SettingsGroup::kRepository, TString(u"Repository")));
        if (root.IsEmpty() && documentsFound)
            root = documents / TPath(CorvaneRepository::GetDirectoryName(CorvaneRepository::Root, language));
        if (!DirectoryExistsProg(root))
            CreateDirectory(root);

        // Read before SetUserRepositoryDir overwrites it, since the check on the recent files
        // below needs the former root.
        const TPath old = config.GetUserRepositoryDir();
        // An empty old root means none was set yet, which does not count as a move.
        const bool moved = old != root && !old.IsEmpty();
        config.SetUserRepositoryDir(root);
        // Find gives 0 when the folder's path begins with the old root. If the root goes from
        // /docs/A to /docs/B, a recent files folder under /docs/A is pointed to the one under
        // /docs/B, while a folder elsewhere stays. Only the setting changes here; no files are
        // moved.
        if (moved && RecentFileList::GetFolder().String().Find(old.String()) == 0) {
            RecentFileList::SetFolder(root /
                TPath(CorvaneRepository::GetDirectoryName(
                    CorvaneRepository::RecentFiles, config.GetRepositoryLanguage())));
        }

        // Comes after the root has been settled, because the defaults are copied into it. An
        // installation without a defaults folder skips the copy.
        const TPath defaults = config.GetInstallRootDir() / TPath(u"defaults");
        if (DirectoryExistsProg(defaults))
            RepositoryCommandsUtils::CopyLocalizedSubdirs(defaults, root, false);
    } catch (const CorvaneException &) {
        // The repository is a convenience: what was done so far stays, and start-up goes on.
    }
}

// The :: calls the platform's global function; without it the method would call itself.
// DeinitializeStaticRepository does the same.
void TStartup::InitializeStaticRepository()
{
    ::InitializeStaticRepository();
    // Before anything in the process starts SQLite: a driver may, ahead of the first extract.
    ExtractWriter::PrepareProcess();
}

void TStartup::DeinitializeStaticRepository()
{
    ::DeinitializeStaticRepository();
}

// Keeps the order of the remaining names and leaves the input untouched. The match is on any part
// of the name in any case: "RC4-MD5" and "ecdhe-rsa-rc4-sha" are dropped, "AES256-SHA" stays. If
// every name matches, the result is empty.
std::vector<TString> TStartup::WithoutRc4Ciphers(const std::vector<TString> &cipherNames)
{
    std::vector<TString> kept;
    for (const TString &name : cipherNames) {
        if (!name.contains(u"RC4", TString::CaseInsensitive))
            kept.push_back(name);
    }
    return kept;
}

} // namespace VizoRuze
