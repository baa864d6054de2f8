/*
 * Runs the connect sequence shared by the connectors and adapts relations, relation names and
 * inserted rows before they reach SQLConnection. Connecting holds the new protocol in the
 * connection, reads the server version through it, picks the dialect from that version and then
 * hands the protocol to the caller, or drops it on failure. The relation setters and the insertion
 * branch on settings a derived class stores beforehand; with none stored they pass their input
 * straight to the base. SetRelation should come before SetRelationNames, because the names are
 * rewritten according to the relation already in place.
 */
#include "connectors/frame/ConnectorConnection.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corsys/TFormatString.h"

namespace {

// The connect failure every connection raises, naming the server.
constexpr uint32_t kConnectFailureText = 869862986;
// The longest a transaction of an insertion in a transaction runs before it is committed.
constexpr const char16_t *kInsertTransactionMilliseconds = u"10000";

} // namespace

// The derived part does not exist yet while this runs, so the class value and start dialect come
// in as arguments rather than through the virtual slots.
ConnectorConnection::ConnectorConnection(const AttributeMap &attributes, const SQLDialect *dialect,
    const char16_t *classValue, std::initializer_list<CapabilitySetting> capabilities)
    : SQLConnection(attributes, dialect, false)
{
    SetConnectionAttribute(DataConnectionAttrs::attrClass, classValue);
    // The data server's channels and the query compiler ask the connection's base dialect.
    SetBaseDialect(dialect);
    ApplyCapabilities(*this, capabilities);
}

// Sets no class attribute, capability or base dialect, so unless the derived class sets a base
// dialect itself, this class first installs one in ConnectImpl.
ConnectorConnection::ConnectorConnection(const AttributeMap &attributes, const SQLDialect *dialect)
    : SQLConnection(attributes, dialect, false)
{ }

// The order matters: the dialect depends on the version, which is known only once the server is
// reached, and the connector's own steps run with the final dialect in force.
ProtocolRef ConnectorConnection::ConnectImpl(bool reconnect)
{
    try {
        const TString probe = GetLivenessProbe();
        if (!probe.empty())
            CloseStaleConnection(probe);
        // Held as the open protocol while the steps below read the server through it.
        HoldProtocol(SQLConnection::ConnectImpl(reconnect));

        LogMessage(TLog::Information, FormatConnectLine());

        // A slot that returns null, or a dialect that is not an SQLDialect, gives null here and
        // fails the check below.
        const auto *dialect = dynamic_cast<const SQLDialect *>(GetDialectForServer(GetServerVersion()));
        COR_CHECK(dialect != nullptr);
        SetDialect(dialect, ReplaceDialect);
        SetBaseDialect(dialect);

        RunConnectSteps(GetProtocol());
    } catch (const CorvaneException &failure) {
        // Called while the protocol is still held, so that an override can read from it; a failure
        // in the probe or in opening comes before this attempt holds one.
        OnConnectFailure();
        // A protocol of a failed connect must serve nobody: its pool closes it.
        DropProtocol();
        // The filter is null unless the connector set one, and then each CorvaneException is
        // turned into the connect failure. The bare throw keeps the original exception's type and
        // messages.
        if (m_passesUnwrapped && m_passesUnwrapped(failure))
            throw;
        RethrowConnectException(LookupTFmtStr(kConnectFailureText).arg(GetServerName()));
    } catch (...) {
        // Exceptions of other types skip OnConnectFailure and the filter, but the protocol must
        // still not stay held.
        DropProtocol();
        throw;
    }
    // The connection held the protocol only for the steps above; from here the caller has it.
    return ReleaseProtocol();
}

// The raw version stands beside the parsed one because the parsed one selects the dialect, so the
// log shows what that choice was based on.
TString ConnectorConnection::FormatConnectLine() const
{
    return TFormatString(u"Connected to %1 version \"%2\", recognized as \"%3\"")
        .arg(GetConnectDisplayName())
        .arg(GetServerVersionString())
        .arg(GetServerVersion().GetAsString());
}

