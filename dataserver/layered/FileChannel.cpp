/*
 * Turns a definition file on disk into a live data source and answers the channel's questions
 * about it: dialects, collation, versions, publication time and the definition as XML.
 * LoadDataSource is the centre: it unpacks, parses, authenticates, checks and if needed refreshes,
 * then keeps the result in m_ds. Connect, GetCollation, GetLastModifiedDateTime and
 * GetDataSourceXML call it themselves, whereas the const dialect getters require that it has
 * already succeeded. The parameter source and the source version are set by the same load, so they
 * are meaningful just after it.
 */
#include "dataserver/layered/FileChannel.h"

#include "dataserver/layered/ChannelSupport.h"
#include "dataserver/layered/DataServerVersion.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PathAccessChecker.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFormatter.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/DOMException.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordoc/ArchiveFile.h"

namespace LayeredProtocolNs {

namespace {

constexpr uint32_t kMissingFileTextId = 876979327;
constexpr uint32_t kMissingServerVersionTextId = 436022999;
constexpr uint32_t kUnreadableDocumentTextId = 1409310986;
constexpr uint32_t kCubeRefusedTextId = 1035515862;
constexpr const char16_t *kKeychainAttr = DataConnectionAttrs::attrKeychain;
constexpr const char16_t *kServerVersionAttr = u"dataserver-version";

// The layered connection's own attributes: what is left reaches the data source's connections as
// credentials.
constexpr const char16_t *kNonCredentialAttrs[] = {DataConnectionAttrs::attrClass, SQLLayeredConstants::attrChannel,
    kKeychainAttr, DataConnectionAttrs::attrName, DataConnectionAttrs::attrServer, DataConnectionAttrs::attrPort,
    DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrSchema, DataConnectionAttrs::attrTablename};

[[noreturn]] void ThrowMissingFile()
{
    throw DataSourceException(LookupTStr(kMissingFileTextId), DataSourceExceptionTypes::kGeneral);
}

const RefCntPtr<DataConnection> &RequireDataConnection(const DataSource &dataSource)
{
    const RefCntPtr<DataConnection> &dc = dataSource.GetDataConnection();
    COR_CHECK(dc);
    return dc;
}

// The document's own messages become the exception's base text and the general "unreadable" text
// is stacked in front, so the user reads the summary before the details.
[[noreturn]] void ThrowDocumentMessages(const TString &messages)
{
    DOMException failure(messages);
    failure.StackMessageFront(LookupTStr(kUnreadableDocumentTextId));
    throw failure;
}

// Logged in place of the keychain: the same document with every secret masked.
void LogScrubbedKeychain(const TString &keychain)
{
    DOM document;
    document.SetFromXMLString(keychain, TString());
    DOMElement *root = document.GetDocumentElement();
    // A keychain that yields no root element is not logged at all.
    if (!root)
        return;
    // Must come before the formatter runs, since the formatter writes the document as it finds it.
    RemoveConnectionPasswords(*root);
    XMLLogFormatter formatter(TString(u"keychain"));
    XMLFormatter::FormatDOM(formatter, document, false, true);
}

} // namespace

const VersionNumber &FileChannelQueryVersion()
{
    // Static because the function returns a reference. The flag itself is read on each call.
    static const VersionNumber logicalQueries(1, 0, 0);
    static const VersionNumber queryFunctions(0, 0, 0);
    return FeatureFlags::Get().IsOn(FeatureIds::kLogicalQueryTempTables) ? logicalQueries : queryFunctions;
}

Channel::DialectRefs NoDialectRefs()
{
    return {};
}

// Fixes the path and the server version before anything is loaded. The version starts as this
// process's own; with protocol 1.3 on, the attributes must carry one and it takes over.
FileChannel::FileChannel(const AttributeMap &attributes)
    : m_attr(attributes), m_serverVersion(GetDataServerVersion()), m_sourceVersion(0, 0, 0)
{
    m_attr.max_load_factor(1.0f);
    const auto database = m_attr.find(DataConnectionAttrs::attrDatabase);
    if (database == m_attr.end())
        ThrowMissingFile();
    // A relative name is made absolute once: "data/sales" with current directory "/srv" becomes
    // "/srv/data/sales". A later change of directory then does not redirect this channel's load.
    TPath path(database->second);
    if (!path.IsAbsolute())
        path = CurrentPath() / path;
    m_path = path.String();
    if (!FileExists(path))
        ThrowMissingFile();
    m_keychain = LookupString(m_attr, kKeychainAttr);
    if (!FeatureFlags::Get().IsOn(FeatureIds::kDataServerProtocol13))
        return;
    const auto version = m_attr.find(kServerVersionAttr);
    if (version == m_attr.end())
        throw DataSourceException(LookupTStr(kMissingServerVersionTextId), DataSourceExceptionTypes::kGeneral);
    m_serverVersion = VersionNumber(version->second, u'.', u'-', 0);
}

// Defined here because the header just forward-declares ArchiveFile, and destroying the unique_ptr
// needs the complete type.
FileChannel::~FileChannel() = default;

// The copy starts from the attributes, not from the loaded state. It checks the file again,
// resolves a relative name against the directory current at that moment, and loads its own data
// source on first use.
Channel *FileChannel::Clone() const
{
    return new FileChannel(m_attr);
}

// m_ds doubles as the mark of a finished load: it is assigned last, so a throw anywhere before
// leaves it null and the next call runs every step again.
RefCntPtr<DataSource> FileChannel::LoadDataSource()
{
    if (m_ds)
        return m_ds;
    TPath path(m_path);
    DOM document;
    if (IsArchiveDatasource(path, true)) {
        // No stored query-cache format exists here to upload from, so the helper takes nothing.
        const corvane::db::ExternalQueryCacheHelper queryCaches{corvane::db::ExternalQueryCacheHelper::Upload()};
        // An earlier attempt may have failed after opening the archive. Resetting first destroys
        // that object before the same file is opened again; the assignment alone would destroy it
        // afterwards.
        m_archive.reset();
        m_archive = OpenArchiveDatasource(path, kArchiveModePackageWithQueryCaches, &queryCaches);
        // A layered connection outside the data server has no checker, and then nothing to allow.
        if (const std::shared_ptr<PathAccessChecker> checker = SessionContext::GetMutable().GetPathValidator())
            checker->AddInternalAllowedPath(m_archive->GetUnpackFolder());
        // From here on path means the document inside the unpacked package, while m_path still
        // names the package. The renames are given to the document now because ApplyPathRenames
        // uses them after parsing.
        document.SetPathRenames(m_archive->GetPathRenames());
        path = m_archive->GetPath();
    }
    document.SetFromXMLFile(path);
    if (document.HasErrors())
        ThrowDocumentMessages(document.GetConcatenatedErrors());
    // Warnings are as fatal as errors here: a document that parses with a mere warning is not
    // served.
    if (document.HasWarnings())
        ThrowDocumentMessages(document.GetConcatenatedWarnings());
    DOMElement *root = document.GetDocumentElement();
    if (!root)
        ThrowDocumentMessages(TString(XMLTokens::tagDatasource));
    root->SetAttribute(DataConnectionAttrs::attrDatasourceFilename, path.String());
    // The data source may be the root itself or a required child of some other root, so both
    // document shapes lead to the same element.
    DOMElement &element =
        root->GetName() == XMLTokens::tagDatasource ? *root : root->GetRequiredChild(TString(XMLTokens::tagDatasource));
    DataSourceParser::ApplyPathRenames(document, element);

    // The attribute is an aid, not a condition: if setting it fails, the failure is logged and the
    // load goes on. An element without a connection is left as it is.
    try {
        if (DOMElement *connection = element.GetChild(TString(XMLTokens::tagConnection)))
            connection->SetAttribute(
                DataConnectionAttrs::attrDeferConnectPromptValidation, DataConnectionAttrs::valueYesAttr);
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning,
            TString(u"LayeredProtocolNs::FileChannel::LoadDataSource: Error: Unable to create 'defer connect prompt "
                    u"validation' attribute."));
        LogMessage(TLog::Warning, failure.CollateMessagesForLog());
    }

