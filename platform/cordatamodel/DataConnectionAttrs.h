#pragma once

#include "platform/corcore/XMLTokens.h"

// Names and values of connection attributes. They key the attribute maps of connections, are
// stored in data source files and travel in the data server's requests, so each lives here once.
// Keys that a driver reads as they stand (the SSL ones) use the driver's own key. A connection
// element's XML attributes become its attribute map, so names shared with the XML tokens are theirs.
namespace DataConnectionAttrs {
inline constexpr const char16_t *attrAuthType = u"auth-type";
inline constexpr const char16_t *attrAuthentication = u"authentication";
inline constexpr const char16_t *attrBigQueryFetchRows = u"bigquery-fetch-rows";
inline constexpr const char16_t *attrBigQueryLargeFetchRows = u"bigquery-large-fetch-rows";
inline constexpr const char16_t *attrBigQueryParallelFetchTasks = u"bigquery-parallel-fetch-tasks";
inline constexpr const char16_t *attrBigQueryResponseRows = u"bigquery-response-rows";
inline constexpr const char16_t *attrClass = XMLTokens::attrClass;
inline constexpr const char16_t *attrConnectionType = u"connection-type";
inline constexpr const char16_t *attrDataUpdateTime = u"data-update-time";
inline constexpr const char16_t *attrDatabase = u"database";
inline constexpr const char16_t *attrDatabaseVariables = u"database-variables";
inline constexpr const char16_t *attrDatasourceFilename = u"datasource-filename";
inline constexpr const char16_t *attrDeferConnectPromptValidation = u"defer-connect-prompt-validation";
inline constexpr const char16_t *attrDirectory = u"directory";
inline constexpr const char16_t *attrDriverBitness = u"driver-bitness";
inline constexpr const char16_t *attrExpectedDriverVersion = u"expected-driver-version";
inline constexpr const char16_t *attrFederatedConnection = u"federated-connection";
inline constexpr const char16_t *attrFederatedKeychain = u"federated-keychain";
inline constexpr const char16_t *attrFederatedKeychainKey = u"federated-keychain-key";
inline constexpr const char16_t *attrFilename = u"filename";
inline constexpr const char16_t *attrHTTPPath = u"http-path";
inline constexpr const char16_t *attrImpersonateUser = u"impersonate-user";
inline constexpr const char16_t *attrInitialSQL = u"initial-sql";
inline constexpr const char16_t *attrIsolationLevel = u"isolation-level";
// The file channel's keychain: the sealed credentials of the served definition's connections.
inline constexpr const char16_t *attrKeychain = u"keychain";
inline constexpr const char16_t *attrKerberosHost = u"kerberos-host";
inline constexpr const char16_t *attrKerberosRealm = u"kerberos-realm";
inline constexpr const char16_t *attrKerberosService = u"kerberos-service";
inline constexpr const char16_t *attrLeafConnectionName = u"leaf-connection-name";
inline constexpr const char16_t *attrMinimumDriverVersion = u"minimum-driver-version";
inline constexpr const char16_t *attrName = XMLTokens::attrName;
inline constexpr const char16_t *attrNativeQuery = u"native-query";
inline constexpr const char16_t *attrNativeODBCProtocol = u"native-odbc-protocol";
inline constexpr const char16_t *attrOrderByLimit = u"order-by-limit";
inline constexpr const char16_t *attrPassword = u"password";
inline constexpr const char16_t *attrPort = u"port";
inline constexpr const char16_t *attrProtocolCustomizations = u"protocol-customizations";
inline constexpr const char16_t *attrReferencesTransientData = u"references-transient-data";
inline constexpr const char16_t *attrReferencesUser = u"references-user";
inline constexpr const char16_t *attrRequireJDBC = u"require-jdbc";
inline constexpr const char16_t *attrSSLCert = u"sslcert";
// Also written as the driver's connection-string key, so it is the driver's own name.
inline constexpr const char16_t *attrSSLMode = u"sslmode";
inline constexpr const char16_t *attrSchema = u"schema";
inline constexpr const char16_t *attrServer = u"server";
inline constexpr const char16_t *attrServerUserId = u"server-user-id";
inline constexpr const char16_t *attrServerViewerId = u"server-viewer-id";
inline constexpr const char16_t *attrService = u"service";
inline constexpr const char16_t *attrSourceCharset = u"source-charset";
inline constexpr const char16_t *attrTablename = u"tablename";
inline constexpr const char16_t *attrThreadSession = u"thread-session";
inline constexpr const char16_t *attrTransportType = u"transport-type";
inline constexpr const char16_t *attrUseSASL = u"use-sasl";
inline constexpr const char16_t *attrUseDataset = u"use-dataset";
inline constexpr const char16_t *attrUsername = u"username";
inline constexpr const char16_t *attrWarehouse = u"warehouse";
inline constexpr const char16_t *attrWorkgroupAuthMode = u"workgroup-auth-mode";

inline constexpr const char16_t *valueYesAttr = DataSourceAttrs::valueYesAttr;
inline constexpr const char16_t *valueNoAttr = DataSourceAttrs::valueNoAttr;

// SSL modes as the drivers read them; a connection that states none gets the required mode.
inline constexpr const char16_t *valueSSLAllow = u"allow";
inline constexpr const char16_t *valueSSLPrefer = u"prefer";
inline constexpr const char16_t *valueSSLRequire = u"require";
inline constexpr const char16_t *valueSSLVerify = u"verify-full";
inline constexpr const char16_t *valueSSLDefault = valueSSLRequire;
} // namespace DataConnectionAttrs

