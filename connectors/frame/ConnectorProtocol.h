#pragma once

#include "connectors/frame/CapabilitySetting.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cormixins/SQLODBCProtocol.h"

#include <optional>

class SQLDialect;

// The ODBC protocol every relational connector's protocol derives from (directly, or through a
// family base such as the Hive or MySQL one). It is made in one of two forms and destroyed in one
// of two forms; a connector's constructor ends with LogConnection, so that the line names the
// connector's class.
//
// Form (a), base-built: ConnectorProtocol(attributes, builder) builds the connection string with
// the builder on a copy of the attributes and connects; the connector's constructor then sets its
// capabilities (SetCapabilities), loads the version details when it reads them, and logs.
// Form (b), self-built: the default constructor, then ConnectSelfBuilt (a new ODBC
// implementation object, the attributes, the capabilities, the builder's string, the link, the
// attributes as the builder left them, the version details), the family's own steps, and the log
// line.
class ConnectorProtocol : public SQLODBCProtocol
{
public:
    // Test-data-set rewriting of the metadata a table's records read (ReadMetadataImpl with
    // attributes), for the connectors with a test data set.
    struct MetadataRewriting
    {
        // Only tables whose name holds this text are rewritten; empty: every table.
        TString requiredTableText;
        // With a function name, "<name>: SQLMetadataRewriter not found." is logged when the pool
        // has no rewriter; null: nothing.
        const char16_t *notFoundFunction = nullptr;
    };

    ~ConnectorProtocol() override;

    // The base's records; then, with UseMetadataRewriting, the rewriter's (RewriteMetadataOf).
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using SQLODBCProtocol::ReadMetadataImpl;

    // The records of a select of all of the attributes' table (its schema first when the schema
    // attribute is there, quoted by the dialect), then the table's foreign keys: for drivers
    // whose column catalogue is not to be trusted (Composite, Sybase IQ).
    static void ReadMetadataThroughSelect(SQLODBCProtocol &protocol, const SQLDialect &dialect,
        const AttributeMap &attributes, std::vector<MetadataRecord> &records);
    // What the pool's rewriter (asked with two empty texts) makes of a table's records; false, the
    // records as they were, when the pool has none for the protocol's class.
    static bool RewriteThroughPool(
        const IProtocol &protocol, const TString &table, std::vector<MetadataRecord> &records);

protected:
    // Form (a).
    ConnectorProtocol(const AttributeMap &attributes, const Builder &builder);
    // Form (b), before ConnectSelfBuilt.
    ConnectorProtocol();

    void SetCapabilities(std::initializer_list<CapabilitySetting> capabilities);
    // Whether ConnectSelfBuilt ends by loading the version details.
    enum class VersionDetails { Load, Skip };
    // Form (b)'s steps up to the version details. The link opens with the attributes as the
    // builder left them, so that their secrets stay masked in the driver's messages and their
    // login time-out holds.
    void ConnectSelfBuilt(const AttributeMap &attributes, const Builder &builder,
        std::initializer_list<CapabilitySetting> capabilities, VersionDetails versionDetails = VersionDetails::Load);

    // The destructor forms; both purge the cached data, then clear the weak self-reference before
    // the base closes the link, so that holders (the ODBC implementation object) see the protocol
    // gone. Plain: no handlers (purging throws nothing, and a destructor cannot let an exception
    // out). Guarded: a failure to purge is logged (warning, unless the connector names another
    // severity) as "<function> : CorvaneException - " with its messages, or "<function> : Generic
    // CorvaneException", and destruction goes on. Without either, the base's destructor alone runs.
    void UsePlainDestructor() { m_destructorForm = DestructorForm::Plain; }
    void UseGuardedDestructor(const char16_t *functionName, TLog::Severity severity = TLog::Warning);

    void UseMetadataRewriting(MetadataRewriting rewriting) { m_metadataRewriting = std::move(rewriting); }
    // Steps 3 to 5 of the metadata read, for a connector that adjusts the records first; the
    // table's name as the rewriter should see it.
    void RewriteMetadataOf(const TString &table, std::vector<MetadataRecord> &records);

private:
    enum class DestructorForm { None, Plain, Guarded };

    DestructorForm m_destructorForm = DestructorForm::None;
    TString m_destructorName;
    TLog::Severity m_destructorSeverity = TLog::Warning;
    std::optional<MetadataRewriting> m_metadataRewriting;
};
