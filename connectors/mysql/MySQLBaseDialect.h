#pragma once

#include "platform/corcore/Collation.h"
#include "platform/cordata/BaseDialect.h"

#include <cstdint>
#include <unordered_map>

// The SQL of MySQL and of the servers that speak it. MySQLBase4Dialect holds a 4.0 server's rules;
// MySQLBase41Dialect adds the collations, introducers, DATE and TIMESTAMP literals and the date
// formats of 4.1 on; MySQLBase41UnicodeDriverDialect is 4.1 behind a Unicode driver, whose texts
// need no 8-bit form. The family's connectors derive their dialects from these three with their own
// class names, and their connections use the three instances for collation lookups.
//
// Literals escape with backslashes, which a server in its default mode reads as escapes; a server
// with NO_BACKSLASH_ESCAPES would read the same literal as one literal too (each quote inside
// doubled), only with its backslashes kept, so the family's sessions turn that mode off
// (MySQLBaseODBCProtocol::InitSession).
class MySQLBase4Dialect : public SQLDialect
{
public:
    class MySQLBase4DataValueFormatter;

    explicit MySQLBase4Dialect(const TString &className);
    ~MySQLBase4Dialect() override;
    // The one instance; it keeps the class name of the first call, whatever later calls pass.
    static const MySQLBase4Dialect *Singleton(const TString &className);

    // CREATE and DROP DATABASE of the attribute DataConnectionAttrs::attrDatabase; empty without it.
    TString FormatCreateDatabase(const AttributeMap &attributes) const override;
    TString FormatDropDatabase(const AttributeMap &attributes) const override;
    // Function names for DATENAME and DATEPART, interval units for DATEADD, DATE_FORMAT patterns
    // for DATETRUNC.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    // DAYOFWEEK's numbering: Sunday is 1.
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    // Between backticks, a backtick inside doubled; a NUL is refused.
    TString QuoteIdentifier(const TString &name) const override;
    // Quotes doubled, backslashes doubled, control characters as backslash escapes, a NUL as \0.
    TString QuoteStringLiteral(const TString &text) const override;
    // The base's mangling, backticks and characters no file name may hold as '_', and only what
    // the local 8-bit code page keeps.
    TString MangleIdentifier(const TString &name) const override;
    TString FormatNULL(DataType type) const override;
    // The server sorts NULL below every value: first ascending, last descending.
    bool OrderByPutsNullsFirst() const override { return true; }
    TString FormatTrueFalse(bool value) const override;
    TString FormatSetIsolationLevel(IsolationLevel level) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    std::vector<TString> FormatDropTable(const TString &table) const override;
    // The bulk insert, statements below 32768 characters.
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;
    // None (an empty text) for a full outer join, which MySQL lacks.
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;
    // A target makes it CREATE TABLE ... SELECT (FormatCreateTableAs); samples draw with rand(); a
    // query limit adds LIMIT to the complete query given as the FROM text.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    // MySQL 4.0's types: text columns as 8-bit types, booleans as TINYINT.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    // A text column indexes a prefix of at most 63 characters.
    TString FormatCreateIndex(
        const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const override;
    // KILL of a session id, which must be a decimal integer (blanks around it allowed); any other
    // text is refused (DataSourceException, type 14). The empty session gives an empty text.
    TString FormatKillSession(const TString &session) const override;

    // The 4.1 collation of a 4.0 server's character set ("character_set"); empty for another name.
    virtual TString GetCollationForCharset(const TString &charset) const;
    // How well a collation the server lists fits a column of the OLE DB type that wants the
    // collation: 0 in 4.0, which has no collations.
    virtual int GetCollationMatchScore(
        int32_t oleDbType, const Collation &wanted, const TString &serverCollation) const;
    virtual std::vector<TString> FormatCreateTableAs(const TString &table, const TString &query) const;

protected:
    // Steps of MangleIdentifier without the 8-bit round trip.
    TString MangleKeepingText(const TString &name) const;

private:
    void FillCharsetTable();

    std::unordered_map<TString, TString> m_charsetToCollation;
};

// A MySQL collation's platform collation name and charset id.
struct MySQLCollationInfo
{
    TString collationName;
    uint16_t charsetId = 0;
};

class MySQLBase41Dialect : public MySQLBase4Dialect
{
public:
    class MySQLBase41DataValueFormatter;

