/*
 * Keeps a BigQuery connection's attributes, its project lists and its ODBC connect-string extras
 * in agreement. The attributes come in through Init and the setters; on the ODBC path
 * UpdateODBCAttributes then derives the catalogs from m_projects and rebuilds the extras from
 * m_odbcExtras. m_projects maps names to catalogs and is shared by the project and billing-project
 * methods, so it has to hold a project before the attributes are derived from it. The lists come
 * from BigQueryProtocolDispatcher and are checked before they are kept.
 */
#include "connectors/infrastructure/BigQueryConnectionConfig.h"

#include "connectors/infrastructure/BigQueryProtocolDispatcher.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace {

constexpr const char16_t *kDescriptionKey = u"Description";
constexpr const char16_t *kDescription = u"Sample Simba BigQuery DSN";
// Besides ';' and braces: '=' in a value would read as the start of another key to some drivers.
constexpr const char16_t *kBracedInValues = u"=";

void WipeAll(std::vector<TString> &texts)
{
    for (TString &text : texts)
        ConnectionSecrets::Wipe(text);
}

bool CaseInsensitiveLess(const TString &left, const TString &right)
{
    // Compares upper-cased copies, so "alpha" sorts before "Beta", which a plain comparison would
    // put first. Names that differ only in case count as equal, and std::sort leaves their
    // relative order open.
    return left.toUpper() < right.toUpper();
}

// A list entry the dialog could not show or a query could not use; the text names neither value.
void CheckProjects(const BigQueryProtocolHelpers::ProjectMap &projects, const char16_t *list)
{
    for (const auto &[name, catalog] : projects) {
        if (name.empty() || catalog.empty())
            throw DataSourceException(
                TFormatString(u"The BigQuery %1 list holds a project without a name or catalog.").arg(list));
    }
}

} // namespace

BigQueryConnectionConfig::BigQueryConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : TableConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{ }

BigQueryConnectionConfig::~BigQueryConnectionConfig()
{
    for (auto &extra : m_odbcExtras)
        ConnectionSecrets::Wipe(extra.second);
}

void BigQueryConnectionConfig::Init(RefCntPtr<DSConnectorParams> params)
{
    // The base has to take in the parameters first, since the attributes are read back from it
    // just below. They are then changed in a local copy and stored at the end, so an exception
    // from UpdateODBCAttributes leaves the stored ones untouched.
    TableConnectionConfig::Init(std::move(params));
    m_projectsStale = true;
    AttributeMap attributes = GetConnectionAttributes();
    if (LookupString(attributes, DataConnectionAttrs::attrServer).empty())
        attributes[DataConnectionAttrs::attrServer] = BigQueryConstants::valueServerAttr;
    UpdateODBCAttributes(attributes);
    attributes[DataConnectionAttrs::attrAuthentication] = DataConnectionAttrs::valueYesAttr;
    SetInitialConnectionAttributes(attributes);
}

DSConnectionConfig::ErrorCode BigQueryConnectionConfig::EnumerateWarehouses(std::vector<TString> &names)
{
    // A kept list is returned before the connection is checked, so it is available even when not
    // connected.
    if (!m_billingProjects.empty()) {
        names = m_billingProjects;
        return ErrorCodeDone;
    }
    names.clear();
    if (!IsConnected())
        return ErrorCodeNotConnected;
    BigQueryProtocolHelpers::ProjectMap billable;
    BigQueryProtocolDispatcher::EnumerateBillableProjects(GetConnectionAttributes(), billable);
    // Checked before anything is copied, so a bad entry throws with names empty and nothing kept.
    CheckProjects(billable, u"billing project");
    for (const auto &project : billable)
        names.push_back(project.first);
    m_billingProjects = names;
    return ErrorCodeDone;
}

DSConnectionConfig::ErrorCode BigQueryConnectionConfig::EnumerateDatabases(std::vector<TString> &names)
{
    // The stale flag forces a new request after Init although the old entries are still there;
    // until it succeeds, lookups by name go on using them.
    if (m_projects.empty() || m_projectsStale) {
        // Filled apart, so that a failure keeps the list as it was.
        BigQueryProtocolHelpers::ProjectMap projects;
        BigQueryProtocolDispatcher::EnumerateProjects(GetConnectionAttributes(), projects);
        CheckProjects(projects, u"project");
        m_projects.swap(projects);
        m_projectsStale = false;
    }
    names.clear();
    for (const auto &project : m_projects)
        names.push_back(project.first);
    // m_projects is an unordered map, so the names have to be sorted on each call.
    std::sort(names.begin(), names.end(), &CaseInsensitiveLess);
    return ErrorCodeDone;
}

