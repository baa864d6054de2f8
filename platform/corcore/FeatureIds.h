#pragma once

#include <cstdint>

using FeatureId = uint32_t;

// The platform features the client asks about, by their platform ids.
namespace FeatureIds {
constexpr FeatureId kLiveQuery = 775461416;
constexpr FeatureId kLiveQueryLevel2 = 2015716638;
constexpr FeatureId kLiveQueryLevel3 = 1640638719;
constexpr FeatureId kOnlineTokenSignIn = 1530792588;
constexpr FeatureId kFaultReportingPrompt = 962787287;
constexpr FeatureId kLazyConnections = 1950779217;
constexpr FeatureId kVuvirExtractQuerying = 1818226583;
constexpr FeatureId kOpenSslCapiEngine = 56473212;
constexpr FeatureId kWorkflow = 218197192;
// Data-server protocol 1.3.0, dialect definitions and secondary dialects of layered sources.
constexpr FeatureId kDataServerProtocol13 = 464490177;
// Query version 1.0.0: the data server's temporary tables are held as logical queries.
constexpr FeatureId kLogicalQueryTempTables = 1974895090;
// The file channel reads query functions through the legacy logical-query parser.
constexpr FeatureId kLegacyQueryFunctionParser = 472894750;
// The layered and remote-domain providers are registered, after the other connectors' ones; with
// it off only a few providers are.
constexpr FeatureId kLayeredProviders = 945637208;
constexpr FeatureId kSharepointListsProvider = 453972478;
// Athena and Drill are also offered in test mode; MariaDB and Presto only under their feature.
constexpr FeatureId kAthenaProvider = 67990436;
constexpr FeatureId kDrillProvider = 1935166212;
constexpr FeatureId kMariaDBProvider = 756395519;
constexpr FeatureId kPrestoProvider = 1266194090;
// Salesforce and layered connections may join a federated data source.
constexpr FeatureId kSalesforceFederation = 1153958114;
constexpr FeatureId kLayeredFederation = 460078004;
// Layered queries keep the rows they give inline: no temporary tables are made for them.
constexpr FeatureId kLayeredNoTempTableRewrite = 1351396197;
// Layered metadata takes captions and hidden flags from the published data source.
constexpr FeatureId kLayeredEnhancedMetadata = 733725765;
// Hive connections state their transport and SSL apart from their sign-in: an old connection's
// sign-in value is split into the three when it is read, and the dialog offers SSL.
constexpr FeatureId kHiveTransportAndSSL = 963991117;
// The web connectors' OAuth settings go through the platform's OAuth utilities (custom clients).
constexpr FeatureId kOAuthUtilities = 1150861165;
// Oracle connections state capabilities 334 and 336.
constexpr FeatureId kOracleCapabilities334And336 = 523754302;
// Capability 374 of the PostgreSQL and MySQL-family connections follows this feature.
constexpr FeatureId kPostgreSQLCapability374 = 1110138082;
// The same switch for capability 374 of the SQL Server connection.
constexpr FeatureId kSQLServerCapability374 = kPostgreSQLCapability374;
// SAP BW connections may sign in with the user's own Windows account.
constexpr FeatureId kSapBWIntegratedAuth = 1229060063;
// Salesforce connections may sign in through OAuth.
constexpr FeatureId kSalesforceOAuth = 1275828663;
} // namespace FeatureIds
