/*
 * Turns thrown failures into XML with ExceptionFormatter, parses the result back and checks its
 * elements. Document does the round trip: it throws inside a try block, formats in the handler and
 * returns the parsed DOM, while Details and Attribute read values out of it for comparison. The
 * tests cover single failures of several kinds, a federated failure with one nested exception for
 * each failed connection, and a call made while no exception is being handled. Passwords planted
 * in the connection failures must not turn up anywhere in the raw text.
 */
#include "platform/cordoc/ExceptionFormatter.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const TString kOperation(u"create.xml");
const TString kContext(u"DataServer::Dispatch");

// The document written for the failure the function throws, parsed back.
std::unique_ptr<DOM> Document(const std::function<void()> &fail, std::string *text = nullptr)
{
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    try {
        fail();
        // Reached only if fail returns normally; the document then has a header and no exception
        // element.
        ADD_FAILURE() << "the failure was not thrown";
    } catch (...) {
        // The exception is not passed along: the formatter has to find the one being handled, so
        // this call must stay inside the catch block.
        ExceptionFormatter(formatter).FormatException(kOperation, kContext);
    }
    auto document = std::make_unique<DOM>();
    EXPECT_TRUE(document->SetFromXMLString(formatter.GetOutput())) << document->GetConcatenatedErrors().toUtf8();
    // The raw text lets a caller search the whole output, including places it would not think to
    // look up in the DOM.
    if (text)
        *text = formatter.GetOutput().toUtf8();
    return document;
}

std::vector<std::string> Details(const DOMElement &exception)
{
    // Keeps the messages in document order. Without a details element the list is empty, so a
    // comparison with expected messages fails instead of dereferencing null.
    std::vector<std::string> messages;
    const DOMElement *details = exception.GetChild(XMLTokens::tagDetails);
    if (!details)
        return messages;
    for (const DOMElement *detail : details->GetChildren(XMLTokens::tagDetail))
        messages.push_back(detail->GetText().toUtf8());
    return messages;
}

std::string Attribute(const DOMElement &element, const char16_t *name)
{
    return element.GetAttribute(TString(name)).toUtf8();
}

DataSourceException ConnectionFailure(const char16_t *server, const char16_t *message, int type)
{
    DataSourceException failure{TString(message), type};
    // The name is built from the server, so "first.host" gives "leaf-first.host", which the
    // federated test expects back as the data source's name.
    failure.SetConnectionName(TString(u"leaf-") + server);
    failure.SetAttribute(DataConnectionAttrs::attrClass, TString(u"postgres"));
    failure.SetAttribute(DataConnectionAttrs::attrServer, TString(server));
    // The same secret goes into two attributes, once as the password and once in the middle of a
    // longer setting, so leaving out the password attribute alone would not be enough.
    failure.SetAttribute(DataConnectionAttrs::attrPassword, TString(u"hunter2-secret"));
    failure.SetAttribute(DataConnectionAttrs::attrProtocolCustomizations, TString(u"PWD=hunter2-secret;x=1"));
    return failure;
}

// One row of the test table: fail throws the failure, and type and details are what the document
// must then say about it.
struct FieldCase
{
    const char *name;
    std::function<void()> fail;
    const char *type;
    std::vector<std::string> details;
};

TEST(ExceptionDoc, WritesTypeMessagesQueryAndDataSourceOfEachKindOfFailure)
{
    const FieldCase cases[] = {
        {"data-source failure",
            [] {
                // Type 14 must be written as the name "QueryCompile", and further down that name
                // is decoded to 14 again.
                DataSourceException failure(TString(u"The query cannot be compiled."), 14);
                // The stacked message becomes a second detail after the first, not a part of it.
                failure.StackMessage(TString(u"Unknown column \"x\"."));
                failure.SetQueryString(TString(u"SELECT x FROM t"));
                failure.SetConnectionName(TString(u"pg.42"));
                failure.SetDataSourceCaption(TString(u"Sales"));
                failure.SetAttribute(DataConnectionAttrs::attrServer, TString(u"db.example"));
                throw failure;
            },
            "QueryCompile", {"The query cannot be compiled.", "Unknown column \"x\"."}},
        {"platform failure", [] { throw CorvaneException(TString(u"Locked.")); }, "General", {"Locked."}},
        {"standard failure", [] { throw std::invalid_argument("Missing Query"); }, "General", {"Missing Query"}},
        {"anything else", [] { throw 42; }, "General", {"An unknown failure."}},
        // XML cannot carry a NUL or an escape; the answer must still be a document.
        {"unwritable characters", [] { throw CorvaneException(TString(u"bad\u0001text\u001b")); }, "General",
            {"bad\xEF\xBF\xBDtext\xEF\xBF\xBD"}},
    };
    // Only the DataSourceException has a type of its own; the other cases come out as "General".
    // The thrown int carries no message, so a fixed text stands in for it. In the last case U+0001
    // and U+001B are each replaced by U+FFFD, whose UTF-8 form is the three bytes EF BF BD.
    for (const FieldCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::unique_ptr<DOM> document = Document(testCase.fail);
        const DOMElement *exception = document->GetDocumentElement();
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->GetName(), TString(XMLTokens::tagException));
        EXPECT_EQ(Attribute(*exception, XMLTokens::attrType), testCase.type);
        EXPECT_EQ(Attribute(*exception, XMLTokens::attrName), kContext.toUtf8());
        EXPECT_EQ(Attribute(*exception, XMLTokens::attrOperation), kOperation.toUtf8());
        EXPECT_EQ(Details(*exception), testCase.details);
    }

    // Formats the first case again to check the parts only it sets, so the data source failure has
    // to remain at index 0.
    const std::unique_ptr<DOM> document = Document(cases[0].fail);
    const DOMElement &exception = *document->GetDocumentElement();
    EXPECT_EQ(DataSourceException::DecodeTypeName(exception.GetAttribute(XMLTokens::attrType)), 14);
    ASSERT_NE(exception.GetChild(XMLTokens::tagQuery), nullptr);
    EXPECT_EQ(exception.GetChild(XMLTokens::tagQuery)->GetText(), TString(u"SELECT x FROM t"));
    const DOMElement *dataSource = exception.GetChild(XMLTokens::tagDatasource);
    ASSERT_NE(dataSource, nullptr);
    EXPECT_EQ(Attribute(*dataSource, XMLTokens::attrName), "pg.42");
    EXPECT_EQ(Attribute(*dataSource, XMLTokens::attrCaption), "Sales");
    EXPECT_EQ(Attribute(*dataSource, DataConnectionAttrs::attrServer), "db.example");
    // An ordinary failure has no such element at all, not an empty one.
    EXPECT_EQ(exception.GetChild(TString(u"connections")), nullptr);
}

