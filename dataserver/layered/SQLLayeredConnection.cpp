/*
 * Connects to a published data source through the layered protocol and puts a proxy over the
 * dialect the far side reports. The constructor starts on the platform's data-engine dialect;
 * ConnectImpl then fetches the dialects and versions from the protocol and hands them to
 * SetDialectDelegatesAndRefs, which replaces the whole set. Function and aggregate lookups read
 * the federated dialect when there is one. Server time is asked for with a formatted query, while
 * temporary tables and rows go straight to the protocol. The static attribute helpers work on a
 * plain attribute map and need no connection object.
 */
#include "dataserver/layered/SQLLayeredConnection.h"

#include "dataserver/layered/DataServerVersion.h"
#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/layered/SQLProxyDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordata/SynchronizedProtocol.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corquery/QueryTableSpace.h"
#include "platform/corsys/CorvaneException.h"

namespace {

struct LayeredStartCapability
{
    int capability;
    bool on;
};

// Set at construction, in this order; the published source's record may change them later.
constexpr LayeredStartCapability kLayeredStartCapabilities[] = {
    {49, false}, // CAP_QUERY_COLLATION_RETURNED
    {34, true}, {321, true}, {371, false}, // CAP_QUERY_EMPTY_DOMAIN_TOP
    {370, false}, // CAP_QUERY_SUPPRESS_CHECK_DOMAIN_LITERALS_THRESHOLD
    {9, false}, {366, false}, // CAP_QUERY_SUPPORTS_LODJOINS
};
// Starts on in the table above, and SetAllowableCustomizations also lets a customization change
// it.
constexpr int kLayeredCustomizationCapability = 321;

// The server time's one column, as the far side answers it.
constexpr const char16_t *kServerTimeColumn = u"COL";
constexpr int32_t kServerTimeRemoteType = OLEDBType::DBTYPE_DBTIMESTAMP;

const char16_t *const kUnsupportedOperationText = u"Unsupported operation";
const char16_t *const kCreateTempTableText = u"Unable to create layered temporary table";
const char16_t *const kDropTempTableText = u"Unable to drop layered temporary table";
const char16_t *const kInsertTempTableText = u"Unable to insert data into layered temporary table";

// The flag is read afresh on each call, so the lookups below test the federated dialect's pointer
// as well: it is null if the flag was off when the dialects were installed.
bool LayeredProtocol13On()
{
    return FeatureFlags::Get().IsOn(FeatureIds::kDataServerProtocol13);
}

// The caller passes its own __LINE__, since the macro would give this helper's line here; __FILE__
// is the same for both. The expression is the text of the condition that did not hold.
[[noreturn]] void ThrowLayeredConnectionLogic(int line, const char16_t *expression)
{
    ThrowLogicException(TString(__FILE__), line, TString(expression));
}

// Raised as a general failure and then marked unsupported, so that callers that only look at
// the type see an operation the class never offers.
[[noreturn]] void ThrowLayeredUnsupported()
{
    DataSourceException unsupported(TString(kUnsupportedOperationText), DataSourceExceptionTypes::kGeneral);
    unsupported.SetType(DataSourceExceptionTypes::kUnsupportedOperation);
    throw unsupported;
}

// Carries a fixed text for the operation; the table's name is not part of the message.
[[noreturn]] void ThrowLayeredTableFailure(const char16_t *text)
{
    throw DataSourceException(TString(text), DataSourceExceptionTypes::kGeneral);
}

// The overload of NOW that takes no argument; null when the set has none.
Expression::FunctionRef FindServerTimeFunction(const Expression::FunctionSet &functions)
{
    for (const Expression::FunctionRef &overload : functions.GetOverloads(TString(u"NOW")))
        if (overload->argumentTypes.empty())
            return overload;
    return Expression::FunctionRef();
}

} // namespace

