#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <memory>

class QRegularExpression;

// A regular expression over names (schemas, tables): a name matches when the whole name does. A
// pattern that is not a valid expression matches nothing and says why (IsValid, GetErrorText), so
// that a caller can refuse it clearly instead of listing nothing in silence.
class ReStringParser : public RefCntObject
{
public:
    // The engines a pattern may run on; Qt's (PCRE2, bounded by its match limit) is the one here.
    enum RegExParserImplementation { QtRegularExpression = 1 };

    ReStringParser(const TString &pattern, bool caseSensitive, RegExParserImplementation implementation);
    ~ReStringParser() override;

    bool IsValid() const;
    TString GetErrorText() const;
    bool match(const TString &text) const;

private:
    std::unique_ptr<QRegularExpression> m_expression;
};
