/*
 * Lets one SQL dialect stand in for another by handing its calls to a wrapped dialect. The
 * identifier limit, function set and aggregate types are copied once, at construction, while the
 * formatting calls are forwarded each time. A forwarded call runs wholly inside the wrapped
 * dialect, so the helpers it calls there are the wrapped dialect's own and not overrides in a
 * class derived from the decorator. FederatedSQLDialect builds on this and narrows the copied
 * function set to what its secondary dialects share. DataEngineDialect wraps nothing and is a
 * single shared instance of the general dialect.
 */
#include "platform/cordata/SQLDialectDecorator.h"

#include "platform/corcore/ICUDateFormatConverter.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

// The wrapped dialect is held by pointer and must outlive the decorator, since the forwarders go
// through it. The null tests are needed because the base is built before the body runs; without
// them a null would be dereferenced before the check could report it.
SQLDialectDecorator::SQLDialectDecorator(const SQLDialect *wrapped)
    : SQLDialect(wrapped ? wrapped->GetClass() : TString(), wrapped ? wrapped->GetVersion() : VersionNumber())
    , m_wrapped(wrapped)
{
    COR_CHECK(m_wrapped);
    // Copied because inherited code such as MangleIdentifierAsAscii reads the field itself instead
    // of asking the wrapped dialect. A later change to the wrapped dialect's limit does not reach
    // this copy.
    m_maxIdentifierLength = m_wrapped->GetMaxIdentifierLength();
    // The decorator fills a set of its own, so a derived class can narrow it, as
    // FederatedSQLDialect does, and leave the wrapped dialect's set alone.
    Expression::FunctionSet &own = GetFunctionSetMutable();
    m_wrapped->GetFunctionSet().ForEachRow(
        [&own](const Expression::FunctionSet::Row &row) { own.AddFunction(row.function, row.flag); });
    SetSupportedAggTypes(m_wrapped->GetSupportedAggTypes());
}

TString SQLDialectDecorator::GetIfThenElseFormula(Expression::Type type) const
{
    return m_wrapped->GetIfThenElseFormula(type);
}

// The format chosen by the caller is passed on untouched; what it means for the text is up to the
// wrapped dialect.
TString SQLDialectDecorator::FormatInCase(Expression::Type resultType, Expression::Type valueType,
    const std::vector<TString> &arguments, InCaseFormat format) const
{
    return m_wrapped->FormatInCase(resultType, valueType, arguments, format);
}

TString SQLDialectDecorator::FormatSimpleCase(
    Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &arguments) const
{
    return m_wrapped->FormatSimpleCase(resultType, caseType, arguments);
}

TString SQLDialectDecorator::FormatIfThenElse(Expression::Type type, const std::vector<TString> &arguments) const
{
    return m_wrapped->FormatIfThenElse(type, arguments);
}

TString SQLDialectDecorator::FormatCollationCast(
    const TString &expression, const Collation &from, const Collation &to) const
{
    return m_wrapped->FormatCollationCast(expression, from, to);
}

TString SQLDialectDecorator::GetCollationNameAsString(const Collation &collation) const
{
    return m_wrapped->GetCollationNameAsString(collation);
}

TString SQLDialectDecorator::FormatCreateDatabase(const AttributeMap &attributes) const
{
    return m_wrapped->FormatCreateDatabase(attributes);
}

TString SQLDialectDecorator::FormatDropDatabase(const AttributeMap &attributes) const
{
    return m_wrapped->FormatDropDatabase(attributes);
}

TString SQLDialectDecorator::FormatDatepartString(Expression::DateFunction function, const TString &part) const
{
    return m_wrapped->FormatDatepartString(function, part);
}

TString SQLDialectDecorator::FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const
{
    return m_wrapped->FormatDatepart(function, part);
}

TString SQLDialectDecorator::FormatStartOfWeek(Expression::DateStartOfWeek sow) const
{
    return m_wrapped->FormatStartOfWeek(sow);
}

TString SQLDialectDecorator::GetDatepartFormula(
    Expression::DateFunction function, Expression::DatePart part, bool customStartOfWeek) const
{
    return m_wrapped->GetDatepartFormula(function, part, customStartOfWeek);
}

