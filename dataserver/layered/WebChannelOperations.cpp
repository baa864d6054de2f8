#include "dataserver/layered/WebChannel.h"

#include "dataserver/layered/ChannelSupport.h"
#include "dataserver/layered/LayeredProtocol.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/SaveXMLFile.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DialectFormatter.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cordoc/AutoTempFile.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "platform/corsys/TFormatString.h"

#include <mutex>
#include <optional>

namespace LayeredProtocolNs {

namespace {

constexpr uint32_t kCubeRefusedTextId = 1035515862;
constexpr const char16_t *kCollationAttr = u"collation";
constexpr const char16_t *kLowestQueryTsAttr = u"lowest-query-ts";
constexpr const char16_t *kQueryPart = u"query";
constexpr const char16_t *kExtendedQueryArgsTag = u"extended-query-args";
// The data-source record's class: the remote data source describes itself in it.
constexpr MetadataRecordClass kDataSourceRecordClass = MetadataRecordClass::DataSource;
constexpr int kDateTimeType = 3;

// The temporary files of one request: they live until the request has ended.
struct RequestPartFiles
{
    std::vector<std::unique_ptr<AutoTempFile>> files;

    const TPath &Add()
    {
        files.push_back(std::make_unique<AutoTempFile>());
        return files.back()->GetPath();
    }
};

HTTPRequestor::FileInfo XmlPart(const TPath &path, const TString &name)
{
    return HTTPRequestor::FileInfo{path, name, TString(u"text/xml")};
}

void SaveQueryText(const TPath &path, const TString &text)
{
    TString failureText;
    if (!SaveXMLFile(path, text, true, false, [&failureText](const TString &failure) { failureText = failure; }))
        throw DataSourceException(TString(u"The query for the data server could not be written: ") + failureText,
            DataSourceExceptionTypes::kGeneral);
}

void SaveColumnRecords(const TPath &path, const std::vector<MetadataRecord> &columns)
{
    XMLFileFormatter formatter(path, TString());
    formatter.OutputHeader();
    formatter.OpenElement(MetadataRecordFormatter::tagMetadataRecords);
    MetadataRecordFormatter records(formatter, XMLOutputContext(), false);
    records.FormatAll(columns);
    formatter.CloseElement();
    formatter.Close();
}

// The "query" and column-record parts of a prepare or a temporary table.
std::map<TString, HTTPRequestor::FileInfo> QueryParts(
    RequestPartFiles &files, const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    const TPath &queryPath = files.Add();
    SaveQueryText(queryPath, query.GetQueryString());
    const TPath &recordsPath = files.Add();
    SaveColumnRecords(recordsPath, columns);
    return {{TString(kQueryPart), XmlPart(queryPath, TString(kQueryPart))},
        {TString(MetadataRecordFormatter::tagMetadataRecords),
            XmlPart(recordsPath, TString(MetadataRecordFormatter::tagMetadataRecords))}};
}

[[noreturn]] void RefuseCube(const char16_t *logText)
{
    LogMessage(TLog::Warning, TString(logText));
    throw DataSourceException(LookupTStr(kCubeRefusedTextId), DataSourceExceptionTypes::kConnectFailure);
}

} // namespace

DataValue WebChannel::GetLastModifiedDateTime(const DateTime &fallback)
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    if (m_serverVersion == VersionNumber(1, 0, 0))
        return DataValue(fallback);
    const TString answer = SendGetRequest(TString(u"lastmodified.xml"), AttributeMap());
    DOM document;
    const DOMElement &result = CheckAnswer(document, answer, {});
    if (result.GetText().isEmpty())
        ThrowMalformedResponse(answer);
    return DataValueParser::ParseGeneric(
        static_cast<DataType>(kDateTimeType), GetUnknownCollation(), -1, -1, result.GetText(), false);
}

void WebChannel::Connect()
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    if (!m_baseDialect)
        LoadDataSourceInfo();
}

const BaseDialect *WebChannel::GetBaseDialect() const
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    COR_CHECK(m_baseDialect);
    return m_baseDialect;
}

const Channel::SecondaryDialects *WebChannel::GetSecondaryDialects() const
{
    FeatureFlags::AssertOn(FeatureIds::kDataServerProtocol13);
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    COR_CHECK(m_baseDialect);
    return m_secondaryDialects.empty() ? nullptr : &m_secondaryDialects;
}

Collation WebChannel::GetCollation()
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    if (!m_collationKnown && !m_baseDialect)
        LoadDataSourceInfo();
    return m_collation;
}

Channel::DialectRefs WebChannel::GetDialectRefs()
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    COR_CHECK(m_baseDialect);
    return m_dialectRefs;
}

