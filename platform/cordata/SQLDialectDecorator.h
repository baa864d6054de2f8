/*
 * Declares three dialects that get their SQL from somewhere other than a server-specific class of
 * their own. The decorator passes formatting calls through one borrowed pointer to the dialect it
 * wraps, while functions and aggregations are looked up in its own set. The federated dialect
 * builds on that: the primary is the wrapped dialect and writes the text, and the secondaries bear
 * on which functions are offered. The engine dialect stands apart and is reached through a single
 * accessor. The dialects passed in are held as raw const pointers, so their lifetime is the
 * caller's concern.
 */
#pragma once

#include "platform/cordata/BaseDialect.h"

// A dialect that writes SQL exactly as the dialect it wraps: every formatting operation is
// forwarded. Its own function set and aggregations start as copies of the wrapped dialect's, so a
// derived class may narrow what it offers without touching the shared wrapped dialect, which must
// outlive the decorator. Rows are resolved in the decorator's own set.
class SQLDialectDecorator : public SQLDialect
{
public:
    // The pointer is kept in a private field with no setter, so a decorator stays with the dialect
    // given here. Construct the wrapped dialect completely first, because its functions and
    // aggregations are copied at this point and later additions to it would not show up in the
    // copy.
    explicit SQLDialectDecorator(const SQLDialect *wrapped);

    const SQLDialect *GetWrappedDialect() const { return m_wrapped; }

    // From here on the overrides mirror the virtual formatting operations of SQLDialect. When the
    // base gains another one with a default body, add its override here too; otherwise the
    // decorator would quietly answer with the base's default rather than with the wrapped
    // dialect's text.
    TString GetIfThenElseFormula(Expression::Type type) const override;
    TString FormatInCase(Expression::Type resultType, Expression::Type valueType, const std::vector<TString> &arguments,
        InCaseFormat format) const override;
    TString FormatSimpleCase(
        Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &arguments) const override;
    TString FormatIfThenElse(Expression::Type type, const std::vector<TString> &arguments) const override;
    TString FormatCollationCast(const TString &expression, const Collation &from, const Collation &to) const override;
    TString GetCollationNameAsString(const Collation &collation) const override;
    TString FormatCreateDatabase(const AttributeMap &attributes) const override;
    TString FormatDropDatabase(const AttributeMap &attributes) const override;
    TString FormatDatepartString(Expression::DateFunction function, const TString &part) const override;
    // SQLExpressionWriter puts this text in front of the other arguments of a date-part call, so
    // it must be the part as it stands inside the SQL, not a whole expression.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override;
    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override;
    // An empty result has a meaning: SQLExpressionWriter then formats the resolved row's own
    // template. Forward it unchanged rather than replacing it with some default formula.
    TString GetDatepartFormula(
        Expression::DateFunction function, Expression::DatePart part, bool customStartOfWeek) const override;
    TString FormatICUDateFormat(const TString &pattern) const override;
    ICUDateFormatConverter *MakeDateFormatConverter() const override;
    TString QuoteQualifiedName(const QualifiedName &name) const override;
    TString QuoteIdentifier(const TString &name) const override;
    TString QuoteStringLiteral(const TString &text) const override;
    TString MangleIdentifier(const TString &name) const override;
    TString FormatNULL(DataType type) const override;
    // Yields a condition, whereas FormatBoolAsValue goes the other way and turns a condition into
    // a value that can be selected or passed as an argument.
    TString FormatTrueFalse(bool value) const override;
    TString FormatBoolAsValue(const TString &expression) const override;
    TString FormatStringLiteralColumn(const TString &literal) const override;
    TString FormatSetIsolationLevel(IsolationLevel level) const override;
    DialectCustomizations *GetCustomizations() const override;
    DataValueFormatter *MakeDataValueFormatter() const override;