TString SQLDialectDecorator::FormatICUDateFormat(const TString &pattern) const
{
    return m_wrapped->FormatICUDateFormat(pattern);
}

// The converter is the one the wrapped dialect makes, so whatever holds for the returned pointer
// there holds here too.
ICUDateFormatConverter *SQLDialectDecorator::MakeDateFormatConverter() const
{
    return m_wrapped->MakeDateFormatConverter();
}

TString SQLDialectDecorator::QuoteQualifiedName(const QualifiedName &name) const
{
    return m_wrapped->QuoteQualifiedName(name);
}

// The wrapped dialect's quote marks decide, and so does its refusal of names that are not plain;
// the marks in the decorator's own base are not consulted.
TString SQLDialectDecorator::QuoteIdentifier(const TString &name) const
{
    return m_wrapped->QuoteIdentifier(name);
}

TString SQLDialectDecorator::QuoteStringLiteral(const TString &text) const
{
    return m_wrapped->QuoteStringLiteral(text);
}

// Cuts by the limit stored in the wrapped dialect, not by the copy taken in the constructor.
TString SQLDialectDecorator::MangleIdentifier(const TString &name) const
{
    return m_wrapped->MangleIdentifier(name);
}

TString SQLDialectDecorator::FormatNULL(DataType type) const
{
    return m_wrapped->FormatNULL(type);
}

TString SQLDialectDecorator::FormatTrueFalse(bool value) const
{
    return m_wrapped->FormatTrueFalse(value);
}

TString SQLDialectDecorator::FormatBoolAsValue(const TString &expression) const
{
    return m_wrapped->FormatBoolAsValue(expression);
}

TString SQLDialectDecorator::FormatStringLiteralColumn(const TString &literal) const
{
    return m_wrapped->FormatStringLiteralColumn(literal);
}

TString SQLDialectDecorator::FormatSetIsolationLevel(IsolationLevel level) const
{
    return m_wrapped->FormatSetIsolationLevel(level);
}

// Hands out the same pointer the wrapped dialect returns, so the decorator keeps no customizations
// of its own.
DialectCustomizations *SQLDialectDecorator::GetCustomizations() const
{
    return m_wrapped->GetCustomizations();
}

// The formatter comes from the wrapped dialect, so literals written through the decorator follow
// that dialect's rules.
BaseDialect::DataValueFormatter *SQLDialectDecorator::MakeDataValueFormatter() const
{
    return m_wrapped->MakeDataValueFormatter();
}

TString SQLDialectDecorator::FormatIsNull(const TString &expression) const
{
    return m_wrapped->FormatIsNull(expression);
}

TString SQLDialectDecorator::FormatIsNotNull(const TString &expression) const
{
    return m_wrapped->FormatIsNotNull(expression);
}

TString SQLDialectDecorator::FormatDelete(const TString &table, const TString &where) const
{
    return m_wrapped->FormatDelete(table, where);
}

std::vector<TString> SQLDialectDecorator::FormatDropTable(const TString &table) const
{
    return m_wrapped->FormatDropTable(table);
}

std::vector<TString> SQLDialectDecorator::FormatInitialSQL(const TString &text) const
{
    return m_wrapped->FormatInitialSQL(text);
}

// Serves direct callers only. FormatInsert and FormatBulkInsert below run in the wrapped dialect,
// which calls its own version, so overriding this alone in a derived decorator does not change the
// rows they write.
TString SQLDialectDecorator::FormatInsertDataValue(const DataValue &value, const SQL::ColumnDefinition &column) const
{
    return m_wrapped->FormatInsertDataValue(value, column);
}

// Forwarded whole instead of using the inherited loop, so a wrapped dialect with its own way of
// inserting keeps it.
std::vector<TString> SQLDialectDecorator::FormatInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples) const
{
    return m_wrapped->FormatInsert(table, columns, tuples);
}

TString SQLDialectDecorator::FormatIsDistinct(
    const TString &left, const TString &right, DataType type, bool notDistinct) const
{
    return m_wrapped->FormatIsDistinct(left, right, type, notDistinct);
}

TString SQLDialectDecorator::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    return m_wrapped->FormatJoin(left, right, type, condition);
}

