#pragma once

// Tables of two toy connections for the query compiler's tests, read through the generic ODBC
// dialect a driver's report gives: "orders" and "regions" on one connection, "stock" on another.
#include "platform/cordata/FederationEngine.h"
#include "platform/cordata/GenericODBCDetection.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/QueryCompiler.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corquery/LogicalQuery.h"

#include <memory>
#include <mutex>
#include <vector>

namespace QueryCompilerTesting {

using namespace LogicalQuery;

// A link that answers every query with the rows it is given, and keeps the texts it ran.
class RecordingProtocol : public Protocol
{
public:
    RecordingProtocol() : Protocol(AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(u"cortest")}}) { }

    void Answer(std::vector<MetadataRecord> columns, MemoryTupleSource::Rows rows)
    {
        m_columns = std::move(columns);
        m_rows = std::move(rows);
    }
    std::vector<TString> Statements() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_statements;
    }

protected:
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_statements.push_back(query.GetQueryString());
        }
        return new MemoryTupleSource(m_columns, m_rows);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<TString> m_statements;
    std::vector<MetadataRecord> m_columns;
    MemoryTupleSource::Rows m_rows;
};

inline MetadataRecord Column(const char16_t *name, DataType type, bool mayBeNull = true)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_EMPTY, type);
    column.SetContainsNull(mayBeNull);
    return column;
}

// A decimal of more digits than a double holds, read as its exact text.
inline MetadataRecord ExactDecimal(const char16_t *name)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_NUMERIC, DT_STRING);
    return column;
}

// What a driver of the DBMS reports, with the scalar functions PostgreSQL's psqlodbc reports,
// completed by the detection of a known server.
inline GenericODBC::DialectProperties Reported(const char16_t *dbmsName, const char16_t *quote = u"\"")
{
    GenericODBC::DialectProperties properties;
    properties.identifierQuote = TString(quote);
    properties.dbmsName = TString(dbmsName);
    properties.functions = {TString(u"ABS"), TString(u"UPPER"), TString(u"LOWER"), TString(u"LEN"), TString(u"MID")};
    GenericODBCDetection::ApplyKnownServer(properties);
    return properties;
}

inline std::shared_ptr<const SQLDialect> DetectedDialect(const GenericODBC::DialectProperties &properties)
{
    return std::make_shared<GenericODBCDetectedDialect>(
        TString(GenericODBCConstants::valueClassAttr), VersionNumber(3, 0), TString(), properties);
}

inline QueryExpressionRef Field(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

inline QueryExpressionRef Call(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(name), std::move(arguments));
}

inline QueryExpressionRef Literal(DataValue value)
{
    return new LiteralQueryExpression(std::move(value));
}

inline QueryExpressionRef Text(const TString &text)
{
    return Literal(DataValue(GetUnknownCollation(), text));
}

inline FieldName Name(const char16_t *name)
{
    return FieldName::ParseUnquoted(TString(name));
}

inline LogicalOpRef Table(const char16_t *name)
{
    return std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(name)));
}

// The three tables over the dialect (and a second connection of it for "stock").
class ToyLeaves
{
public:
    explicit ToyLeaves(std::shared_ptr<const SQLDialect> dialect)
        : m_dialect(std::move(dialect)), m_protocol(new RecordingProtocol()), m_other(new RecordingProtocol())
    {
        Add(u"orders", {u"public", u"orders"}, m_protocol,
            {Column(u"id", DT_INTEGER, false), Column(u"region", DT_STRING), Column(u"amount", DT_REAL),
                ExactDecimal(u"big"), Column(u"day", DT_DATE), Column(u"paid", DT_BOOLEAN)});
        Add(u"regions", {u"public", u"regions"}, m_protocol, {Column(u"code", DT_STRING), Column(u"label", DT_STRING)});
        Add(u"stock", {u"stock"}, m_other, {Column(u"sku", DT_INTEGER, false), Column(u"place", DT_STRING)});
    }

    // A table of the leaf's own connection whose server names are the ones given.
    void Add(const char16_t *name, std::vector<TString> remoteName, const RefCntPtr<RecordingProtocol> &protocol,
        std::vector<MetadataRecord> columns)
    {
        FederatedTable table;
        table.name = QualifiedName::ParseUnquoted(TString(name));
        table.remoteName = QualifiedName(std::move(remoteName));
        table.protocol = RefCntPtr<IProtocol>(protocol.get());
        table.dialect = m_dialect.get();
        table.columns = std::move(columns);
        m_tables.push_back(std::move(table));
    }

    const std::vector<FederatedTable> &Tables() const { return m_tables; }
    RecordingProtocol &Protocol() const { return *m_protocol; }
    RecordingProtocol &OtherProtocol() const { return *m_other; }
    const SQLDialect &Dialect() const { return *m_dialect; }

    std::optional<PushedQuery> Compile(const LogicalOp &op, TString *reason = nullptr) const
    {
        return QueryCompiler(m_tables).Compile(op, reason);
    }

private:
    std::shared_ptr<const SQLDialect> m_dialect;
    RefCntPtr<RecordingProtocol> m_protocol;
    RefCntPtr<RecordingProtocol> m_other;
    std::vector<FederatedTable> m_tables;
};

} // namespace QueryCompilerTesting
