/*
 * Holds a connection's attributes and its link to the data, and answers questions about both.
 * Connect goes through ConnectImpl, which keeps a live link or drops it and borrows another, and
 * stores the result in m_protocol. Version and collation answers need that link; names,
 * capabilities and functions come from the attributes, the stored maps and the base dialect.
 * Editing attributes leaves an open link as it is. Two process-wide tables sit beside the objects:
 * the known class names, and the values shared by connections of one protocol group, which a mutex
 * guards.
 */
#include "platform/cordata/DataConnection.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/ClassRegistry.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/NamespaceUtils.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

#include <exception>
#include <map>

namespace {

using DataSourceExceptionTypes::kConnectFailure;
// The class or version refused, as Protocol::NewProtocol refuses a class without a protocol.
constexpr int kUnsupportedServer = 2;

// The registry is built on first use, so classes may register from static initialisers of other
// files whatever order those run in.
ClassRegistry<bool> &KnownConnections()
{
    static ClassRegistry<bool> registry;
    return registry;
}

// A text holds a secret exactly when scrubbing would change it, so detection and masking cannot
// disagree.
bool HoldsSecret(const std::vector<TString> &messages, const std::vector<TString> &secrets)
{
    for (const TString &message : messages) {
        if (SecretRedaction::ScrubSecretValues(message, secrets) != message)
            return true;
    }
    return false;
}

// Protocol groups: the normalised attributes, ordered, with what their connections share.
using GroupKey = std::map<TString, TString>;
// Held for every access to g_protocolGroups; work on the attributes is done before taking it, to
// keep the locked stretch short.
std::mutex g_protocolGroupsMutex;
// The outer key is the group, the inner one the capability's key. Entries stay until
// ForgetProtocolGroupsForTesting clears the table.
std::map<GroupKey, std::map<TString, DataValue>> g_protocolGroups;

// Empty values and secret keys are left out, so they cannot split a group: a map with an empty
// port and one without a port give the same key, and secrets are not kept in the process-wide
// table.
GroupKey ProtocolGroupOf(const AttributeMap &attributes)
{
    const AttributeMap normalised = ConnectionSecrets::Redact(Protocol::NormalizedCopy(attributes));
    GroupKey key;
    for (const auto &[name, value] : normalised) {
        if (!value.empty() && !SecretRedaction::IsSecretKey(name))
            key.emplace(name, value);
    }
    return key;
}

// Turns a number into a text key, 12 into "capability 12", so that numbered capabilities and those
// named by text can share one map.
TString CapabilityKey(int capability)
{
    return TString(u"capability ") + TString::number(capability);
}

// Uses find throughout, so that asking never creates a group. The value is returned as a copy
// because the table may change once the lock is released; nullopt means nothing was stored, which
// differs from a stored null.
std::optional<DataValue> FindGroupValue(const AttributeMap &attributes, const TString &key)
{
    const GroupKey group = ProtocolGroupOf(attributes);
    std::lock_guard<std::mutex> lock(g_protocolGroupsMutex);
    const auto found = g_protocolGroups.find(group);
    if (found == g_protocolGroups.end())
        return std::nullopt;
    const auto value = found->second.find(key);
    if (value == found->second.end())
        return std::nullopt;
    return value->second;
}

// Only a boolean true or a non-zero integer counts; text such as "true" does not. Special values
// are turned away first, before a typed getter is called on them.
bool IsTrueValue(const DataValue &value)
{
    if (value.IsSpecial())
        return false;
    if (value.GetDataType() == DT_BOOLEAN)
        return value.GetBool();
    if (value.GetDataType() == DT_INTEGER)
        return value.GetInt() != 0;
    return false;
}

} // namespace

ClassRegistry<ConnectDialogConfig> DataConnection::sDataConnectionDialogConfigs;

DataConnection::DataConnection(const AttributeMap &attributes) : m_attributes(attributes)
{ }

// The copy takes the description of the connection but not its link: m_protocol is left out, so a
// clone starts disconnected and has to connect for itself. A member added to the class must be
// added here too, or clones silently lose it.
DataConnection::DataConnection(const DataConnection &other)
    : RefCntObject(other)
    , IDataConnectionModel(other)
    , m_attributes(other.m_attributes)
    , m_capabilities(other.m_capabilities)
    , m_capabilityCustomizations(other.m_capabilityCustomizations)
    , m_customizableCapabilities(other.m_customizableCapabilities)
    , m_allowableCustomizationNames(other.m_allowableCustomizationNames)
    , m_customizations(other.m_customizations)
    , m_baseDialect(other.m_baseDialect)
    , m_defaultCollation(other.m_defaultCollation)
    , m_variables(other.m_variables)
    , m_dataUpdateTime(other.m_dataUpdateTime)
    , m_materialisedCalcs(other.m_materialisedCalcs)
    , m_connectionMetadata(other.m_connectionMetadata)
    , m_serverConnectionMetadata(other.m_serverConnectionMetadata)
{ }

