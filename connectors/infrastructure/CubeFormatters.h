#pragma once

#include "connectors/infrastructure/ConnectionFormatterTable.h"
#include "connectors/infrastructure/TableConnectionFormatter.h"

// The formatters of the cube connectors and of SAP HANA, whose connections hold more than flat
// attributes: SAP BW and SAP HANA connections carry database variables, written inside the
// connection element from document version 8.3.0; a PowerPivot connection names a local workbook
// or a server; a flat table over a cube is formatted as the cube connection it stands on.
//
// A connection written with variables is first written alone into a text and read back, and the
// variables are added to that element; a variable value XML cannot carry fails the write with the
// XML writer's error before anything reaches the caller's document.
class HanaFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kHana>
{
public:
    // Without secure information no password and the variables as stored for others (prompts
    // unanswered); below version 9.1.0 no authentication attribute. A connection that is not a
    // HanaConnection is the logic error "hanaConn" from version 8.3.0, where its variables count.
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
    // An element without an authentication attribute signs in with user and password.
    static void ResolveConnection(DOMElement &connectionElement);
    // Prompts deferred on a server, and one retry as-is when impersonating fails
    // (ConnectionValidators.h).
    static RefCntPtr<DataSource> ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator);
};

class SapBWFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kSapBW>
{
public:
    // Type, server, server version, SAP client, SAP language, user name, database, cube.
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
    // Without secure information no password and the variables with every prompt unanswered.
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
    // Prompts deferred on a server (ConnectionValidators.h).
    static RefCntPtr<DataSource> ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator);
};

// Teradata OLAP writes its element with the platform's writer.
class TBIOFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kTBIO>
{
public:
    // Type, server, server version, user name, database, cube.
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
};

// PowerPivot. Every function that needs to know local or server raises the logic exception
// "itFile != attr.end()" for attributes without the location.
class GeminiFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kGemini>
{
public:
    static bool IsLocalExcel(const AttributeMap &attributes);
    // Type, workbook, server version and, when the cube server can tell, the last update.
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
    // The workbook's path, when the connection names one.
    static void GetConnectionFiles(
        const IDataConnectionModel &connection, std::vector<TString> &files, SaveType saveType);
    // A local workbook's path through the formatter's path transform; user name and password only
    // under PowerPivot's own sign-in, the password only with secure information.
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
    // A local workbook's stored path made usable where the document is read.
    static void ResolveConnection(DOMElement &connectionElement);
};

// A flat table over a cube: the rows and element of its cube class's formatter (Analysis Services,
// Essbase, SAP BW, Teradata OLAP); over any other class no rows and no element.
class CubeDenormFormatter final : public Connect::TableConnectionFormatter<Connect::formatterrows::kCubeDenorm>
{
public:
    static void FormatProperties(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection);
    // The cube class's writer, given a default output context.
    static void OutputConnection(
        DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &context);
};
