/*
 * Turns the platform's application options into typed answers. Each switch pairs its name with a
 * fallback in a BoolOption, and ReadBool passes both to AppConfig; text options go through
 * ReadText with no fallback. Nothing is cached, so answers can change once the options in
 * AppConfig are replaced.
 */
#include "sync/startup/StartupOptions.h"

#include "platform/corcore/AppConfig.h"
#include "sync/hub/ClientAdmin.h"

namespace VizoRuze {

namespace {

struct BoolOption
{
    const char16_t *name;
    bool defaultValue;
};

constexpr BoolOption kHttpRequestor{u"HTTP_REQUESTOR", true};
constexpr BoolOption kLaunchFromWeb{u"LaunchFromWeb", true};
constexpr BoolOption kSaml{u"SAML", true};
constexpr BoolOption kService{u"SERVICE", true};
// The one switch whose fallback is false: token sign-in has to be asked for, or come with live
// query.
constexpr BoolOption kToken{u"TOKEN", false};

bool ReadBool(const BoolOption &option)
{
    return AppConfig::GetInstance().GetAppOptions().GetOptionValueBool(TString(option.name), option.defaultValue);
}

TString ReadText(const char16_t *name)
{
    return AppConfig::GetInstance().GetAppOptions().GetOptionValue(TString(name));
}

} // namespace

TString GetLogDetailOption()
{
    return ReadText(u"LogDetail");
}

TString GetLogLevelOption()
{
    return ReadText(u"LogLevel");
}

bool IsHttpRequestorEnabled()
{
    return ReadBool(kHttpRequestor);
}

bool IsLaunchFromWebEnabled()
{
    return ReadBool(kLaunchFromWeb);
}

bool IsSamlEnabled()
{
    return ReadBool(kSaml);
}

bool IsServiceEnabled()
{
    return ReadBool(kService);
}

bool IsTokenAuthenticationEnabled()
{
    // Tested first, so setting "TOKEN" to false cannot turn token authentication off while live
    // query is enabled.
    if (ClientAdmin::IsLiveQueryEnabled(0))
        return true;
    return ReadBool(kToken);
}

} // namespace VizoRuze
