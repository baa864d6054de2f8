/*
 * Works out the answers connection configurations give a connection dialog when these depend on
 * feature flags, on the connection's attributes or on whether a driver goes through JDBC. The cube
 * configurations turn the attributes handed in into ways of reaching a server, and PowerPivot also
 * writes a choice back into them. Where a class here overrides both the reconnect mode and the
 * reconnect parameters, the two rest on the same test and have to change together. Salesforce
 * differs in keeping state: its constructor reads a document of standard connections, and
 * relations are built from it on demand and cached.
 */
#include "connectors/infrastructure/ConnectionConfigs.h"

#include "connectors/infrastructure/TeradataDSNs.h"
#include "connectors/postgresql/PostgreSQLConnection.h"
#include "connectors/sqlserver/SQLServerConnection.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectConfigUtils.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFactory.h"
#include "platform/cordata/NamespaceUtils.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelationEditor.h"
#include "platform/cordata/SalesforceUtils.h"
#include "platform/cordatamodel/ConnectionFullName.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/PowerPivotConnectionHelpers.h"
#include "platform/cormixins/SapBWConnectionHelpers.h"

#include <algorithm>
#include <vector>

namespace {

// The layered configuration stands as a relational one, and as a leaf, only with it.
bool LayeredFederationOn()
{
    // The flag is read on every call and not stored, so each answer built on it follows the flag's
    // current state.
    return FeatureFlags::Get().IsOn(FeatureIds::kLayeredFederation);
}

// The one option of SAP BW and Teradata OLAP: the server, typed or chosen from the list.
HierarchicalDSConnectionConfig::ConnectionSpecificationOption ServerListOption(
    const AttributeMap &attributes, std::vector<TString> choices)
{
    // The value comes from the attributes and is not checked against the choices, so a typed
    // server that is not in the list is still shown.
    HierarchicalDSConnectionConfig::ConnectionSpecificationOption server;
    server.kind = 0;
    server.label = LookupTStr(1123080132);
    server.selected = true;
    server.value = LookupString(attributes, DataConnectionAttrs::attrServer);
    server.choices = std::move(choices);
    return server;
}

} // namespace

CorvaneServerConnectionConfig::CorvaneServerConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : ICorvaneServerConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypePublished);
}

TString CorvaneServerConnectionConfig::GetConnectionClass() const
{
    return TString(SQLLayeredConstants::valueClassAttr);
}

TString CorvaneServerConnectionConfig::DefaultDataSourceCaption() const
{
    const TString server = ServerName();
    constexpr std::u16string_view kSeparator = u"://";
    if (!server.startsWith(u"https://", TString::CaseSensitivity(0)) &&
        !server.startsWith(u"http://", TString::CaseSensitivity(0)))
        return server;
    const int position = server.Find(kSeparator);
    return server.right(server.size() - static_cast<std::size_t>(position) - kSeparator.size());
}

RefCntPtr<DataSource> CorvaneServerConnectionConfig::CreateDataSource(NamespaceEditor &)
{
    if (GetDataSource())
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"!GetDataSource()"));
    RefCntPtr<DataSource> dataSource = DataSourceFactory(InitialConnectionAttributes());
    // A factory that yields nothing is passed on to the caller as null, so the caption is set only
    // on a real data source.
    if (dataSource)
        dataSource->SetCaption(DataSourceCaption());
    return dataSource;
}

// Asks about the connection afresh instead of reading the state that RefreshConnectedState records
// with the same check.
bool CorvaneServerConnectionConfig::CanAnalyzeData() const
{
    return ConnectConfigUtils::CanBeConnected(GetDataConnection(), TString(), TString());
}

bool CorvaneServerConnectionConfig::IsRelationalConfig() const
{
    return LayeredFederationOn();
}

// Null exactly when IsRelationalConfig answers false, so callers have to test the pointer. Both
// overloads and that method must keep to the same condition.
RelationalDSConnectionConfig *CorvaneServerConnectionConfig::AsRelationalConfig()
{
    return LayeredFederationOn() ? this : nullptr;
}

const RelationalDSConnectionConfig *CorvaneServerConnectionConfig::AsRelationalConfig() const
{
    return LayeredFederationOn() ? this : nullptr;
}

