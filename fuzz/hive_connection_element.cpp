#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ConnectionParsers.h"
#include "fuzz/ConnectionElementChecks.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/infrastructure/FormatterTestSupport.h"

// A Hive connection element of a definition file: the parser refuses only an element that is no
// connection (the logic failure), leaving the connection as it was. With the feature off, or when
// the element states a transport type, nothing changes; otherwise an old sign-in value changes at
// most the sign-in, SSL mode and transport type, the transport one of the three. The migrated
// connection written and read again gives the same attributes: the written transport type stops a
// second migration.
namespace {

namespace Attrs = DataConnectionAttrs;

bool IsMigrated(const TString &name)
{
    return name == Attrs::attrAuthType || name == Attrs::attrSSLMode || name == Attrs::attrTransportType;
}

void CheckMigration(const AttributeMap &stated, const AttributeMap &migrated)
{
    for (const auto &[name, value] : stated) {
        const auto now = migrated.find(name);
        CorFuzz::Check(now != migrated.end(), "the migration removed an attribute");
        CorFuzz::Check(now->second == value || IsMigrated(name), "the migration changed another attribute");
    }
    for (const auto &entry : migrated)
        CorFuzz::Check(
            stated.count(entry.first) != 0 || IsMigrated(entry.first), "the migration added another attribute");
    if (migrated == stated)
        return;
    const auto transport = migrated.find(TString(Attrs::attrTransportType));
    CorFuzz::Check(transport != migrated.end() &&
            (transport->second == HiveConstants::valueTransportBinary ||
                transport->second == HiveConstants::valueTransportSASL ||
                transport->second == HiveConstants::valueTransportHTTP),
        "a migrated connection has no transport type of the three");
}

} // namespace

COR_FUZZ_TARGET(hive_connection_element)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    const DOMElement &element = *document.GetDocumentElement();
    const bool isConnection = element.GetName() == XMLTokens::tagConnection;
    const AttributeMap stated = element.GetAttributes();
    CorFuzz::ScopedFeature feature(FeatureIds::kHiveTransportAndSSL, false);
    DataConnection unmigrated(stated);
    try {
        HiveParser::ParseConnection(element, unmigrated);
        CorFuzz::Check(isConnection, "an element that is no connection was read");
    } catch (const LogicException &) {
        CorFuzz::Check(!isConnection, "a connection element was refused as no connection");
        CorFuzz::Check(unmigrated.GetConnectionAttributes() == stated, "a refused element changed the connection");
        return;
    }
    CorFuzz::Check(unmigrated.GetConnectionAttributes() == stated, "an element was migrated with the feature off");

    feature.Set(true);
    DataConnection connection(stated);
    HiveParser::ParseConnection(element, connection);
    const AttributeMap &migrated = connection.GetConnectionAttributes();
    if (element.HasAttribute(TString(Attrs::attrTransportType)))
        CorFuzz::Check(migrated == stated, "an element stating its transport type was migrated");
    CheckMigration(stated, migrated);

    const CorTest::WrittenConnection written =
        CorTest::WriteConnection(&HiveFormatter::OutputConnection, connection, true);
    CorFuzz::Check(written.Element() != nullptr, "the migrated connection wrote no element");
    CorFuzz::CheckWrittenFrom(written.Attributes(), migrated);
    DataConnection reread(written.Attributes());
    HiveParser::ParseConnection(*written.Element(), reread);
    CorFuzz::Check(reread.GetConnectionAttributes() == written.Attributes(), "a written element was migrated again");
}
