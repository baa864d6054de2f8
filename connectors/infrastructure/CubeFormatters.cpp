/*
 * Turns cube connections into property rows for display and into connection elements for a
 * document, and fills in or resolves attributes on elements being read. The writers work on a copy
 * of the attributes, strip secrets from it unless the document carries secure information, and
 * then write an SQL or MDX element. HANA and SAP BW add their variables when the target document
 * version allows it, by way of a temporary document. A flat table over a cube has no format of its
 * own here: a lookup by cube class hands it to the cube's functions.
 */
#include "connectors/infrastructure/CubeFormatters.h"

#include "connectors/hana/HanaConnection.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/PathTransform.h"
#include "platform/corcore/SerializedPathConversions.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/AnalysisServicesConnection.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/FileProperyFormatter.h"
#include "platform/cordata/IDataConnectionModel.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/cormixins/MDXConnectionFormatter.h"

namespace {

constexpr StringId kSAPClientLabel = 1600614083;
constexpr StringId kSAPLanguageLabel = 1334615910;
constexpr StringId kWorkbookLabel = 1489976171;
constexpr StringId kLastUpdateLabel = 175078060;
// Takes the place of the row's type text when the workbook is not a local Excel file.
constexpr StringId kGeminiServerTypeId = 1410755128;

// Variables are written inside the element from this document version on.
const VersionNumber &VariablesDocumentVersion()
{
    // Built on the first call, which keeps it clear of the initialisation order of globals in
    // other translation units.
    static const VersionNumber version(8, 3, 0);
    return version;
}

// HANA's authentication attribute is read from this document version on.
const VersionNumber &HanaAuthenticationDocumentVersion()
{
    static const VersionNumber version(9, 1, 0);
    return version;
}

// Chooses the platform writer: SQL for HANA, MDX for SAP BW.
enum class CubeElement { SQL, MDX };

void OutputCubeElement(DataConnectionFormatter &formatter, const AttributeMap &attributes, CubeElement element)
{
    if (element == CubeElement::MDX)
        formatter.OutputMDXConnection(attributes);
    else
        formatter.OutputSQLConnection(attributes, true);
}

// The writer's copy of the attributes: without the password and the extras' secrets unless the
// document carries secure information.
AttributeMap CopyForCubeWriter(const DataConnectionFormatter &formatter, const IDataConnectionModel &connection)
{
    // A copy, so erasing secrets for the document leaves the live connection able to sign in.
    AttributeMap attributes = connection.GetConnectionInfo();
    if (!formatter.GetIncludeSecureInfo()) {
        attributes.erase(TString(DataConnectionAttrs::attrPassword));
        ConnectionSecrets::RemoveFromExtras(attributes);
    }
    return attributes;
}

// The platform's element written alone into a text and read back, the variables added to it, and
// the whole handed to the caller's formatter: what fails to write fails before the caller's
// document holds any of it.
void OutputWithVariables(DataConnectionFormatter &formatter, const AttributeMap &attributes,
    const Database_VariablesCollection_DataModel &variables, CubeElement element)
{
    // A second formatter is used because the variables have to go inside the element, and the
    // platform's writer offers it only as output. Reading that output back gives an element that
    // children can be added to.
    XMLDomFormatter written;
    DataConnectionFormatter alone(written);
    OutputCubeElement(alone, attributes, element);
    // The element must be closed before its text is taken, or the text would not be well-formed
    // XML and the read below would fail.
    written.CloseElement();
    DOM document;
    if (!document.SetFromXMLString(written.GetOutput(false, TString(), TString()), TString()))
        throw DataSourceException(TString(u"The connection element written for its variables cannot be read back: ") +
                document.GetConcatenatedErrors(),
            DataSourceExceptionTypes::kGeneral);
    // Points into the document above, which therefore has to live until the element has been
    // handed to the caller's formatter.
    DOMElement *elConn = document.GetRoot().GetChild(TString(XMLTokens::tagConnection));
    COR_CHECK(elConn);
    DBVariablesDataModelBuilder::SerializeVariablesDataModel(*elConn, variables, false);
    formatter.OutputDOMElement(*elConn);
}

// The last-update row, when the cube server can tell; a failure to ask only leaves the row out.
void AddLastUpdate(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    // A connection of any other class simply gets no last-update row.
    const auto *cube = dynamic_cast<const AnalysisServicesConnection *>(&connection);
    if (!cube)
        return;
    try {
        // The server is asked while the argument is being worked out, so if that throws,
        // AddProperty has not been called and no half-filled row remains.
        properties.AddProperty(kLastUpdateLabel, FileProperyFormatter::FormatFileDate(cube->GetServerLastUpdate()));
    } catch (const CorvaneException &) { }
}

// The cube classes a flat table can stand on and their formatters.
struct CubeClassFormatter
{
    const char16_t *cubeClass;
    ConnectionPropertyFormatter::DataFormatter properties;
    DataConnectionFormatter::Formatter writer;
};

// HANA has no entry, so a flat table naming its class is not found. TBIO has its own property rows
// but writes with the platform's general writer. A new cube class needs both functions, as the
// callers use them without testing for null.
constexpr CubeClassFormatter kCubeClassFormatters[] = {
    {AnalysisServicesConstants::valueClassAttr, &AnalysisServicesFormatter::FormatProperties,
        &AnalysisServicesFormatter::OutputConnection},
    {EssbaseConstants::valueClassAttr, &EssbaseFormatter::FormatProperties, &EssbaseFormatter::OutputConnection},
    {SapBWConstants::valueClassAttr, &SapBWFormatter::FormatProperties, &SapBWFormatter::OutputConnection},
    {TBIOConstants::valueClassAttr, &TBIOFormatter::FormatProperties, &DataClassFormatter::OutputConnection},
};

// Answers null for a class that is not in the table, and callers must test for it. Otherwise the
// result points into a constant table and stays valid for the whole run.
const CubeClassFormatter *FindCubeClassFormatter(const IDataConnectionModel &connection)
{
    const TString cubeClass = connection.GetConnectionAttribute(CubeDenormConstants::attrCubeConnClass);
    for (const CubeClassFormatter &candidate : kCubeClassFormatters) {
        if (cubeClass == candidate.cubeClass)
            return &candidate;
    }
    return nullptr;
}

} // namespace