// The layered connection class: a connection to a published data source through a channel.
namespace SQLLayeredConstants {
inline constexpr const char16_t *valueClassAttr = u"sqllayered";
inline constexpr const char16_t *valueDefaultPort = u"443";

inline constexpr const char16_t *attrChannel = u"channel";
inline constexpr const char16_t *channelFile = u"file";
inline constexpr const char16_t *channelHTTP = u"http";
inline constexpr const char16_t *channelHTTPS = u"https";
inline constexpr const char16_t *channelSyncClient = u"sync-client";

inline constexpr const char16_t *attrConnectPromptResponse = u"connect-prompt-response";
inline constexpr const char16_t *attrEncodedConnection = u"encoded-connection";
inline constexpr const char16_t *attrEncodedRelation = u"encoded-relation";
inline constexpr const char16_t *attrExtractActive = u"extract-active";
inline constexpr const char16_t *attrFastGetServerTime = u"fast-get-server-time";
inline constexpr const char16_t *attrLocalDataServer = u"local-data-server";
inline constexpr const char16_t *attrPublicAddress = u"public-address";
} // namespace SQLLayeredConstants

// The remote-domain connection class: tables served by a remote query session of the hosting
// process, found by its RQS path.
namespace RemoteDomainConstants {
inline constexpr const char16_t *valueClassAttr = u"remotedomain";
inline constexpr const char16_t *attrRQSPath = u"rqs-path";
} // namespace RemoteDomainConstants

// What an extended query of a protocol asks for.
namespace ProtocolQueryAttributes {
inline constexpr const char16_t *attrQueryType = u"query-type";
// The selection values of the database variable in attrVariable (a variables collection).
inline constexpr const char16_t *valueQT_VariableValues = u"variable-values";
inline constexpr const char16_t *attrVariable = u"variable";
// The warehouses of the account, one text per row.
inline constexpr const char16_t *valueQT_EnumerateWarehouses = u"enumerate-warehouses";
// "true" (any case): a table enumeration lists system and temporary tables too.
inline constexpr const char16_t *attrIncludeSystemTables = u"include-system-tables";
// A cube's variables, and the members of the dimension in attrDimensionUniqueName.
inline constexpr const char16_t *valueQT_Variables = u"variables";
inline constexpr const char16_t *valueQT_Members = u"members";
inline constexpr const char16_t *attrDimensionUniqueName = u"dimension-unique-name";
} // namespace ProtocolQueryAttributes

// The platform's own data engine, whose dialect a layered connection stands on until it connects.
namespace DataEngineConstants {
inline constexpr const char16_t *valueClassAttr = u"dataengine";
} // namespace DataEngineConstants

// The generic ODBC connection class: any ODBC driver, its dialect detected from the driver.
namespace GenericODBCConstants {
inline constexpr const char16_t *valueClassAttr = u"genericodbc";
} // namespace GenericODBCConstants
