/*
 * Checks how requests to a Google-style REST service are built and how its JSON answers become
 * tuples or error messages, working from texts held in memory. The cases follow the path of the
 * data: the address and body of a request, the choice of JSON values by path, the conversion of
 * one cell, the reading of whole answers through a tuple source, and last the error documents.
 * CountedAnswers plays the service in the tuple tests, and its count shows how far the
 * asynchronous source reads ahead. RecordingHandler turns reported data errors into plain strings
 * for comparison. The tests share no state, so they can run in any order.
 */
#include "platform/cordata/GoogleApiRequestor.h"
#include "platform/cordata/GoogleErrorSummary.h"
#include "platform/cordata/JSONAsyncTupleSource.h"
#include "platform/cordata/JSONPathWrapper.h"
#include "platform/cordata/JSONRequestInfo.h"
#include "platform/cordata/JSONTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecordAttributes.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

namespace json = boost::json;

// Each id is one path segment, so a character that would end the segment or start a query must be
// escaped: a/b becomes a%2Fb. The dot and colon of example.com:proj stay, yet a segment that is
// just two dots is escaped, because a bare .. would be resolved as a step up the path.
TEST(GoogleRequestAddress, EncodesEachSegmentSoNoIdReachesAnotherResource)
{
    struct Case
    {
        std::u16string segment;
        std::string expected;
    } cases[] = {
        {u"example.com:proj", "/bigquery/v2/projects/example.com:proj"},
        {u"a/b", "/bigquery/v2/projects/a%2Fb"},
        {u"a?b#c%d", "/bigquery/v2/projects/a%3Fb%23c%25d"},
        {u"..", "/bigquery/v2/projects/%2E%2E"},
        {u"my proj\u00e9", "/bigquery/v2/projects/my%20proj%C3%A9"},
    };
    for (const Case &row : cases) {
        JSONRequestInfo request(
            TString(u"GET"), TString(u"bigquery"), TString(u"v2"), {TString(u"projects"), TString(row.segment)});
        // The base ends in a slash here and has none in the query check further down; both must
        // give exactly one slash before the path.
        EXPECT_EQ(request.BuildUrl(TString(u"https://host/")).toUtf8(), "https://host" + row.expected)
            << TString(row.segment).toUtf8();
    }
    JSONRequestInfo request(TString(u"GET"), TString(u"bigquery"), TString(u"v2"), {TString(u"projects")});
    // The parameters are set in the reverse of the order expected in the address. The & and =
    // inside the value must become %26 and %3D, or the value would read as a second parameter.
    request.QueryParameters()[TString(u"pageToken")] = TString(u"a&b=c");
    request.QueryParameters()[TString(u"maxResults")] = TString(u"5");
    EXPECT_EQ(request.BuildUrl(TString(u"https://host")).toUtf8(),
        "https://host/bigquery/v2/projects?maxResults=5&pageToken=a%26b%3Dc");
    // Two parameters are set by now, but the description keeps to method and path.
    EXPECT_EQ(request.DescribeResource().toUtf8(), "GET /bigquery/v2/projects");
    // The copy must own its parameters: writing 7 through it has to leave the 5 of the original
    // alone.
    const RefCntPtr<JSONRequestInfo> copy = request.Clone();
    copy->QueryParameters()[TString(u"maxResults")] = TString(u"7");
    EXPECT_EQ(request.QueryParameters().at(TString(u"maxResults")).toUtf8(), "5");
}