// Two version thresholds apply separately. For a target of 8.2 neither the authentication
// attribute nor the variables are written, for 8.3 only the variables are, and from 9.1 on both
// are.
void HanaFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context)
{
    AttributeMap attributes = CopyForCubeWriter(formatter, connection);
    const VersionNumber &version = context.GetTargetDocumentVersion();
    // ResolveConnection is the other half of this: an element without the attribute is read as
    // user name and password.
    if (version < HanaAuthenticationDocumentVersion())
        attributes.erase(TString(DataConnectionAttrs::attrAuthentication));
    DBVariablesRef variables;
    if (version >= VariablesDocumentVersion()) {
        // The variables come from the HANA class itself, so a connection of another type is a
        // logic error here, though only when the target version calls for variables.
        const auto *hanaConn = dynamic_cast<const HanaConnection *>(&connection);
        COR_CHECK(hanaConn);
        variables = hanaConn->GetVariablesForRelation();
    }
    // With nothing to add, the element goes straight to the caller's formatter and skips the write
    // and read back.
    if (!variables || variables->GetVariableCount() == 0) {
        formatter.OutputSQLConnection(attributes, true);
        return;
    }
    // Variables can carry values of their own, so removing the password from the attributes is not
    // enough. Without secure information the collection is replaced by the one prepared for
    // persistence.
    if (!formatter.GetIncludeSecureInfo())
        variables = DBVariablesDataModelBuilder::CopyVariableCollectionForPersistence(*variables);
    OutputWithVariables(formatter, attributes, *variables, CubeElement::SQL);
}

// Adds the sign-in only where the element states none, so a stated value is never overwritten and
// a second call changes nothing.
void HanaFormatter::ResolveConnection(DOMElement &connectionElement)
{
    if (!connectionElement.HasAttribute(TString(DataConnectionAttrs::attrAuthentication)))
        connectionElement.SetAttribute(
            TString(DataConnectionAttrs::attrAuthentication), TString(HanaConstants::valueAuthUsernamePassword));
}

// The order of the calls is the order in which the rows are added. Client and language are SAP's
// own sign-in values, and the catalog is shown under the database label.
void SapBWFormatter::FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    properties.AddProperty(PropertyLabels::kConnectionType, Row().typeId);
    properties.AddProperty(PropertyLabels::kServer, connection.GetServerName());
    properties.AddProperty(PropertyLabels::kServerVersion, connection.GetServerVersionString());
    properties.AddProperty(kSAPClientLabel, connection.GetConnectionAttribute(SapBWConstants::attrSFCClient));
    properties.AddProperty(kSAPLanguageLabel, connection.GetConnectionAttribute(SapBWConstants::attrSFCLanguage));
    properties.AddProperty(
        PropertyLabels::kUserName, connection.GetConnectionAttribute(DataConnectionAttrs::attrUsername));
    properties.AddProperty(PropertyLabels::kDatabase, connection.GetCatalogName());
    properties.AddProperty(PropertyLabels::kCube, ConnectionPropertyFormatter::FormatRelationProperty(connection));
}

void SapBWFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context)
{
    const AttributeMap attributes = CopyForCubeWriter(formatter, connection);
    DBVariablesRef variables;
    // For an older target the reference stays null, which sends the connection down the plain MDX
    // path below.
    if (context.GetTargetDocumentVersion() >= VariablesDocumentVersion())
        variables = connection.GetVariables();
    if (!variables || variables->GetVariableCount() == 0) {
        formatter.OutputMDXConnection(attributes);
        return;
    }
    // Differs from HANA's writer, which calls CopyVariableCollectionForPersistence at this point.
    // Only the local reference is replaced.
    if (!formatter.GetIncludeSecureInfo())
        variables = DBVariablesDataModelBuilder::SetPromptResponses(*variables, false);
    OutputWithVariables(formatter, attributes, *variables, CubeElement::MDX);
}

void TBIOFormatter::FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    properties.AddProperty(PropertyLabels::kConnectionType, Row().typeId);
    properties.AddProperty(PropertyLabels::kServer, connection.GetServerName());
    properties.AddProperty(PropertyLabels::kServerVersion, connection.GetServerVersionString());
    properties.AddProperty(
        PropertyLabels::kUserName, connection.GetConnectionAttribute(DataConnectionAttrs::attrUsername));
    properties.AddProperty(PropertyLabels::kDatabase, connection.GetCatalogName());
    properties.AddProperty(PropertyLabels::kCube, ConnectionPropertyFormatter::FormatRelationProperty(connection));
}

// The location attribute must be present: without it this is a logic error and not an answer of
// false. That makes it a precondition of FormatProperties, OutputConnection and ResolveConnection,
// which all ask here first or early on.
bool GeminiFormatter::IsLocalExcel(const AttributeMap &attr)
{
    const auto itFile = attr.find(TString(GeminiConstants::attrGeminiExcelLocation));
    COR_CHECK(itFile != attr.end());
    return itFile->second == GeminiConstants::valueLocalExcelAttr;
}

void GeminiFormatter::FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    if (IsLocalExcel(connection.GetConnectionAttributes())) {
        properties.AddProperty(PropertyLabels::kConnectionType, Row().typeId);
        properties.AddProperty(kWorkbookLabel, connection.GetConnectionAttribute(DataConnectionAttrs::attrFilename));
    } else {
        properties.AddProperty(PropertyLabels::kConnectionType, kGeminiServerTypeId);
        // A workbook that is not local has no file name to show, so the server name identifies it.
        properties.AddProperty(kWorkbookLabel, connection.GetServerName());
    }
    properties.AddProperty(PropertyLabels::kServerVersion, connection.GetServerVersionString());
    AddLastUpdate(properties, connection);
}

// Does not ask whether the workbook is local: any file name that is not empty is listed, and the
// files already in the vector are kept.
void GeminiFormatter::GetConnectionFiles(const IDataConnectionModel &connection, std::vector<TString> &files, SaveType)
{
    const TString workbook = connection.GetConnectionAttribute(DataConnectionAttrs::attrFilename);
    if (!workbook.isEmpty())
        files.push_back(workbook);
}

void GeminiFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &)
{
    AttributeMap attributes = connection.GetConnectionInfo();
    const bool local = IsLocalExcel(attributes);
    const auto workbook = attributes.find(TString(DataConnectionAttrs::attrFilename));
    // The transform rewrites the path for the document being written, so it applies only to a
    // local file and only to the copied attributes. Without a transform or a file name the
    // attributes stay as they are.
    if (formatter.GetPathTransform() && local && workbook != attributes.end())
        workbook->second = formatter.GetPathTransform()->TransformPath(TPath(workbook->second));
    if (!formatter.GetIncludeSecureInfo()) {
        attributes.erase(TString(DataConnectionAttrs::attrPassword));
        ConnectionSecrets::RemoveFromExtras(attributes);
    }
    // A separate rule from the one above: even a document that carries secure information gets the
    // user name and password only when the authentication attribute equals this value. A missing
    // attribute should be expected to drop them too.
    if (LookupString(attributes, DataConnectionAttrs::attrAuthentication) != GeminiConstants::valueClassAttr) {
        attributes.erase(TString(DataConnectionAttrs::attrUsername));
        attributes.erase(TString(DataConnectionAttrs::attrPassword));
    }
    formatter.OutputMDXConnection(attributes);
}

void GeminiFormatter::ResolveConnection(DOMElement &connectionElement)
{
    // Resolves the stored file name only for a local workbook, the same case in which
    // OutputConnection transforms it.
    if (IsLocalExcel(connectionElement.GetAttributes()))
        SerializedPathConversions::ResolveFile(connectionElement, TString(DataConnectionAttrs::attrFilename));
}

// For a cube class outside the table no rows are added, not even the connection type.
void CubeDenormFormatter::FormatProperties(
    ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    if (const CubeClassFormatter *cube = FindCubeClassFormatter(connection))
        cube->properties(properties, connection);
}

void CubeDenormFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &)
{
    // The flat table's connection itself is passed on, so the cube's writer reads its attributes
    // directly. An unknown cube class writes no element and raises no error.
    if (const CubeClassFormatter *cube = FindCubeClassFormatter(connection))
        cube->writer(formatter, connection, XMLOutputContext());
}
