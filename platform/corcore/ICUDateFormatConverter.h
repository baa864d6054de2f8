#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>

// Walks an ICU date pattern (such as yyyy-MM-dd'T'HH:mm): a run of one ASCII letter is a field;
// text between single quotes and every other character is literal ("''" is one quote, inside or
// outside a quoted run). Each operation answers true to stop the walk.
class ICUDateFormatInspector
{
public:
    enum FormatError { FE_UNTERMINATED_QUOTE = 1, FE_UNMAPPED_FIELD = 2 };

    virtual ~ICUDateFormatInspector();

    virtual bool InspectPattern(const TString &pattern);
    virtual bool InspectField(const TString &field) = 0;
    virtual bool InspectLiteral(const TString &literal) = 0;
    virtual bool InspectEOF();
    // A malformed pattern or a field the inspector refused, with the text at fault and its
    // position in the pattern.
    virtual bool InspectError(FormatError error, const TString &text, uint64_t position);

    // Walks the whole pattern; false when an operation stopped it.
    bool Walk(const TString &pattern);
};

// Writes a database's date pattern for an ICU pattern. The base writes the ICU pattern again
// (fields unchanged, literals quoted ICU's way), for servers that read ICU patterns themselves; a
// dialect's converter overrides InspectField and InspectLiteral and appends its forms to the
// output. A field a converter cannot map (InspectField answers true) fails the whole conversion:
// no partial pattern is ever returned.
class ICUDateFormatConverter : public ICUDateFormatInspector
{
public:
    ICUDateFormatConverter() = default;

    bool InspectField(const TString &field) override;
    bool InspectLiteral(const TString &literal) override;
    bool InspectError(FormatError error, const TString &text, uint64_t position) override;

    // The converted pattern. A malformed pattern or an unmappable field is a CorvaneException naming
    // the field and its position (the dialects raise it as a query that cannot be compiled).
    TString Convert(const TString &pattern);

protected:
    void Append(const TString &text) { m_output += text; }
    const TString &GetOutput() const { return m_output; }

private:
    TString m_output;
    TString m_error;
};
