#pragma once

#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/TupleSource.h"

#include <filesystem>
#include <string>
#include <vector>

// Rows of the PostgreSQL fixture as psql prints them unaligned ('|' between values, NULL as
// <null>), and our rows in the same form, so that a test compares what we read with what psql gives.
namespace CorTest {

std::vector<std::string> PsqlRows(const std::string &sql);
// The same for the MariaDB fixture through its client in batch mode: its tab-separated values
// joined with '|', NULL as <null>, every other value as the server prints it.
std::vector<std::string> MariaDbRows(const std::string &sql);
// The same for a SQLite database file as the sqlite3 shell prints it; statements without rows
// (a table created and filled by a test) give none.
std::vector<std::string> SqliteRows(const std::filesystem::path &database, const std::string &sql);
std::string RowText(const Tuple &row);
std::vector<std::string> Rows(TupleSource &source);

} // namespace CorTest
