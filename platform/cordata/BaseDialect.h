#pragma once

#include "platform/corcore/DataValueInspector.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ColumnDefinition.h"
#include "platform/cordata/FunctionRow.h"
#include "platform/cordata/MDXTypes.h"
#include "platform/cordata/SelectTop.h"
#include "platform/corquery/QueryExpression.h"
#include "platform/corsys/RefCntObject.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class DialectCustomizations;
class ICUDateFormatConverter;
class Spatial;
class Tuple;

// What a connection class's server understands: the functions it evaluates, the aggregations it
// supports and how its text is written. A dialect is built once per class and version, filled
// while its constructor runs and shared, read-only, by every thread afterwards; only rows
// prepared as hidden at construction may be published later (PublishHiddenRows), which readers
// see whole or not at all without taking a lock.
//
// The virtual operations are declared in the order the dialects rely on: those shared by every
// family here (up to MakeDataValueFormatter), the SQL statements in SQLDialect, the ODBC ones in
// GenericODBCDialect. A derived dialect's own virtual operations follow its base's.
class BaseDialect
{
public:
    enum IsolationLevel : int32_t {
        Unspecified = 0,
        ReadUncommitted = 1,
        ReadCommitted = 2,
        RepeatableRead = 4,
        Serializable = 8,
    };
    // How FormatInCase tests an expression against a list of values.
    enum InCaseFormat : int32_t { IN_CASE_LIST = 0, IN_CASE_EQUALITY_CHAIN = 1 };

    class DataValueFormatter;

    BaseDialect(TString connectionClass, VersionNumber version);
    BaseDialect(const BaseDialect &other);
    BaseDialect &operator=(const BaseDialect &) = delete;
    virtual ~BaseDialect();

    const TString &GetClass() const { return m_class; }
    const VersionNumber &GetVersion() const { return m_version; }
    const std::set<int> &GetSupportedAggTypes() const { return *m_aggView.load(std::memory_order_acquire); }
    void SetSupportedAggTypes(std::set<int> aggTypes);
    Expression::FunctionSet &GetFunctionSetMutable();
    // Whether an overload of the function passes the test.
    bool SupportsFunction(const TString &name, const std::function<bool(const Expression::Function &)> &test) const;
    // The row of the name and exact argument types; null when the table has none.
    Expression::FunctionRef TryResolveFunction(const TString &name, const std::vector<Expression::Type> &types) const;
    // A value written as the dialect's literal (through MakeDataValueFormatter).
    TString FormatDataValue(const DataValue &value) const;
    // Publishes a group PrepareHiddenRows made: its rows and codes join the table at once. A second
    // call does nothing.
    void PublishHiddenRows(size_t group) const;
    bool IsHiddenGroupPublished(size_t group) const;

    // The dialect the class registered (DataConnectionImpls) for the server version; null when the
    // class has none.
    static const BaseDialect *GetDialect(const TString &connectionClass, const VersionNumber &version);
    // The keyword of an isolation level (1, 2, 4, 8: READ UNCOMMITTED to SERIALIZABLE); any other
    // value is a logic exception.
    static TString GetIsolationLevelString(IsolationLevel level);
    // Every line of the text indented by two blanks; empty lines stay empty.
    static TString IndentLines(const TString &text);
    // A simple CASE as nested if-then-else formulas ("%1" the test, "%2" then, "%3" else) over the
    // equality row, balanced: each level splits the WHEN pairs in two halves, so the nesting grows
    // with the logarithm of their number. Arguments: the case expression, WHEN value and THEN
    // result pairs, and an optional ELSE (NULL when absent). OR joins the tests of a half.
    static TString FormatSimpleCase_BalancedIIF(
        const TString &formula, const Expression::Function &equals, const std::vector<TString> &arguments);
    // Conditions and results paired, an optional ELSE last, as nested if-then-else formulas.
    static TString FormatIfThenElse_IIF(const TString &formula, const std::vector<TString> &arguments);