    std::unique_ptr<ValidatingConnector::KeychainAuthenticator> authenticator;
    // A keychain takes precedence: when there is one, the other attributes are not offered as
    // credentials.
    if (!m_keychain.isEmpty()) {
        LogScrubbedKeychain(m_keychain);
        authenticator = std::make_unique<ValidatingConnector::KeychainAuthenticator>(m_keychain);
    } else {
        // Erasing is done on a copy, since Clone needs the full attribute set, including the
        // database that names the file.
        AttributeMap credentials = m_attr;
        for (const char16_t *key : kNonCredentialAttrs)
            credentials.erase(key);
        authenticator = std::make_unique<ValidatingConnector::KeychainAuthenticator>(credentials);
    }

    MinTempNamespaceEditor editor;
    // Parameters are created before the data source and registered in the editor, so that the main
    // parse below can resolve references to them. A null result means the definition has none, and
    // the session's parameter source is then not touched.
    RefCntPtr<DataSource> parameters =
        DataSourceParser::CreateParametersFromDependencies(editor, element, authenticator.get());
    if (parameters) {
        editor.AddDataSource(parameters);
        SessionContext::GetMutable().SetParameterDS<DataSource>(parameters);
    }
    RefCntPtr<DataSource> dataSource =
        DataSourceParser::SetFromDOMElement(element, editor, authenticator.get(), DataSourceParser::kValidateClasses);
    // The parser also records problems on the element instead of throwing. Errors come before
    // warnings, joined with a line break between neighbours, so two messages give two lines and a
    // single one gets no extra break.
    if (!element.GetErrors().empty() || !element.GetWarnings().empty()) {
        std::vector<TString> messages = element.GetErrors();
        messages.insert(messages.end(), element.GetWarnings().begin(), element.GetWarnings().end());
        TString joined;
        for (const TString &message : messages)
            joined += (joined.isEmpty() ? TString() : TString(u"\n")) + message;
        throw DOMException(joined);
    }
    if (!dataSource)
        throw DOMException(TString(XMLTokens::tagDatasource));
    // Reported as a connect failure rather than a general one, although the file itself was read
    // and parsed.
    if (dataSource->IsHierarchical()) {
        LogMessage(TLog::Warning, TString(u"FileChannel::LoadDataSource: Error: Cube data sources are not supported."));
        DataSourceException refusal(LookupTStr(kCubeRefusedTextId), DataSourceExceptionTypes::kGeneral);
        refusal.SetType(DataSourceExceptionTypes::kConnectFailure);
        throw refusal;
    }
    // The members are assigned once the refusals above are past, so a rejected file does not
    // replace them.
    m_paramDS = parameters;
    m_sourceVersion =
        VersionNumber(element.GetAttribute(XMLTokens::attrSourceVersion, XMLTokens::versionCommon), u'.', u'-', 0);

