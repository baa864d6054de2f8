#pragma once

#include "platform/cordata/ProtocolBase.h"

#include <functional>
#include <optional>

class QualifiedName;

// The protocol base the connector protocols derive from, and the registries of protocol classes,
// keyed by connection class name ("class" attribute). The registries are filled at start-up before
// any connection is made; a later registration of a class replaces the earlier one.
class Protocol : public ProtocolBase
{
public:
    explicit Protocol(const AttributeMap &attributes) : ProtocolBase(attributes) { }

    struct Registration
    {
        ProtocolConstructor constructor = nullptr;
        ConnectionNormalizer normalizer = nullptr;
        BitnessDetector bitnessDetector = nullptr;
        ConnectionMatcher matcher = nullptr;
    };
    using DatabaseCreator = void (*)(const AttributeMap &attributes, const Collation &collation);
    using DatabaseDestroyer = void (*)(const AttributeMap &attributes);
    using DatabaseOperator = void (*)(const AttributeMap &attributes);
    struct DatabaseFunctions
    {
        DatabaseCreator creator = nullptr;
        DatabaseDestroyer destroyer = nullptr;
        DatabaseOperator configurer = nullptr;
    };
    using ExtDestructor = void (*)();

    static void RegisterProtocol(const TString &className, ProtocolConstructor constructor,
        ConnectionNormalizer normalizer, BitnessDetector bitnessDetector, ConnectionMatcher matcher);
    static std::optional<Registration> FindProtocol(const TString &className);
    static void RegisterDatabase(
        const TString &className, DatabaseCreator creator, DatabaseDestroyer destroyer, DatabaseOperator configurer);
    static std::optional<DatabaseFunctions> FindDatabase(const TString &className);
    // End-of-process clean-up of a class; RunExtDestructors calls each once, swallowing failures.
    static void RegisterExtDestructor(const TString &className, ExtDestructor destructor);
    static void RunExtDestructors();
    // Only for a test that starts a class's registration over: its protocol, database functions
    // and clean-up go.
    static void ForgetClassForTesting(const TString &className);

    // A new connected protocol of the class the attributes name, through its registered
    // constructor. A class without one is a DataSourceException (type 2) naming the class.
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // Applies the registered normaliser of the attributes' class, if any.
    static void NormalizeConnectionAttributes(AttributeMap &attributes);
    static AttributeMap NormalizedCopy(const AttributeMap &attributes);
    // The registered bitness detector's answer; 64-bit when the class has none.
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    // Whether a protocol made for candidate serves a request with requested attributes: same
    // class, then the class's registered matcher on the normalised maps, else their equality.
    static bool MatchesConnection(const AttributeMap &requested, const AttributeMap &candidate);
    // The same for maps already normalised (the pool normalises each request once).
    static bool MatchesNormalizedConnection(const AttributeMap &requested, const AttributeMap &candidate);

    static bool CanRunOtherBitnessDrivers();

    // One "key=value" part of an OLE DB connection string (OLEDBConnectString::FormatKeyValuePair).
    static TString FormatKeyValuePair(const TString &key, const TString &value);
    // Removes every attribute whose key is not among the known keys.
    static void RestrictConnectionInfo(AttributeMap &attributes, const std::vector<const char16_t *> &knownKeys);

    // Rows (catalog, schema, table, table type) of the names: the leaf is the table, the one above
    // it the schema, the one above that the catalog; the type is "TABLE".
    static RefCntPtr<TupleSource> MakeEnumerateTablesTupleSource(const std::vector<QualifiedName> &tables);
    // The same with each table's own type ("TABLE", "VIEW", ...); the lists have equal lengths.
    static RefCntPtr<TupleSource> MakeEnumerateTablesTupleSource(
        const std::vector<QualifiedName> &tables, const std::vector<TString> &tableTypes);

    // The attributes without the keys SecretRedaction::IsSecretKey names (and the further keys
    // given), secrets inside option values masked: what may be written into a logged document.
    static AttributeMap GetConnectionPropertiesWithoutPassword(
        const AttributeMap &attributes, const std::vector<TString> *furtherSecretKeys = nullptr);

    // One detail line with the command and the attributes, secret values masked: the command text
    // itself is scrubbed of every secret value of the attributes.
    static void LogCommand(const TString &command, const AttributeMap &attributes);
    // As above, also scrubbing the given secret values (the running protocol's).
    static void LogCommand(
        const TString &command, const AttributeMap &attributes, const std::vector<TString> &extraSecrets);

    // What LogCommand posts on the calling thread's session observable (for its log observers):
    // the command and the attributes, secrets already masked.
    class LogCommandMsg : public RefCntObject
    {
    public:
        LogCommandMsg(TString command, AttributeMap attributes)
            : m_command(std::move(command)), m_attributes(std::move(attributes))
        { }
        const TString &GetCommand() const { return m_command; }
        const AttributeMap &GetAttributes() const { return m_attributes; }

    private:
        TString m_command;
        AttributeMap m_attributes;
    };

    // A session's temporary-table prefix and id.
    void SetGUIDPrefix(const TString &prefix) { m_guidPrefix = prefix; }
    const TString &GetGUIDPrefix() const { return m_guidPrefix; }
    void SetSessionID(const TString &sessionId) { m_sessionId = sessionId; }
    const TString &GetSessionID() const { return m_sessionId; }
    // The isolation level (a BaseDialect level number) the data source asks the session to run at:
    // DataConnectionAttrs::attrIsolationLevel among the protocol customisations, else among the
    // attributes; none when neither states one. A value that is no number is refused
    // (DataSourceException, type 4); caller names the operation in the log line of the choice.
    std::optional<int> GetIsolationLevelCapability(const TString &caller) const;

    // Whether the session already runs as an impersonated user: a session is impersonated once.
    bool IsImpersonationContextEstablished() const { return m_impersonationContextEstablished; }
    void SetImpersonationContextEstablished(bool established) { m_impersonationContextEstablished = established; }

    // Options of a data insertion run in a transaction.
    static constexpr const char16_t *attrTransaction = u"transaction";
    static constexpr const char16_t *attrTxnMaxMsec = u"txn-max-msec";

protected:
    Protocol() = default;

private:
    TString m_guidPrefix;
    TString m_sessionId;
    bool m_impersonationContextEstablished = false;
};