    virtual const Expression::FunctionSet &GetFunctionSet() const { return GetFunctionSetView(); }
    // The row a call resolves to: the exact argument types, else (allowPromotion) the row whose
    // real parameters take the call's integer arguments. None when neither exists.
    virtual Expression::FunctionRef ResolveDependentFunction(
        const Expression::FunctionReference &reference, bool allowPromotion) const;
    // "%1" the test, "%2" then, "%3" else; empty for a type without one.
    virtual TString GetIfThenElseFormula(Expression::Type type) const;
    // The expression (first argument) tested against the values (the rest).
    virtual TString FormatInCase(Expression::Type resultType, Expression::Type valueType,
        const std::vector<TString> &arguments, InCaseFormat format) const;
    // The case expression, WHEN and THEN pairs, an optional ELSE.
    virtual TString FormatSimpleCase(
        Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &arguments) const;
    // Conditions and results paired, an optional ELSE.
    virtual TString FormatIfThenElse(Expression::Type type, const std::vector<TString> &arguments) const;
    virtual TString FormatCollationCast(const TString &expression, const Collation &from, const Collation &to) const;
    virtual TString GetCollationNameAsString(const Collation &collation) const;
    // The base writes none (an empty text): the statements are the server's own.
    virtual TString FormatCreateDatabase(const AttributeMap &attributes) const;
    virtual TString FormatDropDatabase(const AttributeMap &attributes) const;
    // The keyword of a date part given by its name ("year" to "second", any case); another name is
    // a DataSourceException (type 14).
    virtual TString FormatDatepartString(Expression::DateFunction function, const TString &part) const;
    virtual TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const;
    virtual TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const;
    // The formula of a date function on a date part: the custom start-of-week one when the query
    // sets a start of week and the table has it, else the plain one; empty when neither exists
    // (the date-part function row applies).
    virtual TString GetDatepartFormula(
        Expression::DateFunction function, Expression::DatePart part, bool customStartOfWeek) const;
    // The converted pattern as one string literal (QuoteStringLiteral); a pattern the converter
    // cannot convert whole is a DataSourceException (type 14).
    virtual TString FormatICUDateFormat(const TString &pattern) const;
    virtual ICUDateFormatConverter *MakeDateFormatConverter() const;
    // Each component through QuoteIdentifier, joined by '.'.
    virtual TString QuoteQualifiedName(const QualifiedName &name) const;
    // The name between double quotes, a double quote inside doubled; a NUL is refused
    // (DataSourceException, type 14).
    virtual TString QuoteIdentifier(const TString &name) const;
    // The text between single quotes, a single quote inside doubled; a NUL is refused.
    virtual TString QuoteStringLiteral(const TString &text) const;
    // The base keeps the name.
    virtual TString MangleIdentifier(const TString &name) const;
    // "NULL" of every type.
    virtual TString FormatNULL(DataType type) const;
    // "(1=1)" and "(1=0)": a condition, wherever the server reads one.
    virtual TString FormatTrueFalse(bool value) const;
    // A condition as a value: 1 when it holds, 0 when not, NULL when it is unknown.
    virtual TString FormatBoolAsValue(const TString &expression) const;
    // The literal as it is: a select member of its own.
    virtual TString FormatStringLiteralColumn(const TString &literal) const;
    // "SET TRANSACTION ISOLATION LEVEL" and the level's keyword (GetIsolationLevelString).
    virtual TString FormatSetIsolationLevel(IsolationLevel level) const;
    // The base keeps no customisations.
    virtual void ApplyCustomizations(const AttributeMap &attributes);
    virtual DialectCustomizations *GetCustomizations() const;
    // A new formatter of the dialect's literals, owned by the caller.
    virtual DataValueFormatter *MakeDataValueFormatter() const;

protected:
    // Names and literals are written by the dialect's own quoting; a NUL cannot be written into
    // SQL at all (DataSourceException, type 14).
    static void RefuseNul(const TString &text, const char16_t *what);
    // "CAST(NULL AS <name>)" of the type's name in a table indexed by DataType; a type the table
    // lacks gives "NULL", logged once per class and type.
    TString FormatTypedNULL(const char16_t *const *typeNames, size_t count, DataType type) const;
    // FormatSimpleCase_BalancedIIF with the dialect's if-then-else formula of the result type (a
    // type without one is a logic exception) and its equality row of the case type, or "(a = b)"
    // where the table has none for it.
    TString FormatSimpleCaseOverEquality(
        Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &arguments) const;
    void SetVersion(VersionNumber version) { m_version = std::move(version); }
    // A class built on another's dialect names its own connection class.
    void SetDbClass(TString connectionClass) { m_class = std::move(connectionClass); }

