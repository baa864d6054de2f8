#pragma once

#include "platform/corcore/ICUDateFormatConverter.h"

// ICU date patterns as PostgreSQL TO_CHAR (and TO_TIMESTAMP) formats. A field converts only when its
// whole run has a form ("yyyy", not "yyy"); a field without one fails the whole conversion.
class PostgresSQLDateFormatConverter : public ICUDateFormatConverter
{
public:
    // false when the field was written, true when it has no PostgreSQL form.
    bool InspectField(const TString &field) override;
    // Written as it is up to its first character TO_CHAR would read as a code; from there to its end
    // between double quotes, a double quote inside written as \". Always false.
    bool InspectLiteral(const TString &literal) override;
};
