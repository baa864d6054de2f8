/*
 * Connects to a SharePoint site through its ODBC driver and presents it in the OData dialect. The
 * connection class fixes the dialect and the capabilities and forwards validation and keychain
 * work to shared helpers. The protocol class connects with a string made by
 * SharepointListsDSBuilder, which turns the attributes into ordered key-value parts and then
 * restricts the attributes to those it knows. The authentication table drives both halves of that
 * work: which credentials are kept, and which sign-in parts are written. NormalizeConnectionInfo
 * is handed the same builder as the constructor, so a change to it affects both paths.
 */
#include "connectors/sharepoint/SharepointListsConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "platform/cordata/DataClassValidator.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ODataDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"

#include <map>

namespace {

namespace SharepointAttrs = DataConnectionAttrs;
namespace Sharepoint = SharepointListsConstants;

// Its single quotes are the driver's own quoting of the value, which goes as it stands.
constexpr const char16_t *kOtherOptions = u"'AppendInternalName=True;ConnectOnOpen=True'";

// Written to the connection string in this order, directly after the URL, whatever the attributes
// say.
constexpr std::pair<const char16_t *, const char16_t *> kFixedOptions[] = {{u"Create ID Columns", u"False"},
    {u"Show Hidden Columns", u"False"}, {u"Use Display Names", u"True"}, {u"Use Simple Names", u"False"},
    {u"Offline", u"False"}};

// The authentication table: the scheme of each kind, whether it signs in with user name and
// password, and whether it is single sign-on.
struct AuthenticationRow
{
    const char16_t *kind;
    const char16_t *scheme;
    bool signsIn;
    bool singleSignOn;
};

// A new kind needs a row here to get any authentication parts. The kind for no authentication has
// a row too, so it sends the scheme NONE, while an unlisted kind sends no scheme at all.
constexpr AuthenticationRow kAuthenticationRows[] = {
    {Sharepoint::valueAuthNone, u"NONE", false, false},
    {Sharepoint::valueAuthIntegrated, u"NEGOTIATE", false, false},
    {Sharepoint::valueAuthUsernamePassword, u"NEGOTIATE", true, false},
    {Sharepoint::valueAuthForms, u"FORMS", true, false},
    {Sharepoint::valueAuthThirdPartySSO, u"NEGOTIATE", true, true},
};

// Compares the kind exactly, row by row. The result points into the static table, so nobody frees
// it, and it is null for an unlisted kind, which callers must test before reading the row.
const AuthenticationRow *AuthenticationOf(const TString &kind)
{
    for (const AuthenticationRow &row : kAuthenticationRows) {
        if (kind == row.kind)
            return &row;
    }
    return nullptr;
}

// Decides which attributes survive, not what is sent: the builder writes user name and password by
// the row's signsIn flag. Integrated therefore answers true here and still yields neither UID nor
// PWD.
bool KeepsCredentials(const TString &kind)
{
    // Integrated sign-in sends none, yet keeps them, as the kinds that do.
    return kind == Sharepoint::valueAuthIntegrated || (AuthenticationOf(kind) && AuthenticationOf(kind)->signsIn);
}

// Gives the builder's pairs one common set of special characters. The Other part and the extras do
// not pass through here.
TString SharepointPair(const TString &key, const TString &value)
{
    return ODBCProtocol::FormatKeyValuePair(key, value, ODBCConnectStringConstants::SPECIAL_CHARS, false);
}

} // namespace

SharepointListsConnection::SharepointListsConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, ODataDialect::Singleton(), Sharepoint::valueClassAttr,
          {{14, false}, {26, false}, {27, false}, {343, true}, {291, true}, {292, true}, {66, true}, {9, false}})
{
    UseUnwrappedConnectFailures();
}

RefCntPtr<DataConnection> SharepointListsConnection::CloneImpl() const
{
    return new SharepointListsConnection(*this);
}

const BaseDialect *SharepointListsConnection::GetDialectForVersion(const VersionNumber &)
{
    return ODataDialect::Singleton();
}

AttributeMap SharepointListsConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes);
}

RefCntPtr<DataSource> SharepointListsConnection::ValidateConnection(NamespaceEditor &editor, AttributeMap &attributes,
    const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    return DataClassValidator::ValidateConnectionImpl(editor, attributes, dataSource, connection, authenticator);
}

SharepointListsODBCProtocol::SharepointListsODBCProtocol(const AttributeMap &attributes)
{
    // The destructor mode is chosen before connecting, and the log call is reached only when
    // ConnectSelfBuilt returns without raising.
    UsePlainDestructor();
    // No version details: the driver's are not read.
    ConnectSelfBuilt(attributes, &SharepointListsDSBuilder, {{229, true}}, VersionDetails::Skip);
    LogConnection();
}