    // The registration calls, for the dialect under construction. A row with the name and the
    // argument types of an earlier row takes its place; formulas of the same function and part
    // too (an empty formula removes the one there, so that a derived class falls back to the
    // date-part function's row with its own keywords).
    void AddFunction0(const TString &name, uint32_t flags, Expression::Type result, const TString &formula, bool flag);
    void AddFunction1(const TString &name, uint32_t flags, Expression::Type result, const TString &formula,
        Expression::Type a, bool flag);
    void AddFunction2(const TString &name, uint32_t flags, Expression::Type result, const TString &formula,
        Expression::Type a, Expression::Type b, bool flag);
    void AddFunction3(const TString &name, uint32_t flags, Expression::Type result, const TString &formula,
        Expression::Type a, Expression::Type b, Expression::Type c, bool flag);
    void AddFunction4(const TString &name, uint32_t flags, Expression::Type result, const TString &formula,
        Expression::Type a, Expression::Type b, Expression::Type c, Expression::Type d, bool flag);
    void AddFunctionReal0(const TString &name, uint32_t flags, const TString &formula, bool flag);
    void AddFunctionReal1(const TString &name, uint32_t flags, const TString &formula, bool flag);
    void AddFunctionReal2(const TString &name, uint32_t flags, const TString &formula, bool flag);
    void AddFunctionInt1(const TString &name, uint32_t flags, const TString &formula, bool flag);
    void AddFunctionInt2(const TString &name, uint32_t flags, const TString &formula, bool flag);
    void AddFunctionAgg(const TString &name, uint32_t flags, Expression::Type result, const TString &formula,
        const TString &singleRowFormula, Expression::Type a, bool flag);
    void AddFunctionAgg2(const TString &name, uint32_t flags, Expression::Type result, const TString &formula,
        const TString &singleRowFormula, Expression::Type a, Expression::Type b, bool flag);
    void AddDatepartFunction1(
        const TString &name, Expression::Type result, const TString &formula, Expression::Type a, bool flag);
    void AddDatepartFunction2(const TString &name, Expression::Type result, const TString &formula, Expression::Type a,
        Expression::Type b, bool flag);
    void AddDatepartFormula(Expression::DateFunction function, Expression::DatePart part, const TString &formula);
    void AddDatepartFormulaForCustomSOW(
        Expression::DateFunction function, Expression::DatePart part, const TString &formula);
    void AddSupportedAgg(int aggType);
    void AddFunction(const Expression::FunctionRef &function, bool flag);
    size_t RemoveFunctions(const TString &name, bool allOverloads, const std::vector<Expression::Type> &types);

    // The one loader of the tables as data: each row through its registration call, in order, its
    // template asked of this dialect where the row says so. A malformed row is a logic exception
    // naming it.
    void AddFunctionTable(const FunctionTable::Row *rows, size_t count, bool defaultFlag);
    void AddFunctionTable(const FunctionTable::Table &table, bool defaultFlag)
    {
        AddFunctionTable(table.rows, table.count, defaultFlag);
    }
    void AddSupportedAggs(const std::vector<int> &aggTypes);

    // The SQL of the dialect's own row for the reference applied to the two texts; a missing row
    // is a logic exception when required, else an empty text.
    TString FunctionFormatHelper2(const Expression::FunctionReference &reference, const TString &first,
        const TString &second, bool required) const;

