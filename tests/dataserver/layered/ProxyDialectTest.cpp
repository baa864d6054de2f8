// The proxy dialect's narrowed function set, as one table over test dialects with hand-made
// function sets, and its formatting, which is the wrapped dialect's.
#include "dataserver/layered/SQLProxyDialect.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/platform/cordata/MarkingDialect.h"

#include <gtest/gtest.h>

#include <memory>

namespace ProxyDialectTests {

using Expression::Function;
using Expression::FunctionRef;
using Expression::Type;

// Overloads sharing a name differ only in flags and argument types. Rows that care just about the
// name pass the name alone and get flags 0 and a single Real argument.
FunctionRef ProxyTestFunction(const char16_t *name, uint32_t flags = 0, std::vector<Type> arguments = {Type::Real})
{
    auto function = std::make_shared<Function>();
    function->name = TString(name);
    function->flags = flags;
    function->argumentTypes = std::move(arguments);
    return function;
}

// A dialect of the class quoting with brackets, holding every function a row looks for.
class ProxyTestDialect : public SQLDialect
{
public:
    explicit ProxyTestDialect(const char16_t *dialectClass)
        : SQLDialect(TString(dialectClass), VersionNumber(2, 0, 0), TString(u"["), TString(u"]"))
    {
        for (const char16_t *name : {u"REGEXP_REPLACE", u"FLOOR", u"CEILING", u"REGEXP_MATCH", u"REGEXP_EXTRACT",
                 u"REGEXP_EXTRACT_NTH", u"MEDIAN", u"SPLIT", u"RANDOM", u"HASH", u"HEXBINX", u"HEXBINY", u"FINDNTH",
                 u"CORR", u"COVARP", u"COVAR", u"SUM"})
            GetFunctionSetMutable().AddFunction(ProxyTestFunction(name));
        // Three overloads share the name MIN so that a test can tell which one goes. Two carry
        // flag 32 and only one of those takes Bool, so neither the name nor the flag alone
        // explains which overload is removed.
        GetFunctionSetMutable().AddFunction(ProxyTestFunction(u"MIN", 32, {Type::Bool}));
        GetFunctionSetMutable().AddFunction(ProxyTestFunction(u"MIN", 0, {Type::Int}));
        GetFunctionSetMutable().AddFunction(ProxyTestFunction(u"MIN", 32, {Type::Real}));
        // MAX has the boolean overload alone. When that is removed the whole name disappears,
        // while MIN stays on offer through its Int and Real overloads.
        GetFunctionSetMutable().AddFunction(ProxyTestFunction(u"MAX", 32, {Type::Bool}));
        // The flags add up to 288. MAX carries 32 alone and is still offered where LOCAL_ONLY is
        // not, so 32 by itself does not remove a function.
        GetFunctionSetMutable().AddFunction(ProxyTestFunction(u"LOCAL_ONLY", 256 | 32));
        SetSupportedAggTypes({1, 2, 5});
    }
};

// Each overload as "NAME/flags/first argument type".
std::vector<std::string> Offered(const BaseDialect &dialect)
{
    std::vector<std::string> names;
    // The order in which ForEach visits the overloads is kept in the result; the MIN test below
    // compares a whole list and depends on it.
    dialect.GetFunctionSet().ForEach([&](const FunctionRef &function) {
        // MIN with flags 32 and a Real argument becomes "MIN/32/2". An overload without arguments
        // gets the number of Type::Unknown as its last part, so the first argument is never read
        // from an empty list.
        names.push_back(function->name.toUtf8() + "/" + std::to_string(function->flags) + "/" +
            std::to_string(
                static_cast<int>(function->argumentTypes.empty() ? Type::Unknown : function->argumentTypes[0])));
    });
    return names;
}

bool Offers(const BaseDialect &dialect, const std::string &name)
{
    for (const std::string &overload : Offered(dialect)) {
        // Everything before the first slash is compared as a whole. A prefix test would take
        // "REGEXP_EXTRACT_NTH/0/2" for REGEXP_EXTRACT and "COVARP/0/2" for COVAR.
        if (overload.substr(0, overload.find('/')) == name)
            return true;
    }
    return false;
}

// Below server version 1.1.0 the table expects these to be gone for each dialect class it lists.
const char *const kEveryClass[] = {"SPLIT", "RANDOM", "HASH", "HEXBINX", "HEXBINY", "FINDNTH"};
// How many of these go below 1.1.0 depends on the class: all six for the data engine and postgres,
// three for oracle, none for teradata and sqlserver.
const char *const kRegexFloorCeiling[] = {
    "REGEXP_REPLACE", "FLOOR", "CEILING", "REGEXP_MATCH", "REGEXP_EXTRACT", "REGEXP_EXTRACT_NTH"};

// The two lists need not cover the whole function set. A function in neither is simply not
// checked, as LOCAL_ONLY in the postgres row below 1.1.0.
struct ProxyCase
{
    const char *name;
    const char16_t *dialectClass;
    VersionNumber serverVersion;
    VersionNumber docVersion;
    std::vector<std::string> absent;
    std::vector<std::string> present;
};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> lists)
{
    std::vector<std::string> all;
    for (const auto &list : lists)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

const std::vector<std::string> kEveryClassList(std::begin(kEveryClass), std::end(kEveryClass));
const std::vector<std::string> kRegexList(std::begin(kRegexFloorCeiling), std::end(kRegexFloorCeiling));
// At this document version CORR, COVARP and COVAR are still offered, while at 10.1.0 they are
// gone. Rows about the server version use it so that the document version removes none of the
// three.
const VersionNumber kDoc102(10, 2, 0);

TEST(ProxyDialect, OffersOnlyWhatTheFarSideEvaluates)
{
    // The first ten rows hold the document at 10.2.0 and vary the dialect class and the server
    // version on both sides of 1.1.0. The last two hold the server at 1.2.0 and lower the document
    // version instead.
    const ProxyCase cases[] = {
        {"data engine below 1.1.0", DataEngineConstants::valueClassAttr, VersionNumber(1, 0, 0), kDoc102,
            Joined({kEveryClassList, kRegexList, {"LOCAL_ONLY"}}), {"MEDIAN", "SUM", "CORR"}},
        {"data engine from 1.1.0", DataEngineConstants::valueClassAttr, VersionNumber(1, 1, 0), kDoc102, {"LOCAL_ONLY"},
            Joined({kEveryClassList, kRegexList, {"MEDIAN"}})},
        {"postgres below 1.1.0", PostgreSQLConstants::valueClassAttr, VersionNumber(1, 0, 0), kDoc102,
            Joined({kEveryClassList, kRegexList}), {"MEDIAN", "SUM"}},
        {"postgres from 1.1.0", PostgreSQLConstants::valueClassAttr, VersionNumber(1, 1, 0), kDoc102, {"LOCAL_ONLY"},
            Joined({kEveryClassList, kRegexList, {"MEDIAN"}})},
        {"oracle below 1.1.0", OracleConstants::valueClassAttr, VersionNumber(1, 0, 0), kDoc102,
            Joined({kEveryClassList, {"REGEXP_REPLACE", "REGEXP_MATCH", "REGEXP_EXTRACT"}}),
            {"FLOOR", "CEILING", "REGEXP_EXTRACT_NTH", "MEDIAN"}},
        {"oracle from 1.1.0", OracleConstants::valueClassAttr, VersionNumber(1, 1, 0), kDoc102, {},
            Joined({kEveryClassList, kRegexList})},
        {"teradata below 1.1.0", TeradataConstants::valueClassAttr, VersionNumber(1, 0, 0), kDoc102,
            Joined({kEveryClassList, {"MEDIAN"}}), kRegexList},
        {"teradata from 1.1.0", TeradataConstants::valueClassAttr, VersionNumber(1, 1, 0), kDoc102, {},
            {"MEDIAN", "SPLIT"}},
        {"another class below 1.1.0", u"sqlserver", VersionNumber(1, 0, 0), kDoc102, kEveryClassList,
            Joined({kRegexList, {"MEDIAN"}})},
        {"another class from 1.1.0", u"sqlserver", VersionNumber(1, 2, 0), kDoc102, {"LOCAL_ONLY"},
            Joined({kEveryClassList, {"CORR", "COVARP", "COVAR"}})},
        {"document 10.1.0", u"sqlserver", VersionNumber(1, 2, 0), VersionNumber(10, 1, 0), {"CORR", "COVARP", "COVAR"},
            {"MIN", "MAX", "SUM"}},
        {"document 9.1.0", u"sqlserver", VersionNumber(1, 2, 0), VersionNumber(9, 1, 0),
            {"CORR", "COVARP", "COVAR", "MAX"}, {"MIN", "SUM"}},
    };
    for (const ProxyCase &testCase : cases) {
        // Declared before the proxy, which is given its address, so it is destroyed after the
        // proxy. Each row builds a fresh pair, and no row sees what another did.
        const ProxyTestDialect wrapped(testCase.dialectClass);
        const SQLProxyDialect proxy(&wrapped, testCase.serverVersion, testCase.docVersion);
        for (const std::string &name : testCase.absent)
            EXPECT_FALSE(Offers(proxy, name)) << testCase.name << ": " << name;
        for (const std::string &name : testCase.present)
            EXPECT_TRUE(Offers(proxy, name)) << testCase.name << ": " << name;
        // The wrapped dialect was built with version 2.0.0, which no row uses as server version,
        // so an answer taken from it would fail here.
        EXPECT_EQ(proxy.GetServerVersion(), testCase.serverVersion) << testCase.name;
        EXPECT_EQ(proxy.GetSupportedAggTypes(), wrapped.GetSupportedAggTypes()) << testCase.name;
        // The wrapped dialect is shared: narrowing the proxy leaves it whole.
        EXPECT_TRUE(Offers(wrapped, "SPLIT") && Offers(wrapped, "LOCAL_ONLY")) << testCase.name;
    }
}

TEST(ProxyDialect, Document91RemovesOnlyTheBooleanOverloadOfMinAndMax)
{
    const ProxyTestDialect wrapped(u"sqlserver");
    const SQLProxyDialect proxy(&wrapped, VersionNumber(1, 2, 0), VersionNumber(9, 1, 0));
    std::vector<std::string> minimums;
    for (const std::string &overload : Offered(proxy)) {
        // Finding the text at position 0 makes this a starts-with test, and the slash in it keeps
        // out longer names that merely begin with MIN.
        if (overload.rfind("MIN/", 0) == 0)
            minimums.push_back(overload);
    }
    // Type::Real is 2, Type::Int 3: the flag-32 boolean overload went, the others stayed in order.
    EXPECT_EQ(minimums, (std::vector<std::string>{"MIN/0/3", "MIN/32/2"}));
    // One minor version later the boolean overload of MAX, its only one, is offered again.
    const SQLProxyDialect newer(&wrapped, VersionNumber(1, 2, 0), VersionNumber(9, 2, 0));
    EXPECT_TRUE(Offers(newer, "MAX"));
}

TEST(ProxyDialect, FormatsExactlyAsTheWrappedDialect)
{
    const ProxyTestDialect wrapped(PostgreSQLConstants::valueClassAttr);
    // Both versions are low enough to remove functions, so the formatting is compared on a proxy
    // whose function set really is narrowed.
    const SQLProxyDialect proxy(&wrapped, VersionNumber(1, 0, 0), VersionNumber(9, 1, 0));
    // The second name contains the closing quote character of the dialect, the third a character
    // that takes two UTF-16 units, and the last is empty.
    const TString names[] = {TString(u"plain"), TString(u"with ] bracket"), TString(u"é 𝄞"), TString()};
    for (const TString &name : names) {
        EXPECT_EQ(proxy.QuoteIdentifier(name), wrapped.QuoteIdentifier(name)) << name.toUtf8();
        // The appended apostrophe puts a quote inside each literal, even the one made from the
        // empty name.
        EXPECT_EQ(proxy.QuoteStringLiteral(name + u"'"), wrapped.QuoteStringLiteral(name + u"'")) << name.toUtf8();
    }
    const QualifiedName qualified({TString(u"public"), TString(u"t]x")});
    EXPECT_EQ(proxy.QuoteQualifiedName(qualified), wrapped.QuoteQualifiedName(qualified));
    EXPECT_EQ(proxy.GetClass(), wrapped.GetClass());
    // GetVersion answers for the wrapped dialect, unlike GetServerVersion, which returns the
    // version the proxy was given.
    EXPECT_EQ(proxy.GetVersion(), wrapped.GetVersion());
    // A NUL is refused by both alike.
    const TString withNul(std::u16string(u"a\0b", 3));
    // The name was built with an explicit length of 3, because a string made from the pointer
    // alone would end at the NUL and hold just "a".
    EXPECT_THROW(wrapped.QuoteIdentifier(withNul), DataSourceException);
    EXPECT_THROW(proxy.QuoteIdentifier(withNul), DataSourceException);
}

// Every operation reaches the wrapped dialect; only the function set is narrowed.
TEST(ProxyDialect, ForwardsEveryOperationToTheWrappedDialect)
{
    const MarkingDialects::MarkingDialect marking;
    MarkingDialects::ExpectForwardsEveryOperation(
        SQLProxyDialect(&marking, VersionNumber(1, 2, 0), VersionNumber(18, 1, 0)), marking);
}

TEST(ProxyDialect, TheServerVersionIsAskedOfProxiesOnly)
{
    const ProxyTestDialect wrapped(u"sqlserver");
    const SQLProxyDialect proxy(&wrapped, VersionNumber(1, 3, 0), VersionNumber(18, 1, 0));
    EXPECT_EQ(GetProxyServerVersion(&proxy), VersionNumber(1, 3, 0));
    // A try block instead of EXPECT_THROW, since the expression carried by the exception is
    // checked as well as its type. An exception of another type is not caught here and fails the
    // test.
    try {
        GetProxyServerVersion(&wrapped);
        ADD_FAILURE() << "a plain dialect answered";
    } catch (const LogicException &failure) {
        EXPECT_EQ(failure.GetExpression(), TString(u"proxyDialect"));
    }
}

} // namespace ProxyDialectTests
