/*
 * Checks how delimited text is split into records, which limits end the reading with an error, and
 * how file names map to drivers and table names. The reader tests go through ReadAll, which
 * collects the records as UTF-8 strings so that they compare directly with the expected lists. The
 * last two tests call static helpers and need no input stream.
 */
#include "platform/cordata/DelimitedTextReader.h"

#include "platform/cordata/AccessConnection.h"

#include "platform/cordata/TextConnectionHelpers.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<std::string>>;

// Pulls records until Next returns false, reusing one field vector for the whole input. An error
// thrown by the reader leaves ReadAll, and the records read so far are lost with it.
Records ReadAll(const std::string &text)
{
    std::istringstream input(text);
    DelimitedTextReader reader(input);
    Records records;
    std::vector<TString> fields;
    while (reader.Next(fields)) {
        std::vector<std::string> record;
        for (const TString &field : fields)
            record.push_back(field.toUtf8());
        records.push_back(record);
    }
    return records;
}

TEST(DelimitedTextReader, SplitsRecordsAndQuotedFields)
{
    struct Case
    {
        const char *name;
        std::string input;
        Records records;
    };
    // A line feed ends a record and does not start another, so "a,b\n1,2\n" and the same text
    // without its last line feed both give two records. An empty line is a record with one empty
    // field. A quote opens quoting only at the start of a field, and a byte that is not valid
    // UTF-8 becomes U+FFFD.
    const Case cases[] = {
        {"empty input", "", {}},
        {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"no final line feed", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"carriage returns", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"empty fields", ",\n,x,\n", {{"", ""}, {"", "x", ""}}},
        {"quoted delimiter and line break", "\"a,b\",\"c\nd\"\n", {{"a,b", "c\nd"}}},
        {"doubled quote", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"quoted field then CRLF", "\"a\"\r\n\"b\"\r\n", {{"a"}, {"b"}}},
        {"quote inside an unquoted field", "a\"b,c\n", {{"a\"b", "c"}}},
        {"empty line", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80,\xC3\xA9\n", {{"\xF0\x9F\x98\x80", "\xC3\xA9"}}},
        {"invalid UTF-8", "\xFF\n", {{"\xEF\xBF\xBD"}}},
    };
    for (const Case &row : cases)
        EXPECT_EQ(ReadAll(row.input), row.records) << row.name;
}

TEST(DelimitedTextReader, RefusesAnUnclosedQuoteAndUnboundedRecordsNamingTheRecord)
{
    // One more than the limit in each case; that many commas separate even one field more than
    // there are commas.
    const std::string tooManyFields(DelimitedTextReader::kMaxFieldCount + 1, ',');
    const std::string tooLongField(DelimitedTextReader::kMaxFieldBytes + 1, 'x');
    const std::string tooLongQuoted = "\"" + tooLongField + "\"";
    // Each input starts with a good record "ok", so the faulty one is number 2 and the message has
    // to say "record 2".
    for (const std::string &input :
        {std::string("ok\n\"never closed\n"), "ok\n" + tooManyFields, "ok\n" + tooLongField, "ok\n" + tooLongQuoted}) {
        try {
            ReadAll(input);
            ADD_FAILURE() << "taken: " << input.substr(0, 20);
        } catch (const DataSourceException &exception) {
            EXPECT_NE(exception.GetConcatenatedMessages().toUtf8().find("record 2"), std::string::npos)
                << exception.GetConcatenatedMessages().toUtf8();
        }
    }
}

TEST(AccessConnection, AsksForTheDriverOfTheFilesFormat)
{
    // The upper-case extension shows that the comparison ignores case.
    EXPECT_EQ(AccessConnection::DriverForFile(TPath(TString(u"/data/Sales.ACCDB"))),
        TString(u"Access Driver (*.mdb, *.accdb)"));
    EXPECT_EQ(AccessConnection::DriverForFile(TPath(TString(u"/data/old.mdb"))), TString(u"Access Driver (*.mdb)"));
}

TEST(TextConnectionHelpers, NamesTheTableOfAFileAndBack)
{
    // Only the last dot turns into '#', so "a.b.txt" becomes "a.b#txt", and a name without a dot
    // stays as it is.
    EXPECT_EQ(TextConnectionHelpers::TableFromFile(TString(u"orders.csv")), TString(u"orders#csv"));
    EXPECT_EQ(TextConnectionHelpers::TableFromFile(TString(u"a.b.txt")), TString(u"a.b#txt"));
    EXPECT_EQ(TextConnectionHelpers::TableFromFile(TString(u"noextension")), TString(u"noextension"));
    EXPECT_EQ(TextConnectionHelpers::FileFromTable(TString(u"a.b#txt")), TString(u"a.b.txt"));
}

} // namespace
