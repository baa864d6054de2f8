/*
 * Takes an ICU date pattern apart and writes it again in a target form. Convert resets the object
 * and starts Walk, which passes fields and literals in pattern order to InspectField and
 * InspectLiteral; the converter's versions append to m_output. On a fault Walk calls InspectError,
 * which keeps the message, and then returns false, upon which Convert throws. Output and message
 * live in the object, so one converter can serve only one conversion at a time.
 */
#include "platform/corcore/ICUDateFormatConverter.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

namespace {

bool IsPatternLetter(char16_t character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z');
}

// The pattern and field texts in an error are cut: a pattern may be any length.
TString Excerpt(const TString &text)
{
    constexpr size_t kShown = 40;
    return text.size() <= kShown ? text : text.left(kShown) + u"...";
}

} // namespace

ICUDateFormatInspector::~ICUDateFormatInspector() = default;

bool ICUDateFormatInspector::InspectPattern(const TString &)
{
    return false;
}

bool ICUDateFormatInspector::InspectEOF()
{
    return false;
}

// Walk ends after an error whatever this answers.
bool ICUDateFormatInspector::InspectError(FormatError, const TString &, uint64_t)
{
    return true;
}

bool ICUDateFormatInspector::Walk(const TString &pattern)
{
    if (InspectPattern(pattern))
        return false;
    TString literal;
    // Neighbouring quoted and unquoted characters reach InspectLiteral as one text. With nothing
    // gathered there is no call, so adjacent fields such as "HHmm" have no empty literal between
    // them.
    const auto flushLiteral = [&]() {
        if (literal.empty())
            return false;
        const bool stop = InspectLiteral(literal);
        literal.clear();
        return stop;
    };
    size_t position = 0;
    while (position < pattern.size()) {
        const char16_t character = pattern[position];
        if (character == u'\'') {
            if (position + 1 < pattern.size() && pattern[position + 1] == u'\'') {
                literal.push_back(u'\'');
                position += 2;
                continue;
            }
            // Inside a quoted run "''" is one quote; the run ends at a lone quote.
            size_t scan = position + 1;
            for (;;) {
                if (scan >= pattern.size()) {
                    // The text reported runs from the opening quote to the end of the pattern.
                    // Literal text gathered so far is not passed on.
                    InspectError(FE_UNTERMINATED_QUOTE, pattern.mid(position), position);
                    return false;
                }
                if (pattern[scan] == u'\'') {
                    if (scan + 1 < pattern.size() && pattern[scan + 1] == u'\'') {
                        literal.push_back(u'\'');
                        scan += 2;
                        continue;
                    }
                    break;
                }
                literal.push_back(pattern[scan++]);
            }
            // Continues behind the closing quote: in yyyy-MM-dd'T'HH the run opens at 10 and
            // closes at 12, so the walk goes on at 13.
            position = scan + 1;
            continue;
        }
        if (!IsPatternLetter(character)) {
            literal.push_back(character);
            ++position;
            continue;
        }
        // The pending literal has to go out before the field, or the output would lose the
        // pattern's order.
        if (flushLiteral())
            return false;
        // A field ends where the letter changes: "HHmm" gives "HH" and then "mm". Case counts, so
        // "MM" and "mm" are different fields.
        size_t end = position;
        while (end < pattern.size() && pattern[end] == character)
            ++end;
        const TString field = pattern.mid(position, end - position);
        if (InspectField(field)) {
            InspectError(FE_UNMAPPED_FIELD, field, position);
            return false;
        }
        position = end;
    }
    if (flushLiteral())
        return false;
    return !InspectEOF();
}

bool ICUDateFormatConverter::InspectField(const TString &field)
{
    Append(field);
    return false;
}

bool ICUDateFormatConverter::InspectLiteral(const TString &literal)
{
    // Letters and quotes must be quoted to stay literal; other characters stand for themselves.
    bool quoted = false;
    // quoted tells whether the output is inside an open quoted run. A doubled quote means one
    // quote both inside and outside a run, so it leaves that state alone. The literal "de 5" is
    // written as 'de' 5, and "a'b" as 'a''b'.
    for (const char16_t character : literal) {
        if (character == u'\'') {
            Append(TString(u"''"));
            continue;
        }
        const bool needsQuotes = IsPatternLetter(character);
        if (needsQuotes != quoted) {
            Append(TString(u"'"));
            quoted = needsQuotes;
        }
        m_output.push_back(character);
    }
    if (quoted)
        Append(TString(u"'"));
    return false;
}

bool ICUDateFormatConverter::InspectError(FormatError error, const TString &text, uint64_t position)
{
    if (error == FE_UNTERMINATED_QUOTE)
        m_error = TFormatString(u"The date format has a quote at position %1 that is never closed: %2")
                      .arg(static_cast<unsigned long long>(position))
                      .arg(Excerpt(text));
    else
        m_error = TFormatString(u"The date format's field \"%1\" at position %2 has no form in this database.")
                      .arg(Excerpt(text))
                      .arg(static_cast<unsigned long long>(position));
    return true;
}

TString ICUDateFormatConverter::Convert(const TString &pattern)
{
    m_output.clear();
    m_error.clear();
    // The general message serves a walk that an override stopped without reporting an error, such
    // as an InspectLiteral that answers true. Clearing the output first leaves no partial pattern
    // for GetOutput.
    if (!Walk(pattern)) {
        m_output.clear();
        throw CorvaneException(m_error.empty() ? TString(u"The date format cannot be converted.") : m_error);
    }
    return m_output;
}
