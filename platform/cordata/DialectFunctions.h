#pragma once

#include "platform/corquery/ExpressionFunction.h"

#include <functional>

class BaseDialect;

// The function objects that dialects share: rows that write their SQL from the call's arguments
// rather than from one template. Each keeps a reference to the dialect it was made for, which must
// outlive every table holding it (dialects live for the whole process).

// SPLIT(text, delimiter, token): the token-th piece of the text between delimiters, counted from 1
// at the start or from -1 at the end. The first template serves a token of 1 or more, the second
// (which may be empty) a token of -1 or less; "%1" is the text, "%2" the delimiter, "%3" the token.
// A literal token picks its template when the query is written; 0, or a negative token without a
// second template, is a DataSourceException (type 14). Any other token is tested by the server.
class NativeSplitFunction : public Expression::Function
{
public:
    using EscapeDelimiterFn = std::function<TString(const TString &delimiter, const BaseDialect &dialect)>;

    NativeSplitFunction(const BaseDialect &dialect, TString positiveFormula, TString negativeFormula);

    // The delimiter's value written by the function ("%2" takes its result whole). It is for
    // templates that put the delimiter inside a pattern, so the delimiter must be a literal.
    void SetEscapeDelimiterFn(EscapeDelimiterFn escape) { m_escape = std::move(escape); }
    // The first template counts tokens from 0: it gets the token less one.
    void SetSubtractOneFromTokenNum(bool subtract) { m_subtractOne = subtract; }
    // A missing piece is the empty text rather than NULL.
    void SetConvertNullToEmptyString(bool convert) { m_nullToEmpty = convert; }

    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;

private:
    TString Positive(const std::vector<TString> &texts, const TString &token) const;
    TString Negative(const std::vector<TString> &texts, const TString &token) const;

    const BaseDialect &m_dialect;
    TString m_positive;
    TString m_negative;
    EscapeDelimiterFn m_escape;
    bool m_subtractOne = false;
    bool m_nullToEmpty = false;
};

// REGEXP_EXTRACT_NTH(text, pattern, index): the index-th group of the pattern's match. The first
// template serves a pattern that has a capturing group; a literal pattern without one takes the
// second template (when given), which makes the whole match the group.
class NativeRegexpExtractNthFunction : public Expression::Function
{
public:
    NativeRegexpExtractNthFunction(const BaseDialect &dialect, TString formula, TString noGroupFormula);

    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;

    // Whether a regular expression has a capturing group: an unescaped '(' outside a bracket
    // expression that does not open "(?".
    static bool HasCapturingGroup(const TString &pattern);

private:
    const BaseDialect &m_dialect;
    TString m_formula;
    TString m_noGroupFormula;
};

// SPLIT for servers without a split function: the piece is written with the dialect's own FIND,
// MID, LEFT and LEN rows, one level per token, so the token must be a literal (at most 32 either
// way; a negative one splits the reversed text with the reversed delimiter, the reverse template's
// "%1" the text to reverse). The SQL grows with each level: past 1 MiB the call is refused.
class RecursiveSplitFunction : public Expression::Function
{
public:
    static constexpr int64_t kMaxToken = 32;
    static constexpr size_t kMaxLength = 1 << 20;

    RecursiveSplitFunction(const BaseDialect &dialect, TString reverseFormula);

    // An empty piece is NULL.
    void SetUseNullForEmptyResult(bool useNull) { m_nullForEmpty = useNull; }

    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;

private:
    TString Call(const char16_t *name, std::vector<Expression::Type> types, const std::vector<TString> &texts) const;
    TString Piece(const TString &text, const TString &delimiter, int64_t token) const;

    const BaseDialect &m_dialect;
    TString m_reverse;
    bool m_nullForEmpty = false;
};

// The IN and NOT IN tests of an expression (the first argument) against the values (the others).
class SQLInSetOperator : public Expression::Function
{
public:
    SQLInSetOperator(TString name, bool isIn);

    bool IsVarArgs() const override { return true; }
    // The expression and at least one value.
    bool CheckArgs(size_t count) const override { return count >= 2; }
    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;

    bool IsIn() const { return m_isIn; }

private:
    bool m_isIn;
};