void WebChannel::FetchMetadata(const TString &tableName)
{
    COR_CHECK(!tableName.isEmpty());
    if (m_metadata.count(tableName))
        return;
    const TString answer =
        SendGetRequest(TString(u"metadata.xml"), AttributeMap{{DataConnectionAttrs::attrTablename, tableName}});
    DOM document;
    const DOMElement &result = CheckAnswer(document, answer, {});
    m_metadata.emplace(tableName, ReadAnswerRecords(result, answer));
}

std::vector<MetadataRecord> WebChannel::ReadAnswerRecords(const DOMElement &result, const TString &answer) const
{
    std::vector<MetadataRecord> records;
    try {
        for (const DOMElement *child : result.GetChildren())
            records.push_back(MetadataRecordFormatter::Parse(*child));
    } catch (const DataSourceException &) {
        throw;
    } catch (const CorvaneException &) {
        ThrowMalformedResponse(answer);
    }
    return records;
}

void WebChannel::ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    const auto table = attributes.find(DataConnectionAttrs::attrTablename);
    const TString tableName = table != attributes.end() ? table->second : TString(SQLLayeredConstants::valueClassAttr);
    FetchMetadata(tableName);
    const auto cached = m_metadata.find(tableName);
    if (cached == m_metadata.end()) {
        const TString text = TFormatString(TString(u"Cannot read metadata for temp table %1")).arg(tableName).str();
        LogMessage(TLog::Warning, text);
        throw DataSourceException(text, DataSourceExceptionTypes::kGeneral);
    }
    records = cached->second;
}

void WebChannel::LoadDataSourceInfo()
{
    const TString selfName(SQLLayeredConstants::valueClassAttr);
    FetchMetadata(selfName);
    const auto m = m_metadata.find(selfName);
    COR_CHECK(m != m_metadata.end());
    for (const MetadataRecord &record : m->second) {
        if (record.GetClass() != kDataSourceRecordClass)
            continue;
        if (!ReadDialects(record))
            continue;
        if (record.HasAttribute(kCollationAttr) && record.HasAttribute(XMLTokens::attrCharset)) {
            const DataValue charset = record.GetAttribute(XMLTokens::attrCharset);
            Collation collation(record.GetAttribute(kCollationAttr).GetString());
            collation.SetCharsetID(static_cast<int32_t>(charset.GetDataType() == DT_INTEGER
                    ? charset.GetInt()
                    : DataValueParser::ParseInteger(charset.GetString())));
            m_collation = collation;
            m_collationKnown = true;
        }
    }
    // The description is the remote server's reply: what it lacks is a malformed response, which
    // the layered protocol retries on a fresh channel, not a broken state of this program.
    if (!m_baseDialect)
        ThrowMalformedResponse(TString(), TString(u"The description names no dialect of the data source."));
}

bool WebChannel::ReadDialects(const MetadataRecord &record)
{
    if (GetServerVersion() >= VersionNumber(1, 3, 0))
        return ReadDialectDefinition(record);
    return ReadDialectFromClass(record);
}

bool WebChannel::ReadDialectDefinition(const MetadataRecord &m)
{
    FeatureFlags::AssertOn(FeatureIds::kDataServerProtocol13);
    const TString definitionTag(DialectFormatter::tagDialectDefinition);
    if (!m.HasAttribute(definitionTag))
        ThrowMalformedResponse(TString(), TString(u"The data source record has no \"") + definitionTag + u"\".");
    DOM document;
    document.SetFromXMLString(m.GetAttribute(definitionTag).GetString(), TString());
    const DOMElement *elem = document.GetElement(definitionTag);
    if (!elem)
        ThrowMalformedResponse(
            TString(), TString(u"The dialect definition has no element \"") + definitionTag + u"\".");
    std::optional<DialectParser> read;
    try {
        read.emplace(*elem);
    } catch (const DataSourceException &refusal) {
        // A dialect the definition names but this build does not know is refused as it is.
        if (refusal.GetType() != DataSourceExceptionTypes::kGeneral)
            throw;
        ThrowMalformedResponse(TString(), refusal.GetMessage());
    }
    const DialectParser &parser = *read;
    SetBaseDialect(parser.GetPrimaryDialect());
    try {
        SetSecondaryDialects(parser.GetSecondaryDialects());
    } catch (const DataSourceException &) {
        // A refused description leaves no dialect, or a later Connect would take it as read.
        m_baseDialect = nullptr;
        throw;
    }
    m_dialectRefs = parser.GetDialectRefs();
    return true;
}

