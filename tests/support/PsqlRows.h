#pragma once

#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/TupleSource.h"

#include <string>
#include <vector>

// Rows of the PostgreSQL fixture as psql prints them unaligned ('|' between values, NULL as
// <null>), and our rows in the same form, so that a test compares what we read with what psql gives.
namespace CorTest {

std::vector<std::string> PsqlRows(const std::string &sql);
std::string RowText(const Tuple &row);
std::vector<std::string> Rows(TupleSource &source);

} // namespace CorTest