// A new connection is answered before the data source is touched, so the reference check applies
// only to connections that already exist. A data source without a data connection is no leaf
// either.
bool CorvaneServerConnectionConfig::IsLeafConfig() const
{
    if (!LayeredFederationOn() || IsNewConnection())
        return false;
    const RefCntPtr<const DataSource> &dataSource = GetDataSource();
    COR_CHECK_REFERENCE(dataSource);
    const RefCntPtr<DataConnection> &model = dataSource->GetDataConnection();
    return model && model->IsAFederatedSQLConnection();
}

bool CorvaneServerConnectionConfig::CanAddTable() const
{
    // The base is named explicitly because an unqualified call would come back to this override
    // and recurse without end.
    return LayeredFederationOn() && RelationalDSConnectionConfig::CanAddTable();
}

TString CorvaneServerConnectionConfig::GetDatabaseName() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrDatabase);
}

TString CorvaneServerConnectionConfig::GenerateUniqueConnectionName() const
{
    return GenerateUniqueName(GetConnectionClass());
}

void CorvaneServerConnectionConfig::RefreshConnectedState()
{
    SetIsConnected(ConnectConfigUtils::CanBeConnected(GetDataConnection(), TString(), TString()));
}

// Step 0 marks a prompt that stands without a number. Any other step goes through the format
// string, with the number as first argument and the prompt's text as second; step 2 thus gives the
// format filled with 2 and that text.
TString Connect::CubeStepPromptText(const CubeStepPrompt &prompt)
{
    if (prompt.step == 0)
        return LookupTStr(prompt.stringId);
    return LookupTFmtStr(203249634).arg(prompt.step).arg(LookupTStr(prompt.stringId));
}

// Appends to the caller's list without clearing it. The single option is selected outright, as
// there is nothing else to pick.
void EssbaseConnectionConfig::GetConnectionOptions(
    std::vector<ConnectionSpecificationOption> &options, const AttributeMap &attributes)
{
    ConnectionSpecificationOption server;
    server.kind = 1;
    server.selected = true;
    server.label = LookupTStr(1928253658);
    server.value = LookupString(attributes, DataConnectionAttrs::attrServer);
    options.push_back(std::move(server));
}

void PowerPivotConnectionConfig::GetConnectionOptions(
    std::vector<ConnectionSpecificationOption> &options, const AttributeMap &attributes)
{
    struct Way
    {
        const char16_t *key;
        int kind;
        std::uint32_t label;
        const char16_t *valueAttribute;
    };
    // The UNC way reads its value from the display path and not from the server, because
    // ApplyConnectionOption stores the converted HTTP address as the server. Reading that would
    // show the user something other than the path entered.
    const Way ways[] = {{kSharePointURLOption, 1, 1246887499, DataConnectionAttrs::attrServer},
        {kSharePointUNCOption, 2, 523381837, GeminiConstants::attrGeminiDisplayPath},
        {kLocalExcelOption, 2, 316983170, DataConnectionAttrs::attrFilename}};
    // Attributes that name no way fall to the SharePoint address. The local Excel test has to come
    // first: choosing a UNC path and then a local workbook leaves the path type at UNC, and
    // testing that first would select the wrong way.
    const char16_t *chosen = kSharePointURLOption;
    if (LookupString(attributes, GeminiConstants::attrGeminiExcelLocation) == GeminiConstants::valueLocalExcelAttr)
        chosen = kLocalExcelOption;
    else if (LookupString(attributes, GeminiConstants::attrGeminiPathType) == GeminiConstants::valueUNCAttr)
        chosen = kSharePointUNCOption;
    for (const Way &way : ways) {
        ConnectionSpecificationOption option;
        option.kind = way.kind;
        option.label = LookupTStr(way.label);
        option.key = way.key;
        // One side is made a TString so that the text is compared, not the two pointers. Options
        // that are not chosen keep an empty value, even if their attribute is filled.
        if (TString(way.key) == chosen) {
            option.selected = true;
            option.value = LookupString(attributes, way.valueAttribute);
        }
        options.push_back(std::move(option));
    }
}

