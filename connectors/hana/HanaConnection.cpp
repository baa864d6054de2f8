/*
 * Connects to SAP HANA over ODBC or JDBC and adapts the connection to the views its relation
 * reads. ConnectImpl opens the protocol, removes invalid variables, then sends a visitor through
 * the relation, which asks the server about tables by way of CheckAnalyticView. The views found go
 * into two sets that ConnectImpl clears and LoadMetadata reads to give columns their captions and
 * roles. An analytic view also switches the dialect. Variables live both as objects and as XML in
 * an attribute, and SetVariables keeps these two and the relation that carries the values in step.
 */
#include "connectors/hana/HanaConnection.h"

#include "connectors/frame/CapabilitySetting.h"
#include "connectors/frame/JDBCChoice.h"
#include "connectors/hana/HanaDialect.h"
#include "connectors/hana/HanaProtocolHelpers.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DatabaseVariableHelpers.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corquery/QueryFunctionTransformDBVariables.h"
#include "platform/corsys/TFormatString.h"

namespace {

namespace Attrs = DataConnectionAttrs;

// The schema HANA puts activated views in: assumed for a one-part table name, and the one a public
// synonym has to lead to.
constexpr const char16_t *kBicSchema = u"_SYS_BIC";
constexpr std::uint32_t kConnectFailureText = 869862986;
constexpr std::uint32_t kDriverVersionText = 756769663;
constexpr std::uint32_t kInstallDriverText = 173353000;
constexpr std::uint32_t kSAMLAssertionMissingText = 1078721556;

constexpr int kCapabilityProtocolImpersonation = 0;
constexpr int kCapabilityUseJDBC = 14;
constexpr int kCapabilityAggregateMeasures = 50;
constexpr int kCapabilityFoundView = 70;
constexpr int kCapabilitySubqueries = 135;
constexpr int kCapabilityDetectViews = 299;
constexpr int kCapabilityNoCaptions = 301;
constexpr int kCapabilityVariableDescriptions = 305;

// The constructor's capabilities, in order; 14 follows the JDBC choice.
constexpr CapabilitySetting kCapabilitiesBeforeJDBC[] = {{11, true}, {26, true}, {27, true}};
constexpr CapabilitySetting kCapabilitiesAfterJDBC[] = {{60, false}, {28, true}, {34, true}, {45, true}, {52, true},
    {54, false}, {53, false}, {63, true}, {64, true}, {66, true}, {67, true}, {73, true}, {77, false}, {78, false},
    {79, false}, {17, false}, {20, true}, {19, true}, {58, true}, {21, true}, {135, true}, {299, true}, {301, false},
    {51, true}, {6, true}, {70, false}};

constexpr int kConnectionCustomizableCapabilities[] = {14, 149, 150, 157, 158, 159, 160, 161, 169, 164, 168, 213, 211,
    214, 215, 216, 220, 221, 222, 224, 225, 226, 227, 240, 45, 53, 54, 135, 137, 58, 139, 141, 62, 64, 66, 67, 73, 75,
    143, 144, 142, 76, 26, 27, 146, 147, 21, 299, 301, 305};

// A null protocol passes through the cast as null, and so does one of another class, so callers
// need a single test.
const ProtocolBase *AsProtocolBase(const IProtocol *protocol)
{
    return dynamic_cast<const ProtocolBase *>(protocol);
}

Protocol &AsProtocol(IProtocol &protocol)
{
    auto *hana = dynamic_cast<Protocol *>(&protocol);
    if (!hana)
        throw CorvaneException(TString(u"Cannot get protocol"));
    return *hana;
}

void LogLine(const char16_t *function, const TString &text, TLog::Severity severity = TLog::Information)
{
    LogMessage(severity, TString(function) + text);
}

} // namespace

// Walks a relation for its "_SYS_BIC" views, asking the connection of each table it has not met.
// Custom SQL read after a view hides it: what the query reads cannot be told.
class SQLRelationAnalyticViewFilter : public SQLRelationVisitorImpl
{
public:
    // Points into the connection's own sets, so what one walk learns serves later walks until the
    // next connect clears them. The filter must not outlive the connection.
    explicit SQLRelationAnalyticViewFilter(HanaConnection &connection)
        : m_viewTables(&connection.m_viewTables)
        , m_analyticViewTables(&connection.m_analyticViewTables)
        , m_connection(&connection)
    { }

