/*
 * Compiles a pattern once, at construction, and tests whole names against it with Qt's regular
 * expressions.
 */
#include "platform/corcore/ReStringParser.h"

#include <QRegularExpression>
#include <QString>

// anchoredPattern makes the match cover the entire text: "ab" matches "ab" but not "cab".
ReStringParser::ReStringParser(const TString &pattern, bool caseSensitive, RegExParserImplementation)
    : m_expression(std::make_unique<QRegularExpression>(QRegularExpression::anchoredPattern(pattern.toQString()),
          caseSensitive ? QRegularExpression::NoPatternOption : QRegularExpression::CaseInsensitiveOption))
{ }

// Defined here because unique_ptr needs QRegularExpression complete to delete it.
ReStringParser::~ReStringParser() = default;

bool ReStringParser::IsValid() const
{
    return m_expression->isValid();
}

TString ReStringParser::GetErrorText() const
{
    return TString::fromQString(m_expression->errorString());
}

bool ReStringParser::match(const TString &text) const
{
    // An invalid expression's match is no match, never an error here.
    return m_expression->isValid() && m_expression->match(text.toQString()).hasMatch();
}
