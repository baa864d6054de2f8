/*
 * Holds the fixed strings used as names, and in some cases as values, of the named attributes that
 * metadata records carry. A record keeps its attributes in a map keyed by text, so writers and
 * readers of an attribute meet only if both use the same spelling.
 */
#pragma once

// Names and values of the named attributes of metadata records. They travel in the records' XML
// form, so each lives here once.
namespace MetadataRecordAttributes {
// These are keys for MetadataRecord's attribute map. A key that differs by one character raises no
// error there: the lookup just returns its fallback. Changing a literal therefore also cuts off
// records that were already written with the old text.
inline constexpr const char16_t *attrAllMember = u"all-member";
inline constexpr const char16_t *attrColumnType = u"column-type";
// The literals do not follow the constant names mechanically: this one ends in "default-value"
// where the constant says Val, and it starts with the singular "dbvariable-", while others start
// with "dbvariables-". Use the constant instead of deriving the text.
inline constexpr const char16_t *attrDBVariableFormattedBackupDefaultVal = u"dbvariable-formatted-backup-default-value";
inline constexpr const char16_t *attrDBVariableLabelColumn = u"dbvariable-label-column";
inline constexpr const char16_t *attrDBVariableSelectionValuesKey = u"dbvariable-selection-values-key";
inline constexpr const char16_t *attrDBVariablesCatalogName = u"dbvariables-catalog-name";
inline constexpr const char16_t *attrDBVariablesColumnSQLType = u"dbvariables-column-sql-type";
inline constexpr const char16_t *attrDBVariablesColumnTypeD = u"dbvariables-column-type-d";
inline constexpr const char16_t *attrDBVariablesCubeName = u"dbvariables-cube-name";
inline constexpr const char16_t *attrDBVariablesModifiedValues = u"dbvariables-modified-values";
inline constexpr const char16_t *attrDBVariablesOrder = u"dbvariables-order";
inline constexpr const char16_t *attrDBVariablesSelectionType = u"dbvariables-selection-type";
inline constexpr const char16_t *attrDBVariablesValueEntity = u"dbvariables-value-entity";
inline constexpr const char16_t *attrDBVariablesValueType = u"dbvariables-value-type";
inline constexpr const char16_t *attrDebugRemoteType = u"debug-remote-type";
inline constexpr const char16_t *attrDefaultHierarchy = u"default-hierarchy";
inline constexpr const char16_t *attrDimensionGranularity = u"dimension-granularity";
inline constexpr const char16_t *attrDimensionUniqueName = u"dimension-unique-name";
inline constexpr const char16_t *attrDimensions = u"dimensions";
inline constexpr const char16_t *attrExpression = u"expression";
inline constexpr const char16_t *attrFormatString = u"format-string";
inline constexpr const char16_t *attrHierarchyDisplayFolder = u"hierarchy-display-folder";
inline constexpr const char16_t *attrHierarchyUser = u"hierarchy-user";
inline constexpr const char16_t *attrHintDecodeBinder = u"hint-decode-binder";
inline constexpr const char16_t *attrMeasureDisplayFolder = u"measure-display-folder";
inline constexpr const char16_t *attrMeasureRequiresAggregation = u"measure-requires-aggregation";
inline constexpr const char16_t *attrSetEvaluationContext = u"set-evaluation-context";
inline constexpr const char16_t *attrTypeIsVarchar = u"type-is-varchar";
inline constexpr const char16_t *attrUseColDefVerbatim = u"use-coldef-verbatim";

// Unlike the constants above, these are attribute contents and not keys. They are pointers to
// characters, so compare them through TString to compare the text and not the addresses.
inline constexpr const char16_t *valueDBVariablesSelectionTypeInterval = u"interval";
inline constexpr const char16_t *valueDBVariablesSelectionTypeRange = u"range";
inline constexpr const char16_t *valueDBVariablesSelectionTypeSingle = u"single";
inline constexpr const char16_t *valueDBVariablesValueTypeAttributeValue = u"attribute-value";
inline constexpr const char16_t *valueDBVariablesValueTypeStaticList = u"static-list";
inline constexpr const char16_t *valueDecodeDateMulti = u"date-multi";
inline constexpr const char16_t *valueDecodeDatetimeAsCharRealEpoch = u"datetime-as-char-real-epoch";
} // namespace MetadataRecordAttributes

// The values of MetadataRecordAttributes::attrColumnType on the records of a stored procedure's
// parameters.
namespace SQLStoredProcedureConstants {
// The prefix of a proxy table's name, and the alias its columns are read under.
inline constexpr const char16_t *sProxyTableBaseName = u"ProcProxy";
// This and the three constants below are alternatives for one attribute, so a record holds one of
// them at a time.
inline constexpr const char16_t *sReturnValue = u"return-value";
inline constexpr const char16_t *sParamTypeInput = u"input";
inline constexpr const char16_t *sParamTypeOutput = u"output";
// A value of its own and not a combination: a test for equality with "input" does not match
// "input-output", so code looking for all parameters that take input has to check both.
inline constexpr const char16_t *sParamTypeInputOutput = u"input-output";
} // namespace SQLStoredProcedureConstants
