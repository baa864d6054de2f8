#pragma once

// The properties the join and relation views ask a relational configuration for
// (RelationalDSConnectionConfig::ValueForProperty): each answer is a text or a truth value.
namespace JoinDescription {
inline constexpr const char16_t *ConnectionTypeLabel = u"connection-type-label";
inline constexpr const char16_t *AllowCrossDatabaseJoin = u"allow-cross-database-join";
inline constexpr const char16_t *DatabaseHeaderLabel = u"database-header-label";
inline constexpr const char16_t *SchemaHeaderLabel = u"schema-header-label";
inline constexpr const char16_t *DatabaseComboFallbackText = u"database-combo-fallback-text";
inline constexpr const char16_t *SchemaComboFallbackText = u"schema-combo-fallback-text";
inline constexpr const char16_t *WarehouseHeaderLabel = u"warehouse-header-label";
inline constexpr const char16_t *WarehouseComboFallbackText = u"warehouse-combo-fallback-text";
inline constexpr const char16_t *StandardConnectionHeaderLabel = u"standard-connection-header-label";
inline constexpr const char16_t *ConnectionDescriptionHeaderLabel = u"connection-description-header-label";
inline constexpr const char16_t *HasTableEditingCommand = u"has-table-editing-command";
} // namespace JoinDescription
