/*
 * Checks that a data source failure keeps what it knows while it is named, cloned, rethrown and
 * collected. Type numbers are turned into names and back, with a fallback for text that names no
 * type. The clone tests hold the copy through the base class CorvaneException and call Throw on
 * it, so the catch clause or the expected type proves that the derived class survived. The
 * federated failure holds a list of other failures, and the resource governor and DOM failures are
 * checked for what they add to the common base.
 */
#include "platform/cordatamodel/DataSourceException.h"

#include "platform/cordatamodel/DOMException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"
#include "platform/cordatamodel/ResourceGovernorException.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PlatformDataSourceException, EveryTypeNameDecodesBackToItsNumber)
{
    const std::vector<int> named = DataSourceExceptionTypes::GetNamedTypes();
    // The numbers the system raises and tests.
    for (int type : {0, 1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 14, 17, 18, 20, 22, 31, 33, 47, 48, 50, 51, 57, 58})
        EXPECT_NE(std::find(named.begin(), named.end(), type), named.end()) << type;
    // Goes through the list the code itself reports, so a newly named type is tested without a
    // change here. The upper-case pass shows that decoding ignores case.
    for (int type : named) {
        const TString name = DataSourceExceptionTypes::GetTypeName(type);
        EXPECT_FALSE(name.startsWith(u"Unknown")) << type;
        EXPECT_EQ(DataSourceException::DecodeTypeName(name), type) << type;
        EXPECT_EQ(DataSourceException::DecodeTypeName(name.toUpper()), type) << type;
    }
    // A number without a name is written as "Unknown" and the number, which the first case below
    // decodes to 99 again. Nothing is lost on the way.
    EXPECT_EQ(DataSourceExceptionTypes::GetTypeName(99), u"Unknown99");

    struct Case
    {
        const char16_t *text;
        int type;
    };
    // Three forms give a number: a name, "Unknown" followed by a number, which may be negative,
    // and a bare number. Blanks around the text are ignored. The rest falls back to 4, including
    // "1x", where a leading digit is not enough.
    const Case cases[] = {
        {u"Unknown99", 99},
        {u"unknown-3", -3},
        {u"14", 14},
        {u" LinkFailure ", 1},
        {u"", 4},
        {u"NoSuchType", 4},
        {u"Unknown", 4},
        {u"1x", 4},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(DataSourceException::DecodeTypeName(TString(testCase.text)), testCase.type)
            << TString(testCase.text).toUtf8();
}

TEST(PlatformDataSourceException, CloneAndThrowKeepEveryField)
{
    DataSourceException original(TString(u"Invalid Query"));
    // With only a message given, the type starts as 4, the same number that undecodable text falls
    // back to.
    EXPECT_EQ(original.GetType(), 4);
    original.SetType(14);
    original.SetQueryString(TString(u"<query/>"));
    // StackMessage adds at the end and StackMessageFront at the beginning, so the constructor's
    // "Invalid Query" ends up in the middle of the three messages.
    original.StackMessage(TString(u"line 1: unexpected end"));
    original.StackMessageFront(TString(u"PrepareQuery"));
    original.SetAttribute(TString(u"class"), TString(u"postgres"));
    original.SetConnectionName(TString(u"postgres.1"));
    original.SetDataSourceCaption(TString(u"Sales"));

    std::unique_ptr<CorvaneException> copy(original.Clone());
    try {
        // Throw is called through the base pointer but must throw the object's own class. A sliced
        // CorvaneException would miss the catch below and end the test as an uncaught exception.
        copy->Throw();
        FAIL() << "no exception";
    } catch (const DataSourceException &thrown) {
        EXPECT_EQ(thrown.GetType(), 14);
        EXPECT_EQ(thrown.GetTypeName(), u"QueryCompile");
        EXPECT_EQ(thrown.GetQueryString(), u"<query/>");
        EXPECT_EQ(thrown.GetConcatenatedMessages(), u"PrepareQuery Invalid Query line 1: unexpected end");
        // The same three messages in the same order, with line breaks for the log where the plain
        // text and what() use blanks.
        EXPECT_EQ(thrown.CollateMessagesForLog(), u"PrepareQuery\nInvalid Query\nline 1: unexpected end");
        EXPECT_EQ(thrown.GetAttribute(TString(u"class")), u"postgres");
        // An attribute that was not set reads as empty text and does not throw.
        EXPECT_EQ(thrown.GetAttribute(TString(u"missing")), u"");
        EXPECT_EQ(thrown.GetConnectionName(), u"postgres.1");
        EXPECT_EQ(thrown.GetDataSourceCaption(), u"Sales");
        EXPECT_STREQ(thrown.what(), "PrepareQuery Invalid Query line 1: unexpected end");
    }
}

TEST(PlatformDataSourceException, KeepsTheFullConnectionNameAndItsConnectionPartAsTheConnectionName)
{
    const ConnectionFullName name =
        ConnectionFullName::LeafConnection(TString(u"Sales data"), TString(u"postgres.1"), TString());
    EXPECT_EQ(name.ToString(), TString(u"Sales data.postgres.1"));
    // An empty part is left out together with its dot: "d", nothing and "t" give "d.t" and not
    // "d..t".
    EXPECT_EQ(ConnectionFullName::LeafConnection(TString(u"d"), TString(), TString(u"t")).ToString(), TString(u"d.t"));
    DataSourceException failure(TString(u"refused"), 0);
    // Only the full name is set here. GetConnectionName must then give its connection part,
    // "postgres.1", without the data source's name in front.
    failure.SetConnectionFullName(name);
    std::unique_ptr<CorvaneException> copy(failure.Clone());
    const auto &copied = static_cast<const DataSourceException &>(*copy);
    EXPECT_EQ(copied.GetConnectionName(), TString(u"postgres.1"));
    EXPECT_EQ(copied.GetConnectionFullName().GetDataSourceName(), TString(u"Sales data"));
}

TEST(PlatformDataSourceException, FederatedFailureKeepsEachConnectionsFailure)
{
    FederatedDataSourceException federated{TString()};
    DataSourceException first(TString(u"login failed"), 0);
    first.SetAttribute(TString(u"server"), TString(u"db1"));
    federated.AddFailedConnectionException(first);
    // The argument is a temporary that is gone after this statement, so the list must hold an
    // object of its own, made with the derived class intact.
    federated.AddFailedConnectionException(ResourceGovernorException(ResourceGovernorException::QueryTime, 30000));
    federated.SetType(48);

    std::unique_ptr<CorvaneException> copy(federated.Clone());
    try {
        copy->Throw();
        FAIL() << "no exception";
    } catch (const FederatedDataSourceException &thrown) {
        EXPECT_EQ(thrown.GetTypeName(), u"MultipleErrors");
        const auto &failures = thrown.GetFailedConnectionsException();
        // The checks below index the list, so the test has to stop here if the size is wrong.
        ASSERT_EQ(failures.size(), 2u);
        EXPECT_EQ(failures[0]->GetType(), 0);
        EXPECT_EQ(failures[0]->GetAttribute(TString(u"server")), u"db1");
        EXPECT_NE(dynamic_cast<const ResourceGovernorException *>(failures[1].get()), nullptr)
            << "a failure keeps its own class";
        EXPECT_EQ(thrown.GetConcatenatedMessages(), u"") << "an empty message stacks nothing visible";
    }
}

TEST(PlatformDataSourceException, ResourceGovernorNamesItsResourceAndLimit)
{
    // QueryTime is resource 0, and its limit is in milliseconds: 61000 appears in the message as
    // "61000 ms".
    ResourceGovernorException exception(ResourceGovernorException::QueryTime, 61000);
    EXPECT_EQ(exception.GetResource(), 0u);
    EXPECT_EQ(exception.GetLimit(), 61000u);
    EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kResourceLimitExceeded);
    EXPECT_TRUE(exception.GetMessage().contains(u"61000 ms"));
    EXPECT_THROW(exception.Throw(), ResourceGovernorException);
    // A resource number without a name still gives a usable message, which shows the number
    // itself.
    EXPECT_TRUE(ResourceGovernorException(7, 3).GetMessage().contains(u"resource 7"));
}

TEST(PlatformDataSourceException, DomExceptionCarriesTheParserErrors)
{
    DOMException exception(TString(u"CreateTable"));
    exception.StackMessage(TString(u"1:5: unexpected '<'"));
    std::unique_ptr<CorvaneException> copy(exception.Clone());
    EXPECT_THROW(copy->Throw(), DOMException);
    // Two messages: the one given to the constructor and the parser error stacked after it. Both
    // must have come through the clone.
    EXPECT_EQ(copy->GetMessages().size(), 2u);
}

} // namespace
