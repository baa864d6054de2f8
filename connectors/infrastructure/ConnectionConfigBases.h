#pragma once

#include "platform/cordata/DataSource.h"
#include "platform/cordata/RelationalDSConnectionConfig.h"

#include <memory>

// The shared bases of the Hive-family and MySQL-family configurations. Each family class names its
// connection class (left abstract here) and is a row of the configuration table on its base.

// Schemas without databases, signed in as the Hive drivers sign in. The SSL check box comes with the
// newer Hive connection string (feature 963991117), read on each call.
class HiveConnectionConfig : public RelationalDSConnectionConfig
{
public:
    HiveConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~HiveConnectionConfig() override;

    AuthenticationEnums::Mode GetAuthenticationMode() const override;
    // A connection signed in with a user name, with or without a password, or over SSL asks for its
    // credentials again; Kerberos and no sign-in ask nothing.
    AuthenticationEnums::ReconnectMode GetReconnectAuthMode() const override;
    // A user name alone hides the password field of that prompt.
    AttributeMap GetReconnectAuthParams() const override;
    TString GetDefaultPort() const override;
    bool ShowPortPrompt() const override { return true; }
    bool ShowSSLCheckbox() const override;
    bool ShowImportSSLCertLabel() const override { return false; }
};

// A database that fails to connect is dropped for the next try; joins across databases are never
// offered.
class MySQLBaseConnectionConfig : public RelationalDSConnectionConfig
{
public:
    MySQLBaseConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~MySQLBaseConnectionConfig() override;

    AuthenticationEnums::Mode GetAuthenticationMode() const override;
    TString GetDefaultPort() const override;
    bool ShowPortPrompt() const override { return true; }
    bool ShowSSLCheckbox() const override { return true; }
    bool ShowImportSSLCertLabel() const override { return true; }
    bool SSLRequiresCertificate() const override { return true; }
    TString ValueForProperty(const TString &table, const TString &property) override;
};
