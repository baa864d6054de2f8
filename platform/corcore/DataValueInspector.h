#pragma once

#include "platform/corcore/DataValue.h"

#include <cstdint>

// Visitor of a DataValue: DataValue::Accept calls the one operation that fits the value. Every
// operation does nothing unless a subclass overrides it. The slot order is relied on by formatters
// that override some of the operations.
class DataValueInspector
{
public:
    virtual ~DataValueInspector() = default;

    virtual void InspectSpecial(DataValueTypes::Special kind, DataType type);
    virtual void InspectBool(bool value);
    virtual void InspectInt(int64_t value);
    virtual void InspectReal(double value, int8_t precision, int8_t scale);
    virtual void InspectDate(const DateTime &value);
    virtual void InspectDatetime(const DateTime &value);
    virtual void InspectString(const Collation &collation, const TString &text);
};