void SharepointListsODBCProtocol::SharepointListsDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // A copy, because the calls below receive the attribute map for modification while the kind is
    // still needed for the authentication parts.
    const TString kind = attributes[SharepointAttrs::attrAuthentication];
    std::vector<const char16_t *> known{SharepointAttrs::attrClass, SharepointAttrs::attrServer,
        ODBCConstants::attrODBCConnectStringExtras, SharepointAttrs::attrProtocolCustomizations,
        SharepointAttrs::attrAuthentication, Sharepoint::attrEdition};
    // The list must be complete before the calls that take it. A kind without credentials leaves
    // user name and password out, so they do not count as known to the impersonation, extras and
    // restriction steps.
    if (KeepsCredentials(kind))
        known.insert(known.end(), {SharepointAttrs::attrUsername, SharepointAttrs::attrPassword});
    if (kind == Sharepoint::valueAuthThirdPartySSO)
        known.push_back(Sharepoint::attrSSODomain);
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, known);

    TString extras = attributes[ODBCConstants::attrODBCConnectStringExtras];
    // The driver starts out in this map and is read back from it after the extras have been
    // processed, since that call receives the map as well.
    std::map<TString, TString> local{
        {ODBCConnectStringConstants::KEY_DRIVER, BraceDriverName(Sharepoint::valueDriverName)}};
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, local, known, extras);

    // Formatted first, appended together: a refused value leaves no part behind.
    std::vector<TString> built{
        SharepointPair(ODBCConnectStringConstants::KEY_DRIVER, local[ODBCConnectStringConstants::KEY_DRIVER]),
        SharepointPair(TString(u"URL"), attributes[SharepointAttrs::attrServer])};
    for (const auto &[key, value] : kFixedOptions)
        built.push_back(SharepointPair(TString(key), TString(value)));
    // Anything but the on-premise value, an empty edition included, selects the online edition.
    built.push_back(SharepointPair(TString(u"Share Point Edition"),
        TString(attributes[Sharepoint::attrEdition] == Sharepoint::valueEditionOnPremise ? u"SharePoint OnPremise"
                                                                                         : u"SharePoint Online")));
    // Third-party single sign-on shows the full path: Auth Scheme NEGOTIATE, Use SSO, SSO Domain,
    // then UID and PWD. Forms gives FORMS, UID and PWD. An unknown kind skips the whole block, and
    // the connection string is still built.
    if (const AuthenticationRow *authentication = AuthenticationOf(kind)) {
        built.push_back(SharepointPair(TString(u"Auth Scheme"), TString(authentication->scheme)));
        if (authentication->singleSignOn) {
            built.push_back(SharepointPair(TString(u"Use SSO"), TString(u"True")));
            const TString &domain = attributes[Sharepoint::attrSSODomain];
            // An empty domain is left out rather than written as an empty value; Use SSO is sent
            // either way.
            if (!domain.empty())
                built.push_back(SharepointPair(TString(u"SSO Domain"), domain));
        }
        if (authentication->signsIn) {
            built.push_back(
                SharepointPair(ODBCConnectStringConstants::KEY_UID, attributes[SharepointAttrs::attrUsername]));
            built.push_back(
                SharepointPair(ODBCConnectStringConstants::KEY_PWD, attributes[SharepointAttrs::attrPassword]));
        }
    }
    built.push_back(TString(u"Other=") + kOtherOptions);
    // The extras come after the connector's own parts, and empty extras add no part.
    if (!extras.empty())
        built.push_back(extras);
    // Appends, so parts the caller already holds stay in front.
    parts.insert(parts.end(), built.begin(), built.end());
    // Has to stay last: server, edition, domain and credentials are read from the attributes
    // above, and this call cuts the map down to the known names.
    ODBCProtocol::RestrictConnectionInfo(attributes, known);
}

TString SharepointListsODBCProtocol::MatchDriver(std::set<TString> installed, TString)
{
    // The prefix list has one entry, so the choice depends only on the installed names.
    return DriverMatchers::MatchByPrefixes(installed, {TString(Sharepoint::valueDriverName)});
}

DriverBitness SharepointListsODBCProtocol::DetectDriverBitness(const AttributeMap &)
{
    return ODBCProtocol::MatchDriverForBitness<SharepointListsODBCProtocol>(TString(Sharepoint::valueDriverName))
        .second;
}

void SharepointListsODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&SharepointListsDSBuilder>(attributes);
}
