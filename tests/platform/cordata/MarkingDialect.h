/*
 * Supplies a SQL dialect whose overrides answer with recognisable marks, and a table of probes
 * that can be run against any SQLDialect. A probe calls one operation with fixed arguments; in the
 * marking dialect the override hands them to Mark, which turns each into text through a Describe
 * overload. Operations that return a bool, a pointer, a converter or a formatter cannot carry such
 * text, so they give a distinctive answer that the probe translates into a string.
 * ExpectForwardsEveryOperation ties this together by running the probes against a forwarding
 * dialect, the marking dialect and a plain SQLDialect. A newly forwarded operation therefore needs
 * both an override in MarkingDialect and an entry in the probe table.
 */
#pragma once

// A dialect whose every formatting operation writes its own name and arguments, and a probe of
// each: a dialect that forwards to it (a decorator) must write what it writes, operation by
// operation, where the base's text would differ.
#include "platform/corcore/ICUDateFormatConverter.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/BaseDialect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MarkingDialects {

// The Describe overloads have to be declared before Mark. Mark calls Describe with dependent
// arguments, and types such as const char16_t *, double or a vector of TString do not bring this
// namespace into argument-dependent lookup, so an overload added below Mark would not be found for
// them. The quotes here keep text apart from the unquoted words and numbers the other overloads
// write.
inline TString Describe(const TString &text)
{
    return u"'" + text + u"'";
}
// Covers the clause pointers of FormatSelect and FormatSelectInto, which may be null. A null
// pointer becomes the bare word null, while the text "null" becomes 'null' and empty text becomes
// '', so the three cases stay distinct. The test comes first so that no TString is built from a
// null pointer.
inline TString Describe(const char16_t *text)
{
    return text ? Describe(TString(text)) : TString(u"null");
}
// Each element is quoted and closed with a semicolon, so both count and order can be read back: a,
// b, c gives ['a';'b';'c';], an empty vector gives [], and a vector holding one empty string gives
// ['';].
inline TString Describe(const std::vector<TString> &texts)
{
    TString result(u"[");
    for (const TString &text : texts)
        result += Describe(text) + u";";
    return result + u"]";
}
// Only the name is written, so two collations that share a name look the same in a mark.
inline TString Describe(const Collation &collation)
{
    return u"collation " + collation.GetName();
}
// For the optional collation of FormatAddPersistedComputedColumn, where null is an accepted
// argument. It gets its own words, so a missing collation cannot be mistaken for a named one.
inline TString Describe(const Collation *collation)
{
    return collation ? Describe(*collation) : TString(u"no collation");
}
// Writes the size only. Maps with equally many entries but different contents yield the same text,
// which is enough to show that a map was passed along but does not show which one.
inline TString Describe(const AttributeMap &attributes)
{
    return u"attributes " + TString::number(static_cast<unsigned long long>(attributes.size()));
}
// Goes through the vector overload, so components s and t come out as name ['s';'t';] and the
// split between them stays visible; a single component "s.t" would read name ['s.t';].
inline TString Describe(const QualifiedName &name)
{
    return u"name " + Describe(name.GetComponents());
}
// The value's type is not written, only what GetString returns for it.
inline TString Describe(const DataValue &value)
{
    return u"value " + value.GetString();
}
// Of the whole definition only the name reaches the mark; a change to the type fields alone would
// leave the text as it was.
inline TString Describe(const SQL::ColumnDefinition &column)
{
    return u"column " + column.name;
}
// Lists of columns, tuples and procedure arguments are reduced to their length, each with its own
// leading word, so that one element reads columns 1, tuples 1 or arguments 1.
inline TString Describe(const std::vector<SQL::ColumnDefinition> &columns)
{
    return u"columns " + TString::number(static_cast<unsigned long long>(columns.size()));
}
inline TString Describe(const std::vector<RefCntPtr<Tuple>> &tuples)
{
    return u"tuples " + TString::number(static_cast<unsigned long long>(tuples.size()));
}
inline TString Describe(const std::vector<std::pair<TString, DataValue>> &arguments)
{
    return u"arguments " + TString::number(static_cast<unsigned long long>(arguments.size()));
}
// Needed for the top argument of the select operations, since the template below accepts integral
// and enum types only.
inline TString Describe(double value)
{
    return TString::number(value);
}
// Takes bools, integers and both scoped and unscoped enums, and writes the numeric value: true
// becomes 1. Enumerators appear as numbers, so renumbering an enum changes the marks, though it
// changes them alike for the marking dialect and for one that forwards to it. The constraint keeps
// pointers, doubles and class types out, leaving them to the overloads above.
template<typename Number, std::enable_if_t<std::is_integral_v<Number> || std::is_enum_v<Number>, int> = 0>
TString Describe(Number value)
{
    return TString::number(static_cast<long long>(value));
}