    void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) override
    {
        // A relation with a subquery object is walked through its FROM and keeps the flags found
        // so far; one without it is custom SQL, which resets them. The reset leaves the sets
        // alone, and a view met afterwards raises the flags again.
        const RefCntPtr<SQLSubquery> &subquery = relation.GetSubquery();
        if (subquery) {
            if (subquery->GetFrom())
                subquery->GetFrom()->Accept(*this);
            return;
        }
        m_foundView = false;
        m_foundAnalyticView = false;
    }
    void VisitSQLTableRelation(const SQLTableRelation &relation) override
    {
        const QualifiedName &name = relation.GetTableName();
        // A known view costs no server query. Only views are remembered: a table that is none is
        // asked about again at the next visit.
        if (m_viewTables->count(name) != 0) {
            m_foundView = true;
            if (m_analyticViewTables->count(name) != 0)
                m_foundAnalyticView = true;
            return;
        }
        // 1 is an analytic view and 2 another kind of view. 0 covers plain tables, names of an
        // unfit shape and failed queries alike, so a failure counts as no view.
        const int answer = m_connection->CheckAnalyticView(name);
        if (answer != 1 && answer != 2)
            return;
        m_viewTables->insert(name);
        m_foundView = true;
        if (answer == 1) {
            m_analyticViewTables->insert(name);
            m_foundAnalyticView = true;
        }
    }

    bool m_foundView = false;
    bool m_foundAnalyticView = false;

private:
    std::set<QualifiedName> *m_viewTables;
    std::set<QualifiedName> *m_analyticViewTables;
    HanaConnection *m_connection;
};

HanaConnection::HanaConnection(const AttributeMap &attributes)
    : SQLConnection(attributes, HanaDialect::Singleton(), false)
{
    SetConnectionAttribute(Attrs::attrClass, HanaConstants::valueClassAttr);
    for (const CapabilitySetting &value : kCapabilitiesBeforeJDBC)
        SetCapability(value.capability, value.on);
    SetCapability(kCapabilityUseJDBC, UseJDBC());
    for (const CapabilitySetting &value : kCapabilitiesAfterJDBC)
        SetCapability(value.capability, value.on);
    // A copy is edited and handed back whole; an absent or empty schema gets the default, a given
    // one stays.
    AttributeMap info = GetConnectionInfo();
    if (LookupString(info, Attrs::attrSchema).empty())
        info[Attrs::attrSchema] = HanaConstants::valueDefaultSchema;
    UpdateConnectionInfo(info);
}

// The variables are copied into a collection of the clone's own, so the two connections do not
// share one. The view sets are not copied: a clone starts with empty ones and fills them itself.
HanaConnection::HanaConnection(const HanaConnection &other)
    : SQLConnection(other)
    , m_variables(other.m_variables ? DBVariablesDataModelBuilder::CopyVariables(*other.m_variables) : nullptr)
{ }

const BaseDialect *HanaConnection::GetDialectForVersion(const VersionNumber &)
{
    return HanaDialect::Singleton();
}

AttributeMap HanaConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    // Remembered before the extraction and restored after it, so the caller's map keeps the mode
    // whatever the platform call removes. An empty mode is not added.
    const TString mode = LookupString(attributes, Attrs::attrWorkgroupAuthMode);
    AttributeMap result = ValidatingConnector::ExtractUnknownKeychainAttributes(attributes);
    if (!mode.empty())
        attributes[Attrs::attrWorkgroupAuthMode] = mode;
    return result;
}

bool HanaConnection::UseJDBC()
{
    return ShouldUseJDBC(TString(HanaConstants::valueClassAttr));
}