SQLLayeredConnection::SQLLayeredConnection(const AttributeMap &attributes)
    : SQLConnection(attributes, nullptr, false), m_queryVersion(0, 0, 0)
{
    // A row is a starting value, not a fixed one: 49, 371, 370 and 366 also stand in the table
    // ApplyDataSourceRecord reads, so a record can turn them on, while 34, 321 and 9 do not.
    for (const LayeredStartCapability &start : kLayeredStartCapabilities)
        SetCapability(start.capability, start.on);
    // The qualified name spells out that this class's version runs, as virtual calls in a
    // constructor do not reach a derived class. With no secondary dialects and no extra references
    // the list ends up with one entry, the primary proxy, which the check below confirms.
    SQLLayeredConnection::SetDialectDelegatesAndRefs(DataEngineDialect::Singleton(), nullptr, DialectRefs(),
        GetDataServerVersion(), VersionNumber(XMLTokens::versionCommon, u'.', u'-', 0));
    if (m_dialectRefs.size() != 1)
        ThrowLayeredConnectionLogic(__LINE__, u"m_dialectRefs.size() == 1");
}

// The lock is not copied; the copy gets its own. The base and federated dialects hold plain
// pointers to proxies, so sharing m_dialectRefs is what keeps those proxies alive if the original
// is destroyed first.
SQLLayeredConnection::SQLLayeredConnection(const SQLLayeredConnection &other)
    : SQLConnection(other)
    , m_dataUpdateTime(other.m_dataUpdateTime)
    , m_fastGetServerTime(other.m_fastGetServerTime)
    , m_queryVersion(0, 0, 0)
    , m_variables(other.m_variables ? DBVariablesDataModelBuilder::CopyVariables(*other.m_variables) : DBVariablesRef())
    , m_dialectRefs(other.m_dialectRefs)
{
    if (LayeredProtocol13On() && other.m_federatedDialect)
        m_federatedDialect = std::make_unique<FederatedSQLDialect>(*other.m_federatedDialect);
    if (m_dialectRefs.empty())
        ThrowLayeredConnectionLogic(__LINE__, u"m_dialectRefs.size() > 0");
}

SQLLayeredConnection::~SQLLayeredConnection() = default;

RefCntPtr<DataConnection> SQLLayeredConnection::CloneImpl() const
{
    return new SQLLayeredConnection(*this);
}

// Both checks that can refuse the input run before the lock and before a member changes, so a
// refused call leaves the former dialects in place. The proxies do not own the delegates they
// wrap; the caller passes in dialectRefs whatever must be kept alive for them.
void SQLLayeredConnection::SetDialectDelegatesAndRefs(const SQLDialect *primaryDelegate,
    const std::set<const BaseDialect *> *secondaryDelegates, DialectRefs dialectRefs,
    const VersionNumber &serverVersion, const VersionNumber &docVersion)
{
    if (!primaryDelegate)
        ThrowLayeredConnectionLogic(__LINE__, u"primaryDelegate");
    const auto primaryProxy = std::make_shared<const SQLProxyDialect>(primaryDelegate, serverVersion, docVersion);

    std::set<DialectRef> secondaryProxies;
    std::set<const BaseDialect *> secondaryPointers;
    if (secondaryDelegates) {
        // A set of secondary dialects, even an empty one, is accepted with the feature on; callers
        // pass null otherwise, as the constructor and ConnectImpl do.
        FeatureFlags::AssertOn(FeatureIds::kDataServerProtocol13);
        for (const BaseDialect *secondary : *secondaryDelegates) {
            // The channels refuse cube sources, so a secondary dialect is always one of SQL.
            const auto *secondarySQL = dynamic_cast<const SQLDialect *>(secondary);
            if (!secondarySQL)
                ThrowLayeredConnectionLogic(__LINE__, u"secondaryDelegate");
            const auto proxy = std::make_shared<const SQLProxyDialect>(secondarySQL, serverVersion, docVersion);
            // The set owns the proxies until they reach m_dialectRefs; the plain pointers beside
            // it are for the federated dialect. Both sets are ordered by address, so the order of
            // the secondary references has no meaning.
            secondaryProxies.insert(proxy);
            secondaryPointers.insert(proxy.get());
        }
    }

    AutoSynchronize guard(m_cs, "SQLLayeredConnection::SetDialectDelegatesAndRefs");
    SetDialect(primaryProxy.get(), KeepCustomizedDialect);
    // The proxy is also what the data server protocol version is read from (GetProxyServerVersion).
    SetBaseDialect(primaryProxy.get());
    if (LayeredProtocol13On())
        m_federatedDialect = std::make_unique<FederatedSQLDialect>(primaryProxy.get(), secondaryPointers);
    // The old references go last. Until the dialect, the base dialect and the federated dialect
    // have been replaced, they may still point at the old proxies, and clearing the list earlier
    // could destroy a proxy in use. The new list is the primary proxy, the secondary proxies, then
    // the caller's references: with two secondaries and three references it holds six entries.
    m_dialectRefs.clear();
    m_dialectRefs.push_back(primaryProxy);
    if (LayeredProtocol13On())
        m_dialectRefs.insert(m_dialectRefs.end(), secondaryProxies.begin(), secondaryProxies.end());
    m_dialectRefs.insert(
        m_dialectRefs.end(), std::make_move_iterator(dialectRefs.begin()), std::make_move_iterator(dialectRefs.end()));
}