// Builds the text that identifies one call: the operation's name, then its arguments in the order
// given. For instance Mark(u"FormatDelete", table, where) with x for both gives marked
// FormatDelete('x','x',). Passing an argument type that no Describe overload accepts fails to
// compile, so a new parameter type needs a new overload first.
template<typename... Args>
TString Mark(const char16_t *operation, const Args &...arguments)
{
    // The fold below uses the comma operator, which evaluates left to right, so the arguments are
    // appended in call order. Each one is followed by a comma, the last included, and an empty
    // pack simply leaves the parentheses empty.
    TString result = TString(u"marked ") + operation + u"(";
    ((result += Describe(arguments) + u","), ...);
    return result + u")";
}

// Yields an address to compare and nothing more. A static local of an inline function is one
// object across the whole program, so the pointer returned by the dialect equals the one the probe
// compares with, even when they are compiled in different source files.
inline DialectCustomizations *MarkedCustomizations()
{
    // Never read: only told apart from the base's null.
    static char marker;
    // No DialectCustomizations object lives at this address. Callers must neither dereference nor
    // delete the pointer.
    return reinterpret_cast<DialectCustomizations *>(&marker);
}

// MakeDateFormatConverter returns an object, not text, so the mark has to show up in what that
// object produces when a pattern is converted.
class MarkingConverter : public ICUDateFormatConverter
{
public:
    // Puts the field in angle brackets, so a field yyyy is appended as <yyyy> in place of a
    // translated date format.
    bool InspectField(const TString &field) override
    {
        Append(u"<" + field + u">");
        return false;
    }
};

// The overrides use only their arguments and constants, so the same probe gives the same answer
// however often and in whatever order it is run. Operations that return a list of statements wrap
// their single mark in a one-element vector. An operation not overridden here behaves as in
// SQLDialect, and a probe of it could not tell the two apart. The override keyword turns a changed
// base signature into a compile error instead of a silently unused method.
class MarkingDialect : public SQLDialect
{
public:
    // Marks integer values only; other kinds of value keep the formatting of DataValueFormatter. A
    // probe of this formatter therefore has to pass an integer.
    class MarkingFormatter : public DataValueFormatter
    {
    public:
        using DataValueFormatter::DataValueFormatter;
        // Replaces the formatted result outright, so the integer 7 comes out as marked 7. The cast
        // picks the long long overload of TString::number whatever type int64_t stands for on the
        // platform.
        void InspectInt(int64_t value) override
        {
            SetResult(u"marked " + TString::number(static_cast<long long>(value)));
        }
    };

    // None of these constructor values enters the text that Mark builds; the marks depend on
    // operation names and arguments alone.
    MarkingDialect() : SQLDialect(TString(u"marking"), VersionNumber(1, 2, 3), TString(u"["), TString(u"]")) { }

    TString GetIfThenElseFormula(Expression::Type type) const override { return Mark(u"GetIfThenElseFormula", type); }

    // Both types and the format are written as numbers, with the argument list in brackets between
    // them, so the position in the text tells which is which.
    TString FormatInCase(Expression::Type resultType, Expression::Type valueType, const std::vector<TString> &arguments,
        InCaseFormat format) const override
    {
        return Mark(u"FormatInCase", resultType, valueType, arguments, format);
    }

    TString FormatSimpleCase(
        Expression::Type resultType, Expression::Type caseType, const std::vector<TString> &arguments) const override
    {
        return Mark(u"FormatSimpleCase", resultType, caseType, arguments);
    }

    TString FormatIfThenElse(Expression::Type type, const std::vector<TString> &arguments) const override
    {
        return Mark(u"FormatIfThenElse", type, arguments);
    }

    TString FormatCollationCast(const TString &expression, const Collation &from, const Collation &to) const override
    {
        return Mark(u"FormatCollationCast", expression, from, to);
    }

    TString GetCollationNameAsString(const Collation &collation) const override
    {
        return Mark(u"GetCollationNameAsString", collation);
    }

    TString FormatCreateDatabase(const AttributeMap &attributes) const override
    {
        return Mark(u"FormatCreateDatabase", attributes);
    }