DataConnection::~DataConnection() = default;

TString DataConnection::GetMaterialisedCalc(const FieldName &field) const
{
    const auto calc = m_materialisedCalcs.find(field);
    return calc != m_materialisedCalcs.end() ? calc->second : TString();
}

void DataConnection::SetConnectionMetadata(std::shared_ptr<const MetadataList> metadata, bool isServerMetadata)
{
    m_connectionMetadata = std::move(metadata);
    m_serverConnectionMetadata = isServerMetadata;
}

TString DataConnection::GetConnectionAttribute(const TString &name) const
{
    return LookupString(m_attributes, name);
}

TString DataConnection::GetClass() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrClass);
}

TString DataConnection::GetName() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrName);
}

// With includeSecrets the attributes go out as they stand, so such a result must not reach logs or
// messages.
AttributeMap DataConnection::GetConnectionInfo(bool includeSecrets) const
{
    return includeSecrets ? m_attributes : ConnectionSecrets::Redact(m_attributes);
}

void DataConnection::SetConnectionAttribute(const TString &name, const TString &value)
{
    m_attributes[name] = value;
}

void DataConnection::RemoveConnectionAttribute(const TString &name)
{
    m_attributes.erase(name);
}

void DataConnection::SetCapability(int capability, bool on)
{
    m_capabilities[capability] = on;
}

// A customisation wins only when the capability is also listed as customisable. With capability 7
// set on and customised off, the answer is on while 7 is missing from m_customizableCapabilities,
// and off once it is there.
bool DataConnection::HasCapability(int capability) const
{
    if (IsCapabilityCustomized(capability))
        return m_capabilityCustomizations.at(capability);
    const auto found = m_capabilities.find(capability);
    return found != m_capabilities.end() && found->second;
}

void DataConnection::SetCapabilityCustomization(int capability, bool on)
{
    m_capabilityCustomizations[capability] = on;
}

bool DataConnection::IsCapabilityCustomized(int capability) const
{
    return m_customizableCapabilities.count(capability) > 0 && m_capabilityCustomizations.count(capability) > 0;
}

// m_protocol is assigned only after ConnectImpl returns. When borrowing throws, the old link has
// already been dropped and the connection stays disconnected.
void DataConnection::Connect(bool reconnect)
{
    ProtocolRef protocol = ConnectImpl(reconnect);
    m_protocol = std::move(protocol);
}

void DataConnection::ConnectWithoutSchemaValidation(bool reconnect)
{
    Connect(reconnect);
}

// Replaces the whole map, so attributes missing from the new one are gone. A live link keeps
// running on the old attributes until Connect is called with reconnect set.
void DataConnection::UpdateConnectionInfo(const AttributeMap &attributes)
{
    m_attributes = attributes;
}

// Lets go of the reference without telling the pool to close the link, unlike DropProtocol.
void DataConnection::Disconnect()
{
    m_protocol.reset();
}

bool DataConnection::IsConnected() const
{
    return m_protocol && m_protocol->IsConnected();
}

// Moves the live link out of m_protocol, so the caller must store the result, as Connect does;
// otherwise the connection is left without one.
ProtocolRef DataConnection::ConnectImpl(bool reconnect)
{
    if (!reconnect && IsConnected())
        return std::move(m_protocol);
    // The old link goes first, so the pool cannot hand the same one back when a reconnect was
    // asked for.
    DropProtocol();
    return BorrowProtocol(m_attributes, m_protocolId);
}

void DataConnection::DropProtocol()
{
    if (!m_protocol)
        return;
    // A link that is no longer trusted: nobody may borrow it again.
    if (const RefCntPtr<ProtocolPool> pool = ProtocolPool::GetIfAny())
        pool->CloseProtocol(m_protocol.GetProtocolId());
    m_protocol.reset();
}

// The pool receives protocolId by reference along with the attributes. Without a pool a new
// protocol is made for this connection and protocolId stays untouched.
ProtocolRef DataConnection::BorrowProtocol(const AttributeMap &attributes, std::uint32_t &protocolId)
{
    if (const RefCntPtr<ProtocolPool> pool = ProtocolPool::GetIfAny())
        return pool->GetProtocol(attributes, protocolId);
    return ProtocolRef(Protocol::NewProtocol(attributes));
}