// Dereferences m_testSetRewriting without a test of its own, so callers must first make sure it is
// set, as both setters do.
bool ConnectorConnection::IsTestSetRelation(const SQLRelation &relation) const
{
    SQLRelationTestV1Filter filter(*this, m_testSetRewriting->tableTest);
    relation.Accept(filter);
    return filter.IsTestSet();
}

void ConnectorConnection::LogRewriterNotFound(const char16_t *setter) const
{
    using NotFoundLog = TestSetRewriting::NotFoundLog;
    const NotFoundLog log = m_testSetRewriting->notFoundLog;
    if (log == NotFoundLog::None)
        return;
    LogMessage(TLog::Information,
        TString(m_testSetRewriting->className) + u"::" + setter + (log == NotFoundLog::AfterColon ? u": " : u" ") +
            u"SQLMetadataRewriter not found.");
}

// Without a rewriter the test-set relation is logged and still set, unchanged.
void ConnectorConnection::SetRelation(RefCntPtr<SQLRelation> relation)
{
    if (!m_testSetRewriting || !relation) {
        SQLConnection::SetRelation(std::move(relation));
        return;
    }
    if (IsTestSetRelation(*relation)) {
        if (const RefCntPtr<SQLMetadataRewriter> rewriter = SQLMetadataRewriterPool::Get(*this, TString(), TString()))
            relation = rewriter->RewriteSQLRelation(relation);
        else
            LogRewriterNotFound(u"SetRelation");
    }
    SQLConnection::SetRelation(std::move(relation));
}

// The current relation decides whether the names are rewritten, so the result depends on what
// SetRelation stored last. The pool is asked before the relation is tested; the missing-rewriter
// line can therefore appear here for a relation outside the test set, which SetRelation does not
// log.
void ConnectorConnection::SetRelationNames(RelationNames names)
{
    if (!m_testSetRewriting || !GetRelation()) {
        SQLConnection::SetRelationNames(std::move(names));
        return;
    }
    const RefCntPtr<SQLMetadataRewriter> rewriter = SQLMetadataRewriterPool::Get(*this, TString(), TString());
    if (!rewriter) {
        LogRewriterNotFound(u"SetRelationNames");
        SQLConnection::SetRelationNames(std::move(names));
        return;
    }
    if (!IsTestSetRelation(*GetRelation())) {
        SQLConnection::SetRelationNames(std::move(names));
        return;
    }
    RelationNames rewritten;
    rewriter->RewriteSQLRelationNames(names, rewritten);
    SQLConnection::SetRelationNames(std::move(rewritten));
}

// The rows are moved only once a sink exists. When the protocol makes none, they are still held
// here and go the plain way.
void ConnectorConnection::InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
    RefCntPtr<TupleSource> rows, const AttributeMap &attributes)
{
    if (m_insertVariant == InsertVariant::ThroughProtocolInserter) {
        if (const RefCntPtr<TupleSink> sink = GetOpenProtocol().MakeDataInserter(name, columns, rows)) {
            sink->Pull(std::move(rows));
            return;
        }
    }
    SQLConnection::InsertDataImpl(name, columns, std::move(rows), InsertOptions(attributes));
}

// Works on a copy, so the caller's map stays as it was. A caller's own limit of 60000 ms, say, is
// replaced by 10000 for InTransaction and kept for the other variants.
AttributeMap ConnectorConnection::InsertOptions(const AttributeMap &attributes) const
{
    if (m_insertVariant != InsertVariant::InTransaction)
        return attributes;
    AttributeMap inTransaction = attributes;
    inTransaction[Protocol::attrTransaction] = DataConnectionAttrs::valueYesAttr;
    inTransaction[Protocol::attrTxnMaxMsec] = kInsertTransactionMilliseconds;
    return inTransaction;
}