// Runs the platform's connect first and then rebuilds the dialects from what the protocol answers.
// A protocol that is not layered, or a far-side dialect that is not SQL, ends in a logic exception
// and the protocol is not returned.
ProtocolRef SQLLayeredConnection::ConnectImpl(bool reconnect)
{
    if (!GetRelation()) {
        const TString leafName = GetConnectionAttribute(DataConnectionAttrs::attrLeafConnectionName);
        SetRelation(new SQLTableRelation(leafName, TString(SQLLayeredConstants::valueClassAttr),
            QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)), AttributeMap(),
            std::vector<AttributeMap>()));
    }
    ProtocolRef protocol = DataConnection::ConnectImpl(reconnect);
    LayeredProtocol *layered = AsLayeredProtocol(protocol.GetPtr());
    if (!layered)
        ThrowLayeredConnectionLogic(__LINE__, u"layeredProtocol");
    if (!AppConfig::GetInstance().IsServer())
        ValidateConnectPrompt();

    const VersionNumber serverVersion = layered->GetServerVersion();
    const VersionNumber docVersion = LayeredProtocol::GetSupportedDocVersion();
    // In this order: each question connects the channel first, and the first one does.
    DialectRefs refs = layered->GetDialectRefs();
    // Null with the feature off, because SetDialectDelegatesAndRefs asserts the feature as soon as
    // it is given a set.
    const std::set<const BaseDialect *> *secondaries =
        LayeredProtocol13On() ? layered->GetSecondaryDialects() : nullptr;
    // The cast gives null for a dialect that is not SQL, and SetDialectDelegatesAndRefs refuses
    // null before it changes anything.
    const auto *primary = dynamic_cast<const SQLDialect *>(layered->GetBaseDialect());
    SetDialectDelegatesAndRefs(primary, secondaries, std::move(refs), serverVersion, docVersion);
    m_queryVersion = layered->GetQueryVerison();
    return protocol;
}

void SQLLayeredConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = LayeredProtocol::ListAllowableCustomizations();
}

void SQLLayeredConnection::SetAllowableCustomizations()
{
    SQLConnection::SetAllowableCustomizations();
    AddCustomizableCapability(kLayeredCustomizationCapability);
}

// Null stands for an unknown time. ApplyDataSourceRecord replaces it when the record's text parses
// as a date.
bool SQLLayeredConnection::HasDataUpdateTime() const
{
    return !m_dataUpdateTime.IsSpecial(DataValueTypes::SPECIAL_NULL);
}

// Reads the value without testing for null, so ask HasDataUpdateTime first.
DateTime SQLLayeredConnection::GetDataUpdateTime() const
{
    return m_dataUpdateTime.GetDatetime();
}