// The counterpart of GetConnectionOptions: what is written here decides which way is selected
// there, so the two must agree on the attributes. The map is changed in place, and entries of a
// way chosen earlier stay unless they are overwritten.
void PowerPivotConnectionConfig::ApplyConnectionOption(
    AttributeMap &attributes, const TString &key, const TString &value)
{
    attributes[DataConnectionAttrs::attrAuthentication] = AnalysisServicesConstants::valueSSPIAttr;
    if (key == kLocalExcelOption) {
        attributes[GeminiConstants::attrGeminiExcelLocation] = GeminiConstants::valueLocalExcelAttr;
        // The workbook's value stands as both server and file name; GetConnectionOptions reads it
        // back from the file name.
        attributes[DataConnectionAttrs::attrServer] = value;
        attributes[DataConnectionAttrs::attrFilename] = value;
        return;
    }
    attributes[GeminiConstants::attrGeminiExcelLocation] = GeminiConstants::valueSharePointAttr;
    // The value is kept as entered for both SharePoint ways, since the server may hold a converted
    // form of it.
    attributes[GeminiConstants::attrGeminiDisplayPath] = value;
    if (key == kSharePointUNCOption) {
        attributes[GeminiConstants::attrGeminiPathType] = GeminiConstants::valueUNCAttr;
        // A path that is no UNC path leaves no server: the connect then says what is missing.
        PowerPivotConnectionHelpers::UNCToHTTP(value, attributes[DataConnectionAttrs::attrServer]);
        return;
    }
    if (key == kSharePointURLOption) {
        attributes[GeminiConstants::attrGeminiPathType] = GeminiConstants::valueURLAttr;
        attributes[DataConnectionAttrs::attrServer] = value;
    }
}

std::vector<AuthenticationEnums::AuthOption> SapBWConnectionConfig::GetAuthenticationOptions() const
{
    if (FeatureFlags::Get().IsOn(FeatureIds::kSapBWIntegratedAuth))
        return {AuthenticationEnums::AuthIntegratedWindows, AuthenticationEnums::AuthUserNamePassword};
    return {AuthenticationEnums::AuthUserNamePassword};
}

// Has to name an entry of the list GetAuthenticationOptions returns, so both read the same flag.
// With it on or off, the default is the first entry of that list.
AuthenticationEnums::AuthOption SapBWConnectionConfig::GetDefaultAuthenticationOption() const
{
    return FeatureFlags::Get().IsOn(FeatureIds::kSapBWIntegratedAuth) ? AuthenticationEnums::AuthIntegratedWindows
                                                                      : AuthenticationEnums::AuthUserNamePassword;
}

void SapBWConnectionConfig::GetConnectionOptions(
    std::vector<ConnectionSpecificationOption> &options, const AttributeMap &attributes)
{
    std::vector<TString> names;
    SapBWConnectionHelpers::DefinedConnections details;
    SapBWConnectionHelpers::GetDefinedConnections(names, details);
    options.push_back(ServerListOption(attributes, std::move(names)));
}

void TeradataOLAPConnectionConfig::GetConnectionOptions(
    std::vector<ConnectionSpecificationOption> &options, const AttributeMap &attributes)
{
    std::vector<TString> names;
    EnumerateTeradataDSNs(names);
    options.push_back(ServerListOption(attributes, std::move(names)));
}

void OracleConnectionConfig::SetDefaultSchemaName()
{
    // Either condition is enough to go on. The schemas are listed only after both early returns,
    // so a connection that has neither, or that already has a usable schema, is never made to list
    // them.
    if (!HasFastMetadata(TString()) && !HasSchemasCached())
        return;
    if (HasUsableSchemaName())
        return;
    std::vector<TString> schemas;
    // A list that cannot be had leaves nothing to choose from.
    EnumerateSchemas(schemas);
    const TString userName = GetConnectionAttribute(DataConnectionAttrs::attrUsername);
    // A user "scott" matches a schema "SCOTT". With no match the connection is left untouched
    // instead of being given an arbitrary schema.
    const auto chosen = std::find_if(schemas.begin(), schemas.end(),
        [&userName](const TString &schema) { return schema.CompareNoCase(userName) == 0; });
    if (chosen == schemas.end())
        return;
    // The schema is added to a full set of the present attributes, so the update hands the
    // connection its other settings along with the new one.
    AttributeMap attributes = GetConnectionAttributes();
    SetSchemaName(attributes, *chosen);
    const RefCntPtr<DataConnection> &connection = GetDataConnection();
    COR_CHECK_REFERENCE(connection);
    connection->UpdateConnectionInfo(attributes);
}

// Rests on the same JDBC test as ShowSSLCheckbox: mode 1 goes with a hidden checkbox, mode 7 with
// a shown one.
AuthenticationEnums::Mode PostgreSQLConnectionConfig::GetAuthenticationMode() const
{
    return AuthenticationEnums::Mode(PostgreSQLConnection::UseJDBC() ? 1 : 7);
}

