#pragma once

#include "connectors/oracle/ORAInsert.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordatamodel/TupleSink.h"

#include <cstdint>
#include <vector>

class MetadataRecord;
class ProtocolBase;
class SQLDialect;
class TupleSource;

// Rows into an Oracle table through the client library's array insert: each tuple's values are
// bound into the current row by their type, and the rows reach the server in batches.
class OCIDataInserter : public TupleSink
{
public:
    // tupleIndices: for each column of the table, in its order, the tuple value that fills it, or
    // noValueIndex for a column no value fills (it is inserted as NULL).
    OCIDataInserter(RefCntPtr<OCIWrapper::ORAInsert> insert, QualifiedName table,
        std::vector<std::uint32_t> tupleIndices, std::uint32_t noValueIndex);

    // Describes the table on the session, prepares one INSERT of its columns with bind markers
    // ":param<position>", logged and reported as the protocol's query while it is made, and binds the
    // source's columns to the table's by name.
    static RefCntPtr<TupleSink> Make(ProtocolBase &protocol, RefCntPtr<OCIWrapper::ORASession> session,
        const SQLDialect &dialect, const QualifiedName &table, const std::vector<MetadataRecord> &columns,
        const TupleSource &rows);

    // Binds the tuple as the next row; a full batch is sent. A failure names the table, the
    // tuples put so far and this tuple.
    void AddTuple(RefCntPtr<Tuple> tuple) override;
    // Sends the rows still buffered and logs how many tuples went into the table.
    void Finish() override;

    std::uint64_t GetTuplesPut() const { return m_tuplesPut; }

private:
    void BindRow(const Tuple &tuple);

    RefCntPtr<OCIWrapper::ORAInsert> m_insert;
    QualifiedName m_table;
    std::vector<std::uint32_t> m_tupleIndices;
    std::uint32_t m_noValueIndex;
    std::uint64_t m_tuplesPut = 0;
    RefCntPtr<Tuple> m_lastTuple;
};