    // Runs registrations whose rows and aggregation codes stay out of the table until
    // PublishHiddenRows of the group it returns.
    size_t PrepareHiddenRows(const std::function<void()> &registrations);

private:
    struct HiddenGroup
    {
        std::vector<Expression::FunctionSet::Row> rows;
        std::vector<int> aggTypes;
        bool published = false;
    };
    struct FormulaKey
    {
        uint8_t function;
        uint8_t part;
        bool customStartOfWeek;
        bool operator<(const FormulaKey &other) const;
    };

    // The table readers see now (GetFunctionSet of the base).
    const Expression::FunctionSet &GetFunctionSetView() const;
    void SetFormula(FormulaKey key, const TString &formula);
    TString TemplateOf(const FunctionTable::Row &row) const;

    TString m_class;
    VersionNumber m_version;
    Expression::FunctionSet m_functions;
    std::set<int> m_aggTypes;
    std::map<FormulaKey, TString> m_formulas;
    // What readers see: the table above until a hidden group is published, then a whole new copy.
    // Earlier copies are kept, so that a reference a reader holds stays valid.
    mutable std::atomic<const Expression::FunctionSet *> m_functionView;
    mutable std::atomic<const std::set<int> *> m_aggView;
    mutable std::vector<std::unique_ptr<const Expression::FunctionSet>> m_publishedFunctions;
    mutable std::vector<std::unique_ptr<const std::set<int>>> m_publishedAggTypes;
    mutable std::vector<HiddenGroup> m_hiddenGroups;
    // Serialises publishers; readers never take it.
    mutable std::mutex m_publishMutex;
    HiddenGroup *m_collecting = nullptr;
};

// Writes a DataValue as the dialect's literal: DataValue::Accept calls the one inspection that
// fits, which sets the result GetResult returns. The slots after InspectString: a reference-counted
// value that every formatter only releases (it writes nothing), then a spatial value.
class BaseDialect::DataValueFormatter : public DataValueInspector
{
public:
    explicit DataValueFormatter(const BaseDialect &dialect) : m_dialect(dialect) { }

    void InspectSpecial(DataValueTypes::Special kind, DataType type) override;
    void InspectBool(bool value) override;
    void InspectInt(int64_t value) override;
    // NaN and the infinities have no literal: they are written as NULL. A decimal (a scale given)
    // keeps its scale; any other real is written so that it reads back as the same double.
    void InspectReal(double value, int8_t precision, int8_t scale) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
    void InspectString(const Collation &collation, const TString &text) override;
    virtual void InspectReferenced(RefCntPtr<RefCntObject> value);
    // A spatial value has no literal in the base: a null one is NULL, any other a DataSourceException
    // (type 14).
    virtual void InspectSpatial(std::shared_ptr<const Spatial> value);

    const TString &GetResult() const { return m_result; }

protected:
    const BaseDialect &GetDialect() const { return m_dialect; }
    void SetResult(TString result) { m_result = std::move(result); }
    // "(<keyword> '<value>')", the value in the numbered format (DateTime.h) of the ISO locale.
    void SetParenthesizedLiteral(const char16_t *keyword, const DateTime &value, int format);

private:
    const BaseDialect &m_dialect;
    TString m_result;
};

// A dialect of SQL servers. Names and texts from outside reach a statement only through its
// quoting, which makes them one token whatever they hold.
//
// Statement operations that take a table text take one that this dialect's own QuoteIdentifier or
// QuoteQualifiedName wrote, never a name as it came; those that take a QualifiedName or a plain
// name (a schema, a column, a constraint) quote it themselves.
class SQLDialect : public BaseDialect
{
public:
    using AliasLessThan = bool (*)(const TString &left, const TString &right);

