#pragma once

#include "connectors/frame/CapabilitySetting.h"
#include "connectors/frame/SQLRelationTestV1Filter.h"
#include "platform/cordata/SQLConnection.h"

#include <optional>

class BaseDialect;

// The connection every relational connector derives from (directly, or through a family base such
// as the Hive or MySQL one): the class attribute and capabilities set at construction, the
// connect sequence, the relation setters through the test-data-set rewriter and the ways of
// inserting data. A connector fills the slots below and adds no data members unless its family
// needs some. Used by one thread at a time, as every connection.
//
// Connect sequence (ConnectImpl):
// 1. the liveness probe (GetLivenessProbe), when the connector has one, closes a stale link
//    (SQLConnection::CloseStaleConnection);
// 2. DataConnection::ConnectImpl opens or reuses the protocol;
// 3. one information line (FormatConnectLine), by default "Connected to <GetConnectDisplayName>
//    version "<raw>", recognized as "<parsed>"" (GetServerVersionString, GetServerVersion);
// 4. the dialect of GetDialectForServer for the version, as an SQLDialect, installed with
//    SetDialect(…, ReplaceDialect), and the dialect in force as the base dialect (from the start
//    dialect on), which a federation and the data server's file channel ask of their leaf;
// 5. the connector's own steps (RunConnectSteps: probes, server variables, collation).
// Any CorvaneException on the way becomes the platform's connect failure with text 869862986
// naming the server (RethrowConnectException), unless the connector passes that failure
// unwrapped (UseUnwrappedConnectFailures); other exceptions pass unchanged. Either way no
// protocol is kept: one already opened is closed in the session's pool.
class ConnectorConnection : public SQLConnection
{
public:
    // How InsertDataImpl moves rows.
    enum class InsertVariant {
        // SQLConnection::InsertDataImpl as it stands (MarkLogic, PostgreSQL, RedShift).
        Plain,
        // The protocol's own inserter when it makes one, else the plain way (Kognitio, MonetDB).
        ThroughProtocolInserter,
        // The plain way in transactions of at most 10000 ms (ParAccel, Sybase IQ).
        InTransaction,
    };

    // What the relation setters do for a connector with a test data set.
    struct TestSetRewriting
    {
        SQLRelationTestV1Filter::TableTest tableTest;
        // The lines logged when the pool has no rewriter: none, "<class>::SetRelation
        // SQLMetadataRewriter not found." (MonetDB, VectorWise) or "<class>::SetRelation:
        // SQLMetadataRewriter not found." (RedShift); the same for SetRelationNames.
        enum class NotFoundLog { None, AfterSpace, AfterColon } notFoundLog = NotFoundLog::None;
        // The connection class's name in those lines ("MonetDBConnection").
        const char16_t *className = u"";
    };

    // The test data set's schema; empty for a connector without one.
    virtual TString GetTestV1SchemaName() const { return TString(); }

    // With a test data set: a relation that reads only tables of the set is replaced by what the
    // pool's rewriter makes of it (custom SQL never is); a null relation goes to the base as it
    // is. Without one: the base.
    void SetRelation(RefCntPtr<SQLRelation> relation) override;
    // With a test data set and a current relation: the names the rewriter makes, when the current
    // relation is of the set; else the names as they are.
    void SetRelationNames(RelationNames names) override;

    void InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
        RefCntPtr<TupleSource> rows, const AttributeMap &attributes) override;
    // The options the base's insertion gets from InsertDataImpl: for InTransaction, transactions of
    // at most 10000 ms whatever the caller asked; else the caller's.
    AttributeMap InsertOptions(const AttributeMap &attributes) const;

protected:
    // The base with the attributes, the connector's dialect singleton (its start dialect) and
    // false; then the class attribute; then each capability in order (later settings win).
    ConnectorConnection(const AttributeMap &attributes, const SQLDialect *dialect, const char16_t *classValue,
        std::initializer_list<CapabilitySetting> capabilities);
    // The base with the attributes, the dialect and false alone, for a family member that sets
    // its class and capabilities itself.
    ConnectorConnection(const AttributeMap &attributes, const SQLDialect *dialect);
    ConnectorConnection(const ConnectorConnection &other) = default;

    ProtocolRef ConnectImpl(bool reconnect) override;

    // The connector's name in the connect line ("Informatica").
    virtual TString GetConnectDisplayName() const = 0;
    // The information line of step 3; the frame's line unless the connector writes its own.
    virtual TString FormatConnectLine() const;
    // The dialect for the server version; the connector's singleton for most.
    virtual const BaseDialect *GetDialectForServer(const VersionNumber &version) const = 0;
    // The statement that tells a live link from a stale one; none by default.
    virtual TString GetLivenessProbe() const { return TString(); }
    // The connector's steps after the dialect is installed, on the protocol just opened.
    virtual void RunConnectSteps(const ProtocolRef & /*protocol*/) { }
    // On a CorvaneException of the sequence, before the protocol it holds (GetProtocol, when
    // any) is dropped.
    virtual void OnConnectFailure() { }

    void UseTestSetRewriting(const TestSetRewriting &rewriting) { m_testSetRewriting = rewriting; }
    void UseInsertVariant(InsertVariant variant) { m_insertVariant = variant; }
    // Which CorvaneExceptions of the connect sequence pass as they were thrown (after
    // OnConnectFailure and the protocol's drop) instead of becoming the connect failure.
    using UnwrappedFailureFilter = bool (*)(const CorvaneException &failure);
    static bool EveryFailure(const CorvaneException &) { return true; }
    // Every failure by default, for a connector whose callers read the driver's own message.
    void UseUnwrappedConnectFailures(UnwrappedFailureFilter passesUnwrapped = &EveryFailure)
    {
        m_passesUnwrapped = passesUnwrapped;
    }

private:
    bool IsTestSetRelation(const SQLRelation &relation) const;
    void LogRewriterNotFound(const char16_t *setter) const;

    std::optional<TestSetRewriting> m_testSetRewriting;
    InsertVariant m_insertVariant = InsertVariant::Plain;
    UnwrappedFailureFilter m_passesUnwrapped = nullptr;
};