// The steps depend on their order. The view sets are emptied first, so that answers from an
// earlier session are asked for again. The variables take their description setting before the
// protocol opens, and invalid ones go before the prompt is validated. The view check comes last:
// it queries through the held protocol and decides the dialect.
ProtocolRef HanaConnection::ConnectImpl(bool reconnect)
{
    m_viewTables.clear();
    m_analyticViewTables.clear();
    m_populateCustomizations = true;

    // On by default, but only where neither a customisation nor an earlier setting has spoken, so
    // an explicit off survives a reconnect.
    if (!IsCapabilityCustomized(kCapabilityVariableDescriptions) &&
        GetCapabilities().count(kCapabilityVariableDescriptions) == 0)
        SetCapability(kCapabilityVariableDescriptions, true);
    const bool overrideDescription = HasCapability(kCapabilityVariableDescriptions);
    const DBVariablesRef &variables = GetVariables();
    if (variables && variables->GetVariableCount() > 0)
        m_variables = DBVariablesDataModelBuilder::SetOverrideDescription(*variables, overrideDescription);

    try {
        // Held as the open protocol while the steps below read the server through it.
        HoldProtocol(SQLConnection::ConnectImpl(reconnect));
        LogMessage(TLog::Information,
            TFormatString(u"Connected to Hana version \"%1\", recognized as \"%2\"")
                .arg(GetServerVersionString())
                .arg(GetServerVersion().GetAsString()));
        const ProtocolBase *protocol = AsProtocolBase(GetProtocolIfAvailable());
        if (protocol && protocol->HasCapability(kCapabilityProtocolImpersonation))
            SetCapability(kCapabilityProtocolImpersonation, true);
        DatabaseVariableHelpers::RemoveInvalidVariables(*this, m_invalidVariablesFlag, true, true);
        ValidateConnectPrompt();

        const RefCntPtr<SQLRelation> relation = GetRelation();
        // Each connect starts from the plain dialect, so a relation that no longer reads an
        // analytic view loses the analytic one.
        const SQLDialect *dialect = HanaDialect::Singleton();
        if (relation && HasCapability(kCapabilityDetectViews)) {
            const auto [foundView, foundAnalyticView] = FilterAnalyticViews(*relation);
            if (foundView)
                SetCapability(kCapabilityFoundView, true);
            if (foundAnalyticView) {
                // Capability 50 yields to a customisation; 135, turned off next, does not.
                if (!IsCapabilityCustomized(kCapabilityAggregateMeasures))
                    SetCapability(kCapabilityAggregateMeasures, true);
                SetCapability(kCapabilitySubqueries, false);
                dialect = HanaAnalyticDialect::Singleton();
            }
        }
        SetDialect(dialect, ReplaceDialect);
    } catch (DataSourceException &failure) {
        // A protocol of a failed connect must serve nobody: its pool closes it.
        DropProtocol();
        // The failure is caught by reference, so the check can put its message at the front of the
        // exception before the rethrow adds the text with the server name. This handler has to
        // stand before the one for CorvaneException, the base class, which would otherwise take
        // the exception and skip the check.
        if (GetConnectionAttribute(Attrs::attrAuthentication) == HanaConstants::valueAuthIntegrated)
            CheckIntegratedAuthenticationDriver(failure);
        RethrowConnectException(LookupTFmtStr(kConnectFailureText).arg(GetServerName()));
    } catch (const CorvaneException &) {
        DropProtocol();
        RethrowConnectException(LookupTFmtStr(kConnectFailureText).arg(GetServerName()));
    } catch (...) {
        // Exceptions outside the CorvaneException family leave without added text, but the
        // protocol is dropped for them too.
        DropProtocol();
        throw;
    }
    return ReleaseProtocol();
}

void HanaConnection::CheckIntegratedAuthenticationDriver(CorvaneException &failure) const
{
    // On a server that impersonates by SAML, an empty password attribute means that the assertion
    // is missing; this is reported before any driver version is looked at.
    if (GetConnectionAttribute(Attrs::attrWorkgroupAuthMode) ==
            DataConnectionAuthentication::valueAuthModeSAMLImpersonateClient &&
        AppConfig::GetInstance().IsServer() && GetConnectionAttribute(Attrs::attrPassword).empty())
        DataConnectionAuthentication::ThrowImpersonationError(kSAMLAssertionMissingText, 10);
    const auto [driver, bitness] = HanaProtocol::LocateDriver();
    VersionNumber version(0, 0, 0);
    ODBCProtocol::GetDriverVersion(driver, version, VersionNumber(0, 0, 0), bitness);
    // Also the way out for a version that could not be read, which stays 0.0.0. Version 1.0.60
    // goes on and gets the error; 1.0.87 gets it on a server (minimum 1.0.90) but not elsewhere
    // (minimum 1.0.85).
    if (version < VersionNumber(1, 0, 10))
        return;
    const VersionNumber minimum =
        AppConfig::GetInstance().IsServer() ? VersionNumber(1, 0, 90) : VersionNumber(1, 0, 85);
    if (version < minimum)
        StackDriverVersionError(failure, minimum, version);
}