    // The quotes around identifiers ('"' and '"', '[' and ']'); an empty opening quote means the
    // server quotes none, and only plain names (letters, digits, '_', not first a digit) are
    // written then.
    SQLDialect(TString connectionClass, VersionNumber version, TString openQuote = TString(u"\""),
        TString closeQuote = TString(u"\""));
    // quotesIdentifiers: the default quotes ('"') when true, none when false.
    SQLDialect(TString connectionClass, VersionNumber version, bool quotesIdentifiers);

    // The name quoted, a closing quote inside doubled. A name the dialect cannot write (a NUL, or
    // not plain where the server quotes none) is refused (DataSourceException, type 14).
    TString QuoteIdentifier(const TString &name) const override;
    // Characters IsValidIdentifierChar refuses become '_', a leading digit gets a '_' before it,
    // and the name is cut to the maximum identifier length.
    TString MangleIdentifier(const TString &name) const override;

    int32_t GetMaxIdentifierLength() const { return m_maxIdentifierLength; }
    // Each code unit above 127 as its four upper-case hexadecimal digits. The text ends before a
    // character or an encoding that would take it past maxLength: a cut never splits an encoding.
    static TString HexEncodeNonAscii(const TString &text, size_t maxLength = TString::npos);
    // Each ASCII code unit IsValidIdentifierChar refuses as the replacement; the others unchanged.
    TString ReplaceInvalidAscii(const TString &text, char16_t replacement) const;
    static bool NoCaseAliasLessThan(const TString &left, const TString &right);
    // The alias at most maxLength code units long (a positive limit). A suffix from its last '_' that
    // takes at most half the limit ("_12a", the number the caller told it from its siblings by) is
    // kept and the text before it cut; a surrogate pair is never split.
    static TString TruncateRemoteAlias(const TString &alias, int32_t maxLength);

