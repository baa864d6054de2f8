#pragma once

#include "sync/core/JsonHelper.h"

namespace VizoRuze {

// Base of records that write themselves as a JSON object and compare themselves with their kind.
template<typename Record>
class JsonTemplate
{
public:
    virtual JsonHelper::Object ToJson() const = 0;
    // Three-way, with the sign inverted against the usual convention: -1 when this record sorts
    // after the other, 1 when it sorts before, 0 when they are equal.
    virtual int Compare(const Record &other) const = 0;

protected:
    JsonTemplate() = default;
    JsonTemplate(const JsonTemplate &) = default;
    JsonTemplate &operator=(const JsonTemplate &) = default;
    // Records are deleted through their own type; a subclass that is derived from again adds a
    // virtual destructor.
    ~JsonTemplate() = default;

    // The inverted three-way comparison of two values that have "<".
    template<typename Value>
    static int CompareInverted(const Value &left, const Value &right)
    {
        if (right < left)
            return -1;
        if (left < right)
            return 1;
        return 0;
    }
};

} // namespace VizoRuze