// The select list and alias are passed on although SQLDialect ignores them, because the wrapped
// dialect may need them.
TString SQLDialectDecorator::FormatUnion(
    const std::vector<TString> &queries, const TString &selectList, bool all, const TString &alias) const
{
    return m_wrapped->FormatUnion(queries, selectList, all, alias);
}

TString SQLDialectDecorator::FormatOrderBy(
    const TString &alias, const TString &expression, SortDirection direction) const
{
    return m_wrapped->FormatOrderBy(alias, expression, direction);
}

// Has to come from the same dialect as FormatOrderBy, as it describes where the order written
// there puts nulls. A derived decorator that changes one must keep the other in step.
bool SQLDialectDecorator::OrderByPutsNullsFirst() const
{
    return m_wrapped->OrderByPutsNullsFirst();
}

TString SQLDialectDecorator::FormatRange(
    const TString &expression, DataType type, const DataValue &low, const DataValue &high) const
{
    return m_wrapped->FormatRange(expression, type, low, high);
}

// A limit that the wrapped dialect cannot write throws there, and the exception passes through to
// the caller.
TString SQLDialectDecorator::FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
    const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top, SortUnits units) const
{
    return m_wrapped->FormatSelect(selectList, from, where, groupBy, having, orderBy, top, units);
}

// The target comes last here, while ComposeSelect takes it second. The clauses share one pointer
// type, so the compiler would not notice two of them swapped.
std::vector<TString> SQLDialectDecorator::FormatSelectInto(const char16_t *selectList,
    const std::vector<TString> &columns, const char16_t *from, const char16_t *where, const char16_t *groupBy,
    const char16_t *having, const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    return m_wrapped->FormatSelectInto(selectList, columns, from, where, groupBy, having, orderBy, top, units, target);
}

TString SQLDialectDecorator::FormatSelectMember(const TString &expression, const TString &alias) const
{
    return m_wrapped->FormatSelectMember(expression, alias);
}

TString SQLDialectDecorator::FormatStoredProcCall(const QualifiedName &procedure, const TString &argumentList) const
{
    return m_wrapped->FormatStoredProcCall(procedure, argumentList);
}

// Whether the arguments are written by name or by position is the wrapped dialect's choice.
TString SQLDialectDecorator::FormatStoredProcArgList(const std::vector<std::pair<TString, DataValue>> &arguments) const
{
    return m_wrapped->FormatStoredProcArgList(arguments);
}

std::vector<TString> SQLDialectDecorator::FormatExplainPlan(const TString &query) const
{
    return m_wrapped->FormatExplainPlan(query);
}

TString SQLDialectDecorator::FormatCreateSchema(const TString &schema) const
{
    return m_wrapped->FormatCreateSchema(schema);
}

TString SQLDialectDecorator::FormatDropSchema(const TString &schema) const
{
    return m_wrapped->FormatDropSchema(schema);
}

// The wrapped dialect formats the columns with its own FormatColumnDefinition, so an override of
// that method in a derived decorator is not reached from here.
std::vector<TString> SQLDialectDecorator::FormatCreateTable(
    const QualifiedName &table, bool temporary, bool global, const std::vector<SQL::ColumnDefinition> &columns) const
{
    return m_wrapped->FormatCreateTable(table, temporary, global, columns);
}

TString SQLDialectDecorator::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    return m_wrapped->FormatColumnDefinition(column);
}

TString SQLDialectDecorator::FormatColumnAttributes(const SQL::ColumnDefinition &column) const
{
    return m_wrapped->FormatColumnAttributes(column);
}