void HanaConnection::StackDriverVersionError(
    CorvaneException &failure, const VersionNumber &minimum, const VersionNumber &installed) const
{
    failure.StackMessageFront(LookupTFmtStr(kDriverVersionText)
                                  .arg(minimum.GetNumbersAsString())
                                  .arg(LookupTStr(kInstallDriverText))
                                  .arg(GetConnectionAttribute(Attrs::attrServer))
                                  .arg(installed.GetNumbersAsString()));
    LogMessage(TLog::Error,
        TFormatString(u"SAP Hana integrated authentication requires a minimum driver version of %1.")
            .arg(minimum.GetNumbersAsString()));
}

const DBVariablesRef &HanaConnection::GetVariables() const
{
    // Parses the attribute's XML on first need and keeps the result; without the attribute the
    // answer stays null. The returned reference is to the member, so it changes under a caller
    // that then calls SetVariables.
    if (!m_variables && GetConnectionAttributes().count(Attrs::attrDatabaseVariables) != 0)
        m_variables = DBVariablesDataModelBuilder::FromXMLString(GetConnectionAttribute(Attrs::attrDatabaseVariables));
    return m_variables;
}

void HanaConnection::SetVariables(DBVariablesRef variables)
{
    // The attribute follows the member: a null collection removes it, since GetVariables would
    // otherwise parse the old XML and bring the variables back.
    m_variables = variables;
    if (variables)
        SetConnectionAttribute(
            Attrs::attrDatabaseVariables, DBVariablesDataModelBuilder::ToXMLString(*variables, false));
    else
        RemoveConnectionAttribute(Attrs::attrDatabaseVariables);
    SQLConnection::SetVariables(variables);
    if (!variables || variables->GetVariableCount() == 0)
        return;
    // The relation carries the values so that reads with other values are other relations; the
    // clone must not lose the names the relation model gave.
    RelationNames names = GetRelationNames();
    SQLConnection::SetRelation(
        DBVariableRelationCloner::Clone(TString(HanaConstants::valueClassAttr), *variables, GetRelation()));
    SetRelationNames(std::move(names));
}

// Null means that there are no variables or no relation; a collection, perhaps empty, means that
// the relation was searched. With variables on "A" and "B" and a relation that reads only "A",
// just those on "A" are returned.
DBVariablesRef HanaConnection::GetVariablesForRelation() const
{
    const DBVariablesRef &held = GetVariables();
    if (!held || held->GetVariableCount() == 0)
        return nullptr;
    const RefCntPtr<SQLRelation> relation = GetRelation();
    if (!relation)
        return nullptr;
    std::set<TString> aliases;
    ForEachReadRelation(*relation, [&aliases](const SQLRelation &read) { aliases.insert(read.GetName()); });
    DBVariablesRef inUse = MakeNewVariablesCollection();
    for (const DBVariableRef &variable : held->GetVariables()) {
        // A relation name that is no text counts as empty, so such a variable is kept only when a
        // relation read has an empty name too.
        const DataValue name = variable->GetAttribute(TString(XMLTokens::attrDBVarRelationName));
        const TString *text = name.GetStringIfText();
        if (aliases.count(text ? *text : TString()) != 0)
            inUse->AddVariable(variable);
    }
    return inUse;
}

void HanaConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = HanaProtocolDispatcher::ListAllowableCustomizations(GetConnectionInfo());
}

void HanaConnection::SetAllowableCustomizations()
{
    SQLConnection::SetAllowableCustomizations();
    for (int capability : kConnectionCustomizableCapabilities)
        AddCustomizableCapability(capability);
}