    explicit MySQLBase41Dialect(const TString &className);
    ~MySQLBase41Dialect() override;
    static const MySQLBase41Dialect *Singleton(const TString &className);

    DataValueFormatter *MakeDataValueFormatter() const override;
    // CHAR and VARCHAR with the column's character set and collation (the server's, when the
    // connection read them into the column's attributes).
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    int GetCollationMatchScore(
        int32_t oleDbType, const Collation &wanted, const TString &serverCollation) const override;
    ICUDateFormatConverter *MakeDateFormatConverter() const override;

    // The platform collation of a server collation name; the unknown collation for a name the
    // table lacks. MariaDB's "utf8mb3_" names are read as the "utf8_" ones.
    virtual Collation TranslateCollationName(const TString &serverCollation) const;
    // The character-set introducer of string literals of the collation; empty when it has none.
    virtual TString GetCharsetIntroducer(const Collation &collation) const;

    // The MySQL name of a platform collation: "binary", a MySQL collation name or the default part
    // "general" for a collation the table lacks (logged).
    const TString &GetCollationName(const Collation &collation) const;
    // How well a platform collation name fits the wanted collation: 0, 4 to 9.
    static int ScoreCollationMatch(const Collation &wanted, const TString &platformCollationName);

private:
    void FillCollationTables();
    // The column's COLLATE name from its collation, for a column of the character set.
    TString ColumnCollation(const TString &charset, const Collation &collation) const;

    std::unordered_map<TString, MySQLCollationInfo> m_collations;
    TString m_defaultCollationPart;
    std::unordered_map<TString, TString> m_introducersByCollation;
    std::unordered_map<uint16_t, TString> m_introducersByCharsetId;
    std::unordered_map<TString, TString> m_collationNames;
};

class MySQLBase41UnicodeDriverDialect : public MySQLBase41Dialect
{
public:
    class MySQLBase41UnicodeDriverDataValueFormatter;

    explicit MySQLBase41UnicodeDriverDialect(const TString &className);
    ~MySQLBase41UnicodeDriverDialect() override;
    static const MySQLBase41UnicodeDriverDialect *Singleton(const TString &className);

    DataValueFormatter *MakeDataValueFormatter() const override;
    // The names keep their text: the driver takes any character.
    TString MangleIdentifier(const TString &name) const override;
};

// Booleans as 1 and 0, dates and date-times through ADDDATE, text beyond ASCII as its UTF-8
// bytes, each byte one character (what a 4.0 server behind an 8-bit driver stores).
class MySQLBase4Dialect::MySQLBase4DataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    explicit MySQLBase4DataValueFormatter(const MySQLBase4Dialect &dialect) : DataValueFormatter(dialect) { }

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
    void InspectString(const Collation &collation, const TString &text) override;
};

// DATE and TIMESTAMP literals; texts with the character-set introducer of their collation, those
// that are not printable ASCII in hexadecimal where the introducer is empty or _utf8.
class MySQLBase41Dialect::MySQLBase41DataValueFormatter : public MySQLBase4Dialect::MySQLBase4DataValueFormatter
{
public:
    explicit MySQLBase41DataValueFormatter(const MySQLBase41Dialect &dialect)
        : MySQLBase4DataValueFormatter(dialect), m_dialect(&dialect)
    { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
    void InspectString(const Collation &collation, const TString &text) override;

private:
    const MySQLBase41Dialect *m_dialect;
};

// Texts as the base writes them: the dialect's literal, no introducer, no 8-bit form.
class MySQLBase41UnicodeDriverDialect::MySQLBase41UnicodeDriverDataValueFormatter
    : public MySQLBase41Dialect::MySQLBase41DataValueFormatter
{
public:
    explicit MySQLBase41UnicodeDriverDataValueFormatter(const MySQLBase41UnicodeDriverDialect &dialect)
        : MySQLBase41DataValueFormatter(dialect)
    { }

    void InspectString(const Collation &collation, const TString &text) override;
};