    const RefCntPtr<QueryContext> context = dataSource->GetQueryContext();
    // The protocol is consulted just for an open connection, thanks to the short circuit. A
    // refresh yields a new data source object, which is why m_ds is assigned after it.
    if (context->GetDataConnection()->IsConnected() && IsModifiedSinceCreation(context->GetProtocol())) {
        MinTempNamespaceEditor refreshNames;
        SimpleNamespaceEditor refreshEditor(refreshNames);
        dataSource = DataSourceParser::Refresh(refreshEditor, dataSource, nullptr, true, dataSource->GetName(),
            DataSourceParser::kValidateFields, nullptr);
    }
    m_ds = dataSource;
    return m_ds;
}

// Always loads, so a bad file fails here, but opens the connection itself just when some leaf is
// generic ODBC and it is not open yet. For other sources a successful return does not mean that a
// database was reached.
void FileChannel::Connect()
{
    const RefCntPtr<DataSource> dataSource = LoadDataSource();
    const RefCntPtr<DataConnection> &dc = RequireDataConnection(*dataSource);
    bool hasGenericOdbcLeaf = false;
    dataSource->ForEachLeafConnection([&](const DataConnection &leaf) {
        // One match is enough and later leaves cannot undo it: false, true, false ends as true.
        hasGenericOdbcLeaf = hasGenericOdbcLeaf || leaf.GetClass() == GenericODBCConstants::valueClassAttr;
    });
    if (hasGenericOdbcLeaf && !dc->IsConnected())
        dc->Connect(false);
}