bool WebChannel::ReadDialectFromClass(const MetadataRecord &record)
{
    if (!record.HasAttribute(DataConnectionAttrs::attrClass) || !record.HasAttribute(XMLTokens::attrVersion))
        return false;
    const TString connectionClass = record.GetAttribute(DataConnectionAttrs::attrClass).GetString();
    const VersionNumber version(record.GetAttribute(XMLTokens::attrVersion).GetString(), u'.', u'-');
    const BaseDialect *dialect = nullptr;
    if (connectionClass == GenericODBCConstants::valueClassAttr) {
        m_dialectRefs.clear();
        std::shared_ptr<const BaseDialect> detected(MakeDetectedDialect(record, version));
        if (detected) {
            m_dialectRefs.push_back(detected);
            dialect = detected.get();
        }
    }
    if (!dialect)
        dialect = BaseDialect::GetDialect(connectionClass, version);
    SetBaseDialect(dialect);
    return true;
}

void WebChannel::SetBaseDialect(const BaseDialect *dialect)
{
    if (dynamic_cast<const MDXDialect *>(dialect))
        RefuseCube(u"WebChannel::SetBaseDialect: Error: Cube data sources are not supported.");
    m_baseDialect = dialect;
}

void WebChannel::SetSecondaryDialects(const SecondaryDialects &dialects)
{
    FeatureFlags::AssertOn(FeatureIds::kDataServerProtocol13);
    for (const BaseDialect *dialect : dialects)
        if (dynamic_cast<const MDXDialect *>(dialect))
            RefuseCube(u"WebChannel::SetSecondaryDialects: Error: Cube data sources are not supported.");
    m_secondaryDialects = dialects;
}

RefCntPtr<TupleSource> WebChannel::RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    RequestPartFiles files;
    return PrepareQuery(TString(u"prepare.xml"), QueryParts(files, query, columns));
}

RefCntPtr<TupleSource> WebChannel::ExtendedQuery(const AttributeMap &attributes)
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    XMLStringFormatter formatter{TString(), TString()};
    XMLFormatter::AttributeList list(attributes.begin(), attributes.end());
    std::sort(list.begin(), list.end());
    // A data server reads the arguments from the root's child of this name; the root carries them
    // too, for a server that reads the root itself.
    formatter.OpenElement(kExtendedQueryArgsTag, list);
    formatter.OutputTag(kExtendedQueryArgsTag, list);
    formatter.CloseElement();
    RequestPartFiles files;
    const TPath &path = files.Add();
    SaveQueryText(path, formatter.GetOutput());
    return PrepareQuery(
        TString(u"prepareExtendedQuery.xml"), FileParts{{TString(kQueryPart), XmlPart(path, TString(kQueryPart))}});
}

AttributeMap WebChannel::PrepareAttributes() const
{
    AttributeMap parameters = m_requestAttrs;
    if (!corvane::appoptions::DisableDataServerLowestQueryTs() && AppConfig::GetInstance().IsServer())
        parameters[kLowestQueryTsAttr] =
            SessionContext::Get().GetLowestQueryCacheTS().Format(LayeredProtocol::DateTimeSerializationFormat());
    return parameters;
}

bool WebChannel::CreateTable(
    const QualifiedName &name, const std::vector<MetadataRecord> &columns, const RawQuery *query)
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    COR_CHECK(query);
    RequestPartFiles files;
    AttributeMap parameters = m_requestAttrs;
    parameters[DataConnectionAttrs::attrTablename] = name.GetLeafValue();
    const TString answer = SendRequest(TString(u"createTable.xml"), TString(u"POST"), RequestWay::kBackground,
        std::move(parameters), QueryParts(files, *query, columns));
    DOM document;
    const DOMElement &result = CheckAnswer(document, answer, {DataConnectionAttrs::attrTablename});
    return !result.GetAttribute(DataConnectionAttrs::attrTablename).isEmpty();
}

bool WebChannel::DropTable(const QualifiedName &name)
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    AttributeMap parameters = m_requestAttrs;
    parameters[DataConnectionAttrs::attrTablename] = name.GetLeafValue();
    try {
        const TString answer =
            SendRequest(TString(u"dropTable.xml"), TString(u"POST"), RequestWay::kTaskService, std::move(parameters));
        DOM document;
        const DOMElement &result = CheckAnswer(document, answer, {DataConnectionAttrs::attrTablename});
        return result.GetAttribute(DataConnectionAttrs::attrTablename) == name.GetLeafValue();
    } catch (const CorvaneCancelException &) {
        throw;
    } catch (const CorvaneException &failure) {
        ThrowAsConnectionFailure(u"DropTable failed: ", failure);
    }
}

} // namespace LayeredProtocolNs