    virtual TString FormatIsNull(const TString &expression) const;
    virtual TString FormatIsNotNull(const TString &expression) const;
    virtual TString FormatDelete(const TString &table, const TString &where) const;
    virtual std::vector<TString> FormatDropTable(const TString &table) const;
    // One statement, the text as given; none for an empty text.
    virtual std::vector<TString> FormatInitialSQL(const TString &text) const;
    virtual TString FormatInsertDataValue(const DataValue &value, const SQL::ColumnDefinition &column) const;
    // One INSERT statement per tuple.
    virtual std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const;
    // The one statement of an inserter that binds its values: "INSERT INTO <table> (<columns>)
    // VALUES (<values>)", the table and every column quoted by this dialect, the values (bind
    // markers the caller chose, one per column) as given.
    TString FormatParameterInsert(
        const QualifiedName &table, const std::vector<TString> &columns, const std::vector<TString> &values) const;
    // The two-valued test, NULL equal to NULL (notDistinct) or its negation.
    virtual TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const;
    // Without a condition the join is ON (1=1).
    virtual TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const;
    // The member queries joined by UNION ALL (all) or UNION; the select list and the last text are
    // not used by the base.
    virtual TString FormatUnion(
        const std::vector<TString> &queries, const TString &selectList, bool all, const TString &alias) const;
    // The expression (the alias when the expression is empty) and ASC or DESC.
    virtual TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const;
    // Whether the order FormatOrderBy writes puts NULLs first ascending and last descending, as the
    // federation engine orders them. The base's text leaves NULLs where the server puts them, which
    // it does not know: false.
    virtual bool OrderByPutsNullsFirst() const { return false; }
    // low <= expression <= high; a NULL bound leaves that side open.
    virtual TString FormatRange(
        const TString &expression, DataType type, const DataValue &low, const DataValue &high) const;
    // Clause texts may be null (absent). A row limit is written as LIMIT; the base samples no rows
    // and writes no percentage (DataSourceException, type 14).
    virtual TString FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
        const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top, SortUnits units) const;
    // The select with "INTO <target>" after its select list; the column list is not used.
    virtual std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const;
    virtual TString FormatSelectMember(const TString &expression, const TString &alias) const;
    virtual TString FormatStoredProcCall(const QualifiedName &procedure, const TString &argumentList) const;
    // The values as literals, in order (positional).
    virtual TString FormatStoredProcArgList(const std::vector<std::pair<TString, DataValue>> &arguments) const;
    virtual std::vector<TString> FormatExplainPlan(const TString &query) const;
    virtual TString FormatCreateSchema(const TString &schema) const;
    virtual TString FormatDropSchema(const TString &schema) const;
    virtual std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const;
    // The quoted name, the type and FormatColumnAttributes.
    virtual TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const;
    // " NOT NULL" for a column that is not nullable.
    virtual TString FormatColumnAttributes(const SQL::ColumnDefinition &column) const;
    virtual TString FormatCreateIndex(
        const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const;
    virtual TString FormatFromClause(const TString &table, const TString &alias) const;
    virtual TString FormatForeignKey(const TString &name, const QualifiedName &table,
        const std::vector<TString> &columns, const QualifiedName &referenced,
        const std::vector<TString> &referencedColumns) const;
    virtual TString FormatPrimaryKey(
        const TString &name, const QualifiedName &table, const std::vector<TString> &columns) const;
    // The base writes none (an empty text).
    virtual TString FormatAddPersistedComputedColumn(
        const QualifiedName &table, const TString &column, const TString &expression, const Collation *collation) const;
    virtual TString FormatDropColumn(const QualifiedName &table, const TString &column) const;
    // The base writes none (an empty text).
    virtual TString FormatKillSession(const TString &session) const;
    virtual TString MangleTableName(const TString &name) const;
    // ASCII letters, digits and '_'.
    virtual bool IsValidIdentifierChar(char16_t character) const;
    // The base orders aliases by their code units.
    virtual AliasLessThan GetAliasLessThanFunc() const;
    // The base writes none (an empty text).
    virtual TString FormatExecuteAsUser(const TString &user, const TString &session) const;
    // The base writes none (an empty text).
    virtual TString FormatRemoteQuery(const TString &server, const std::vector<SQL::ColumnDefinition> &columns,
        const TString &query, const TString &alias, const TString &options) const;
    // INSERT statements of many rows (VALUES (...), (...)) each at most maxLength characters (0:
    // all rows in one); a row that alone reaches the length is a statement of its own, never cut.
    // No tuples ("!tuples.empty()"), no columns ("nCols > 0"), a null tuple ("m_ptr") or one of
    // another width ("values.size() == nCols") is a logic exception.
    virtual std::vector<TString> FormatBulkInsert(const TString &table,
        const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples,
        uint64_t maxLength) const;

protected:
    // The order followed by NULLS FIRST when ascending and NULLS LAST when descending (NULLs count
    // as the smallest value), for servers that otherwise sort them the other way; any other
    // direction adds nothing.
    static TString WithNullsSmallest(const TString &order, SortDirection direction);
    // The values as literals joined by ", "; named: each as its quoted name, " => " and the value.
    TString FormatStoredProcArgListImpl(const std::vector<std::pair<TString, DataValue>> &arguments, bool named) const;
    // The one statement of a select with its clauses; target: "INTO <target>" after the list.
    TString ComposeSelect(const char16_t *selectList, const char16_t *target, const char16_t *from,
        const char16_t *where, const char16_t *groupBy, const char16_t *having, const char16_t *orderBy) const;
    // The clauses given, each after a line break but the first; "SELECT " and the list only when
    // there is a list (a dialect that writes its own statement around them).
    static TString ComposeClauses(const char16_t *selectList, const char16_t *from, const char16_t *where,
        const char16_t *groupBy, const char16_t *having, const char16_t *orderBy);
    // The text quoted for a server that reads backslash escapes: a backslash doubled, \b \t \n \f
    // \r for those controls and three octal digits for every other one, a quote doubled. With
    // markEscapes, a literal that holds a backslash is written E'...'.
    static TString QuoteWithBackslashes(const TString &text, bool markEscapes);
    // "CREATE <kind>TABLE <name> (...)" of the definitions FormatColumnDefinition writes; with
    // leaveOutEmpty an empty one (a column the dialect cannot store) is skipped.
    TString ComposeCreateTable(const char16_t *kind, const QualifiedName &table,
        const std::vector<SQL::ColumnDefinition> &columns, bool leaveOutEmpty) const;
    // The column's SQL type (FormatColumnDefinition's middle part).
    virtual TString FormatColumnType(const SQL::ColumnDefinition &column) const;
    // MangleIdentifier's rules with each non-ASCII code unit written as its code (HexEncodeNonAscii)
    // rather than as '_', for servers whose names must be ASCII yet stay apart.
    TString MangleIdentifierAsAscii(const TString &name) const;

    int32_t m_maxIdentifierLength = 128;

private:
    TString m_openQuote;
    TString m_closeQuote;
};

