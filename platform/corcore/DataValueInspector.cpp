/*
 * Empty bodies let a subclass handle just a few kinds of value; for the others, visiting has no
 * effect and raises no error.
 */
#include "platform/corcore/DataValueInspector.h"

void DataValueInspector::InspectSpecial(DataValueTypes::Special, DataType)
{ }
void DataValueInspector::InspectBool(bool)
{ }
void DataValueInspector::InspectInt(int64_t)
{ }
void DataValueInspector::InspectReal(double, int8_t, int8_t)
{ }
void DataValueInspector::InspectDate(const DateTime &)
{ }
void DataValueInspector::InspectDatetime(const DateTime &)
{ }
void DataValueInspector::InspectString(const Collation &, const TString &)
{ }