    TString FormatDropDatabase(const AttributeMap &attributes) const override
    {
        return Mark(u"FormatDropDatabase", attributes);
    }

    TString FormatDatepartString(Expression::DateFunction function, const TString &part) const override
    {
        return Mark(u"FormatDatepartString", function, part);
    }

    // Differs from FormatDatepartString in taking the part as an enum, so the part is written as a
    // bare number here and as quoted text there.
    TString FormatDatepart(Expression::DateFunction function, Expression::DatePart part) const override
    {
        return Mark(u"FormatDatepart", function, part);
    }

    TString FormatStartOfWeek(Expression::DateStartOfWeek sow) const override
    {
        return Mark(u"FormatStartOfWeek", sow);
    }

    // The flag is the last argument and appears as 1 when a custom start of week is asked for,
    // otherwise as 0.
    TString GetDatepartFormula(
        Expression::DateFunction function, Expression::DatePart part, bool customStartOfWeek) const override
    {
        return Mark(u"GetDatepartFormula", function, part, customStartOfWeek);
    }

    TString FormatICUDateFormat(const TString &pattern) const override { return Mark(u"FormatICUDateFormat", pattern); }

    // Returns a fresh heap object that the caller must delete; the probe does so by putting it in
    // a unique_ptr.
    ICUDateFormatConverter *MakeDateFormatConverter() const override { return new MarkingConverter(); }

    TString QuoteQualifiedName(const QualifiedName &name) const override { return Mark(u"QuoteQualifiedName", name); }

    TString QuoteIdentifier(const TString &name) const override { return Mark(u"QuoteIdentifier", name); }

    TString QuoteStringLiteral(const TString &text) const override { return Mark(u"QuoteStringLiteral", text); }

    TString MangleIdentifier(const TString &name) const override { return Mark(u"MangleIdentifier", name); }

    TString FormatNULL(DataType type) const override { return Mark(u"FormatNULL", type); }

    TString FormatTrueFalse(bool value) const override { return Mark(u"FormatTrueFalse", value); }

    TString FormatBoolAsValue(const TString &expression) const override
    {
        return Mark(u"FormatBoolAsValue", expression);
    }

    TString FormatStringLiteralColumn(const TString &literal) const override
    {
        return Mark(u"FormatStringLiteralColumn", literal);
    }

    TString FormatSetIsolationLevel(IsolationLevel level) const override
    {
        return Mark(u"FormatSetIsolationLevel", level);
    }

    // A decorator has to hand back this very pointer. Returning null or customizations of its own
    // makes the probe answer "other".
    DialectCustomizations *GetCustomizations() const override { return MarkedCustomizations(); }

    // The formatter is constructed with this dialect, even when a decorator forwards the call
    // here. FormatDataValue is not overridden in this class, so the formatter made here is the
    // only way a mark gets into its result.
    DataValueFormatter *MakeDataValueFormatter() const override { return new MarkingFormatter(*this); }

    TString FormatIsNull(const TString &expression) const override { return Mark(u"FormatIsNull", expression); }

    TString FormatIsNotNull(const TString &expression) const override { return Mark(u"FormatIsNotNull", expression); }

    TString FormatDelete(const TString &table, const TString &where) const override
    {
        return Mark(u"FormatDelete", table, where);
    }

    // The mark is returned as the sole statement, which Joined later renders as marked
    // FormatDropTable('x',)| for the table x.
    std::vector<TString> FormatDropTable(const TString &table) const override
    {
        return {Mark(u"FormatDropTable", table)};
    }

    std::vector<TString> FormatInitialSQL(const TString &text) const override
    {
        return {Mark(u"FormatInitialSQL", text)};
    }

    TString FormatInsertDataValue(const DataValue &value, const SQL::ColumnDefinition &column) const override
    {
        return Mark(u"FormatInsertDataValue", value, column);
    }