TString SQLDialectDecorator::FormatCreateIndex(
    const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const
{
    return m_wrapped->FormatCreateIndex(index, table, column);
}

TString SQLDialectDecorator::FormatFromClause(const TString &table, const TString &alias) const
{
    return m_wrapped->FormatFromClause(table, alias);
}

TString SQLDialectDecorator::FormatForeignKey(const TString &name, const QualifiedName &table,
    const std::vector<TString> &columns, const QualifiedName &referenced,
    const std::vector<TString> &referencedColumns) const
{
    return m_wrapped->FormatForeignKey(name, table, columns, referenced, referencedColumns);
}

TString SQLDialectDecorator::FormatPrimaryKey(
    const TString &name, const QualifiedName &table, const std::vector<TString> &columns) const
{
    return m_wrapped->FormatPrimaryKey(name, table, columns);
}

TString SQLDialectDecorator::FormatAddPersistedComputedColumn(
    const QualifiedName &table, const TString &column, const TString &expression, const Collation *collation) const
{
    return m_wrapped->FormatAddPersistedComputedColumn(table, column, expression, collation);
}

TString SQLDialectDecorator::FormatDropColumn(const QualifiedName &table, const TString &column) const
{
    return m_wrapped->FormatDropColumn(table, column);
}

// An empty text, which SQLDialect returns for want of such a statement, passes through unchanged,
// so callers test for it just as they would on the wrapped dialect.
TString SQLDialectDecorator::FormatKillSession(const TString &session) const
{
    return m_wrapped->FormatKillSession(session);
}

TString SQLDialectDecorator::MangleTableName(const TString &name) const
{
    return m_wrapped->MangleTableName(name);
}

// Inherited code that is not forwarded, such as ReplaceInvalidAscii, asks here which characters
// are allowed, and so works with the wrapped dialect's set.
bool SQLDialectDecorator::IsValidIdentifierChar(char16_t character) const
{
    return m_wrapped->IsValidIdentifierChar(character);
}

// Aliases have to be ordered as the wrapped dialect orders them; a different comparison could
// treat two of its aliases as equal or tell equal ones apart.
SQLDialect::AliasLessThan SQLDialectDecorator::GetAliasLessThanFunc() const
{
    return m_wrapped->GetAliasLessThanFunc();
}

TString SQLDialectDecorator::FormatExecuteAsUser(const TString &user, const TString &session) const
{
    return m_wrapped->FormatExecuteAsUser(user, session);
}

TString SQLDialectDecorator::FormatRemoteQuery(const TString &server, const std::vector<SQL::ColumnDefinition> &columns,
    const TString &query, const TString &alias, const TString &options) const
{
    return m_wrapped->FormatRemoteQuery(server, columns, query, alias, options);
}

// The length limit is passed on as it is, so zero keeps the meaning the wrapped dialect gives it;
// in SQLDialect that is no limit.
std::vector<TString> SQLDialectDecorator::FormatBulkInsert(const TString &table,
    const std::vector<SQL::ColumnDefinition> &columns, const std::vector<RefCntPtr<Tuple>> &tuples,
    uint64_t maxLength) const
{
    return m_wrapped->FormatBulkInsert(table, columns, tuples, maxLength);
}

// Keeps only those functions of the primary dialect whose name every secondary also has. If the
// primary offers ABS, LEFT and MEDIAN, one secondary ABS and LEFT and another ABS alone, then ABS
// remains. Without secondaries nothing is removed. Text is still formatted by the primary, as in
// any decorator.
FederatedSQLDialect::FederatedSQLDialect(const SQLDialect *primary, std::set<const BaseDialect *> secondaries)
    : SQLDialectDecorator(primary), m_secondaries(std::move(secondaries))
{
    // Collected apart first, because the set cannot be cleared while ForEachRow is still walking
    // through it.
    std::vector<Expression::FunctionSet::Row> offered;
    GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        for (const BaseDialect *secondary : m_secondaries) {
            // Only the name is compared, not the arguments, so rows of the primary that share a
            // name stay or go together. The return leaves the lambda for this one row, and the
            // walk goes on with the next.
            if (!secondary->GetFunctionSet().HasFunction(row.function->name))
                return;
        }
        offered.push_back(row);
    });
    // This is the decorator's own copy, filled by the base constructor, so clearing it takes
    // nothing from the primary dialect. The kept rows go back with the flags they had there.
    Expression::FunctionSet &functions = GetFunctionSetMutable();
    functions.Clear();
    for (const Expression::FunctionSet::Row &row : offered)
        functions.AddFunction(row.function, row.flag);
}

// The instance is built on the first call, which C++ guarantees to happen once even with several
// threads, and lives until the program ends. Callers share it and must not delete it.
const DataEngineDialect *DataEngineDialect::Singleton()
{
    static const DataEngineDialect dialect;
    return &dialect;
}

DataEngineDialect::DataEngineDialect()
    : SQLDialect(TString(DataEngineConstants::valueClassAttr), VersionNumber(XMLTokens::versionCommon))
{ }
