#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corquery/QueryExpression.h"

#include <functional>
#include <set>

// What a connection class's server understands: the functions it evaluates, the aggregations it
// supports and, for SQL servers, how names and texts are written into its statements. Dialects
// are made once per class and version and shared; they do not change after construction.
class BaseDialect
{
public:
    BaseDialect(TString connectionClass, VersionNumber version);
    virtual ~BaseDialect();
    BaseDialect(const BaseDialect &) = default;
    BaseDialect &operator=(const BaseDialect &) = delete;

    const TString &GetClass() const { return m_class; }
    const VersionNumber &GetVersion() const { return m_version; }
    virtual const Expression::FunctionSet &GetFunctionSet() const { return m_functions; }
    Expression::FunctionSet &GetFunctionSetMutable() { return m_functions; }
    // Whether an overload of the function passes the test.
    bool SupportsFunction(const TString &name, const std::function<bool(const Expression::Function &)> &test) const;
    const std::set<int> &GetSupportedAggTypes() const { return m_aggTypes; }
    void SetSupportedAggTypes(std::set<int> aggTypes) { m_aggTypes = std::move(aggTypes); }

    // The dialect the class registered (DataConnectionImpls) for the server version; null when the
    // class has none.
    static const BaseDialect *GetDialect(const TString &connectionClass, const VersionNumber &version);

private:
    TString m_class;
    VersionNumber m_version;
    Expression::FunctionSet m_functions;
    std::set<int> m_aggTypes;
};

// A dialect of SQL servers. Names and texts from outside reach a statement only through
// QuoteIdentifier and FormatStringLiteral, which make them one token whatever they hold.
class SQLDialect : public BaseDialect
{
public:
    // The quotes around identifiers ('"' and '"', '[' and ']'); an empty opening quote means the
    // server quotes none, and only plain names (letters, digits, '_', not first a digit) are
    // written then.
    SQLDialect(TString connectionClass, VersionNumber version, TString openQuote = TString(u"\""),
        TString closeQuote = TString(u"\""));

    // The name quoted, a closing quote inside doubled. A name the dialect cannot write (a NUL, or
    // not plain where the server quotes none) is refused (DataSourceException, type 14).
    virtual TString QuoteIdentifier(const TString &name) const;
    // The components quoted and joined by '.'.
    TString QuoteQualifiedName(const QualifiedName &name) const;
    // The text as a string literal, a quote inside doubled; a NUL is refused.
    virtual TString FormatStringLiteral(const TString &text) const;

private:
    TString m_openQuote;
    TString m_closeQuote;
};

// Cube servers: their queries are not SQL.
class MDXDialect : public BaseDialect
{
public:
    using BaseDialect::BaseDialect;
};

// The dialect of a data source that joins several connections: SQL is written as the primary
// connection's dialect writes it, and a function is offered only when every secondary dialect
// offers one of that name too, so a function check holds wherever the function runs.
class FederatedSQLDialect : public SQLDialect
{
public:
    FederatedSQLDialect(const SQLDialect *primary, std::set<const BaseDialect *> secondaries);

    const SQLDialect *GetPrimaryDialect() const { return m_primary; }
    const std::set<const BaseDialect *> &GetSecondaryDialects() const { return m_secondaries; }
    TString QuoteIdentifier(const TString &name) const override { return m_primary->QuoteIdentifier(name); }
    TString FormatStringLiteral(const TString &text) const override { return m_primary->FormatStringLiteral(text); }

private:
    const SQLDialect *m_primary;
    std::set<const BaseDialect *> m_secondaries;
};
