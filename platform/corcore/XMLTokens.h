/*
 * Gives the words of the platform's XML documents one fixed spelling as null-terminated UTF-16
 * constants. The attr names are attributes, the tag names are elements, and the value and version
 * names are attribute texts; DataSourceAttrs repeats two of the attributes and adds its own pair
 * of values. Each constant is a pointer, so == between two of them compares addresses: compare the
 * text, for example through TString.
 */
#pragma once

// Element and attribute names of the platform's XML documents (data source files, operation
// documents of the data server, exception documents). Peers read these names, so each lives here
// once.
namespace XMLTokens {
inline constexpr const char16_t *attrAll = u"all";
inline constexpr const char16_t *attrCaption = u"caption";
inline constexpr const char16_t *attrCharset = u"charset";
inline constexpr const char16_t *attrClass = u"class";
inline constexpr const char16_t *attrCount = u"count";
// The text on the right is what goes into a document. Renaming an identifier changes no document;
// changing its text makes documents already written unreadable under the new name.
inline constexpr const char16_t *attrDBVarModelElementName = u"model-element-name";
inline constexpr const char16_t *attrDBVarPlaceholderName = u"placeholder-name";
inline constexpr const char16_t *attrDBVarRelationName = u"relation-name";
inline constexpr const char16_t *attrDBVarValueAttribute = u"value-attribute";
inline constexpr const char16_t *attrDatasource = u"datasource";
inline constexpr const char16_t *attrFieldType = u"field-type";
inline constexpr const char16_t *attrFormula = u"formula";
inline constexpr const char16_t *attrId = u"id";
inline constexpr const char16_t *attrIncludeEmpty = u"include-empty";
inline constexpr const char16_t *attrIncrementalUpdates = u"incremental-updates";
inline constexpr const char16_t *attrLevel = u"level";
inline constexpr const char16_t *attrLevelFlags = u"level-flags";
inline constexpr const char16_t *attrLoggingContext = u"logging-context";
inline constexpr const char16_t *attrName = u"name";
inline constexpr const char16_t *attrOperation = u"operation";
inline constexpr const char16_t *attrParent = u"parent";
inline constexpr const char16_t *attrRole = u"role";
inline constexpr const char16_t *attrSiteName = u"site-name";
inline constexpr const char16_t *attrSize = u"size";
inline constexpr const char16_t *attrSourceVersion = u"source-version";
inline constexpr const char16_t *attrTargetVersion = u"target-version";
inline constexpr const char16_t *attrTimestamp = u"timestamp";
inline constexpr const char16_t *attrType = u"type";
inline constexpr const char16_t *attrUserName = u"user-name";
inline constexpr const char16_t *attrVersion = u"version";

// The attribute names must stay above the element names, because tagDatasource is initialised from
// attrDatasource.
inline constexpr const char16_t *tagColumn = u"column";
inline constexpr const char16_t *tagConnection = u"connection";
inline constexpr const char16_t *tagCubeDenormFilters = u"cube-denorm-filters";
// Readers look the data source element up by either name.
inline constexpr const char16_t *tagDatasource = attrDatasource;
inline constexpr const char16_t *tagDatasourceDependencies = u"datasource-dependencies";
// Some names differ only by a final s, as "detail" and "details" or "named-connection" and
// "named-connections", so a match must cover the whole name, not a prefix.
inline constexpr const char16_t *tagDetail = u"detail";
inline constexpr const char16_t *tagDetails = u"details";
inline constexpr const char16_t *tagDimension = u"dimension";
inline constexpr const char16_t *tagDimensionality = u"dimensionality";
inline constexpr const char16_t *tagException = u"exception";
inline constexpr const char16_t *tagExtract = u"extract";
inline constexpr const char16_t *tagFilter = u"filter";
inline constexpr const char16_t *tagGroup = u"group";
inline constexpr const char16_t *tagHierarchy = u"hierarchy";
inline constexpr const char16_t *tagLQ = u"logical-query";
inline constexpr const char16_t *tagNamedConnection = u"named-connection";
inline constexpr const char16_t *tagNamedConnections = u"named-connections";
inline constexpr const char16_t *tagQuery = u"query";
inline constexpr const char16_t *tagQueryFunction = u"query-function";
inline constexpr const char16_t *tagRelation = u"relation";
inline constexpr const char16_t *tagServerCaptions = u"server-captions";
inline constexpr const char16_t *tagVariables = u"variables";

// These are not interchangeable with the "yes" and "no" of DataSourceAttrs: a reader that tests
// for one pair does not recognise the other.
inline constexpr const char16_t *valueTrue = u"true";
inline constexpr const char16_t *valueFalse = u"false";

// Document versions of the data source format: the version a document without one is read as,
// and the lowest version written for a remote reader.
inline constexpr const char16_t *versionCommon = u"18.1";
// Versions are texts here. Order them by their numeric parts, since as plain text "9.3" would sort
// after "10.0".
inline constexpr const char16_t *versionOutputMinimum = u"10.0";
} // namespace XMLTokens

// Attribute names and values of data source elements.
namespace DataSourceAttrs {
// Taken from XMLTokens rather than spelled again, so that a changed spelling reaches both
// namespaces.
inline constexpr const char16_t *attrName = XMLTokens::attrName;
inline constexpr const char16_t *attrCaption = XMLTokens::attrCaption;
inline constexpr const char16_t *valueYesAttr = u"yes";
inline constexpr const char16_t *valueNoAttr = u"no";
} // namespace DataSourceAttrs