bool PostgreSQLConnectionConfig::ShowSSLCheckbox() const
{
    return !PostgreSQLConnection::UseJDBC();
}

// The document is allocated in the initializer list and filled first in the body, because the list
// of names is drawn from it. The OAuth flag is captured here, so the authentication mode, options
// and default agree for the object's whole life, even if the feature is switched meanwhile.
SalesforceConnectionConfig::SalesforceConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : TableConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
    , m_standardConnectionsDOM(std::make_unique<DOM>())
    , m_oauthEnabled(FeatureFlags::Get().IsOn(FeatureIds::kSalesforceOAuth))
{
    SalesforceUtils::GetStandardConnectionsDOM(*m_standardConnectionsDOM);
    SalesforceUtils::GetStandardConnectionsList(*m_standardConnectionsDOM, m_standardConnections);
}

// Defined here because the header only forward-declares DOM, and destroying the unique_ptr needs
// the complete type.
SalesforceConnectionConfig::~SalesforceConnectionConfig() = default;

void SalesforceConnectionConfig::Init(RefCntPtr<DSConnectorParams> params)
{
    TableConnectionConfig::Init(std::move(params));
    // A version the connection already names is kept; only a missing one is filled in, after the
    // base has been initialized.
    if (!GetConnectionAttribute(SalesforceConstants::attrRemoteAPIVersion).empty())
        return;
    AttributeMap attributes = GetConnectionAttributes();
    attributes[SalesforceConstants::attrRemoteAPIVersion] =
        SalesforceMigrationHelpers::GetSalesforceAPIVersionDefault();
    SetInitialConnectionAttributes(attributes);
}

AuthenticationEnums::Mode SalesforceConnectionConfig::GetAuthenticationMode() const
{
    return AuthenticationEnums::Mode(m_oauthEnabled ? 12 : 1);
}

std::vector<AuthenticationEnums::AuthOption> SalesforceConnectionConfig::GetAuthenticationOptions() const
{
    if (m_oauthEnabled)
        return {AuthenticationEnums::AuthUserNamePassword, AuthenticationEnums::AuthOAuth};
    return {AuthenticationEnums::AuthUserNamePassword};
}

// With OAuth enabled the default is the second entry of GetAuthenticationOptions, so callers
// cannot take the first entry for the default.
AuthenticationEnums::AuthOption SalesforceConnectionConfig::GetDefaultAuthenticationOption() const
{
    return m_oauthEnabled ? AuthenticationEnums::AuthOAuth : AuthenticationEnums::AuthUserNamePassword;
}

AttributeMap SalesforceConnectionConfig::GetInitialRefreshAttributes() const
{
    AttributeMap attributes = TableConnectionConfig::GetInitialRefreshAttributes();
    attributes[XMLTokens::attrIncrementalUpdates] = XMLTokens::valueTrue;
    return attributes;
}

// Decided by the connection's own attributes, not by m_oauthEnabled: a connection that uses OAuth
// gets mode 5 even with the feature off. GetReconnectAuthParams makes the same test, so mode 5
// goes with empty parameters and mode 1 with the base's.
AuthenticationEnums::ReconnectMode SalesforceConnectionConfig::GetReconnectAuthMode() const
{
    return AuthenticationEnums::ReconnectMode(ConnectConfigUtils::IsUsingOAuth(GetConnectionAttributes()) ? 5 : 1);
}

AttributeMap SalesforceConnectionConfig::GetReconnectAuthParams() const
{
    if (ConnectConfigUtils::IsUsingOAuth(GetConnectionAttributes()))
        return AttributeMap();
    return TableConnectionConfig::GetReconnectAuthParams();
}

// Replaces the contents of names, and reports success even for an empty list, since it only copies
// what the constructor read.
DSConnectionConfig::ErrorCode SalesforceConnectionConfig::EnumerateStandardConnections(std::vector<TString> &names)
{
    names = m_standardConnections;
    return ErrorCodeDone;
}