// Cube servers: their queries are MDX, not SQL. The texts an operation takes (members, sets,
// expressions) are MDX the caller wrote through this dialect; names and texts from outside reach a
// query only through QuoteIdentifier and the quoting of the operations that take a plain text.
class MDXDialect : public BaseDialect
{
public:
    class MDXDataValueFormatter;

    using BaseDialect::BaseDialect;

    // "IIF(%1, %2, %3)" of every value type.
    TString GetIfThenElseFormula(Expression::Type type) const override;
    DataValueFormatter *MakeDataValueFormatter() const override;
    // The members of the level below the member: the level by its server unique name, through the
    // overload for two texts.
    virtual TString FormatDescendants(const TString &member, const Level &level, DescendantsEnum flag) const;
    // "Descendants(<member>, <level>, <flag>)", the flag's keyword always written; a value outside
    // the enumeration is a logic exception.
    virtual TString FormatDescendants(const TString &member, const TString &level, DescendantsEnum flag) const;
    // "Except(<first>, <second>)".
    virtual TString FormatExcept(const TString &first, const TString &second) const;
    // The hierarchy's current member: "<unique name>.CurrentMember.UniqueName" (uniqueName) or
    // ".CurrentMember.Name".
    virtual TString FormatHierarchyReference(const Hierarchy &hierarchy, bool uniqueName) const;
    // "[WITH ]MEMBER <name> AS <expression><solve order>" and a line break, so that definitions
    // follow one another; asSet: "SET", which takes no solve order (a logic exception). With
    // quoteExpression the expression is written between single quotes, one inside doubled (a NUL
    // refused, type 14). The solve order is FormatSolveOrder's text.
    virtual TString FormatMemberDefinition(const TString &name, const TString &expression, const TString &solveOrder,
        bool quoteExpression, bool asSet, bool withKeyword) const;
    // The solve order of the members the client defines: after the cube's own (65535), with its
    // leading comma.
    virtual TString FormatSolveOrder() const;
    // "SOLVE_ORDER = <order>", ", " before it with leadingComma. An order that is not a decimal
    // integer is refused (DataSourceException, type 14).
    virtual TString FormatSolveOrder(const TString &order, bool leadingComma) const;
    // "IsEmpty(<expression>)".
    virtual TString FormatNullExpr(const TString &expression) const;
    // The member's name (or caption) compared with the text, case-sensitive; the text between double
    // quotes, one inside doubled (a NUL refused, type 14). An unknown search type is refused (type 14).
    virtual TString FormatMemberSearchPredicate(
        const TString &member, const TString &search, MDXMemberSearchType type, bool caption) const;

protected:
    // The text for the inside of a double-quoted literal: a double quote doubled; a NUL is refused
    // (type 14).
    static TString EscapeDoubleQuotes(const TString &text);
};

// MDX literals: booleans TRUE and FALSE; dates and date-times, which MDX has no literal of, as
// their ISO text in a string literal; the rest as the base writes them.
class MDXDialect::MDXDataValueFormatter : public BaseDialect::DataValueFormatter
{
public:
    using BaseDialect::DataValueFormatter::DataValueFormatter;
    ~MDXDataValueFormatter() override = default;

    void InspectBool(bool value) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