    // Takes text already in value form. SQLExpressionWriter runs a condition through
    // FormatBoolAsValue before it calls this or FormatIsNotNull, and treats the result as a
    // condition that is not null itself.
    TString FormatIsNull(const TString &expression) const override;
    TString FormatIsNotNull(const TString &expression) const override;
    TString FormatDelete(const TString &table, const TString &where) const override;
    std::vector<TString> FormatDropTable(const TString &table) const override;
    std::vector<TString> FormatInitialSQL(const TString &text) const override;
    TString FormatInsertDataValue(const DataValue &value, const SQL::ColumnDefinition &column) const override;
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override;
    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override;
    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override;
    TString FormatUnion(
        const std::vector<TString> &queries, const TString &selectList, bool all, const TString &alias) const override;
    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override;
    // Returns a fact about ordering rather than text, yet it has to come from the wrapped dialect
    // as well: callers must learn how the server that receives the SQL sorts nulls.
    bool OrderByPutsNullsFirst() const override;
    TString FormatRange(
        const TString &expression, DataType type, const DataValue &low, const DataValue &high) const override;
    TString FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
        const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top,
        SortUnits units) const override;
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override;
    TString FormatSelectMember(const TString &expression, const TString &alias) const override;
    TString FormatStoredProcCall(const QualifiedName &procedure, const TString &argumentList) const override;
    TString FormatStoredProcArgList(const std::vector<std::pair<TString, DataValue>> &arguments) const override;
    std::vector<TString> FormatExplainPlan(const TString &query) const override;
    TString FormatCreateSchema(const TString &schema) const override;
    TString FormatDropSchema(const TString &schema) const override;
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override;
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override;
    TString FormatColumnAttributes(const SQL::ColumnDefinition &column) const override;
    TString FormatCreateIndex(
        const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const override;
    TString FormatFromClause(const TString &table, const TString &alias) const override;
    TString FormatForeignKey(const TString &name, const QualifiedName &table, const std::vector<TString> &columns,
        const QualifiedName &referenced, const std::vector<TString> &referencedColumns) const override;
    TString FormatPrimaryKey(
        const TString &name, const QualifiedName &table, const std::vector<TString> &columns) const override;
    TString FormatAddPersistedComputedColumn(const QualifiedName &table, const TString &column,
        const TString &expression, const Collation *collation) const override;
    TString FormatDropColumn(const QualifiedName &table, const TString &column) const override;
    TString FormatKillSession(const TString &session) const override;
    TString MangleTableName(const TString &name) const override;
    bool IsValidIdentifierChar(char16_t character) const override;
    AliasLessThan GetAliasLessThanFunc() const override;
    TString FormatExecuteAsUser(const TString &user, const TString &session) const override;
    TString FormatRemoteQuery(const TString &server, const std::vector<SQL::ColumnDefinition> &columns,
        const TString &query, const TString &alias, const TString &options) const override;
    std::vector<TString> FormatBulkInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples, uint64_t maxLength) const override;

private:
    // Borrowed and const: the decorator neither deletes the dialect nor changes it, so several
    // decorators can share one.
    const SQLDialect *m_wrapped;
};

// The dialect of a data source that joins several connections: SQL is written as the primary
// connection's dialect writes it, and a function is offered only when every secondary dialect
// offers one of that name too, so a function check holds wherever the function runs.
class FederatedSQLDialect : public SQLDialectDecorator
{
public:
    // The set is taken by value, but its elements are borrowed pointers that have to stay valid
    // for as long as this dialect is used. Passing the same dialect twice has no effect, since a
    // set keeps one copy of each pointer.
    FederatedSQLDialect(const SQLDialect *primary, std::set<const BaseDialect *> secondaries);

    // Reads the decorator's field instead of keeping a second pointer, so the primary and the
    // dialect that writes the SQL cannot drift apart.
    const SQLDialect *GetPrimaryDialect() const { return GetWrappedDialect(); }
    // The set is ordered by pointer, so its iteration order can differ from run to run; do not let
    // generated SQL or messages depend on it.
    const std::set<const BaseDialect *> &GetSecondaryDialects() const { return m_secondaries; }

private:
    std::set<const BaseDialect *> m_secondaries;
};

// The dialect of the platform's own data engine: what a connection stands on before it knows its
// server.
class DataEngineDialect : public SQLDialect
{
public:
    // The constructor is private, so outside code gets the dialect here. The pointer is shared and
    // const; callers must not delete it.
    static const DataEngineDialect *Singleton();

private:
    DataEngineDialect();
};