    // Columns and tuples are written as counts, so one of each for table x gives marked
    // FormatInsert('x',columns 1,tuples 1,).
    std::vector<TString> FormatInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples) const override
    {
        return {Mark(u"FormatInsert", table, columns, tuples)};
    }

    TString FormatIsDistinct(const TString &left, const TString &right, DataType type, bool notDistinct) const override
    {
        return Mark(u"FormatIsDistinct", left, right, type, notDistinct);
    }

    TString FormatJoin(
        const TString &left, const TString &right, SQLJoinType type, const TString &condition) const override
    {
        return Mark(u"FormatJoin", left, right, type, condition);
    }

    TString FormatUnion(
        const std::vector<TString> &queries, const TString &selectList, bool all, const TString &alias) const override
    {
        return Mark(u"FormatUnion", queries, selectList, all, alias);
    }

    TString FormatOrderBy(const TString &alias, const TString &expression, SortDirection direction) const override
    {
        return Mark(u"FormatOrderBy", alias, expression, direction);
    }

    TString FormatRange(
        const TString &expression, DataType type, const DataValue &low, const DataValue &high) const override
    {
        return Mark(u"FormatRange", expression, type, low, high);
    }

    // The clauses are passed on as raw pointers and not turned into TString first; that is what
    // lets Mark write null for an absent clause and '' for an empty one.
    TString FormatSelect(const char16_t *selectList, const char16_t *from, const char16_t *where,
        const char16_t *groupBy, const char16_t *having, const char16_t *orderBy, double top,
        SortUnits units) const override
    {
        return Mark(u"FormatSelect", selectList, from, where, groupBy, having, orderBy, top, units);
    }

    // Argument order follows the signature, with the column list straight after the select list
    // and the target last, after top and units.
    std::vector<TString> FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
        const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
        const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const override
    {
        return {
            Mark(u"FormatSelectInto", selectList, columns, from, where, groupBy, having, orderBy, top, units, target)};
    }

    TString FormatSelectMember(const TString &expression, const TString &alias) const override
    {
        return Mark(u"FormatSelectMember", expression, alias);
    }

    TString FormatStoredProcCall(const QualifiedName &procedure, const TString &argumentList) const override
    {
        return Mark(u"FormatStoredProcCall", procedure, argumentList);
    }

    TString FormatStoredProcArgList(const std::vector<std::pair<TString, DataValue>> &arguments) const override
    {
        return Mark(u"FormatStoredProcArgList", arguments);
    }

    std::vector<TString> FormatExplainPlan(const TString &query) const override
    {
        return {Mark(u"FormatExplainPlan", query)};
    }

    TString FormatCreateSchema(const TString &schema) const override { return Mark(u"FormatCreateSchema", schema); }

    TString FormatDropSchema(const TString &schema) const override { return Mark(u"FormatDropSchema", schema); }

    // The two flags stand next to each other as 0 or 1, temporary first: a temporary table that is
    // not global reads 1,0 between its name and the column count.
    std::vector<TString> FormatCreateTable(const QualifiedName &table, bool temporary, bool global,
        const std::vector<SQL::ColumnDefinition> &columns) const override
    {
        return {Mark(u"FormatCreateTable", table, temporary, global, columns)};
    }

    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override
    {
        return Mark(u"FormatColumnDefinition", column);
    }

    TString FormatColumnAttributes(const SQL::ColumnDefinition &column) const override
    {
        return Mark(u"FormatColumnAttributes", column);
    }

    TString FormatCreateIndex(
        const QualifiedName &index, const QualifiedName &table, const SQL::ColumnDefinition &column) const override
    {
        return Mark(u"FormatCreateIndex", index, table, column);
    }

    TString FormatFromClause(const TString &table, const TString &alias) const override
    {
        return Mark(u"FormatFromClause", table, alias);
    }

    TString FormatForeignKey(const TString &name, const QualifiedName &table, const std::vector<TString> &columns,
        const QualifiedName &referenced, const std::vector<TString> &referencedColumns) const override
    {
        return Mark(u"FormatForeignKey", name, table, columns, referenced, referencedColumns);
    }

    TString FormatPrimaryKey(
        const TString &name, const QualifiedName &table, const std::vector<TString> &columns) const override
    {
        return Mark(u"FormatPrimaryKey", name, table, columns);
    }

    // The pointer is passed to Mark as it is, so a null collation is written as no collation and
    // is not dereferenced.
    TString FormatAddPersistedComputedColumn(const QualifiedName &table, const TString &column,
        const TString &expression, const Collation *collation) const override
    {
        return Mark(u"FormatAddPersistedComputedColumn", table, column, expression, collation);
    }

    TString FormatDropColumn(const QualifiedName &table, const TString &column) const override
    {
        return Mark(u"FormatDropColumn", table, column);
    }

    TString FormatKillSession(const TString &session) const override { return Mark(u"FormatKillSession", session); }

    TString MangleTableName(const TString &name) const override { return Mark(u"MangleTableName", name); }

    // A bool has no room for a mark, so the answer itself must be the opposite of the base's. The
    // check against the base holds only while SQLDialect accepts the probed character 'a'.
    bool IsValidIdentifierChar(char16_t) const override { return false; }

    // Works as a mark only while SQLDialect answers false; if that default changed, this value
    // would have to change with it.
    bool OrderByPutsNullsFirst() const override { return true; }

    // The comparison ignores its arguments and says true even for equal names, so it is no valid
    // ordering and must not be given to a sort or an ordered container. It exists to be called
    // once by its probe.
    AliasLessThan GetAliasLessThanFunc() const override
    {
        return [](const TString &, const TString &) { return true; };
    }

    TString FormatExecuteAsUser(const TString &user, const TString &session) const override
    {
        return Mark(u"FormatExecuteAsUser", user, session);
    }

    TString FormatRemoteQuery(const TString &server, const std::vector<SQL::ColumnDefinition> &columns,
        const TString &query, const TString &alias, const TString &options) const override
    {
        return Mark(u"FormatRemoteQuery", server, columns, query, alias, options);
    }

    // The length limit goes through the integral template, so a limit of 0 is written as 0 after
    // the two counts.
    std::vector<TString> FormatBulkInsert(const TString &table, const std::vector<SQL::ColumnDefinition> &columns,
        const std::vector<RefCntPtr<Tuple>> &tuples, uint64_t maxLength) const override
    {
        return {Mark(u"FormatBulkInsert", table, columns, tuples, maxLength)};
    }
};