// Writes the capability values into the customisations once per connect: ConnectImpl raises the
// flag and the end of this method lowers it, so later calls do not overwrite what was changed
// since.
void HanaConnection::PopulateCustomizations()
{
    if (!m_populateCustomizations)
        return;
    DataConnectionCustomization::Customizations &customizations = GetCustomizations();
    const DataSourceCapabilityNames *names = DataSourceCapabilityNames::Singleton();
    const ProtocolBase *protocol = nullptr;
    // A failure here is only logged; the loop then goes by the connection's own capabilities.
    try {
        protocol = AsProtocolBase(GetProtocolIfAvailable());
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Information,
            TString(u"HanaConnection::PopulateCustomizations") + u": " + failure.CollateMessagesForLog());
    }
    const std::map<int, bool> &capabilities = GetCapabilities();
    for (int capability : GetCustomizableCapabilities()) {
        if (!names->HasName(capability))
            continue;
        // These two are written only when they have an entry that says off; an unset or
        // switched-on one is passed over.
        if (capability == kCapabilityAggregateMeasures || capability == kCapabilityVariableDescriptions) {
            const auto found = capabilities.find(capability);
            if (found == capabilities.end() || found->second)
                continue;
        }
        // Yes when either side has the capability. The protocol is first asked whether it has a
        // value at all, so one it does not define counts as no.
        const bool value = HasCapability(capability) ||
            (protocol && protocol->GetCapability(capability).has_value() && protocol->HasCapability(capability));
        customizations[names->GetName(capability)] = value ? Attrs::valueYesAttr : Attrs::valueNoAttr;
    }
    m_populateCustomizations = false;
}

void HanaConnection::LoadMetadata(std::list<MetadataRecord> &records)
{
    SQLConnection::LoadMetadata(records);
    AnnotateViewMetadata(records);
}

void HanaConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    collation = GetBinaryCollation();
}

RefCntPtr<DataConnection> HanaConnection::CloneImpl() const
{
    return new HanaConnection(*this);
}

int HanaConnection::CheckAnalyticView(const QualifiedName &table)
{
    std::set<QualifiedName> checking;
    return CheckAnalyticView(table, checking);
}

// Asks the server for the view type and, finding none, follows a public synonym into "_SYS_BIC".
// "SALES" is looked up as "_SYS_BIC"."SALES"; when that has no type and the synonym SALES leads to
// "_SYS_BIC"."pkg/SALES", that name is checked next. A synonym into another schema ends the search
// with 0.
int HanaConnection::CheckAnalyticView(const QualifiedName &table, std::set<QualifiedName> &checking)
{
    constexpr const char16_t *function = u"HanaConnection::CheckAnalyticView";
    if (!HasCapability(kCapabilityDetectViews))
        return 0;
    std::vector<TString> parts = table.GetComponents();
    if (parts.size() == 1)
        parts.insert(parts.begin(), TString(kBicSchema));
    if (parts.size() != 2 || parts[1].empty())
        return 0;
    const QualifiedName name(parts);
    // A synonym chain that comes back to a name being checked ends here.
    if (!checking.insert(name).second)
        return 0;
    const TString &schema = parts[0];
    const TString &viewName = parts[1];
    LogLine(function, TString(u": Determining if this connection is using an analytic view."));
    try {
        if (!GetProtocol())
            throw CorvaneException(TString(u"Cannot get protocol"));
        const AttributeMap attributes = {{Attrs::attrTablename, viewName}, {Attrs::attrSchema, schema}};
        const RefCntPtr<TupleSource> rows = HanaProtocolHelpers::QueryViewType(AsProtocol(*GetProtocol()), attributes);
        if (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            const TString *type = row->GetValueCount() > 0 ? row->GetDataValue(0).GetStringIfText() : nullptr;
            if (type) {
                LogLine(function, TFormatString(u": Detected an analytic view of type %1").arg(*type));
                return *type == u"OLAP" ? 1 : 2;
            }
        }
    } catch (const CorvaneException &) {
        // A failed type query does not fail the connect: the table counts as no view, and the
        // synonym is not tried.
        LogLine(function, TString(u": Warning: Unable to determine if the table is an analytic view."), TLog::Warning);
        return 0;
    }
    if (GetProtocol()) {
        TString mappedSchema, mappedObject;
        if (HanaProtocolHelpers::MapPublicSynonym(AsProtocol(*GetProtocol()), viewName, mappedSchema, mappedObject) &&
            mappedSchema == kBicSchema)
            return CheckAnalyticView(QualifiedName({mappedSchema, mappedObject}), checking);
    }
    LogLine(function, TString(u": Did not detect an analytic view."));
    return 0;
}

