#pragma once

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"
#include "platform/cordata/SQLConnection.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CorTest {

// An SQL connection that tells a server version without being connected.
class VersionedSQLConnection : public SQLConnection
{
public:
    VersionedSQLConnection(const AttributeMap &attributes, TString version)
        : SQLConnection(attributes, nullptr, false), m_version(std::move(version))
    { }
    TString GetServerVersionString() const override { return m_version; }

private:
    TString m_version;
};

// What a class writer wrote, as the text of the document and that text read back.
struct WrittenConnection
{
    // The writer left one element open (a writer that wrote nothing leaves none).
    bool written = false;
    TString text;
    std::unique_ptr<DOM> document = std::make_unique<DOM>();

    const DOMElement *Element() const { return document->GetRoot().GetChild(TString(XMLTokens::tagConnection)); }
    AttributeMap Attributes() const { return Element() ? Element()->GetAttributes() : AttributeMap(); }
};

inline WrittenConnection WriteConnection(DataConnectionFormatter::Formatter writer,
    const IDataConnectionModel &connection, bool includeSecureInfo,
    const XMLOutputContext &context = XMLOutputContext(), const PathTransform *pathTransform = nullptr)
{
    XMLDomFormatter output;
    DataConnectionFormatter formatter(output, includeSecureInfo, pathTransform);
    writer(formatter, connection, context);
    WrittenConnection written;
    written.written = output.GetOpenElementCount() == 1;
    if (written.written)
        output.CloseElement();
    written.text = output.GetOutput(false);
    written.document->SetFromXMLString(written.text);
    return written;
}

// The rows as label id and value text.
inline std::vector<std::pair<StringId, std::string>> PropertyRows(
    ConnectionPropertyFormatter::DataFormatter format, const IDataConnectionModel &connection)
{
    ConnectionPropertyFormatter properties;
    format(properties, connection);
    std::vector<std::pair<StringId, std::string>> rows;
    for (const ConnectionPropertyFormatter::Property &property : properties.GetProperties())
        rows.emplace_back(property.label, property.value.toUtf8());
    return rows;
}

} // namespace CorTest