// Three different strings, so that a dropped, repeated or reordered element changes the bracketed
// text. The probes use them as case arguments, union queries and key columns alike.
inline std::vector<TString> Texts()
{
    return {TString(u"a"), TString(u"b"), TString(u"c")};
}

// Marks show just the name c. The type fields matter only to a dialect that really formats the
// column, such as the base in ExpectForwardsEveryOperation.
inline SQL::ColumnDefinition Column()
{
    SQL::ColumnDefinition column;
    column.name = TString(u"c");
    column.dataType = DT_INTEGER;
    column.oleDbType = 3;
    return column;
}

// One tuple with one value, matching the single Column() that the insert probes pass beside it; a
// change to the number of values here should go with a change to those column lists. The RefCntPtr
// takes charge of the newly allocated tuple.
inline std::vector<RefCntPtr<Tuple>> Tuples()
{
    return {RefCntPtr<Tuple>(new Tuple({DataValue(int64_t(1))}))};
}

// A single named argument, p with the value 1, which a mark shows as arguments 1.
inline std::vector<std::pair<TString, DataValue>> Arguments()
{
    return {{TString(u"p"), DataValue(int64_t(1))}};
}

// Flattens a statement list into one comparable string. Each statement is closed with a bar, so a
// and b give a|b|, an empty list gives an empty string, and a list with one empty statement gives
// a single bar.
inline std::string Joined(const std::vector<TString> &statements)
{
    std::string result;
    for (const TString &statement : statements)
        result += statement.toUtf8() + "|";
    return result;
}

// Pairs a label with the call it stands for. The member write is a plain function pointer, so a
// probe's lambda cannot capture anything: its inputs come from the dialect passed in, literals and
// the helpers above. The label serves only to name the probe in failure messages and does not
// select the operation, so the two have to be kept in step by hand.
struct Probe
{
    const char *operation;
    std::string (*write)(const SQLDialect &dialect);
};

