#pragma once

// The leaves the query compiler's real tests push to: PostgreSQL 15 through the generic ODBC class's
// detected dialect, through each PostgreSQL dialect class and through the PostgreSQL connection class
// itself (its protocol and the dialect its connection picks), SQLite through the generic class's
// detected dialect and through the MarkLogic dialect, MariaDB through the generic class's and through
// each MySQL base dialect class. Each leaf has a link of its own that keeps the statements it ran and
// counts the rows it read, a probe of its dialect on the same server, and the tables of a test
// created on its server.
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/FederationEngine.h"
#include "platform/cordata/SynchronizedProtocol.h"
#include "platform/corquery/LogicalQuery.h"
#include "tests/connectors/dialects/SqlProbe.h"
#include "tests/platform/cormixins/TestOdbcProtocol.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace QueryCompilerReal {

enum class Server { Postgres, Sqlite, MariaDb };

// A link that keeps each statement it runs and counts the rows read from it, over the test's ODBC
// link or a connection class's own protocol.
class CountingProtocol : public SynchronizedProtocol
{
public:
    explicit CountingProtocol(RefCntPtr<IProtocol> inner) : SynchronizedProtocol(std::move(inner)) { }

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
    // What the server logged while the action ran: the fixture's log on PostgreSQL, the link's own
    // record elsewhere (which the action starts afresh).
    std::string LogDuring(const std::function<void()> &action) const;
};

// The leaves of the servers: PostgreSQL generic; with classes, each PostgreSQL dialect class from
// 7.x to 9.0 and the PostgreSQL connection class; SQLite generic (its database in the folder) and,
// with classes, the MarkLogic dialect over the same database; MariaDB generic and, with classes,
// each MySQL base dialect class and the dialect a connection of the MySQL class chooses.
std::vector<std::unique_ptr<Leaf>> MakeLeaves(const std::filesystem::path &folder, bool withClasses);

// A suite over the leaves of every server, its tables made once per server by MakeTables.
template<std::vector<std::string> (*MakeTables)(const Leaf &)>
class LeafSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<CorTest::TempDir>();
        s_leaves = MakeLeaves(s_folder->StdPath(), true);
        std::set<Server> made;
        for (const std::unique_ptr<Leaf> &leaf : s_leaves) {
            if (made.insert(leaf->server).second)
                leaf->Run(MakeTables(*leaf));
        }
    }
    static void TearDownTestSuite()
    {
        s_leaves.clear();
        s_folder.reset();
    }

    static inline std::unique_ptr<CorTest::TempDir> s_folder;
    static inline std::vector<std::unique_ptr<Leaf>> s_leaves;
};

// A value as the tests compare it, read as the engine's type: NULL, numbers in one notation (NaN,
// the infinities and -0 named), booleans, texts and dates as their text. A value that is not of
// the type (a real that is no 64-bit integer) is named in angle brackets.
std::string Canonical(const DataValue &value, DataType type);

// The rows of a source, each value as Canonical gives it for its column's type.
std::vector<std::vector<std::string>> CanonicalRows(TupleSource &source);

// The parts of the tests' queries.
inline QueryExpressionRef Field(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

inline QueryExpressionRef Call(const TString &name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(name, std::move(arguments));
}

inline QueryExpressionRef Call(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return Call(TString(name), std::move(arguments));
}

inline QueryExpressionRef Int(int64_t value)
{
    return new LiteralQueryExpression(DataValue(value));
}

inline QueryExpressionRef Number(double value)
{
    return new LiteralQueryExpression(DataValue(value));
}

inline QueryExpressionRef Text(const TString &text)
{
    return new LiteralQueryExpression(DataValue(GetUnknownCollation(), text));
}

inline FieldName Name(const char16_t *name)
{
    return FieldName::ParseUnquoted(TString(name));
}

inline LogicalQuery::LogicalOpRef Table(const char16_t *name)
{
    return std::make_shared<LogicalQuery::RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(name)));
}

} // namespace QueryCompilerReal