RefCntPtr<DataConnection> DataConnection::CloneImpl() const
{
    return new DataConnection(*this);
}

// Loads the collation once. While disconnected it stores nothing, so a later call can still load
// it; after that even an unknown collation is kept and not asked for again.
void DataConnection::EnsureDefaultCollation()
{
    if (m_defaultCollation || !IsConnected())
        return;
    Collation collation = GetUnknownCollation();
    LoadDefaultCollation(m_protocol, collation);
    m_defaultCollation = collation;
}

void DataConnection::LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation)
{
    if (protocol)
        collation = protocol->GetCollation();
}

int DataConnection::GetMagicNumber(int) const
{
    return 0;
}

// The IsConnected test also covers a null m_protocol, so a disconnected connection answers a
// default version instead of dereferencing it.
VersionNumber DataConnection::GetServerVersion() const
{
    return IsConnected() ? m_protocol->GetServerVersionNumber() : VersionNumber();
}

TString DataConnection::GetServerVersionString() const
{
    return IsConnected() ? m_protocol->GetServerVersionString() : TString();
}

TString DataConnection::GetCatalogName() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrDatabase);
}

// The first non-empty value of server, database and file name wins. A connection that sets only
// the file name sales.csv is therefore shown as sales.csv.
TString DataConnection::GetServerName() const
{
    for (const char16_t *name :
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrFilename}) {
        const TString value = GetConnectionAttribute(name);
        if (!value.empty())
            return value;
    }
    return TString();
}

// Call it from a catch block to add context to the failure being handled; outside one it throws a
// fresh connect failure. Either way the message is scrubbed of this connection's secret values
// first, and the exceptions raised here carry the connection's name.
void DataConnection::RethrowConnectException(const TString &message) const
{
    const std::vector<TString> secrets = ConnectionSecrets::Values(m_attributes);
    const TString safeMessage = SecretRedaction::ScrubSecretValues(message, secrets);
    if (!std::current_exception()) {
        DataSourceException failure(safeMessage, kConnectFailure);
        failure.SetConnectionName(GetName());
        throw failure;
    }
    try {
        // Rethrowing inside the try recovers the type of the exception in flight. One that is not
        // a CorvaneException passes through to the caller unchanged, without the message.
        throw;
    } catch (const CorvaneException &caught) {
        if (HoldsSecret(caught.GetMessages(), secrets)) {
            // A driver echoed a secret: the texts are rebuilt masked, at the price of the subclass.
            const auto *dataSourceFailure = dynamic_cast<const DataSourceException *>(&caught);
            DataSourceException masked(safeMessage, dataSourceFailure ? dataSourceFailure->GetType() : kConnectFailure);
            for (const TString &text : caught.GetMessages())
                masked.StackMessage(SecretRedaction::ScrubSecretValues(text, secrets));
            masked.SetConnectionName(GetName());
            throw masked;
        }
        // Works on a clone because the caught object is const; cloning also keeps the subclass, so
        // callers can still catch the specific type.
        std::unique_ptr<CorvaneException> copy(caught.Clone());
        copy->StackMessageFront(safeMessage);
        if (auto *dataSourceFailure = dynamic_cast<DataSourceException *>(copy.get()))
            dataSourceFailure->SetConnectionName(GetName());
        copy->Throw();
    }
    // Only a CorvaneException gets here: any other exception left the handler above unchanged.
    std::terminate();
}

// Overwrites the caller's set instead of adding to it.
void DataConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = m_allowableCustomizationNames;
}

void DataConnection::AddKnownDataConnection(const TString &className)
{
    KnownConnections().Register(className, true);
}

bool DataConnection::DataConnectionRegistered(const TString &className)
{
    return KnownConnections().Contains(className);
}

void DataConnection::ForgetKnownDataConnectionForTesting(const TString &className)
{
    KnownConnections().Remove(className);
}

// Only the server attribute decides, and a blank one counts as missing: a server of two spaces is
// local, while "localhost" is not.
bool DataConnection::IsLocalConnection(const AttributeMap &attributes)
{
    return LookupString(attributes, DataConnectionAttrs::attrServer).trimmed().empty();
}

// Returns a reference, so the empty answer has to be a static that outlives the call;
// GetQueryVersion and GetFunctionSet do the same.
const std::set<int> &DataConnection::GetSupportedAggTypes() const
{
    static const std::set<int> none;
    return m_baseDialect ? m_baseDialect->GetSupportedAggTypes() : none;
}

const VersionNumber &DataConnection::GetQueryVersion() const
{
    static const VersionNumber none(0, 0, 0);
    return none;
}