void SQLLayeredConnection::SetDataUpdateTime(const DateTime &)
{
    ThrowLayeredUnsupported();
}

const Expression::FunctionSet &SQLLayeredConnection::GetFunctionSet() const
{
    if (LayeredProtocol13On() && m_federatedDialect)
        return m_federatedDialect->GetFunctionSet();
    return DataConnection::GetFunctionSet();
}

bool SQLLayeredConnection::SupportsFunction(
    const TString &name, const std::function<bool(const Expression::Function &)> &test) const
{
    // The qualified call runs BaseDialect's own version, passing by any override in the federated
    // dialect.
    if (LayeredProtocol13On() && m_federatedDialect)
        return m_federatedDialect->BaseDialect::SupportsFunction(name, test);
    return DataConnection::SupportsFunction(name, test);
}

const std::set<int> &SQLLayeredConnection::GetSupportedAggTypes() const
{
    if (LayeredProtocol13On() && m_federatedDialect)
        return m_federatedDialect->GetSupportedAggTypes();
    return DataConnection::GetSupportedAggTypes();
}

// Builds a query that yields NOW() as its one column, formats it for the far side and returns the
// first date-time that comes back. Each way of not getting one, from a missing dialect to an
// answer without rows, ends in the platform's GetServerTime.
DataValue SQLLayeredConnection::ComputeServerTime(const char16_t *) const
{
    const SQLDialect *dialect = GetDialect();
    if (!dialect)
        return GetServerTime();
    const Expression::FunctionRef now = FindServerTimeFunction(dialect->GetFunctionSet());
    if (!now)
        return GetServerTime();

    const QueryExpressionRef expression(new FunctionCallQueryExpression(now->name, {}));
    QueryFunctionRef source;
    if (m_fastGetServerTime) {
        // One empty row: the far side answers without reading its table.
        source = new TuplesQueryFunction(QueryColumns(), QueryRows{TupleRef(new Tuple())});
    } else {
        // One row is enough to evaluate the function once; without the limit the answer would have
        // a row for each row of the table.
        source = new TopNQueryFunction(
            new TableQueryFunction(QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr))), 1);
    }
    const FieldName column = FieldName::ParseUnquoted(TString(kServerTimeColumn));
    const QueryFunctionRef projected(new ProjectQueryFunction(source, QueryBindings{{column, expression}}));
    // Keeps the projected column alone, so the loop below can read the time at index 0.
    const QueryFunctionRef restricted(new RestrictQueryFunction(projected, {column}, 0));

    SQLQuery query(TString(), 3);
    FormatQueryFunction(query, restricted, QueryTableSpace(GetName()), RefCntPtr<ProtocolState>(), QualifiedName());
    MetadataRecord record(MetadataRecordClass::Column, TString(kServerTimeColumn), kServerTimeRemoteType, DT_DATETIME);
    record.SetLocalName(QualifiedName::ParseUnquoted(TString(kServerTimeColumn)));

    // The record describes the answer to the protocol under the same column name as the
    // projection. The result may be null, which the loop tests.
    const RefCntPtr<TupleSource> rows = GetOpenProtocol().RunQuery(query.BuildRawQuery(), {record});
    // Rows that are null, empty or of another type are skipped rather than ending the search: if
    // the first row holds text and the second a date-time, the second is returned.
    while (rows && rows->HasMoreTuples()) {
        const TupleRef row = rows->NextTuple();
        if (row && row->GetValueCount() > 0 && row->GetDataValue(0).GetDataType() == DT_DATETIME)
            return row->GetDataValue(0);
    }
    return GetServerTime();
}

void SQLLayeredConnection::CreateTableImpl(
    const QualifiedName &name, const LiteralQuery &query, const std::vector<MetadataRecord> &columns)
{
    // The protocol takes a single query string, so commands meant to run before the query would be
    // lost.
    if (!query.GetPreCommands().empty())
        ThrowLayeredConnectionLogic(__LINE__, u"query.GetPreCommands().empty()");
    const ProtocolRef &protocol = GetProtocol();
    // A missing protocol and a refusal by the protocol raise the same failure.
    if (!protocol || !protocol->CreateTable(name, columns, query.GetQueryString()))
        ThrowLayeredTableFailure(kCreateTempTableText);
}