std::pair<bool, bool> HanaConnection::FilterAnalyticViews(const SQLRelation &relation)
{
    SQLRelationAnalyticViewFilter filter(*this);
    // The walk has a side effect: it adds the views it meets to the connection's sets, and
    // AnnotateViewMetadata depends on that when it reads them next.
    relation.Accept(filter);
    return {filter.m_foundView, filter.m_foundAnalyticView};
}

void HanaConnection::AnnotateViewMetadata(std::list<MetadataRecord> &records)
{
    const RefCntPtr<SQLRelation> relation = GetRelation();
    if (!relation || !HasCapability(kCapabilityDetectViews))
        return;
    if (!FilterAnalyticViews(*relation).first)
        return;
    ColumnConfigDataByView maps;
    // Keyed by the name as the relation writes it, because a column finds its view through the
    // alias and that same name.
    for (const QualifiedName &name : m_viewTables) {
        if (name.GetCount() == 1 || name.GetCount() == 2)
            maps.emplace(name, RetrieveColumnConfigData(name));
    }
    // Relation alias to the table it names.
    std::map<TString, QualifiedName> aliases;
    ForEachReadRelation(*relation, [&aliases](const SQLRelation &read) {
        if (const auto *table = dynamic_cast<const SQLTableRelation *>(&read))
            aliases.emplace(table->GetName(), table->GetTableName());
    });
    for (MetadataRecord &record : records) {
        if (record.GetClass() != MetadataRecordClass::Column)
            continue;
        // A column's parent is the alias, not the table: for "SALES" read as "S", the leaf "S"
        // leads to SALES and so to that view's columns.
        const auto found = aliases.find(record.GetParentName().GetLeafValue());
        if (found != aliases.end())
            ApplyColumnConfigData(found->second, maps, record);
    }
}

HanaConnection::ViewColumns HanaConnection::RetrieveColumnConfigData(const QualifiedName &view)
{
    // Filled row by row, so a failure midway still returns the columns read before it.
    ViewColumns result;
    TString schema = view.GetCount() == 1 ? TString() : view.GetComponents().front();
    TString name = view.GetLeafValue();
    try {
        if (!GetProtocol())
            throw CorvaneException(TString(u"Cannot get protocol"));
        Protocol &protocol = AsProtocol(*GetProtocol());
        // A one-part name is taken as a public synonym and has to lead into "_SYS_BIC"; otherwise
        // the result stays empty.
        if (schema.empty()) {
            TString mappedSchema, mappedObject;
            if (!HanaProtocolHelpers::MapPublicSynonym(protocol, name, mappedSchema, mappedObject))
                return result;
            schema = mappedSchema;
            name = mappedObject;
            if (schema != kBicSchema)
                return result;
        }
        const RefCntPtr<TupleSource> rows =
            HanaProtocolHelpers::QueryDimensionView(protocol, QualifiedName({schema, name}));
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            // Too few values concern the whole result, so reading stops; an unfit value further
            // down skips its own row alone.
            if (row->GetValueCount() < 4)
                break;
            const TString *column = row->GetDataValue(0).GetStringIfText();
            if (!column)
                continue;
            const DataValue &captionValue = row->GetDataValue(1);
            if (captionValue.GetDataType() != DT_STRING)
                continue;
            const TString *captionText = captionValue.GetStringIfText();
            // A caption equal to the column's name becomes empty, which ApplyColumnConfigData
            // takes as no caption to set.
            const TString caption = !captionText || *captionText == *column ? TString() : *captionText;
            const TString *dimension = row->GetDataValue(2).GetStringIfText();
            if (!dimension)
                continue;
            const DataValue &aggregator = row->GetDataValue(3);
            if (aggregator.GetDataType() != DT_INTEGER)
                continue;
            // The first row for a column wins, as emplace does not overwrite. A special aggregator
            // value is stored as 0 instead of being read as a number.
            result.emplace(*column,
                ColumnConfigData{caption, *dimension == u"[Measures]",
                    aggregator.IsSpecial() ? 0 : static_cast<int32_t>(aggregator.GetInt())});
        }
    } catch (const CorvaneException &) {
        LogLine(u"HanaConnection::RetrieveColumnConfigData",
            TFormatString(u": Warning: Unable to identify which fields are measures in the view named '%1'").arg(name),
            TLog::Warning);
    }
    return result;
}

