#include "sync/core/JsonHelper.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/JsonLimits.h"

#include "tests/sync/core/LogCapture.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
namespace Json = VizoRuze::JsonHelper;

Json::Object Parse(const char *text)
{
    Json::Object object;
    Json::ParseObject(TString(text), object);
    return object;
}

// Runs a reader and gives its outcome as text, so that one table covers values and failures.
template<typename Read>
std::string Outcome(Read read)
{
    // The specific handler comes first so that category and message are kept; other standard
    // exceptions are reduced to a fixed word, since their texts belong to the libraries. The
    // number after "code" is the category.
    try {
        return read();
    } catch (const DataSyncException &exception) {
        return "code (" + std::to_string(exception.GetCategory()) + ") " + exception.GetMessage().toUtf8();
    } catch (const std::exception &) {
        return "std::exception";
    }
}

TEST(JsonHelperParse, RefusesWhatIsNotAnObject)
{
    CorTest::LogCapture log;
    // Covers valid JSON that is no object, objects cut short, a trailing comma, text after the end
    // and a misspelt literal.
    const char *const texts[] = {
        "[1, 2]",
        "42",
        "\"text\"",
        "",
        "{",
        "{\"a\": }",
        "{\"a\": 1,}",
        "{\"a\": 1} trailing",
        "{\"a\": tru}",
        "null",
    };
    for (const char *text : texts) {
        // Holds one entry before the attempt, so the size check shows that a failed parse neither
        // clears nor fills the caller's object.
        Json::Object untouched;
        Json::AddInt(untouched, TString(u"keep"), 1);
        EXPECT_FALSE(Json::TryParseObject(TString(text), untouched)) << text;
        EXPECT_EQ(untouched.size(), 1u) << text;
        try {
            Json::ParseObject(TString(text), untouched);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const DataSyncException &exception) {
            EXPECT_EQ(exception.GetCategory(), 0u);
            EXPECT_EQ(exception.GetMessage(), TString(u"Failed to parse the JSON string: ") + TString(text));
        }
    }
    // Each text is tried twice, yet one error line per text is expected: the throwing form logs,
    // the trying form stays silent.
    EXPECT_EQ(log.Lines("error").size(), std::size(texts));

    // Bytes that are not UTF-8 can only arrive as 8-bit text.
    Json::Object object;
    // C3 opens a two-byte UTF-8 sequence and is followed here by a quote, so the string is
    // malformed. With A9 behind it the pair is a valid "é".
    EXPECT_FALSE(Json::TryParseObjectUtf8("{\"a\": \"\xC3\"}", object));
    EXPECT_TRUE(Json::TryParseObjectUtf8("{\"a\": \"\xC3\xA9\"}", object));
}

TEST(JsonHelperParse, AcceptsCommentsAndReadsByName)
{
    // Line and block comments are accepted before and inside the object, and the fields are found
    // by name whatever their order.
    const Json::Object object = Parse("// settings\n{ /* first */ \"b\": 1, \"a\": \"x\" // end\n}");
    EXPECT_EQ(Json::GetInt(object, TString(u"b")), 1);
    EXPECT_EQ(Json::GetString(object, TString(u"a")), u"x");
}

TEST(JsonHelperParse, LimitsDepthAndSize)
{
    // Ten thousand nested arrays must be refused by the depth limit and not by running out of
    // stack.
    std::string deep(10000, '[');
    deep = "{\"a\": " + deep + std::string(10000, ']') + "}";
    Json::Object object;
    EXPECT_FALSE(Json::TryParseObjectUtf8(deep, object));

    // One object plus kMaxJsonDepth - 2 arrays makes kMaxJsonDepth - 1 levels, just inside the
    // limit.
    std::string nested = "{\"a\": " + std::string(kMaxJsonDepth - 2, '[') + std::string(kMaxJsonDepth - 2, ']') + "}";
    EXPECT_TRUE(Json::TryParseObjectUtf8(nested, object));

    // The string value alone fills the allowed size, and the nine characters around it push the
    // text over the limit.
    std::string huge = "{\"a\": \"" + std::string(kMaxJsonTextBytes, 'x') + "\"}";
    EXPECT_FALSE(Json::TryParseObjectUtf8(huge, object));
}

