#pragma once

// The leaves the query compiler's real tests push to: PostgreSQL 15 through the generic ODBC class's
// detected dialect and through each PostgreSQL dialect class, SQLite and MariaDB through the generic
// class's detected dialect. Each leaf has a link of its own that keeps the statements it ran and
// counts the rows it read, a probe of its dialect on the same server, and the tables of a test
// created on its server.
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/FederationEngine.h"
#include "tests/connectors/dialects/SqlProbe.h"
#include "tests/platform/cormixins/TestOdbcProtocol.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QueryCompilerReal {

enum class Server { Postgres, Sqlite, MariaDb };

// The test's ODBC link that keeps each statement it runs and counts the rows read from it.
class CountingProtocol : public OdbcProtocolTesting::TestOdbcProtocol
{
public:
    explicit CountingProtocol(const AttributeMap &attributes) : TestOdbcProtocol(attributes) { }

    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;

    // What ran and was read since the last Reset.
    std::vector<TString> Statements() const;
    uint64_t RowsRead() const { return m_rowsRead; }
    void Reset();
    void CountRow() { ++m_rowsRead; }

private:
    mutable std::mutex m_mutex;
    std::vector<TString> m_statements;
    std::atomic<uint64_t> m_rowsRead{0};
};

struct Leaf
{
    std::string name;
    Server server = Server::Postgres;
    // The leaf's dialect, and its quoting alone, with which the engine runs everything in memory.
    const SQLDialect *dialect = nullptr;
    std::shared_ptr<const SQLDialect> quotingOnly;
    RefCntPtr<CountingProtocol> protocol;
    std::unique_ptr<SqlProbe> probe;
    AttributeMap attributes;
    // The dialects before 8.2 write backslash escapes: the session reads them so.
    bool plainEscapes = false;
    // The generic connection whose detected dialect the leaf has.
    RefCntPtr<DataConnection> connection;

    // The table of the leaf's server as the engine reads it: columns as the driver describes them;
    // pushed through the leaf's dialect, or in memory above a read of the whole table. Over a second
    // link (other) when given.
    FederatedTable Table(const char16_t *name, bool pushed, const RefCntPtr<CountingProtocol> &other = nullptr) const;
    // A second link to the same server, as another connection of a federated source would be.
    RefCntPtr<CountingProtocol> OpenLink() const;
    // Runs the test's own DDL and DML on the server.
    void Run(const std::vector<std::string> &statements) const;
    bool IsPostgres() const { return server == Server::Postgres; }
};

// The leaves of the servers: PostgreSQL generic; with classes, each PostgreSQL dialect class from
// 7.x to 9.0; SQLite generic (its database in the folder) and MariaDB generic.
std::vector<std::unique_ptr<Leaf>> MakeLeaves(const std::filesystem::path &folder, bool withClasses);

// A value as the tests compare it, read as the engine's type: NULL, numbers in one notation (NaN,
// the infinities and -0 named), booleans, texts and dates as their text. A value that is not of
// the type (a real that is no 64-bit integer) is named in angle brackets.
std::string Canonical(const DataValue &value, DataType type);

// The rows of a source, each value as Canonical gives it for its column's type.
std::vector<std::vector<std::string>> CanonicalRows(TupleSource &source);

} // namespace QueryCompilerReal
