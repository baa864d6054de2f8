#include "connectors/infrastructure/ConnectionParsers.h"
#include "connectors/infrastructure/CubeFormatters.h"
#include "fuzz/ConnectionElementChecks.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TPath.h"
#include "tests/connectors/infrastructure/FormatterTestSupport.h"

// A cube connection element of a definition file. A flat table over a cube: the parser reads SAP
// BW's variables (refusing an element that is no connection, the logic failure, or its variables
// with the builder's own error, type 4, setting none) and over any other cube reads nothing; the
// formatter writes its cube class's element, or none over a class it does not know, and that
// element read again gives the same attributes and variables. PowerPivot: a map without the
// workbook's location is refused with the logic failure by every function that asks; with one,
// resolving leaves a local workbook's path absolute and the element written from the connection
// writes itself again unchanged.
namespace {

namespace Attrs = DataConnectionAttrs;

bool IsKnownCube(const TString &cubeClass)
{
    return cubeClass == AnalysisServicesConstants::valueClassAttr || cubeClass == EssbaseConstants::valueClassAttr ||
        cubeClass == SapBWConstants::valueClassAttr || cubeClass == TBIOConstants::valueClassAttr;
}

void CheckCubeDenorm(const DOMElement &element)
{
    const AttributeMap stated = element.GetAttributes();
    const TString cubeClass = element.GetAttribute(TString(CubeDenormConstants::attrCubeConnClass));
    const bool overSapBW = cubeClass == SapBWConstants::valueClassAttr;
    DataConnection connection(stated);
    try {
        CubeDenormParser::ParseConnection(element, connection);
        CorFuzz::Check(!overSapBW || element.GetName() == XMLTokens::tagConnection,
            "an element that is no connection was read over SAP BW");
    } catch (const LogicException &) {
        CorFuzz::Check(overSapBW && element.GetName() != XMLTokens::tagConnection,
            "a connection element, or one over another cube, was refused as no connection");
        CorFuzz::Check(!connection.GetVariables(), "a refused element still set variables");
        return;
    } catch (const DataSourceException &error) {
        CorFuzz::Check(overSapBW && error.GetType() == 4, "refused variables are of another type, or not SAP BW's");
        CorFuzz::Check(!connection.GetVariables(), "refused variables were still set");
        return;
    }
    CorFuzz::Check(static_cast<bool>(connection.GetVariables()) ==
            (overSapBW && element.GetChild(TString(XMLTokens::tagVariables)) != nullptr),
        "variables were set other than from SAP BW's variables child");
    CorFuzz::Check(connection.GetConnectionAttributes() == stated, "the parser changed the attributes");

    ConnectionPropertyFormatter properties;
    CubeDenormFormatter::FormatProperties(properties, connection);
    CorFuzz::Check(properties.GetProperties().empty() != IsKnownCube(cubeClass),
        "rows were written over a cube the formatter does not know, or none over one it knows");
    const CorTest::WrittenConnection written =
        CorTest::WriteConnection(&CubeDenormFormatter::OutputConnection, connection, true);
    CorFuzz::Check(written.written == IsKnownCube(cubeClass),
        "an element was written over a cube the formatter does not know, or none over one it knows");
    if (!written.written)
        return;
    CorFuzz::CheckWrittenFrom(written.Attributes(), stated);
    DataConnection reread(written.Attributes());
    CubeDenormParser::ParseConnection(*written.Element(), reread);
    CorFuzz::Check(reread.GetConnectionAttributes() == written.Attributes(), "the attributes read back differ");
    CorFuzz::Check(
        CorFuzz::VariablesText(reread.GetVariables()) == CorFuzz::WrittenVariablesText(connection.GetVariables()),
        "the variables read back are another collection");
}

void CheckGemini(const DOMElement &element)
{
    const AttributeMap stated = element.GetAttributes();
    const bool located = stated.count(TString(GeminiConstants::attrGeminiExcelLocation)) != 0;
    DOMElement resolved{element.GetName()};
    resolved.SetAttributes(stated);
    bool local = false;
    try {
        local = GeminiFormatter::IsLocalExcel(stated);
        GeminiFormatter::ResolveConnection(resolved);
        CorFuzz::Check(located, "a map without the workbook's location was read");
    } catch (const LogicException &) {
        CorFuzz::Check(!located, "a map with the workbook's location was refused");
        return;
    }
    const TString workbook = resolved.GetAttribute(TString(Attrs::attrFilename));
    CorFuzz::Check(!local || workbook.isEmpty() || TPath(workbook).IsAbsolute(), "a resolved workbook is relative");

    DataConnection connection(stated);
    ConnectionPropertyFormatter properties;
    GeminiFormatter::FormatProperties(properties, connection);
    const CorTest::WrittenConnection written =
        CorTest::WriteConnection(&GeminiFormatter::OutputConnection, connection, true);
    CorFuzz::Check(written.Element() != nullptr, "a PowerPivot connection wrote no element");
    CorFuzz::CheckWrittenFrom(written.Attributes(), stated);
    DataConnection reread(written.Attributes());
    const CorTest::WrittenConnection again = CorTest::WriteConnection(&GeminiFormatter::OutputConnection, reread, true);
    CorFuzz::Check(again.Attributes() == written.Attributes(), "a written PowerPivot element writes itself otherwise");
}

} // namespace

COR_FUZZ_TARGET(cube_connection_element)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    CheckCubeDenorm(*document.GetDocumentElement());
    CheckGemini(*document.GetDocumentElement());
}
