#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <vector>

class QualifiedName;
class HiveConnection;

// The select-into of the vendors' Hive and Impala connections: an Impala server before 2.0 takes
// an ORDER BY only with a LIMIT, so there the Impala dialect writes the connection's ORDER BY
// limit after it; every other server gets the current dialect's statement.
namespace ImpalaSelectInto {

// The limit of the attribute's text: a decimal 32-bit number as it stands (no sign but '-', no
// blank), else the default.
int32_t ParseOrderByLimit(const TString &text);

// The statements of SQLConnection::FormatSelectInto through the connection's dialect; an Impala
// connection type before server 2.0 gets the ORDER BY limit of the connection's attribute.
std::vector<TString> Format(const HiveConnection &connection, const TString &selectList,
    const std::vector<TString> &columns, const TString *from, const TString *where, const TString *groupBy,
    const TString *having, const TString *orderBy, float top, int topUnits, const QualifiedName *target);

} // namespace ImpalaSelectInto