TString BigQueryConnectionConfig::DatabaseName() const
{
    return GetConnectionAttribute(GAConstants::ATTR_PROJECT);
}

void BigQueryConnectionConfig::SetDatabaseName(AttributeMap &attributes, const TString &name)
{
    // emplace leaves an existing entry alone: a listed project keeps its real catalog, while an
    // unlisted "sales" gets the catalog "sales". The entry must exist before UpdateODBCAttributes
    // runs, which would otherwise fall back to the default catalog.
    const bool isNew = m_projects.emplace(name, name).second;
    try {
        attributes[GAConstants::ATTR_PROJECT] = name;
        attributes[GAConstants::STR_CATALOG] = m_projects.at(name);
        // The schema belonged to the previous project and means nothing in the new one; the cached
        // schemas and tables are dropped below for the same reason.
        attributes.erase(DataConnectionAttrs::attrSchema);
        UpdateODBCAttributes(attributes);
    } catch (...) {
        // Kept, a project whose choice failed would later be taken without its probe.
        if (isNew)
            m_projects.erase(name);
        throw;
    }
    ClearSchemaCache();
    ClearTableCache();
    if (!isNew)
        return;
    // A project typed, never listed: the connection must be able to read it.
    try {
        const RefCntPtr<DataConnection> connection = GetDataConnection();
        // With no connection or no protocol there is nothing to probe with, and the project stays
        // accepted.
        if (!connection)
            return;
        const RefCntPtr<IProtocol> protocol = connection->GetProtocol().Get();
        // The count itself is not used; the call serves to fail if the project cannot be read.
        if (protocol)
            protocol->CountSchemas(attributes);
    } catch (...) {
        // Forgotten before the rethrow, since nothing after that call would run.
        m_projects.erase(name);
        StackExceptionAndRethrow(LookupTFmtStr(1096691448).arg(name));
    }
}

TString BigQueryConnectionConfig::WarehouseName() const
{
    const TString catalog = GetConnectionAttribute(GAConstants::STR_EXEC_CATALOG);
    if (catalog.empty())
        return catalog;
    // Searches by value, because the attribute holds the catalog while the map is keyed by name.
    // With the entry "Sales" to "sales-1", the attribute "sales-1" gives "Sales"; an unlisted
    // catalog is returned unchanged.
    const auto project = std::find_if(
        m_projects.begin(), m_projects.end(), [&catalog](const auto &entry) { return entry.second == catalog; });
    return project != m_projects.end() ? project->first : catalog;
}

void BigQueryConnectionConfig::SetWarehouseName(AttributeMap &attributes, const TString &name)
{
    const auto project = m_projects.find(name);
    // The inverse of WarehouseName. A name missing from m_projects leaves the attribute as it was.
    if (project != m_projects.end())
        attributes[GAConstants::STR_EXEC_CATALOG] = project->second;
}

void BigQueryConnectionConfig::SetSchemaName(AttributeMap &attributes, const TString &name)
{
    attributes[DataConnectionAttrs::attrSchema] = name;
    UpdateODBCAttributes(attributes);
    TableConnectionConfig::SetSchemaName(attributes, name);
}

void BigQueryConnectionConfig::ClearDatabaseCache()
{
    TableConnectionConfig::ClearDatabaseCache();
    // An empty map is enough to make EnumerateDatabases ask again, so the stale flag is not
    // needed. Typed projects go too and are probed anew when next chosen.
    m_projects.clear();
}

TString BigQueryConnectionConfig::GetBigQueryLabel1() const
{
    return LookupTStr(234768553);
}

TString BigQueryConnectionConfig::GetBigQueryLabel2() const
{
    return LookupTStr(731547521);
}

TString BigQueryConnectionConfig::GetBigQueryLabel3() const
{
    return LookupTStr(1192562087);
}

void BigQueryConnectionConfig::SetBQLDialect(AttributeMap &attributes, bool legacy)
{
    attributes[BigQueryConstants::attrConnectionDialect] =
        legacy ? BigQueryConstants::valueDialectGoogleBQL : BigQueryConstants::valueDialectGoogleSQL;
}

bool BigQueryConnectionConfig::IsBQLDialect() const
{
    // Any other value, not just the one for Google SQL, reads as false.
    return GetConnectionAttribute(BigQueryConstants::attrConnectionDialect) == BigQueryConstants::valueDialectGoogleBQL;
}