DataValue GetDataSourceLastModifiedDateTime(const DataSource &dataSource)
{
    const RefCntPtr<QueryContext> context = dataSource.GetQueryContext();
    // A federation is asked directly and needs no protocol of its own. Any other connection has to
    // be open, because its time comes from the protocol.
    if (const auto *federated = dynamic_cast<const FederatedSQLConnection *>(context->GetDataConnection().get()))
        return federated->GetLastModifiedDateTime();
    const ProtocolRef &protocol = context->GetProtocol();
    if (!protocol)
        throw DataSourceException(
            TString(u"The data source's connection is not open."), DataSourceExceptionTypes::kGeneral);
    return protocol->GetLastModifiedDateTime();
}

// The fallback date is ignored: a source that cannot give its time throws instead.
DataValue FileChannel::GetLastModifiedDateTime(const DateTime &)
{
    return GetDataSourceLastModifiedDateTime(*LoadDataSource());
}

// Being const, this cannot load on demand; LoadDataSource must have succeeded first or the check
// fails.
const BaseDialect *FileChannel::GetBaseDialect() const
{
    COR_CHECK(m_ds);
    return RequireDataConnection(*m_ds)->GetBaseDialect();
}

// Null means there are none to offer, either because the connection is not federated or because
// its dialect is of another type. A returned pointer refers into the dialect and is not the
// caller's to delete.
const Channel::SecondaryDialects *FileChannel::GetSecondaryDialects() const
{
    FeatureFlags::AssertOn(FeatureIds::kDataServerProtocol13);
    COR_CHECK(m_ds);
    const RefCntPtr<DataConnection> &dc = RequireDataConnection(*m_ds);
    const auto *federated = dynamic_cast<const FederatedSQLConnection *>(dc.get());
    if (!federated)
        return nullptr;
    const auto *dialect = dynamic_cast<const FederatedSQLDialect *>(federated->GetDialectForFunctionChecks());
    return dialect ? &dialect->GetSecondaryDialects() : nullptr;
}

Collation FileChannel::GetCollation()
{
    const RefCntPtr<DataSource> dataSource = LoadDataSource();
    const RefCntPtr<DataConnection> &dc = RequireDataConnection(*dataSource);
    // The getter on the next line reads what this step establishes, so the order matters.
    dc->EnsureDefaultCollation();
    return dc->GetDefaultCollation();
}

const VersionNumber &FileChannel::GetServerVersion() const
{
    return m_serverVersion;
}

const VersionNumber &FileChannel::GetQueryVersion() const
{
    return FileChannelQueryVersion();
}

Channel::DialectRefs FileChannel::GetDialectRefs()
{
    return NoDialectRefs();
}

TString FileChannel::GetDataSourceXML()
{
    // Loading comes first because m_paramDS and m_sourceVersion below are filled by it.
    const RefCntPtr<DataSource> dataSource = LoadDataSource();
    const std::unique_ptr<NamespaceEditor> names = NamespaceFactory();
    names->AddDataSource(dataSource);
    // The parameter source joins the namespace so that names in the definition that refer to it
    // can be resolved while writing.
    if (m_paramDS)
        names->AddDataSource(m_paramDS);
    XMLOutputContext context;
    const VersionNumber minimum(XMLTokens::versionOutputMinimum, u'.', u'-', 0);
    // The file's own version is kept unless it is below the lowest one that can be written. If
    // that minimum were 10.0, a 9.3 source would be written as 10.0 and an 18.1 source as 18.1.
    context.SetTargetDocumentVersion(m_sourceVersion < minimum ? minimum : m_sourceVersion);
    context.SetIncludeBuildInformation(false);
    context.SetIncludeSourcePlatform(false);
    // Defaults are written out, so the reader of the document does not have to supply them.
    context.SetExcludeDataSourceDefaults(false);
    context.SetExcludeConnectionMetadata(true);
    XMLDomFormatter output;
    DataSourceFormatter(*names, output, context).OutputDataSourceFile(*dataSource);
    return output.GetOutput();
}

} // namespace LayeredProtocolNs
