#pragma once

#include "connectors/infrastructure/ConnectionConfigTable.h"
#include "connectors/infrastructure/TableConnectionConfig.h"
#include "platform/cordata/IBigQueryConnectionConfig.h"

#include <unordered_map>
#include <vector>

// The BigQuery dialog: the project is the database, the dataset the schema and the billing
// project (the execution catalog) the warehouse. The project and billing-project lists are asked of
// the connector once and kept; a connection through the ODBC driver also carries its OAuth values
// and a data-source description in its connect-string extras, kept in step with every choice.
class BigQueryConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kBigQuery, IBigQueryConnectionConfig>
{
public:
    BigQueryConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    // The copies of the OAuth secrets are wiped.
    ~BigQueryConnectionConfig() override;

    // The project list is asked again; the server, the extras and the sign-in flag are filled in.
    void Init(RefCntPtr<DSConnectorParams> params) override;
    bool ShouldEnumerateSchemas() const override { return !DatabaseName().empty(); }
    bool ShouldEnumerateTables() const override { return !DatabaseName().empty() && !SchemaName().empty(); }
    // The billing projects, asked once (an empty answer is asked again); 1 when not connected.
    ErrorCode EnumerateWarehouses(std::vector<TString> &names) override;
    // The projects, ignoring case in order, asked again after Init and ClearDatabaseCache. A
    // failure, or a project without a name or catalog, leaves the list kept as it was.
    ErrorCode EnumerateDatabases(std::vector<TString> &names) override;
    TString DatabaseName() const override;
    // A project never listed is taken with itself as catalog and probed through the connection; a
    // probe that fails forgets it again, so the next choice of it is probed again.
    void SetDatabaseName(AttributeMap &attributes, const TString &name) override;
    // The billing project whose catalog the connection names, else that catalog itself.
    TString WarehouseName() const override;
    void SetWarehouseName(AttributeMap &attributes, const TString &name) override;
    void SetSchemaName(AttributeMap &attributes, const TString &name) override;
    void ClearDatabaseCache() override;

    TString GetBigQueryLabel1() const override;
    TString GetBigQueryLabel2() const override;
    TString GetBigQueryLabel3() const override;
    void SetBQLDialect(AttributeMap &attributes, bool legacy) override;
    bool IsBQLDialect() const override;

private:
    // Project name → catalog, and the extras' key → value.
    using TextMap = std::unordered_map<TString, TString>;

    // The ODBC path's extras follow the attributes: the OAuth values, the project's catalogs and
    // the description. Nothing changes on the web interface's path.
    void UpdateODBCAttributes(AttributeMap &attributes);
    // The three OAuth attributes, each checked before any is copied.
    void CopyOAuthAttributes(const AttributeMap &attributes);
    void SetExtra(const TString &key, const TString &value);
    TString FormatODBCExtras() const;

    TextMap m_odbcExtras;
    TextMap m_projects;
    bool m_projectsStale = true;
    std::vector<TString> m_billingProjects;
};
