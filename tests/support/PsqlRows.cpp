#include "tests/support/PsqlRows.h"

#include "platform/corcore/DataValueFormatter.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace CorTest {

std::vector<std::string> PsqlRows(const std::string &sql)
{
    const PostgresFixture postgres = PostgresFixture::Load();
    TempDir folder;
    const std::filesystem::path file = folder / "query.sql";
    std::ofstream(file) << "SET extra_float_digits = 1;\n" << sql << ";\n";
    ::setenv("PGPASSWORD", postgres.password.c_str(), 1);
    ::setenv("PGCLIENTENCODING", "UTF8", 1);
    const std::string command = postgres.psql + " -X -q -A -t -F '|' -P null='<null>' -h " + postgres.host + " -p " +
        std::to_string(postgres.port) + " -U " + postgres.user + " -d " + postgres.database + " -f " + file.string();
    FILE *pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::vector<std::string> rows;
    char buffer[4096];
    std::string line;
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            rows.push_back(line);
            line.clear();
        }
    }
    EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << command;
    return rows;
}

std::string RowText(const Tuple &row)
{
    std::string line;
    for (size_t index = 0; index < row.GetValueCount(); ++index) {
        if (index)
            line += '|';
        const DataValue &value = row.GetDataValue(index);
        line += value.IsNull() ? std::string("<null>") : DataValueFormatter::Format(value).toUtf8();
    }
    return line;
}

std::vector<std::string> Rows(TupleSource &source)
{
    std::vector<std::string> rows;
    while (source.HasMoreTuples())
        rows.push_back(RowText(*source.NextTuple()));
    return rows;
}

} // namespace CorTest