// True means that the column is known, not that the record changed. Captions can come from any
// view in the maps; the measure mark, role and field type are set for analytic views only.
bool HanaConnection::ApplyColumnConfigData(
    const QualifiedName &table, const ColumnConfigDataByView &maps, MetadataRecord &record)
{
    const auto view = maps.find(table);
    if (view == maps.end())
        return false;
    const auto column = view->second.find(record.GetRemoteName());
    if (column == view->second.end())
        return false;
    const ColumnConfigData &info = column->second;
    if (!HasCapability(kCapabilityNoCaptions) && !info.caption.empty())
        record.SetServerCaption(info.caption);
    if (m_analyticViewTables.count(table) == 0)
        return true;
    if (info.isMeasure) {
        record.SetAttribute(TString(MetadataRecordAttributes::attrMeasureRequiresAggregation), DataValue(true));
        return true;
    }
    // Only columns that are not measures arrive here. Numbers get an explicit role and dates an
    // explicit field type; other types keep what the record has.
    switch (record.GetLocalType()) {
    case DT_INTEGER:
    case DT_REAL:
        record.SetAttribute(TString(XMLTokens::attrRole), DataValue(int64_t(0)));
        break;
    case DT_DATETIME:
    case DT_DATE:
        record.SetAttribute(TString(XMLTokens::attrFieldType), DataValue(int64_t(0)));
        break;
    default:
        break;
    }
    return true;
}

TString HanaConnection::FormatFromClause(const TString &table, const TString &alias) const
{
    const DBVariablesRef &variables = GetVariables();
    if (!variables || variables->GetVariableCount() == 0)
        return SQLConnection::FormatFromClause(table, alias);
    // The clause with variables is a method of HanaDialect, so a dialect of another class stops at
    // the check.
    const auto *dialect = dynamic_cast<const HanaDialect *>(GetDialect());
    COR_CHECK(dialect);
    const TString clause = dialect->FormatFromClauseWithVariables(alias, table, variables);
    return dialect->JoinFromClause(table, clause, alias);
}

void HanaConnection::FormatQueryFunction(SQLQuery &query, RefCntPtr<QueryFunction> function,
    const QueryTableSpace &tableSpace, RefCntPtr<ProtocolState> state, const QualifiedName &name) const
{
    const DBVariablesRef &variables = GetVariables();
    // The transform has to come first, since the base class then formats the function into the
    // query.
    if (variables && variables->GetVariableCount() > 0)
        function = QueryFunctionTransformDBVariables(tableSpace, variables)(*function);
    SQLConnection::FormatQueryFunction(query, std::move(function), tableSpace, std::move(state), name);
}

bool HanaConnection::UpdateTableAlias(const TString &oldAlias, const TString &newAlias)
{
    const DBVariablesRef &variables = GetVariables();
    if (!variables)
        return false;
    // The new collection is complete before SetVariables replaces the member that the reference
    // names. Going through the setter also renews the attribute and the relation.
    SetVariables(DBVariablesDataModelBuilder::UpdateTableAliases(*variables, oldAlias, newAlias));
    return true;
}

bool HanaProtocolDispatcher::UseJDBC(const AttributeMap &)
{
    // The attributes have no say here; the process-wide options alone decide.
    return HanaConnection::UseJDBC();
}

std::set<TString> HanaProtocolDispatcher::ListAllowableCustomizations(const AttributeMap &)
{
    // Read at each call, so the list is that of the protocol class the options choose now.
    if (HanaConnection::UseJDBC())
        return HanaJDBCProtocol::ListAllowableCustomizations();
    return HanaProtocol::ListAllowableCustomizations();
}
