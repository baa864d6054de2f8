#pragma once

#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

// The SQL of Aster nCluster servers before release 4.6. The server derives from PostgreSQL: it
// reads E'' literals with \x escapes, and plain literals with backslash escapes when
// standard_conforming_strings is off, so a text is written in a form that reads the same either way.
class AsterNClusterDialect : public GenericODBCDetectedDialect
{
public:
    class AsterNClusterDataValueFormatter;

    AsterNClusterDialect();

    static const AsterNClusterDialect *Singleton();
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // A text holding a backslash in the E'' form (EscapedLiteral), any other the base's.
    TString QuoteStringLiteral(const TString &text) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // Without a condition the join is ON 1=1.
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    // A string column as a narrow string, whatever its storage type; every other column the base's.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;

    TString FormatIntegerPart(const TString &expression) const override;
    TString FormatFractionalPart(const TString &expression) const override;
    // INTERVAL '<count> <unit>': quarters as three months and weeks as seven days, counted in 64
    // bits; a day of the year or of the week is a day.
    TString FormatIntervalLiteral(int32_t count, Expression::DatePart part) const override;

    // E'…' of the text's UTF-8 bytes: printable ASCII as itself (a quote and a backslash doubled),
    // every other byte as \x and two hex digits. A NUL is refused (type 14): the server would end the
    // text there.
    static TString EscapedLiteral(const TString &text);

protected:
    // The dialect of the record with Aster's operations, its table not yet filled: the deriving
    // class installs its operations and then calls InitDialect.
    explicit AsterNClusterDialect(const GenericODBC::DialectProperties &properties);

    void DefineIndependentFunctions() override;
};

// Booleans as true and false; a text of printable ASCII through QuoteStringLiteral, any other in the
// E'' form.
class AsterNClusterDialect::AsterNClusterDataValueFormatter : public GenericODBCDialect::GenericODBCDataValueFormatter
{
public:
    explicit AsterNClusterDataValueFormatter(const AsterNClusterDialect &dialect)
        : GenericODBCDataValueFormatter(dialect)
    { }

    void InspectBool(bool value) override;
    void InspectString(const Collation &collation, const TString &text) override;
};

// Aster nCluster from release 4.6: fact and dimension tables, one INSERT for all rows of a batch,
// LN, LOG and the internal LEFT and MID.
class AsterNCluster46Dialect : public AsterNClusterDialect
{
public:
    AsterNCluster46Dialect();

    static const AsterNCluster46Dialect *Singleton();
    // The older record without five capabilities.
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();

    // All rows in one statement (FormatBulkInsert).
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    // A FACT table distributed by hash on the first column of an integer, Boolean, numeric or
    // character storage type, else a DIMENSION table. The second flag is not used.
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    // One INSERT of every row, ending ";\n", whatever the length; the table text as given.
    std::vector<TString> FormatBulkInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples, uint64_t maxLength) const override;

protected:
    void DefineIndependentFunctions() override;
};