// A request made by AtAddress carries a complete address, and SetFormBody replaces the JSON body
// by name and value pairs. The test follows both through BuildUrl, DescribeResource and Clone.
TEST(GoogleRequestAddress, AFormRequestGoesToItsOwnAddressWithEveryNameAndValueEncoded)
{
    // The port and the query v=1 are there to show that BuildUrl keeps what the address brought
    // along.
    const RefCntPtr<JSONRequestInfo> request =
        JSONRequestInfo::AtAddress(TString(u"POST"), TString(u"https://login.example:8443/o/token?v=1"));
    // JSON is the content type until SetFormBody is called, which then switches it to the form
    // type.
    EXPECT_EQ(request->GetContentType().toUtf8(), "application/json; charset=utf-8");
    // In the given order, so that a name or value cannot end its field or start another.
    request->SetFormBody({{TString(u"grant type&x=1"), TString(u"1//a+b=c&d")}, {TString(u"z"), TString(u"")},
        {TString(u"client_id"), TString(u"id\u00e9")}});
    EXPECT_EQ(request->GetBody().toUtf8(), "grant%20type%26x%3D1=1%2F%2Fa%2Bb%3Dc%26d&z=&client_id=id%C3%A9");
    EXPECT_EQ(request->GetContentType().toUtf8(), "application/x-www-form-urlencoded");
    // The API base does not apply; further parameters join the address's own.
    EXPECT_EQ(request->BuildUrl(TString(u"https://api.example")).toUtf8(), "https://login.example:8443/o/token?v=1");
    // The address already has a query, so k must be joined with & and not with a second question
    // mark.
    request->QueryParameters()[TString(u"k")] = TString(u"a b");
    EXPECT_EQ(
        request->BuildUrl(TString(u"https://api.example")).toUtf8(), "https://login.example:8443/o/token?v=1&k=a%20b");
    // Scheme, host, port and both parameters are left out of the description.
    EXPECT_EQ(request->DescribeResource().toUtf8(), "POST /o/token");
    const RefCntPtr<JSONRequestInfo> copy = request->Clone();
    // An empty base is enough, since the address is complete in itself.
    EXPECT_EQ(copy->BuildUrl(TString()), request->BuildUrl(TString()));
    EXPECT_EQ(copy->GetBody(), request->GetBody());
    EXPECT_EQ(copy->GetContentType(), request->GetContentType());
    // An address without a path is described by the root slash, not by an empty text.
    EXPECT_EQ(
        JSONRequestInfo::AtAddress(TString(u"POST"), TString(u"https://host"))->DescribeResource().toUtf8(), "POST /");
}

// The literal is read back with boost::json instead of being compared as text, so the test fixes
// what it means and leaves open which escapes are used.
TEST(GoogleRequestBody, StringLiteralsRoundTripEveryCharacter)
{
    const TString text(u"say \"hi\"\\ there\nline two\ttab\u0000nul \u00e9", 34);
    const TString literal = GoogleApiRequestor::MakeJSONStringLiteral(text);
    const json::value parsed = json::parse(literal.toUtf8());
    ASSERT_TRUE(parsed.is_string());
    EXPECT_EQ(TString::fromUtf8(std::string(parsed.as_string())), text);
}

// MakePostRequest takes every value as text and decides by the member's name whether to write it
// as a JSON boolean or number: useLegacySql with "false" gives false, while kind with "true" stays
// a string.
TEST(GoogleRequestBody, PostBodiesTypeTheMembersTheServiceExpectsTyped)
{
    // An empty text and a null pointer do here, as the test only builds a request and reads its
    // body.
    GoogleApiRequestor requestor(TString(), nullptr);
    const RefCntPtr<JSONRequestInfo> request =
        requestor.MakePostRequest({TString(u"projects"), TString(u"p"), TString(u"queries")},
            {{TString(u"query"), TString(u"SELECT 1 -- \"q\"")}, {TString(u"useLegacySql"), TString(u"false")},
                {TString(u"maxResults"), TString(u"100")}, {TString(u"timeoutMs"), TString(u"0")},
                {TString(u"kind"), TString(u"true")}, {TString(u"dryRun"), TString(u"maybe")}},
            TString(u"bigquery"), TString(u"v2"), false);
    // Comparing parsed members keeps the test free of their order and of spacing.
    const json::object body = json::parse(request->GetBody().toUtf8()).as_object();
    EXPECT_EQ(body.at("query").as_string(), "SELECT 1 -- \"q\"");
    EXPECT_EQ(body.at("useLegacySql"), json::value(false));
    // The string "100" would not compare equal to this number, so the check does cover the type.
    EXPECT_EQ(body.at("maxResults"), json::value(100));
    EXPECT_EQ(body.at("timeoutMs"), json::value(0));
    // Only the typed members are typed; a typed member whose text is no literal stays a string.
    EXPECT_EQ(body.at("kind").as_string(), "true");
    EXPECT_EQ(body.at("dryRun").as_string(), "maybe");
    // With true as the last argument the digits are written in quotes, and here the exact text
    // counts.
    const TString quoted = GoogleApiRequestor::MakePostBodyJSON({{TString(u"expirationTime"), TString(u"123")}}, true);
    EXPECT_EQ(quoted.toUtf8(), "{\"expirationTime\":\"123\"}");
    // A value that is itself the text of an object is nested as an object. Were it written as a
    // string, at("b") would throw.
    const TString nested = GoogleApiRequestor::MakePostBodyJSON({{TString(u"a"), TString(u"{\"b\":true}")}}, false);
    EXPECT_EQ(json::parse(nested.toUtf8()).at("a").at("b"), json::value(true));
}