void SQLLayeredConnection::CreateTableImpl(const QualifiedName &, const std::vector<MetadataRecord> &)
{
    ThrowLayeredUnsupported();
}

void SQLLayeredConnection::DropTable(const QualifiedName &name)
{
    const ProtocolRef &protocol = GetProtocol();
    if (!protocol || !protocol->DropTable(name))
        ThrowLayeredTableFailure(kDropTempTableText);
}

// Hands the rows to a sink made by the protocol, which pulls them. The sink is made from the same
// source, so the rows are moved away at the pull and not before.
void SQLLayeredConnection::InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
    RefCntPtr<TupleSource> rows, const AttributeMap &)
{
    const ProtocolRef &protocol = GetProtocol();
    const RefCntPtr<TupleSink> sink =
        protocol ? protocol->MakeDataInserter(name, columns, rows) : RefCntPtr<TupleSink>();
    if (!sink)
        ThrowLayeredTableFailure(kInsertTempTableText);
    sink->Pull(std::move(rows));
}

// Changes the map it is given: what it returns is taken out of the attributes, and the directory
// and port are dropped without being returned. A web connection with a server user id and a port
// thus returns the user id and loses the port.
AttributeMap SQLLayeredConnection::ExtractKeychainAttributes(AttributeMap &attributes)
{
    AttributeMap extracted = ValidatingConnector::ExtractUnknownKeychainAttributes(attributes);
    // For a definition file the user id, keychain, directory and port all stay in the attributes.
    if (IsFileChannel(attributes))
        return extracted;
    for (const char16_t *name : {DataConnectionAttrs::attrServerUserId, DataConnectionAttrs::attrFederatedKeychain}) {
        const auto found = attributes.find(TString(name));
        if (found == attributes.end())
            continue;
        // Copied before the erase, which invalidates the iterator.
        extracted[found->first] = found->second;
        attributes.erase(found);
    }
    attributes.erase(TString(DataConnectionAttrs::attrDirectory));
    attributes.erase(TString(DataConnectionAttrs::attrPort));
    return extracted;
}

namespace {

// Null means the attribute is absent, which differs from an empty value. The pointer leads into
// the map and holds as long as that entry does.
const TString *FindLayeredAttribute(const AttributeMap &attributes, const char16_t *name)
{
    const auto found = attributes.find(TString(name));
    return found == attributes.end() ? nullptr : &found->second;
}

} // namespace

bool SQLLayeredConnection::IsFileChannel(const AttributeMap &attributes)
{
    const TString *channel = FindLayeredAttribute(attributes, SQLLayeredConstants::attrChannel);
    return channel && *channel == SQLLayeredConstants::channelFile;
}

// The channel is tested before the flag: a file channel with the flag set to true answers false,
// while no channel at all with the same flag answers true. A missing flag counts as false.
bool SQLLayeredConnection::UsesLocalDataServer(const AttributeMap &attributes)
{
    if (const TString *channel = FindLayeredAttribute(attributes, SQLLayeredConstants::attrChannel)) {
        if (*channel == SQLLayeredConstants::channelFile || *channel == SQLLayeredConstants::channelHTTP ||
            *channel == SQLLayeredConstants::channelHTTPS)
            return false;
    }
    const TString *local = FindLayeredAttribute(attributes, SQLLayeredConstants::attrLocalDataServer);
    return local && *local == XMLTokens::valueTrue;
}

// Unwraps one synchronized layer at most. A null protocol is fine, as dynamic_cast of null gives
// null.
LayeredProtocol *AsLayeredProtocol(IProtocol *protocol)
{
    if (auto *synchronized = dynamic_cast<SynchronizedProtocol *>(protocol))
        protocol = synchronized->GetInnerProtocol();
    return dynamic_cast<LayeredProtocol *>(protocol);
}
