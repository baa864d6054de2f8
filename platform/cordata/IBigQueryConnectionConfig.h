#pragma once

#include "platform/cordata/RelationalDSConnectionConfig.h"

// The configuration of a BigQuery connection: what the BigQuery dialog asks beyond the relational
// questions (its three explanatory texts and the SQL the connection writes).
class IBigQueryConnectionConfig : public RelationalDSConnectionConfig
{
public:
    IBigQueryConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~IBigQueryConnectionConfig() override;

    virtual TString GetBigQueryLabel1() const = 0;
    virtual TString GetBigQueryLabel2() const = 0;
    virtual TString GetBigQueryLabel3() const = 0;
    // Writes into the attributes whether the connection writes the legacy SQL (true) or the
    // standard one.
    virtual void SetBQLDialect(AttributeMap &attributes, bool legacy) = 0;
    virtual bool IsBQLDialect() const = 0;
};