// TryRead tells "not found" from "found but empty", and the table covers both: the path "empty"
// reaches an array without elements and gives an empty list, while a missing member, or a filter
// that matches nothing, gives no list at all.
TEST(GoogleRequestJsonPath, SelectsMembersElementsAndFilteredElements)
{
    // The field named it's is there for the escaped quote in a filter, and the null cell for
    // telling a null value from an absent one.
    const json::value document = json::parse(R"({
        "schema": {"fields": [
            {"name": "a", "type": "RECORD", "fields": [{"name": "b", "type": "STRING"}]},
            {"name": "it's", "type": "RECORD", "fields": [{"name": "q", "type": "INTEGER"}]},
            {"name": "x", "type": "FLOAT"}]},
        "rows": [{"f": [{"v": "1"}, {"v": null}]}, {"f": [{"v": "2"}]}],
        "empty": []})");
    // A path that ends at an array yields its elements, not the array itself: schema.fields gives
    // three values.
    struct Case
    {
        const char16_t *path;
        bool single;
        std::optional<std::vector<std::string>> expected; // serialised values; none: not found
    } cases[] = {
        {u"schema.fields", false, std::vector<std::string>{"\"a\"", "\"it's\"", "\"x\""}},
        {u"schema.fields[?(@.name='a')].fields", false, std::vector<std::string>{"\"b\""}},
        {u"schema.fields[?(@.name='it\\'s')].fields", false, std::vector<std::string>{"\"q\""}},
        {u"schema.fields[?(@.name='zz')].fields", false, std::nullopt},
        {u"rows", false, std::vector<std::string>{"row", "row"}},
        {u"empty", false, std::vector<std::string>{}},
        {u"missing.member", false, std::nullopt},
    };
    for (const Case &row : cases) {
        const JSONPathWrapper wrapper(TString(row.path), false, TString(u"Test"), row.single);
        const std::optional<JsonPathOutputList> found = wrapper.TryRead(document);
        // Has to stop the test on a mismatch, because a found list is compared with *row.expected
        // below, which must then hold a value.
        ASSERT_EQ(found.has_value(), row.expected.has_value()) << TString(row.path).toUtf8();
        if (!found)
            continue;
        // Fields are recognised by their serialised name, quotes included; values without a name,
        // such as the rows, all count as "row".
        std::vector<std::string> names;
        for (const json::value *value : *found) {
            const json::value *name = value->is_object() ? value->as_object().if_contains("name") : nullptr;
            names.push_back(name ? json::serialize(*name) : std::string("row"));
        }
        EXPECT_EQ(names, *row.expected) << TString(row.path).toUtf8();
    }
    const json::value &firstRow = document.at("rows").at(0);
    // Indexes start at 0, so f[1].v is the second cell of the first row. Its JSON null is found as
    // one value that is null, whereas f[5].v lies past the end and gives an empty list.
    const JSONPathWrapper cell(TString(u"f[1].v"), false, TString(u"Cell"), true);
    ASSERT_EQ(cell.Read(firstRow).size(), 1u);
    EXPECT_TRUE(cell.Read(firstRow).front()->is_null());
    EXPECT_TRUE(JSONPathWrapper(TString(u"f[5].v"), false, TString(u"Cell"), true).Read(firstRow).empty());
    // A backslash goes before each quote and each backslash, the same form that the it\'s filter
    // above relies on.
    EXPECT_EQ(JSONPathWrapper::QuoteFilterText(TString(u"it's \\")).toUtf8(), "it\\'s \\\\");
    // True as the second argument makes the path required: Read throws where an optional path
    // would return an empty list.
    EXPECT_THROW(
        JSONPathWrapper(TString(u"required.member"), true, TString(u"Test"), false).Read(document), CorvaneException);
    // Malformed paths are refused by the constructor itself, before there is a document to read:
    // empty names, an unclosed bracket or quote, an index that is no number.
    for (const char16_t *bad : {u"", u"a..b", u"a[", u"a[x]", u"a[?(@.name='x)]", u"a."})
        EXPECT_THROW(JSONPathWrapper(TString(bad), false, TString(u"Test"), false), CorvaneException)
            << TString(bad).toUtf8();
}