TEST(ExceptionDoc, FederatedFailureListsEachFailedConnectionWithoutItsPassword)
{
    std::string text;
    const std::unique_ptr<DOM> document = Document(
        [] {
            // Type 48 is the one written as "MultipleErrors"; the two failures added below have
            // types 0 and 3, expected as "AuthenticationFailure" and "ConnectFailure".
            FederatedDataSourceException failure(TString(u"Two connections failed."), 48);
            failure.AddFailedConnectionException(ConnectionFailure(u"first.host", u"Password refused.", 0));
            failure.AddFailedConnectionException(ConnectionFailure(u"second.host", u"Server not found.", 3));
            throw failure;
        },
        &text);
    const DOMElement &exception = *document->GetDocumentElement();
    EXPECT_EQ(Attribute(exception, XMLTokens::attrType), "MultipleErrors");
    // The outer list holds the outer message alone; those of the connections stay in their own
    // entries.
    EXPECT_EQ(Details(exception), std::vector<std::string>{"Two connections failed."});

    const DOMElement *connections = exception.GetChild(TString(u"connections"));
    ASSERT_NE(connections, nullptr);
    const std::vector<DOMElement *> entries = connections->GetChildren();
    // Stops the test on any other count, which keeps the index in the loop within the two expected
    // rows.
    ASSERT_EQ(entries.size(), 2u);
    const struct
    {
        const char *server;
        const char *type;
        const char *message;
    } expected[] = {{"first.host", "AuthenticationFailure", "Password refused."},
        {"second.host", "ConnectFailure", "Server not found."}};
    // Entries are matched by position, so they must appear in the order in which the failures were
    // added.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        SCOPED_TRACE(expected[index].server);
        const DOMElement &entry = *entries[index];
        EXPECT_EQ(Attribute(entry, DataConnectionAttrs::attrServer), expected[index].server);
        EXPECT_EQ(Attribute(entry, DataConnectionAttrs::attrClass), "postgres");
        EXPECT_FALSE(entry.HasAttribute(DataConnectionAttrs::attrPassword));
        // Each entry nests a complete exception element of the same form as the outer one, so the
        // same helpers can read it.
        const DOMElement *own = entry.GetChild(XMLTokens::tagException);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(Attribute(*own, XMLTokens::attrType), expected[index].type);
        EXPECT_EQ(Details(*own), std::vector<std::string>{expected[index].message});
        ASSERT_NE(own->GetChild(XMLTokens::tagDatasource), nullptr);
        EXPECT_EQ(Attribute(*own->GetChild(XMLTokens::tagDatasource), XMLTokens::attrName),
            std::string("leaf-") + expected[index].server);
    }
    // Neither the attribute nor the secret inside the customisations reaches the document.
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
}

TEST(ExceptionDoc, OutsideAHandlerWritesAWellFormedDocumentWithBothTexts)
{
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    // No exception is active here, so there is no failure to describe. The document must still
    // parse, with the operation and context unchanged and the type "General".
    ExceptionFormatter(formatter).FormatException(kOperation, TString(u"DataServer::Dispatch - server shutdown"));
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(formatter.GetOutput())) << document.GetConcatenatedErrors().toUtf8();
    const DOMElement *exception = document.GetDocumentElement();
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetName(), TString(XMLTokens::tagException));
    EXPECT_EQ(Attribute(*exception, XMLTokens::attrName), "DataServer::Dispatch - server shutdown");
    EXPECT_EQ(Attribute(*exception, XMLTokens::attrOperation), "create.xml");
    EXPECT_EQ(Attribute(*exception, XMLTokens::attrType), "General");
}

} // namespace
