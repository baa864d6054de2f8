/*
 * Tests building, encoding and checking of URLs with tables of inputs and expected results.
 * Building goes through chained calls that collect path, query and fragment pieces, which ToString
 * joins into one text. Checking uses static functions: one splits a URL into parts, one tells
 * whether it is well formed, and a stricter one tells whether it may be used for a service.
 */
#include "sync/hosted/UriBuilder.h"

#include <gtest/gtest.h>

namespace {

using VizoRuze::UriBuilder;

// Characters outside the unreserved set become UTF-8 octets, each written as a percent sign and
// two lower-case hex digits. A surrogate pair is joined into one code point first, giving four
// octets. The leading zero matters: a tab before "b" written as "%9b" would read as the single
// octet 9b. A percent sign is encoded too, so encoding a text twice changes it.
TEST(UrlBuilderEncode, EncodesEachSegmentCharacter)
{
    struct Case
    {
        const char *name;
        std::u16string text;
        const char16_t *encoded;
    };
    const Case cases[] = {
        {"unreserved stay", u"AZaz09-._~", u"AZaz09-._~"},
        {"blank", u"a b", u"a%20b"},
        {"slash", u"a/b", u"a%2fb"},
        {"tab below 0x10 keeps its zero", u"a\tb", u"a%09b"},
        {"colon", u":", u"%3a"},
        {"equals", u"=", u"%3d"},
        {"percent", u"%", u"%25"},
        {"question and hash", u"?#", u"%3f%23"},
        {"two-octet character", u"\u00e9", u"%c3%a9"},
        {"three-octet character", u"\u20ac", u"%e2%82%ac"},
        {"surrogate pair as four octets", u"\U0001F600", u"%f0%9f%98%80"},
        {"empty", u"", u""},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(UriBuilder::Encode(TString(testCase.text)), TString(testCase.encoded)) << testCase.name;
}

TEST(UrlBuilderToString, AppendsSegmentsQueryAndFragment)
{
    struct Case
    {
        const char *name;
        // The base address goes in unencoded, keeping its colon and slashes, while segments and
        // query values are encoded, so a slash in "Europe/Berlin" becomes %2f.
        UriBuilder builder;
        const char16_t *url;
    };
    const Case cases[] = {
        {"service path with trailing slash",
            UriBuilder(TString(u"https://host"))
                .AppendPathSegment(TString(u"remoteagentservice"))
                .AppendPathSegment(TString(u"api"))
                .AppendPathSegment(TString(u"1.0"))
                .AppendPathSegment(TString(u"sites"))
                .SetTrailingSlash(),
            u"https://host/remoteagentservice/api/1.0/sites/"},
        {"base ending in a slash gets no second one",
            UriBuilder(TString(u"https://host/")).AppendPathSegment(TString(u"api")), u"https://host/api"},
        {"trailing slash after a slash", UriBuilder(TString(u"https://host/")).SetTrailingSlash(), u"https://host//"},
        {"query pairs encoded in order",
            UriBuilder(TString(u"https://host"))
                .AppendPathSegment(TString(u"datasources"))
                .AddQueryParameter(TString(u"timeZoneId"), TString(u"Europe/Berlin"))
                .AddQueryParameter(TString(u"includeLive"), TString(u"1")),
            u"https://host/datasources?timeZoneId=Europe%2fBerlin&includeLive=1"},
        {"duplicate query names kept",
            UriBuilder(TString(u"https://host"))
                .AddQueryParameter(TString(u"a"), TString(u"1"))
                .AddQueryParameter(TString(u"a"), TString(u"2")),
            u"https://host?a=1&a=2"},
        {"one fragment segment", UriBuilder(TString(u"https://host")).AppendFragmentSegment(TString(u"site one")),
            u"https://host/#/site%20one"},
        {"fragment segments and query",
            UriBuilder(TString(u"https://host"))
                .AppendPathSegment(TString(u"p"))
                .AppendFragmentSegment(TString(u"a"))
                .AppendFragmentSegment(TString(u"b"))
                .AddFragmentQueryParameter(TString(u"k"), TString(u"v w")),
            u"https://host/p/#/a/b?k=v%20w"},
        {"non-ASCII site in a segment",
            UriBuilder(TString(u"https://host")).AppendPathSegment(TString(u"Gr\u00fc\u00dfe")),
            u"https://host/Gr%c3%bc%c3%9fe"},
        {"one trailing equals sign removed", UriBuilder(TString(u"https://host==")), u"https://host="},
        {"a single equals sign becomes empty", UriBuilder(TString(u"=")), u""},
        {"empty base gets no leading slash", UriBuilder(TString()).AppendPathSegment(TString(u"a")), u"a"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(testCase.builder.ToString(), TString(testCase.url)) << testCase.name;
}

// A service URL needs https or wss, unless the host is this machine: localhost in any letter case,
// or an address in 127.x.x.x with octets up to 255. The scheme, in contrast, must be in lower
// case.
TEST(UrlBuilderParse, ChecksTheWholeUrl)
{
    struct Case
    {
        const char *url;
        bool valid;
        bool serviceUrl;
    };
    const Case cases[] = {
        {"https://online.example.com", true, true},
        {"wss://push.example.com:443/ws/push", true, true},
        {"ftp://host", false, false},
        {"https://host/with blank", false, false},
        {"HTTPS://host", false, false},
        {"host/path", false, false},
        {"", false, false},
        {"http://online.example.com", true, false},
        {"ws://online.example.com/ws/push", true, false},
        {"http://localhost:8080/api", true, true},
        {"http://LOCALHOST", true, true},
        {"ws://127.0.0.1:9000/ws/push", true, true},
        {"http://127.255.255.254", true, true},
        {"http://127.0.0.256", true, false},
        {"http://127.0.0.1.example.com", true, false},
        {"http://localhost.example.com", true, false},
        {"http://128.0.0.1", true, false},
        {"http://127.0.0.1:80@example.com/", true, false},
        {"http://[::1]:8080/", true, false},
    };
    for (const Case &testCase : cases) {
        EXPECT_EQ(UriBuilder::IsValidUrl(TString(testCase.url)), testCase.valid) << testCase.url;
        EXPECT_EQ(UriBuilder::IsValidServiceUrl(TString(testCase.url)), testCase.serviceUrl) << testCase.url;
    }
}

// The path keeps its leading slash, the query comes without its question mark, the port is text,
// and the fragment is given in none of the parts.
TEST(UrlBuilderParse, GivesTheParts)
{
    TString scheme, host, port, path, query;
    ASSERT_TRUE(
        UriBuilder::ParseUrl(TString(u"wss://push.example.com:443/ws/push?x=1#frag"), scheme, host, port, path, query));
    EXPECT_EQ(scheme, u"wss");
    EXPECT_EQ(host, u"push.example.com");
    EXPECT_EQ(port, u"443");
    EXPECT_EQ(path, u"/ws/push");
    EXPECT_EQ(query, u"x=1");

    TString untouched(u"keep");
    // A refused URL must leave the scheme argument as the caller had it.
    EXPECT_FALSE(UriBuilder::ParseUrl(TString(u"ftp://host"), untouched, host, port, path, query));
    EXPECT_EQ(untouched, u"keep");
}

// The matcher once recursed per character: a configured address of some 30,000 characters
// overflowed the stack at every start.
TEST(UrlBuilderParse, RefusesAUrlLongerThanTheBoundWithoutOverflowingTheStack)
{
    const std::string prefix = "https://host.example.com/";
    // The length counts the whole URL, prefix included, and must be at least the prefix's 25
    // characters, or the unsigned subtraction wraps around.
    const auto urlOfLength = [&prefix](size_t length) {
        return TString::fromUtf8(prefix + std::string(length - prefix.size(), 'a'));
    };
    // The bound is inclusive: a URL of exactly kMaxUrlLength passes, and one more character is
    // refused.
    EXPECT_TRUE(UriBuilder::IsValidServiceUrl(urlOfLength(UriBuilder::kMaxUrlLength)));
    EXPECT_FALSE(UriBuilder::IsValidServiceUrl(urlOfLength(UriBuilder::kMaxUrlLength + 1)));
    // About a million characters, far past the length that once overflowed, so the length has to
    // be checked before any matching whose depth grows with the input.
    EXPECT_FALSE(UriBuilder::IsValidUrl(urlOfLength(1024 * 1024)));
}

} // namespace