const Expression::FunctionSet &DataConnection::GetFunctionSet() const
{
    static const Expression::FunctionSet none;
    return m_baseDialect ? m_baseDialect->GetFunctionSet() : none;
}

// Without a base dialect the answer is false and the test is never called.
bool DataConnection::SupportsFunction(
    const TString &name, const std::function<bool(const Expression::Function &)> &test) const
{
    return m_baseDialect && m_baseDialect->SupportsFunction(name, test);
}

RefCntPtr<const Database_VariablesCollection_DataModel> DataConnection::EnumerateVariables(
    const QualifiedName &, const TString &)
{
    return nullptr;
}

// The leading :: reaches the free function; without it the name would resolve to this method. The
// check comes first because the reference is dereferenced in the call.
void DataConnection::EnumerateVariableSelectionValues(DBVariableRef &variable)
{
    COR_CHECK(variable);
    ::EnumerateVariableSelectionValues(*this, *variable);
}

// Takes the time from IProtocol::Now without using this connection's link, so it answers while
// disconnected too.
DataValue DataConnection::GetServerTime() const
{
    return DataValue(IProtocol::Now());
}

DataValue DataConnection::GetServerVariable(const TString &name, DataType type) const
{
    return GetServerVariableImpl(name, type);
}

// A null of the requested type, so callers can rely on the type even when there is no value.
DataValue DataConnection::GetServerVariableImpl(const TString &, DataType type) const
{
    return DataValue::MakeNull(type);
}

void DataConnection::ThrowUnsupported(const TString &className, const VersionNumber &minimumVersion)
{
    throw DataSourceException(TFormatString(u"The connection class %1 supports servers from version %2 on.")
                                  .arg(className)
                                  .arg(minimumVersion.GetAsString()),
        kUnsupportedServer);
}

bool DataConnection::IsProtocolGroupCapabilityDefined(const IProtocol &protocol, int capability)
{
    return IsProtocolGroupCapabilityDefined(protocol.GetConnectionInfo(), CapabilityKey(capability));
}

bool DataConnection::HasProtocolGroupCapability(const IProtocol &protocol, int capability)
{
    return HasProtocolGroupCapability(protocol.GetConnectionInfo(), CapabilityKey(capability));
}

void DataConnection::SetProtocolGroupCapability(const IProtocol &protocol, int capability, bool on)
{
    SetProtocolGroupCapability(protocol.GetConnectionInfo(), CapabilityKey(capability), DataValue(on));
}

bool DataConnection::IsProtocolGroupCapabilityDefined(const AttributeMap &attributes, const TString &key)
{
    return FindGroupValue(attributes, key).has_value();
}

// False both when nothing was stored and when the stored value is not true;
// IsProtocolGroupCapabilityDefined tells the two apart.
bool DataConnection::HasProtocolGroupCapability(const AttributeMap &attributes, const TString &key)
{
    const std::optional<DataValue> value = FindGroupValue(attributes, key);
    return value && IsTrueValue(*value);
}

// A null of string type stands for a missing entry, so a stored null cannot be told from none
// here.
DataValue DataConnection::GetProtocolGroupCapability(const AttributeMap &attributes, const TString &key)
{
    return FindGroupValue(attributes, key).value_or(DataValue::MakeNull(DT_STRING));
}

// Creates the group and the entry as needed and overwrites an earlier value, which every
// connection of the group then sees.
void DataConnection::SetProtocolGroupCapability(
    const AttributeMap &attributes, const TString &key, const DataValue &value)
{
    GroupKey group = ProtocolGroupOf(attributes);
    std::lock_guard<std::mutex> lock(g_protocolGroupsMutex);
    g_protocolGroups[std::move(group)][key] = value;
}

void DataConnection::ForgetProtocolGroupsForTesting()
{
    std::lock_guard<std::mutex> lock(g_protocolGroupsMutex);
    g_protocolGroups.clear();
}

// Throws when a prompt variable is still unanswered. Having no variables passes, and so does the
// deferring attribute set to yes, which skips the check entirely.
void DataConnection::ValidateConnectPrompt() const
{
    if (GetConnectionAttribute(DataConnectionAttrs::attrDeferConnectPromptValidation) ==
        DataConnectionAttrs::valueYesAttr)
        return;
    const DBVariablesRef &variables = GetVariables();
    if (!variables || !DatabaseVariableHelpers::HasUnrespondedPrompt(*variables))
        return;
    DataSourceException unanswered(
        TString(u"The connection's prompt must be answered before it connects."), DataSourceExceptionTypes::kGeneral);
    unanswered.SetConnectionName(GetName());
    throw unanswered;
}