// One probe per operation the decorator forwards, with arguments every dialect accepts.
inline std::vector<Probe> EveryForwardedOperation()
{
    // Each lambda calls through a const SQLDialect reference, so the dialect's own override
    // decides the result. The explicit std::string return type is required: without it the lambdas
    // that choose between two literals would return const char * and would not convert to the type
    // of Probe::write.
    return {
        {"GetIfThenElseFormula",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.GetIfThenElseFormula(Expression::Type::Str).toUtf8();
            }},
        {"FormatInCase",
            [](const SQLDialect &dialect) -> std::string {
                return dialect
                    .FormatInCase(Expression::Type::Str, Expression::Type::Str, Texts(), BaseDialect::IN_CASE_LIST)
                    .toUtf8();
            }},
        {"FormatSimpleCase",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatSimpleCase(Expression::Type::Str, Expression::Type::Str, Texts()).toUtf8();
            }},
        {"FormatIfThenElse",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatIfThenElse(Expression::Type::Str, Texts()).toUtf8();
            }},
        {"FormatCollationCast",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatCollationCast(TString(u"x"), Collation(u"binary"), Collation(u"binary")).toUtf8();
            }},
        {"GetCollationNameAsString",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.GetCollationNameAsString(Collation(u"binary")).toUtf8();
            }},
        {"FormatCreateDatabase",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatCreateDatabase(AttributeMap{{TString(u"database"), TString(u"d")}}).toUtf8();
            }},
        {"FormatDropDatabase",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatDropDatabase(AttributeMap{{TString(u"database"), TString(u"d")}}).toUtf8();
            }},
        {"FormatDatepartString",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatDatepartString(Expression::DATEPART, TString(u"x")).toUtf8();
            }},
        {"FormatDatepart",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatDatepart(Expression::DATEPART, Expression::DP_WEEK).toUtf8();
            }},
        {"FormatStartOfWeek",
            [](const SQLDialect &dialect) -> std::string {
                // The number is cast to the enum directly, and the marking dialect writes it back
                // as marked FormatStartOfWeek(1,).
                return dialect.FormatStartOfWeek(Expression::DateStartOfWeek(1)).toUtf8();
            }},
        {"GetDatepartFormula",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEK, true).toUtf8();
            }},
        {"FormatICUDateFormat",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatICUDateFormat(TString(u"x")).toUtf8();
            }},
        {"MakeDateFormatConverter",
            [](const SQLDialect &dialect) -> std::string {
                // The unique_ptr is a temporary that lives until the end of the full expression,
                // so the converter is deleted only after its output has been copied into the
                // returned string. The pattern is a single year field, which gives InspectField
                // something to mark.
                return std::unique_ptr<ICUDateFormatConverter>(dialect.MakeDateFormatConverter())
                    ->Convert(TString(u"yyyy"))
                    .toUtf8();
            }},
        {"QuoteQualifiedName",
            [](const SQLDialect &dialect) -> std::string {
                // The marked text is marked QuoteQualifiedName(name ['s';'t';],), which keeps the
                // two components visible.
                return dialect.QuoteQualifiedName(QualifiedName({TString(u"s"), TString(u"t")})).toUtf8();
            }},
        {"QuoteIdentifier",
            [](const SQLDialect &dialect) -> std::string { return dialect.QuoteIdentifier(TString(u"x")).toUtf8(); }},
        {"QuoteStringLiteral",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.QuoteStringLiteral(TString(u"x")).toUtf8();
            }},
        {"MangleIdentifier",
            [](const SQLDialect &dialect) -> std::string { return dialect.MangleIdentifier(TString(u"x")).toUtf8(); }},
        {"FormatNULL", [](const SQLDialect &dialect) -> std::string { return dialect.FormatNULL(DT_STRING).toUtf8(); }},
        {"FormatTrueFalse",
            [](const SQLDialect &dialect) -> std::string { return dialect.FormatTrueFalse(true).toUtf8(); }},
        {"FormatBoolAsValue",
            [](const SQLDialect &dialect) -> std::string { return dialect.FormatBoolAsValue(TString(u"x")).toUtf8(); }},
        {"FormatStringLiteralColumn",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatStringLiteralColumn(TString(u"x")).toUtf8();
            }},
        {"FormatSetIsolationLevel",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatSetIsolationLevel(BaseDialect::ReadCommitted).toUtf8();
            }},
        {"GetCustomizations",
            [](const SQLDialect &dialect) -> std::string {
                // Compares addresses only, as the marker must not be read. Null, or any other
                // pointer, yields "other".
                return dialect.GetCustomizations() == MarkedCustomizations() ? "marked" : "other";
            }},
        {"MakeDataValueFormatter",
            [](const SQLDialect &dialect) -> std::string {
                // Asks for a formatted value instead of calling MakeDataValueFormatter, because
                // the formatter's effect is visible only in text. The value is an integer since
                // that is the one kind MarkingFormatter changes; the marked result is marked 7.
                return dialect.FormatDataValue(DataValue(int64_t(7))).toUtf8();
            }},
        {"FormatIsNull",
            [](const SQLDialect &dialect) -> std::string { return dialect.FormatIsNull(TString(u"x")).toUtf8(); }},
        {"FormatIsNotNull",
            [](const SQLDialect &dialect) -> std::string { return dialect.FormatIsNotNull(TString(u"x")).toUtf8(); }},
        {"FormatDelete",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatDelete(TString(u"x"), TString(u"x")).toUtf8();
            }},
        {"FormatDropTable",
            [](const SQLDialect &dialect) -> std::string { return Joined(dialect.FormatDropTable(TString(u"x"))); }},
        {"FormatInitialSQL",
            [](const SQLDialect &dialect) -> std::string { return Joined(dialect.FormatInitialSQL(TString(u"x"))); }},
        {"FormatInsertDataValue",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatInsertDataValue(DataValue(int64_t(7)), Column()).toUtf8();
            }},
        {"FormatInsert",
            [](const SQLDialect &dialect) -> std::string {
                // Joined turns the statement list into one string, here marked
                // FormatInsert('x',columns 1,tuples 1,)| for the marking dialect.
                return Joined(
                    dialect.FormatInsert(TString(u"x"), std::vector<SQL::ColumnDefinition>{Column()}, Tuples()));
            }},
        {"FormatIsDistinct",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatIsDistinct(TString(u"x"), TString(u"x"), DT_STRING, true).toUtf8();
            }},
        {"FormatJoin",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatJoin(TString(u"x"), TString(u"x"), JT_INNER, TString(u"x")).toUtf8();
            }},
        {"FormatUnion",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatUnion(Texts(), TString(u"x"), true, TString(u"x")).toUtf8();
            }},
        {"FormatOrderBy",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatOrderBy(TString(u"x"), TString(u"x"), SD_ASCENDING).toUtf8();
            }},
        {"FormatRange",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatRange(TString(u"x"), DT_STRING, DataValue(int64_t(7)), DataValue(int64_t(7)))
                    .toUtf8();
            }},
        {"FormatSelect",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatSelect(u"x", u"x", u"x", u"x", u"x", u"x", -1.0, ST_RECORDS).toUtf8();
            }},
        {"FormatSelectInto",
            [](const SQLDialect &dialect) -> std::string {
                return Joined(
                    dialect.FormatSelectInto(u"x", Texts(), u"x", u"x", u"x", u"x", u"x", -1.0, ST_RECORDS, u"x"));
            }},
        {"FormatSelectMember",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatSelectMember(TString(u"x"), TString(u"x")).toUtf8();
            }},
        {"FormatStoredProcCall",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatStoredProcCall(QualifiedName({TString(u"s"), TString(u"t")}), TString(u"x"))
                    .toUtf8();
            }},
        {"FormatStoredProcArgList",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatStoredProcArgList(Arguments()).toUtf8();
            }},
        {"FormatExplainPlan",
            [](const SQLDialect &dialect) -> std::string { return Joined(dialect.FormatExplainPlan(TString(u"x"))); }},
        {"FormatCreateSchema",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatCreateSchema(TString(u"x")).toUtf8();
            }},
        {"FormatDropSchema",
            [](const SQLDialect &dialect) -> std::string { return dialect.FormatDropSchema(TString(u"x")).toUtf8(); }},
        {"FormatCreateTable",
            [](const SQLDialect &dialect) -> std::string {
                // Both flags are true and so are written as 1, giving marked
                // FormatCreateTable(name ['s';'t';],1,1,columns 1,)| as the joined text.
                return Joined(dialect.FormatCreateTable(QualifiedName({TString(u"s"), TString(u"t")}), true, true,
                    std::vector<SQL::ColumnDefinition>{Column()}));
            }},
        {"FormatColumnDefinition",
            [](const SQLDialect &dialect) -> std::string { return dialect.FormatColumnDefinition(Column()).toUtf8(); }},
        {"FormatColumnAttributes",
            [](const SQLDialect &dialect) -> std::string { return dialect.FormatColumnAttributes(Column()).toUtf8(); }},
        {"FormatCreateIndex",
            [](const SQLDialect &dialect) -> std::string {
                return dialect
                    .FormatCreateIndex(QualifiedName({TString(u"s"), TString(u"t")}),
                        QualifiedName({TString(u"s"), TString(u"t")}), Column())
                    .toUtf8();
            }},
        {"FormatFromClause",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatFromClause(TString(u"x"), TString(u"x")).toUtf8();
            }},
        {"FormatForeignKey",
            [](const SQLDialect &dialect) -> std::string {
                return dialect
                    .FormatForeignKey(TString(u"x"), QualifiedName({TString(u"s"), TString(u"t")}), Texts(),
                        QualifiedName({TString(u"s"), TString(u"t")}), Texts())
                    .toUtf8();
            }},
        {"FormatPrimaryKey",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatPrimaryKey(TString(u"x"), QualifiedName({TString(u"s"), TString(u"t")}), Texts())
                    .toUtf8();
            }},
        {"FormatAddPersistedComputedColumn",
            [](const SQLDialect &dialect) -> std::string {
                // The null collation exercises the optional parameter, and the mark ends in no
                // collation.
                return dialect
                    .FormatAddPersistedComputedColumn(
                        QualifiedName({TString(u"s"), TString(u"t")}), TString(u"x"), TString(u"x"), nullptr)
                    .toUtf8();
            }},
        {"FormatDropColumn",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatDropColumn(QualifiedName({TString(u"s"), TString(u"t")}), TString(u"x")).toUtf8();
            }},
        {"FormatKillSession",
            [](const SQLDialect &dialect) -> std::string { return dialect.FormatKillSession(TString(u"x")).toUtf8(); }},
        {"MangleTableName",
            [](const SQLDialect &dialect) -> std::string { return dialect.MangleTableName(TString(u"x")).toUtf8(); }},
        {"IsValidIdentifierChar",
            [](const SQLDialect &dialect) -> std::string {
                // The character is a plain letter because the marking dialect rejects everything:
                // the probe needs a character that the base accepts.
                return dialect.IsValidIdentifierChar(u'a') ? "true" : "false";
            }},
        {"OrderByPutsNullsFirst",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.OrderByPutsNullsFirst() ? "true" : "false";
            }},
        {"GetAliasLessThanFunc",
            [](const SQLDialect &dialect) -> std::string {
                // The names are passed in descending order on purpose. An ordinary less-than says
                // false for b before a, whereas the marking comparison says true; with a before b
                // both would say true and the probe would show nothing.
                return dialect.GetAliasLessThanFunc()(TString(u"b"), TString(u"a")) ? "true" : "false";
            }},
        {"FormatExecuteAsUser",
            [](const SQLDialect &dialect) -> std::string {
                return dialect.FormatExecuteAsUser(TString(u"x"), TString(u"x")).toUtf8();
            }},
        {"FormatRemoteQuery",
            [](const SQLDialect &dialect) -> std::string {
                return dialect
                    .FormatRemoteQuery(TString(u"x"), std::vector<SQL::ColumnDefinition>{Column()}, TString(u"x"),
                        TString(u"x"), TString(u"x"))
                    .toUtf8();
            }},
        {"FormatBulkInsert",
            [](const SQLDialect &dialect) -> std::string {
                // The marking dialect gives marked FormatBulkInsert('x',columns 1,tuples 1,0,)|,
                // where the final 0 is the length limit.
                return Joined(
                    dialect.FormatBulkInsert(TString(u"x"), std::vector<SQL::ColumnDefinition>{Column()}, Tuples(), 0));
            }},
    };
}