// ConvertCell goes by the column's local type. Text that does not fit that type must raise an
// error that names the column, and must not turn into null or a rounded value.
TEST(GoogleRequestCells, ConvertsEachJsonCellToTheColumnsValueOrNamesTheColumn)
{
    // The JSON type defaults to string, as most cells below arrive as text whatever the column's
    // type. The name "col" is what the error messages are searched for at the end.
    const auto binding = [](DataType local, DataType jsonType = DT_STRING) {
        return JSONTupleBinding(0, TString(u"col"), TString(u"rows"), TString(u"f[0].v"), jsonType,
            MetadataRecord(MetadataRecordClass::Column, TString(u"col"), 0, local));
    };
    // A JSON null and an absent cell, passed as a null pointer, both give null. The null still
    // carries the column's type.
    const json::value nullCell(nullptr);
    for (DataType type : {DT_INTEGER, DT_REAL, DT_STRING, DT_BOOLEAN}) {
        const DataValue value = JSONTupleSource::ConvertCell(binding(type), &nullCell);
        EXPECT_TRUE(value.IsNull());
        EXPECT_EQ(value.GetDataType(), type);
        EXPECT_TRUE(JSONTupleSource::ConvertCell(binding(type), nullptr).IsNull());
    }
    // The two ends of the 64-bit range must convert exactly; beyond is the maximum plus one and
    // stands in the table of refused cells.
    const json::value maxText("9223372036854775807"), minText("-9223372036854775808"), beyond("9223372036854775808");
    EXPECT_EQ(
        JSONTupleSource::ConvertCell(binding(DT_INTEGER), &maxText).GetInt(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(
        JSONTupleSource::ConvertCell(binding(DT_INTEGER), &minText).GetInt(), std::numeric_limits<int64_t>::min());
    // The three words are accepted for a real column only as special values; "1.5e3" is ordinary
    // text for 1500 and is refused for an integer column below.
    const json::value nan("NaN"), inf("Infinity"), negInf("-Infinity"), real("1.5e3");
    EXPECT_TRUE(std::isnan(JSONTupleSource::ConvertCell(binding(DT_REAL), &nan).GetReal()));
    EXPECT_EQ(JSONTupleSource::ConvertCell(binding(DT_REAL), &inf).GetReal(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(
        JSONTupleSource::ConvertCell(binding(DT_REAL), &negInf).GetReal(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(JSONTupleSource::ConvertCell(binding(DT_REAL), &real).GetReal(), 1500.0);
    // A boolean may come as text in capitals or as a JSON boolean, and a JSON number fits a string
    // column as its digits.
    const json::value trueText("TRUE"), boolean(true), number(42), object = json::object{{"a", 1}}, empty("");
    EXPECT_TRUE(JSONTupleSource::ConvertCell(binding(DT_BOOLEAN), &trueText).GetBool());
    EXPECT_TRUE(JSONTupleSource::ConvertCell(binding(DT_BOOLEAN, DT_BOOLEAN), &boolean).GetBool());
    EXPECT_EQ(JSONTupleSource::ConvertCell(binding(DT_STRING), &number).GetString().toUtf8(), "42");
    EXPECT_EQ(JSONTupleSource::ConvertCell(binding(DT_STRING), &empty).GetString().toUtf8(), "");
    // Empty text is a value of its own in a string column, not null. For integer and boolean
    // columns the same cell is refused.
    EXPECT_FALSE(JSONTupleSource::ConvertCell(binding(DT_STRING), &empty).IsNull());
    // The attribute makes the text count as seconds since the epoch, with a fraction: "1.5" is
    // 1500000 microseconds. It is set on this one record, so other DT_DATETIME bindings are not
    // affected.
    JSONTupleBinding epoch = binding(DT_DATETIME);
    epoch.record->SetAttribute(TString(MetadataRecordAttributes::attrHintDecodeBinder),
        DataValue(GetUnknownCollation(), TString(MetadataRecordAttributes::valueDecodeDatetimeAsCharRealEpoch)));
    const json::value seconds("1.5"), date("2024-02-29");
    EXPECT_EQ(JSONTupleSource::ConvertCell(epoch, &seconds).GetString(),
        DataValue(DateTime::FromMicroseconds(1500000), DT_DATETIME).GetString());
    EXPECT_EQ(JSONTupleSource::ConvertCell(binding(DT_DATE), &date).GetString(),
        DataValue(DateTime(2024, 2, 29), DT_DATE).GetString());
    // "NaN" is good text for a real column but names no moment, so the epoch conversion has to
    // refuse it.
    EXPECT_THROW(JSONTupleSource::ConvertCell(epoch, &nan), DataSourceException);
    EXPECT_THROW(JSONTupleSource::ConvertCell(binding(DT_DATE), &trueText), DataSourceException);
    // Pairs of a column type and a cell that must not convert, such as 42 for a boolean or an
    // object for a string.
    struct Bad
    {
        DataType type;
        const json::value *cell;
    } bad[] = {{DT_INTEGER, &beyond}, {DT_INTEGER, &real}, {DT_INTEGER, &empty}, {DT_REAL, &trueText},
        {DT_BOOLEAN, &number}, {DT_STRING, &object}, {DT_BOOLEAN, &empty}};
    for (const Bad &row : bad) {
        // Caught by hand, since the message has to be looked at; a cell that converts after all is
        // reported, and the loop goes on to the next.
        try {
            JSONTupleSource::ConvertCell(binding(row.type), row.cell);
            ADD_FAILURE() << json::serialize(*row.cell);
        } catch (const DataSourceException &error) {
            EXPECT_NE(error.GetMessage().toUtf8().find("\"col\""), std::string::npos) << error.GetMessage().toUtf8();
        }
    }
}

// Answers made from JSON texts; counts how many were taken.
class CountedAnswers : public JSONPayloadSource
{
public:
    explicit CountedAnswers(std::vector<std::string> texts) : m_texts(std::move(texts)) { }
    bool HasMorePayloads() override { return taken < m_texts.size(); }
    // Hands out the texts in order, each with its parsed form. Asking past the last one makes at()
    // throw, so HasMorePayloads has to be called first.
    JSONPayload NextPayload() override
    {
        JSONPayload payload;
        // The count goes up as the text is taken, before it is parsed.
        payload.text = std::make_shared<const std::string>(m_texts.at(taken++));
        payload.json = std::make_shared<const json::value>(json::parse(*payload.text));
        return payload;
    }
    // Atomic, so that a test can read the count while a source fetches on another thread.
    std::atomic<std::size_t> taken{0};

private:
    // Filled by the constructor and only read afterwards, so it needs no lock.
    std::vector<std::string> m_texts;
};

// Writes each report as kind, field and value with spaces between, for example "5 w abc".
class RecordingHandler : public IDataErrorHandler
{
public:
    void OnDataError(int kind, const FieldName &field, const DataValue &value) override
    {
        seen.push_back(std::to_string(kind) + " " + field.GetLeafValue().toUtf8() + " " + value.GetString().toUtf8());
    }
    std::vector<std::string> seen;
};

// The first half reads answers that are themselves the rows; the second reads an array of rows
// into a column of limited width.
TEST(GoogleRequestTuples, ReadsRootRowsAndTellsTheHandlerOfTextCutToItsWidth)
{
    // The second answer has no member n, which must give null and neither fail nor repeat the "1"
    // of the first.
    const RefCntPtr<CountedAnswers> answers(
        new CountedAnswers({R"({"job": {"id": "a"}, "n": "1"})", R"({"job": {"id": "b"}})"}));
    // An empty row path makes each answer's root its one row, so two answers give two tuples.
    JSONTupleSource root({JSONTupleBinding(0, TString(u"id"), TString(), TString(u"job.id"), DT_STRING),
                             JSONTupleBinding(1, TString(u"n"), TString(), TString(u"n"), DT_STRING)},
        answers);
    std::vector<std::string> ids;
    while (root.HasMoreTuples()) {
        const RefCntPtr<Tuple> tuple = root.NextTuple();
        // A plus marks a value in the second column and a minus a null.
        ids.push_back(tuple->GetDataValue(0).GetString().toUtf8() + (tuple->GetDataValue(1).IsNull() ? "-" : "+"));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a+", "b-"}));

    // The width is carried by the column's record, which is why this binding is given one
    // explicitly.
    MetadataRecord narrow(MetadataRecordClass::Column, TString(u"w"), 130, DT_STRING);
    narrow.SetWidth(3);
    const auto handler = std::make_shared<RecordingHandler>();
    // "\ud83d\ude00" is one character of two UTF-16 units: it is kept whole or not at all.
    JSONTupleSource cut({JSONTupleBinding(0, TString(u"w"), TString(u"rows"), TString(u"f[0].v"), DT_STRING, narrow)},
        RefCntPtr<JSONPayloadSource>(new CountedAnswers(
            {R"({"rows": [{"f": [{"v": "abcdef"}]}, {"f": [{"v": "ab"}]}, {"f": [{"v": "ab\ud83d\ude00z"}]}]})"})),
        handler);
    std::vector<std::string> values;
    while (cut.HasMoreTuples())
        values.push_back(cut.NextTuple()->GetDataValue(0).GetString().toUtf8());
    // The width counts characters. In the third text a, b and the surrogate pair make three, so
    // only z is cut.
    EXPECT_EQ(values, (std::vector<std::string>{"abc", "ab", "ab\xF0\x9F\x98\x80"}));
    // Only the two shortened values are reported, in their cut form; "ab" fits and leaves no
    // entry.
    EXPECT_EQ(handler->seen, (std::vector<std::string>{"5 w abc", "5 w ab\xF0\x9F\x98\x80"}));
}

// Reading ahead must neither reorder rows nor pull in all answers at once. Five answers of two
// rows each make the count easy to relate to the rows read.
TEST(GoogleRequestTuples, AnAsyncSourceReadsAtMostOneAnswerAhead)
{
    std::vector<std::string> texts;
    for (int answer = 0; answer < 5; ++answer)
        texts.push_back(R"({"rows": [{"v": ")" + std::to_string(answer) + R"("}, {"v": "x"}]})");
    const RefCntPtr<CountedAnswers> answers(new CountedAnswers(texts));
    JSONAsyncTupleSource tuples(
        {JSONTupleBinding(0, TString(u"v"), TString(u"rows"), TString(u"v"), DT_STRING)}, answers, nullptr);
    std::vector<std::string> values;
    while (tuples.HasMoreTuples()) {
        // Halving rounds up to the answer now being read. After 1 or 2 values that is answer 1, so
        // at most 2 may be taken; after 3 values it is answer 2, so at most 3.
        values.push_back(tuples.NextTuple()->GetDataValue(0).GetString().toUtf8());
        // The answer being read, and one more fetched ahead.
        EXPECT_LE(answers->taken.load(), (values.size() + 1) / 2 + 1);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"0", "x", "1", "x", "2", "x", "3", "x", "4", "x"}));
}

// A body in a known form supplies its own message, while other bodies get a sentence with the
// status, followed by the body if there is one. The token form has a message but yields no list of
// errors.
TEST(GoogleRequestErrors, ReadsGoogleAndTokenDocumentsAndNamesTheStatusOfOtherBodies)
{
    struct Case
    {
        const char *body;
        uint32_t status;
        std::string message;
        std::vector<std::string> reasons;
    } cases[] = {
        {R"({"error":{"code":403,"message":"Quota","errors":[{"reason":"quotaExceeded","location":"q","message":"m1"},{"reason":"x"}]}})",
            403, "Quota", {"quotaExceeded", "x"}},
        {R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", 400,
            "Token has been expired or revoked.", {}},
        {"<html>Bad gateway</html>", 502, "The service answered with HTTP status 502. <html>Bad gateway</html>", {}},
        {"", 500, "The service answered with HTTP status 500.", {}},
        {R"({"error":{"errors":"not a list"}})", 400, "", {""}},
    };
    for (const Case &row : cases) {
        // Fresh for each row, so that nothing from an earlier answer can satisfy a later check.
        TString message;
        std::vector<GoogleErrorSummary::NativeError> errors;
        GoogleErrorSummary::ParseErrorMessagesFromResponse(row.body, row.status, message, errors);
        EXPECT_EQ(message.toUtf8(), row.message) << row.body;
        std::vector<std::string> reasons;
        for (const auto &error : errors)
            reasons.push_back(error.reason.toUtf8());
        EXPECT_EQ(reasons, row.reasons) << row.body;
    }
    // A long body is not quoted in full: 5000 characters must shrink to a message of under 300,
    // status sentence included.
    const std::string longBody(5000, 'x');
    TString message;
    std::vector<GoogleErrorSummary::NativeError> errors;
    GoogleErrorSummary::ParseErrorMessagesFromResponse(longBody, 502, message, errors);
    EXPECT_LT(message.size(), 300u);
    // Here the path leads to a single object and not to a list, and it counts as one error.
    const json::value job = json::parse(R"({"status":{"errorResult":{"reason":"r","message":"m"}}})");
    // Asserted because the next line takes front(), which needs an element.
    ASSERT_EQ(GoogleErrorSummary::ParseErrors(job, TString(u"status.errorResult")).size(), 1u);
    EXPECT_EQ(GoogleErrorSummary::ParseErrors(job, TString(u"status.errorResult")).front().message.toUtf8(), "m");
    // A path that the document lacks means no errors, not a failure.
    EXPECT_TRUE(GoogleErrorSummary::ParseErrors(job, TString(u"error.errors")).empty());
}

} // namespace
