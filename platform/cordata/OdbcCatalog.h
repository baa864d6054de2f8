#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <vector>

class MetadataRecord;
class OdbcConnection;
class OdbcTupleSource;

// A table as SQLTablesW lists it.
struct OdbcTableEntry
{
    TString catalog;
    TString schema;
    TString name;
    TString type;
    TString remarks;
};

// The catalogue functions of a link. Names are matched exactly: in the pattern arguments of
// SQLTablesW, SQLColumnsW, SQLProceduresW and SQLProcedureColumnsW, '_' and '%' are escaped with
// the driver's search escape, so a table named "a_b" never lists "axb". An empty argument places
// no restriction. Failures are DataSourceExceptions typed by the ODBC error table.
class OdbcCatalog
{
public:
    explicit OdbcCatalog(RefCntPtr<OdbcConnection> connection);

    // The result sets as the driver gives them, with the columns ODBC defines for each function.
    RefCntPtr<OdbcTupleSource> Tables(
        const TString &catalog, const TString &schema, const TString &table, const TString &tableTypes);
    RefCntPtr<OdbcTupleSource> Columns(
        const TString &catalog, const TString &schema, const TString &table, const TString &column);
    RefCntPtr<OdbcTupleSource> ForeignKeys(const TString &catalog, const TString &schema, const TString &table);
    RefCntPtr<OdbcTupleSource> Procedures(const TString &catalog, const TString &schema, const TString &procedure);
    RefCntPtr<OdbcTupleSource> ProcedureColumns(
        const TString &catalog, const TString &schema, const TString &procedure);

    // Catalogue (database) names; schema names of a catalogue.
    std::vector<TString> ListCatalogs();
    std::vector<TString> ListSchemas(const TString &catalog);
    // tableTypes: a comma-separated list such as "'TABLE','VIEW'"; empty for every type. With
    // tableIsPattern the table is the driver's pattern ('%' any text, '_' any character).
    std::vector<OdbcTableEntry> ListTables(const TString &catalog, const TString &schema, const TString &table,
        const TString &tableTypes, bool tableIsPattern = false);
    // The columns of one table as column records (ODBC type table), in ordinal order.
    std::vector<MetadataRecord> ReadColumns(const TString &catalog, const TString &schema, const TString &table);
    // Appends one foreign-key record (class ForeignKey) per referencing column of the table: named
    // by the constraint, local name (schema, table, column), parent name (referenced schema,
    // table, column), remote type 0 and local type unknown.
    void ReadForeignKeys(
        const TString &catalog, const TString &schema, const TString &table, std::vector<MetadataRecord> &records);
    // Routines as qualified names (catalogue, schema, name: the parts the driver gives).
    std::vector<QualifiedName> ListProcedures(const TString &catalog, const TString &schema, const TString &procedure);
    // The parameters and result columns of one routine as column records, with the attribute
    // kAttrParameterKind holding SQLProcedureColumns' COLUMN_TYPE.
    std::vector<MetadataRecord> ReadProcedureColumns(
        const TString &catalog, const TString &schema, const TString &procedure);

    static constexpr const char16_t *kAttrParameterKind = u"odbc-parameter-kind";
    static constexpr const char16_t *kAttrTypeName = u"odbc-type-name";

private:
    // The driver's escape for '_' and '%' in pattern arguments; empty when it has none.
    const TString &SearchEscape();
    // SQLTables with the table as a name (escaped) or as the driver's pattern.
    RefCntPtr<OdbcTupleSource> TablesCall(const TString &catalog, const TString &schema, const TString &table,
        bool tableIsPattern, const TString &tableTypes);

    RefCntPtr<OdbcConnection> m_connection;
};