// The connection checks run before the cache is consulted, so even a name already kept gives null
// when the data source lacks the top-level connection or it is no SQL connection.
RefCntPtr<SQLRelation> SalesforceConnectionConfig::GetStandardConnectionSQLRelation(
    const DataSource *dataSource, const TString &name)
{
    const ConnectionFullName topLevel = ConnectionFullName::TopLevelConnection(DSName(), TString());
    if (!dataSource || !NamespaceUtils::HasConnection(*dataSource, topLevel))
        return nullptr;
    const RefCntPtr<DataConnection> connection = NamespaceUtils::GetConnection(*dataSource, topLevel);
    COR_CHECK_REFERENCE(connection);
    // The editor works on a clone, so building a relation leaves the data source's own connection
    // alone.
    const RefCntPtr<SQLConnection> sqlConnection = connection->Clone().DynamicCast<SQLConnection>();
    if (!sqlConnection)
        return nullptr;
    auto stored = m_relations.find(name);
    // Tested against the end of the map and not for null: a null entry records a name that is no
    // standard connection, and the document is not searched for it again.
    if (stored == m_relations.end()) {
        const std::map<TString, const DOMElement *> elements =
            SalesforceUtils::GetConnectionElementsByName(*m_standardConnectionsDOM);
        RefCntPtr<SQLRelation> relation;
        const auto element = elements.find(name);
        if (element != elements.end()) {
            auto editor = std::make_unique<SQLRelationEditor>(sqlConnection);
            SalesforceUtils::SetRelationFromStandardConnection(*element->second, editor, GetName());
            // The relation is cloned out of the editor, which is destroyed at the end of this
            // block, while the cached relation lives on.
            relation = RelationCloner().Clone(editor->GetRelation());
        }
        stored = m_relations.emplace(name, std::move(relation)).first;
    }
    return stored->second;
}

namespace {

// Shared by the reconnect mode and its parameters so that they cannot drift apart: integrated
// sign-in gives mode 0 with no parameters, anything else mode 1 with the base's.
bool SignsInIntegrated(const DSConnectionConfig &config)
{
    return config.GetConnectionAttribute(DataConnectionAttrs::attrAuthentication) == SQLServerConstants::valueSSPIAttr;
}

} // namespace

bool SQLServerConnectionConfig::ShowSSLCheckbox() const
{
    return !SQLServerConnection::UseJDBC();
}

AuthenticationEnums::ReconnectMode SQLServerConnectionConfig::GetReconnectAuthMode() const
{
    return AuthenticationEnums::ReconnectMode(SignsInIntegrated(*this) ? 0 : 1);
}

AttributeMap SQLServerConnectionConfig::GetReconnectAuthParams() const
{
    if (SignsInIntegrated(*this))
        return AttributeMap();
    return TableConnectionConfig::GetReconnectAuthParams();
}

namespace {


// Looks at attrAuthType, whereas the SQL Server and Drill tests look at attrAuthentication.
bool SignsInWithUsernamePassword(const DSConnectionConfig &config)
{
    return config.GetConnectionAttribute(DataConnectionAttrs::attrAuthType) ==
        SharepointListsConstants::valueAuthUsernamePassword;
}

} // namespace

// Only the mode is overridden; the parameters still come from the base, whichever mode is
// returned.
AuthenticationEnums::ReconnectMode DrillConnectionConfig::GetReconnectAuthMode() const
{
    return AuthenticationEnums::ReconnectMode(
        GetConnectionAttribute(DataConnectionAttrs::attrAuthentication) == DrillConstants::valueAuthBasic ? 1 : 0);
}

// The fields are filled by position. The last two flags are opposite in the two entries, true and
// false for the direct way, false and true for ZooKeeper.
std::vector<RelationalDSConnectionConfigElements::ConnectionSettingsOption>
DrillConnectionConfig::GetConnectionOptions() const
{
    // The values are the connection types the connection string tells apart.
    return {{TString(DrillConstants::valueConnectionTypeDirect), TString(DrillConstants::valueConnectionTypeDirect),
                LookupTStr(1999974405), true, false},
        {TString(DrillConstants::valueConnectionTypeZooKeeper), TString(DrillConstants::valueConnectionTypeZooKeeper),
            LookupTStr(1242764389), false, true}};
}

AuthenticationEnums::ReconnectMode SharepointListsConnectionConfig::GetReconnectAuthMode() const
{
    return AuthenticationEnums::ReconnectMode(SignsInWithUsernamePassword(*this) ? 1 : 0);
}

AttributeMap SharepointListsConnectionConfig::GetReconnectAuthParams() const
{
    // Asks for the mode instead of repeating the sign-in test, so a change to GetReconnectAuthMode
    // carries over to the parameters.
    if (GetReconnectAuthMode() != 1)
        return AttributeMap();
    return TableConnectionConfig::GetReconnectAuthParams();
}
