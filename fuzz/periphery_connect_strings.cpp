/*
 * Splits the input into six texts, gives them as connection attributes to four builders and
 * compares what comes out with what went in. The DataStax, Drill and SharePoint builders run
 * through BuiltPairs, which turns a refusal into a flag and otherwise parses the written parts
 * back into pairs. OnlyValueOf then finds a key among those pairs, and its value must equal the
 * field it came from. The Athena builder returns a single URL, so that one is measured against a
 * template made from the port.
 */
#include "fuzz/FuzzTarget.h"

#include "connectors/athena/AthenaConnection.h"
#include "connectors/datastax/DataStaxConnection.h"
#include "connectors/drill/DrillConnection.h"
#include "connectors/sharepoint/SharepointListsConnection.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

namespace Attrs = DataConnectionAttrs;

// The value of the one pair of the key; fails when the key is missing or given twice.
TString OnlyValueOf(const ConnectStringPairs &pairs, const TString &key)
{
    // Null means no pair has matched yet. It points into the caller's pairs, and the value is
    // copied on return.
    const TString *found = nullptr;
    for (const ConnectStringPair &pair : pairs) {
        if (!pair.key.EqualsNoCase(key))
            continue;
        // The key is compared without case, so a "pwd" beside a "PWD" counts as a second one.
        CorFuzz::Check(found == nullptr, "a key the builder writes is in the string twice");
        found = &pair.value;
    }
    // Has to come before the dereference, since found is still null when no pair matched.
    CorFuzz::Check(found != nullptr, "a key the builder writes is missing");
    return *found;
}

// The builder's string without the extras it passes on: what it wrote itself must read back.
ConnectStringPairs BuiltPairs(
    void (*build)(AttributeMap &, std::vector<TString> &), AttributeMap attributes, bool extrasLast, bool *refused)
{
    std::vector<TString> parts;
    try {
        // The builder takes the map by non-const reference. The map is this function's own copy,
        // so changes to it do not reach the next builder.
        build(attributes, parts);
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "a refused value is of another type");
        // A builder must refuse before it appends its first part, or its caller would be left with
        // half a string.
        CorFuzz::Check(parts.empty(), "a refused value left parts behind");
        *refused = true;
        return {};
    }
    *refused = false;
    // The extras are free text that may name keys of its own, so that last part is dropped before
    // the pairs are counted or compared.
    if (extrasLast && !LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras).empty() && !parts.empty())
        parts.pop_back();
    ConnectStringPairs pairs;
    // A value that breaks out of its part shows up here: one part then parses into two pairs.
    for (const TString &part : parts) {
        try {
            for (ConnectStringPair &pair : ODBCConnectString::Parse(part))
                pairs.push_back(std::move(pair));
        } catch (const DataSourceException &) {
            CorFuzz::Fail("a part the builder wrote does not parse");
        }
    }
    return pairs;
}

} // namespace

// The DataStax, Drill and SharePoint Lists builders and the Athena URL over any server, port, user,
// password, extras and kind: a value is refused (type 4) or stays the one value of its key, never a
// second key; the Athena URL keeps the server encoded and refuses a port that is no number.
COR_FUZZ_TARGET(periphery_connect_strings)
{
    const std::vector<std::string_view> fields = CorFuzz::SplitAtNul(data, size);
    auto field = [&fields](std::size_t index) {
        // Fields the input does not reach are empty: "a", NUL, "b" gives server "a", port "b" and
        // four empty texts.
        return index < fields.size() ? TString::fromUtf8(fields[index]) : TString();
    };
    const TString server = field(0), port = field(1), user = field(2), password = field(3), extras = field(4),
                  kind = field(5);
    // The kind fills two attributes: the Drill check below reads it as the connection type, the
    // SharePoint check as the authentication.
    AttributeMap attributes{{Attrs::attrServer, server}, {Attrs::attrPort, port}, {Attrs::attrUsername, user},
        {Attrs::attrPassword, password}, {ODBCConstants::attrODBCConnectStringExtras, extras},
        {Attrs::attrAuthentication, kind}, {Attrs::attrConnectionType, kind}};

    bool refused = false;
    ConnectStringPairs pairs = BuiltPairs(&DataStaxProtocol::DataStaxDSBuilder, attributes, false, &refused);
    if (!refused) {
        // The count holds whatever the extras are, and it catches a stray pair under a key that is
        // not looked up below.
        CorFuzz::Check(pairs.size() == 3, "DataStax wrote other than three pairs");
        CorFuzz::Check(OnlyValueOf(pairs, u"HOST") == server, "DataStax changed the server");
        CorFuzz::Check(OnlyValueOf(pairs, u"PORT") == port, "DataStax changed the port");
    }

    pairs = BuiltPairs(&DrillProtocol::DrillDSBuilder, attributes, true, &refused);
    // With extras, a Drill input is checked just for its refusal and for parts that parse.
    if (!refused && extras.empty()) {
        CorFuzz::Check(OnlyValueOf(pairs, u"PWD") == password, "Drill changed the password");
        CorFuzz::Check(OnlyValueOf(pairs, u"UID") == user, "Drill changed the user");
        const bool zooKeeper = kind == DrillConstants::valueConnectionTypeZooKeeper;
        CorFuzz::Check(OnlyValueOf(pairs, zooKeeper ? u"ZKQuorum" : u"Host") == server, "Drill changed the server");
    }

    pairs = BuiltPairs(&SharepointListsODBCProtocol::SharepointListsDSBuilder, attributes, true, &refused);
    if (!refused && extras.empty()) {
        CorFuzz::Check(OnlyValueOf(pairs, u"URL") == server, "SharePoint changed the site");
        // The password is looked up for forms authentication alone; for other kinds no PWD pair is
        // demanded.
        if (kind == SharepointListsConstants::valueAuthForms)
            CorFuzz::Check(OnlyValueOf(pairs, u"PWD") == password, "SharePoint changed the password");
    }

    AttributeMap athena = attributes;
    try {
        const TString url = AthenaJDBCProtocol::AthenaJDBCURLBuilder(athena);
        const TString head = u"jdbc:awsathena://";
        // The port goes in as it stands, so port "443" gives the tail ":443/". What lies between
        // head and tail is the encoded server.
        const TString tail = TString(u":") + port + u"/";
        CorFuzz::Check(url.startsWith(head) && url.endsWith(tail), "the Athena URL is not the template");
        for (const char16_t ch : url.mid(head.size(), url.size() - head.size() - tail.size()))
            CorFuzz::Check((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') ||
                    ch == u'%' || ch == u'-' || ch == u'.' || ch == u'_' || ch == u'~',
                "the Athena URL holds a server character as it stands");
        for (const char16_t ch : port)
            CorFuzz::Check(ch >= u'0' && ch <= u'9', "the Athena URL took a port that is no number");
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "a refused Athena port is of another type");
        // An empty port must be accepted; the digit loop above then has nothing to look at.
        CorFuzz::Check(!port.empty(), "an empty Athena port was refused");
    }
}