void BigQueryConnectionConfig::UpdateODBCAttributes(AttributeMap &attributes)
{
    if (BigQueryProtocolHelpers::PreferNativeProtocol(attributes))
        return;
    // Runs before any attribute is changed, so a missing OAuth attribute throws with the
    // attributes and the extras as they were.
    CopyOAuthAttributes(attributes);
    const TString project = attributes[GAConstants::ATTR_PROJECT];
    // An empty or unknown project takes the other branch, with the default catalog and no
    // execution catalog.
    const auto known = project.empty() ? m_projects.end() : m_projects.find(project);
    if (known != m_projects.end()) {
        attributes[GAConstants::STR_CATALOG] = known->second;
        m_odbcExtras.erase(GAConstants::STR_EXEC_CATALOG);
        // A shared project needs an execution catalog from among the owned projects; for others it
        // is blanked, which also removes one left by an earlier choice. The new catalog is already
        // in the attributes when IsSharedProject gets them.
        attributes[GAConstants::STR_EXEC_CATALOG] = BigQueryProtocolHelpers::IsSharedProject(attributes)
            ? BigQueryProtocolHelpers::FindOwnedProject(m_projects)
            : TString();
    } else {
        attributes[GAConstants::STR_CATALOG] = GAConstants::STR_DEFAULT_CATALOG;
        attributes[GAConstants::STR_EXEC_CATALOG] = TString();
    }
    SetExtra(TString(kDescriptionKey), TString(kDescription));
    // Built before the old extras are wiped, so a failure in formatting leaves the attribute
    // intact. The swap then moves the text in without another copy of the secrets.
    TString formatted = FormatODBCExtras();
    TString &extras = attributes[ODBCConstants::attrODBCConnectStringExtras];
    ConnectionSecrets::Wipe(extras);
    extras.swap(formatted);
    ConnectionSecrets::Wipe(formatted);
}

void BigQueryConnectionConfig::CopyOAuthAttributes(const AttributeMap &attributes)
{
    // Each pair is the key in the extras, then the attribute it is read from. The client id and
    // secret change their spelling on the way; the refresh token keeps its key.
    const std::pair<const char16_t *, const char16_t *> copies[] = {
        {OAuthConstants::ATTR_REFRESH_TOKEN, OAuthConstants::ATTR_REFRESH_TOKEN},
        {GAConstants::STR_MIXEDCASE_CLIENT_ID, OAuthConstants::ATTR_CLIENT_ID},
        {GAConstants::STR_MIXEDCASE_CLIENT_SECRET, OAuthConstants::ATTR_CLIENT_SECRET}};
    for (const auto &[extra, attribute] : copies) {
        if (attributes.count(attribute) == 0)
            throw DataSourceException(
                TFormatString(u"The BigQuery connection has no %1 attribute, which its ODBC driver signs in with.")
                    .arg(attribute));
    }
    for (const auto &[extra, attribute] : copies)
        SetExtra(TString(extra), attributes.at(attribute));
}

void BigQueryConnectionConfig::SetExtra(const TString &key, const TString &value)
{
    TString &entry = m_odbcExtras[key];
    // Wiped before the assignment, which could otherwise release the old buffer with the previous
    // secret still in it.
    ConnectionSecrets::Wipe(entry);
    entry = value;
}

TString BigQueryConnectionConfig::FormatODBCExtras() const
{
    std::vector<TString> parts;
    std::size_t length = 0;
    try {
        for (const auto &[key, value] : m_odbcExtras) {
            // An attribute that is present but empty passes the check in CopyOAuthAttributes and
            // is left out here.
            if (value.empty())
                continue;
            parts.push_back(ODBCConnectString::FormatKeyValuePair(key, value, kBracedInValues, false));
            // One extra for the separator: parts of 10 and 20 characters reserve 32, and a
            // one-character separator makes use of 31.
            length += parts.back().size() + 1;
        }
    } catch (...) {
        // The parts already formatted may hold secrets, so they are wiped on the failure path as
        // well.
        WipeAll(parts);
        throw;
    }
    // Reserved whole, so that no partial copy of a secret is left behind by a reallocation.
    TString extras;
    extras.reserve(length);
    for (const TString &part : parts) {
        if (!extras.empty())
            extras += ODBCConnectStringConstants::SEP_PARAM;
        extras += part;
    }
    WipeAll(parts);
    return extras;
}