TEST(JsonHelperParse, RedactedArgumentKeepsTheSecretOutOfLogAndException)
{
    CorTest::LogCapture log;
    // Ends after a comma with the object still open, so parsing fails after the password has
    // already been read.
    const TString broken(u"{\"password\": \"hunter2-marker\", ");
    try {
        Json::Object object;
        // The third argument takes the place of the JSON text in the message. It carries a label
        // and the length, so a failure can still be told apart without showing content.
        Json::ParseObject(broken, object, Json::RedactedArgument(TString(u"credential record"), broken.size()));
        FAIL() << "parsed a broken record";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetMessage(),
            TString(u"Failed to parse the JSON string: <credential record, ") + TString::number(broken.size()) +
                u" characters>");
        EXPECT_FALSE(exception.GetMessage().contains(u"hunter2-marker"));
    }
    // Searches the whole captured log, not just the error lines, so a leak at another level would
    // be found too.
    EXPECT_EQ(log.Text().find("hunter2-marker"), std::string::npos);
    EXPECT_EQ(log.Lines("error").size(), 1u);
}

TEST(JsonHelperRead, TypedReadersTable)
{
    CorTest::LogCapture log;
    const Json::Object object = Parse(R"({
        "int": 7, "negative": -3, "numeric": "42", "wordy": "forty", "flag": true, "real": 1.5,
        "big": 4294967296, "max": 2147483647, "min": -2147483648, "huge": 18446744073709551615,
        "text": "caf\u00e9", "list": ["a", "b"], "mixed": ["a", 1], "child": {"x": 1},
        "duration": "01:02:03", "badDuration": "soon", "time": "2026-03-04T05:06:07",
        "spacedTime": "2026-03-04 05:06:07", "zonedTime": "2026-03-04T05:06:07-05:00"
    })");
    auto readInt = [&](const char16_t *key) {
        return Outcome([&] { return std::to_string(Json::GetInt(object, TString(key))); });
    };
    auto tryInt = [&](const char16_t *key) {
        // A start value that isn't in the data shows whether a failed read wrote to the output:
        // "false -99" means it was left alone.
        int32_t value = -99;
        const bool found = Json::TryGetInt(object, TString(key), value);
        return std::string(found ? "true " : "false ") + std::to_string(value);
    };
    struct Case
    {
        const char *name;
        std::string actual;
        std::string expected;
    };
    // A field of the wrong type is reported like a missing one. Strings are a special case for
    // integers: "42" is converted and "forty" gives 0 instead of an error. A malformed duration, a
    // zoned time or a mixed list throws even from the Try readers, so their false result covers
    // less than bad content. The calls run while the table is being built, before the loop
    // compares anything.
    const Case cases[] = {
        {"integer", readInt(u"int"), "7"},
        {"negative", readInt(u"negative"), "-3"},
        {"numeric string", readInt(u"numeric"), "42"},
        {"non-numeric string", readInt(u"wordy"), "0"},
        {"boolean is no integer", readInt(u"flag"),
            "code (0) Failed to read the JSON field: flag because it does not exist."},
        {"real is no integer", readInt(u"real"),
            "code (0) Failed to read the JSON field: real because it does not exist."},
        {"beyond 32 bits", tryInt(u"big"), "false -99"},
        {"largest 32-bit", tryInt(u"max"), "true 2147483647"},
        {"smallest 32-bit", tryInt(u"min"), "true -2147483648"},
        {"unsigned 64-bit", tryInt(u"huge"), "false -99"},
        {"missing", readInt(u"absent"), "code (0) Failed to read the JSON field: absent because it does not exist."},
        {"string", Outcome([&] { return Json::GetString(object, TString(u"text")).toUtf8(); }), "caf\xC3\xA9"},
        {"number is no string", Outcome([&] { return Json::GetString(object, TString(u"int")).toUtf8(); }),
            "code (0) Failed to read the JSON field: int because it does not exist."},
        {"bool", Outcome([&] { return std::string(Json::GetBool(object, TString(u"flag")) ? "true" : "false"); }),
            "true"},
        {"string is no bool", Outcome([&] { return std::string(Json::GetBool(object, TString(u"text")) ? "t" : "f"); }),
            "code (0) Failed to read the JSON field: text because it does not exist."},
        {"string list", Outcome([&] {
             // The reader appends: with "kept" already present, the list ends as kept, a, b.
             std::vector<TString> list{TString(u"kept")};
             Json::GetStringList(object, TString(u"list"), list);
             return list[0].toUtf8() + list[1].toUtf8() + list[2].toUtf8();
         }),
            "keptab"},
        {"mixed list", Outcome([&] {
             std::vector<TString> list;
             Json::TryGetStringList(object, TString(u"mixed"), list);
             return std::string("read");
         }),
            "std::exception"},
        {"duration", Outcome([&] {
             Duration value;
             Json::TryGetDuration(object, TString(u"duration"), value);
             // One hour, two minutes and three seconds: 3600 + 120 + 3 = 3723.
             return std::to_string(value.total_seconds());
         }),
            "3723"},
        {"bad duration", Outcome([&] {
             Duration value;
             Json::TryGetDuration(object, TString(u"badDuration"), value);
             return std::string("read");
         }),
            "std::exception"},
        {"time with T equals time with blank", Outcome([&] {
             Time withT, withBlank;
             Json::TryGetTime(object, TString(u"time"), withT);
             Json::TryGetTime(object, TString(u"spacedTime"), withBlank);
             // Two unset times would also compare equal, so is_special() rules out that both reads
             // left their values untouched.
             return std::string(withT == withBlank && !withT.is_special() ? "same" : "different");
         }),
            "same"},
        {"zoned time", Outcome([&] {
             Time value;
             Json::TryGetTime(object, TString(u"zonedTime"), value);
             return std::string("read");
         }),
            "std::exception"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(testCase.actual, testCase.expected) << testCase.name;

    TString untouched(u"keep");
    EXPECT_FALSE(Json::TryGetString(object, TString(u"int"), untouched));
    EXPECT_EQ(untouched, u"keep");
    Json::Object child;
    EXPECT_TRUE(Json::TryGetObject(object, TString(u"child"), child));
    EXPECT_EQ(Json::GetInt(child, TString(u"x")), 1);
    Json::Array array;
    // An object is not accepted as an array, while the list under the next key is.
    EXPECT_FALSE(Json::TryGetArray(object, TString(u"child"), array));
    EXPECT_TRUE(Json::TryGetArray(object, TString(u"list"), array));
}

TEST(JsonHelperWrite, KeepsInsertionOrderInOneLayout)
{
    Json::Object inner;
    Json::AddInt(inner, TString(u"z"), 1);
    Json::Object object;
    Json::AddString(object, TString(u"b"), TString(u"quote \" and \u00e9"));
    Json::AddBool(object, TString(u"a"), false);
    Json::AddObject(object, TString(u"inner"), inner);
    Json::AddStringList(object, TString(u"list"), {TString(u"x"), TString(u"y")});
    // Empty lists and empty objects stay on one line as [] and {}, unlike filled ones, which are
    // broken up with four blanks per level.
    Json::AddStringList(object, TString(u"empty"), {});
    Json::AddDuration(object, TString(u"every"), boost::posix_time::seconds(5));
    Json::AddObject(object, TString(u"none"), Json::Object());
    const std::string expected = "{\n"
                                 "    \"b\": \"quote \\\" and \xC3\xA9\",\n"
                                 "    \"a\": false,\n"
                                 "    \"inner\": {\n"
                                 "        \"z\": 1\n"
                                 "    },\n"
                                 "    \"list\": [\n"
                                 "        \"x\",\n"
                                 "        \"y\"\n"
                                 "    ],\n"
                                 "    \"empty\": [],\n"
                                 "    \"every\": \"00:00:05\",\n"
                                 "    \"none\": {}\n"
                                 "}";
    EXPECT_EQ(Json::ToUtf8String(object), expected);
    EXPECT_EQ(Json::ToString(object).toUtf8(), expected);

    Json::Object reread = Parse(expected.c_str());
    // Parsing must keep the order of the fields too, or the second output would differ from the
    // first.
    EXPECT_EQ(Json::ToUtf8String(reread), expected);

    // Writes a number over the string stored under "b". The entry is replaced in place, so it is
    // still the first one.
    Json::AddInt(object, TString(u"b"), 3);
    EXPECT_EQ(Json::GetInt(object, TString(u"b")), 3);
    EXPECT_EQ(object.begin()->key(), "b");
}

TEST(JsonHelperWrite, RealsStayReals)
{
    // 2.0 must not be written as 2, which would come back as an integer. 0.1 has no exact binary
    // form, so the equality below holds only if enough digits are written to restore the same
    // double.
    Json::Object object = Parse(R"({"r": 2.0, "s": 0.1, "big": 1e300})");
    const std::string text = Json::ToUtf8String(object);
    Json::Object reread = Parse(text.c_str());
    EXPECT_TRUE(reread["r"].is_double());
    EXPECT_EQ(reread["s"].as_double(), 0.1);
    EXPECT_EQ(reread["big"].as_double(), 1e300);
}

} // namespace