// The operation's text, or its refusal.
inline std::string Written(const Probe &probe, const SQLDialect &dialect)
{
    // A dialect may reject an operation by throwing, as the plain base might. Turning that into
    // text lets the loop go on to the next probe and makes a refusal comparable like any other
    // answer. Only CorvaneException is handled; other exceptions leave this function.
    try {
        return probe.write(dialect);
    } catch (const CorvaneException &error) {
        // The prefix keeps a refusal apart from marked text, which begins with "marked", and the
        // messages show up in the failure output when a forwarding dialect refuses unexpectedly.
        return "refused: " + error.GetConcatenatedMessages().toUtf8();
    }
}

// Every operation of the forwarding dialect writes what the marking dialect writes, and the base
// would write something else, so that an operation left unforwarded is seen.
inline void ExpectForwardsEveryOperation(const SQLDialect &forwarding, const MarkingDialect &marking)
{
    // A plain SQLDialect stands in for what a decorator would inherit if it failed to override an
    // operation.
    const SQLDialect base(TString(u"base"), VersionNumber(), true);
    for (const Probe &probe : EveryForwardedOperation()) {
        // The expectations below do not stop the loop, so one run can report several operations;
        // the trace attaches the operation's name to each failure, which the compared strings
        // alone may not reveal, as with "true" and "false".
        SCOPED_TRACE(probe.operation);
        EXPECT_EQ(Written(probe, forwarding), Written(probe, marking));
        // Guards the probe itself. If the base also answered "true" for OrderByPutsNullsFirst, a
        // decorator that forgot to forward it would still pass the equality above. A failure here
        // calls for a different mark or different probe arguments, not for a change to the
        // forwarding dialect.
        EXPECT_NE(Written(probe, base), Written(probe, marking));
    }
}

} // namespace MarkingDialects
