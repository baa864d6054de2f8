/*
 * Follows an XML document from text to tree and back: parsing, look-ups, edits, and writing
 * through formatters that end in a string, a file or the log. Many tests close the circle by
 * parsing what a formatter wrote, since escaping and indentation are right only if the same
 * content comes back. Parse failures are collected as errors in the document, while a missing
 * required child or output XML cannot carry raises an exception. Formatters and their scopes
 * finish their work when they are destroyed, so the blocks in the tests decide when output is
 * complete.
 */
#include "platform/corcore/DOM.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A data source document as the readers of the engine meet it: nested connections, attributes of
// every kind, indentation between elements and text inside leaves.
const char16_t *const kDataSourceDocument = uR"(<?xml version='1.0' encoding='utf-8'?>
<!-- published data source -->
<datasource name="Sales &amp; Returns" version="18.1">
  <connection class="sqllayered" server="h&#246;st" port="443">
    <relation name="T&#x1F600;" type="table"/>
    <relation name="second" type="text"><![CDATA[SELECT a < b]]></relation>
  </connection>
  <column name="[Profit]" caption="  leading and trailing  "/>
  <column name="[Region]">  Nord  </column>
  <extract enabled="true"/>
</datasource>
)";

TString Text(const char16_t *text)
{
    return TString(text);
}

TEST(DomTest, ParsesDocumentWithLookUps)
{
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(kDataSourceDocument));
    EXPECT_FALSE(document.HasErrors());

    const DOMElement *datasource = document.GetDocumentElement();
    ASSERT_NE(datasource, nullptr);
    // The root is a node above the document element, so the outermost element is found as its
    // child.
    EXPECT_EQ(datasource, document.GetRoot().GetChild(u"datasource"));
    EXPECT_EQ(datasource->GetAttribute(u"name"), u"Sales & Returns");
    EXPECT_EQ(datasource->GetText(), u"") << "indentation between child elements is not content";

    const DOMElement *connection = datasource->GetChild(u"connection");
    ASSERT_NE(connection, nullptr);
    // Character references are resolved while parsing; callers meet the character, not its number.
    EXPECT_EQ(connection->GetAttribute(u"server"), u"h\u00F6st");
    int port = 0;
    EXPECT_TRUE(connection->GetInt(u"port", port));
    EXPECT_EQ(port, 443);
    EXPECT_EQ(connection->GetAttributes().size(), 3u);

    const std::vector<DOMElement *> relations = connection->GetChildren(u"relation");
    ASSERT_EQ(relations.size(), 2u);
    // A reference above U+FFFF becomes a surrogate pair in the UTF-16 text.
    EXPECT_EQ(relations[0]->GetAttribute(u"name"), u"T\U0001F600");
    // CDATA content arrives as ordinary text, with its less-than sign unescaped.
    EXPECT_EQ(relations[1]->GetText(), u"SELECT a < b");

    const std::vector<DOMElement *> columns = datasource->GetChildren(u"column");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0]->GetAttribute(u"caption"), u"  leading and trailing  ");
    EXPECT_EQ(columns[1]->GetText(), u"  Nord  ") << "a leaf keeps its text as it stands";

    // Look-ups below an element: document order, depth limit, document-wide.
    EXPECT_EQ(document.GetElement(u"relation"), relations[0]);
    // Depth 1 means direct children only. The relations are children of connection, so they come
    // into reach at depth 2.
    EXPECT_EQ(datasource->GetElement(u"relation", 1), nullptr);
    EXPECT_EQ(datasource->GetElement(u"relation", 2), relations[0]);
    // Empty namespace and prefix arguments put no condition on the match.
    EXPECT_EQ(document.GetRoot().GetElement(u"extract", 1000, TString(), TString()), datasource->GetChild(u"extract"));
    EXPECT_EQ(document.GetElement(u"missing"), nullptr);
    EXPECT_EQ(datasource->GetElement(u"datasource"), nullptr) << "the element itself is not below itself";

    // The required look-up throws where GetChild would return null, so its result can be used as a
    // reference.
    EXPECT_THROW(datasource->GetRequiredChild(u"missing"), CorvaneException);
    EXPECT_EQ(&datasource->GetRequiredChild(u"extract"), datasource->GetChild(u"extract"));
}

TEST(DomTest, AttributeReadersLeaveOutputsAloneWhenAbsentOrMistyped)
{
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(u"<result current='12' estimate='x' big='4294967296'/>"));
    const DOMElement &result = *document.GetDocumentElement();
    // The start value shows whether a failed read wrote anything: it must survive all three
    // failures below.
    int value = -1;
    EXPECT_FALSE(result.GetInt(u"missing", value));
    EXPECT_FALSE(result.GetInt(u"estimate", value));
    // The number is 2^32, which cut to 32 bits would pass for a valid 0.
    EXPECT_FALSE(result.GetInt(u"big", value)) << "does not fit 32 bits";
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(result.GetInt(u"current", value));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(result.GetAttribute(u"missing", u"fallback"), u"fallback");
    TString text = u"unchanged";
    // False tells an absent attribute from an empty one, which GetAttribute without a fallback
    // cannot do.
    EXPECT_FALSE(result.TryGetAttribute(u"missing", text));
    EXPECT_EQ(text, u"unchanged");
}

TEST(DomTest, NamespaceLookUpUsesDeclarationsOfAncestors)
{
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(
        u"<root xmlns:q='urn:query' xmlns='urn:default'><a><q:item id='1'/><item id='2'/></a></root>"));
    const DOMElement &root = *document.GetDocumentElement();
    // Without a namespace or prefix the name is compared whole, prefix included.
    EXPECT_EQ(root.GetElement(u"q:item")->GetAttribute(u"id"), u"1") << "names are matched as written";
    // With a namespace the local name is compared, and the prefix is resolved through the
    // declaration on root, two levels up.
    EXPECT_EQ(root.GetElement(u"item", DOMElement::kAnyDepth, u"urn:query")->GetAttribute(u"id"), u"1");
    // An element without a prefix belongs to the default namespace, so the same local name finds
    // the other item.
    EXPECT_EQ(root.GetElement(u"item", DOMElement::kAnyDepth, u"urn:default")->GetAttribute(u"id"), u"2");
    // The prefix can be the condition too, without giving the namespace it stands for.
    EXPECT_EQ(root.GetElement(u"item", DOMElement::kAnyDepth, TString(), u"q")->GetAttribute(u"id"), u"1");
    EXPECT_EQ(root.GetElement(u"item", DOMElement::kAnyDepth, u"urn:other"), nullptr);
}

TEST(DomTest, EveryInputFormGivesTheSameTree)
{
    const std::string utf8 = "<?xml version='1.0' encoding='UTF-8'?><a n='\xC3\xA9\xF0\x9F\x98\x80'>t\xE2\x82\xAC</a>";
    // The same document in ISO-8859-1 (its declaration says so) and in UTF-16 with a byte order mark.
    const std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?><a n='\xE9'>t</a>";
    // The byte order mark for little-endian, which is why the loop writes the low byte of each
    // unit first. No declaration names the encoding, so the mark alone has to decide it.
    std::string utf16 = "\xFF\xFE";
    // The loop runs over UTF-16 units, so the character beyond U+FFFF is written as two of them,
    // four bytes.
    for (char16_t ch : std::u16string(u"<a n='\u00E9\U0001F600'>t\u20AC</a>")) {
        utf16.push_back(static_cast<char>(ch & 0xFF));
        utf16.push_back(static_cast<char>(ch >> 8));
    }
    CorTest::TempDir folder;
    CorTest::WriteFile(folder / "doc.xml", utf8);

    struct Case
    {
        const char *name;
        // The functions hold the inputs above by reference, so those must stay alive until the
        // loop has run.
        std::function<bool(DOM &)> parse;
        std::u16string attribute;
        std::u16string text;
    };
    // The texts are expected per case because ISO-8859-1 has no euro sign and no emoji; its
    // document is shorter.
    const Case cases[] = {
        {"text", [&](DOM &dom) { return dom.SetFromXMLString(TString::fromUtf8(utf8)); }, u"\u00E9\U0001F600",
            u"t\u20AC"},
        {"UTF-8 bytes", [&](DOM &dom) { return dom.SetFromXMLBytes(utf8); }, u"\u00E9\U0001F600", u"t\u20AC"},
        {"byte vector",
            [&](DOM &dom) { return dom.SetFromXMLBytes(std::vector<std::uint8_t>(utf8.begin(), utf8.end())); },
            u"\u00E9\U0001F600", u"t\u20AC"},
        {"UTF-16 bytes", [&](DOM &dom) { return dom.SetFromXMLBytes(utf16); }, u"\u00E9\U0001F600", u"t\u20AC"},
        {"ISO-8859-1 bytes", [&](DOM &dom) { return dom.SetFromXMLBytes(latin1); }, u"\u00E9", u"t"},
        {"file", [&](DOM &dom) { return dom.SetFromXMLFile(TPath(folder / "doc.xml")); }, u"\u00E9\U0001F600",
            u"t\u20AC"},
    };
    for (const Case &testCase : cases) {
        DOM document;
        // Stops the test on failure, since the element read next would be null.
        ASSERT_TRUE(testCase.parse(document)) << testCase.name << ": " << document.GetConcatenatedErrors().toUtf8();
        const DOMElement *element = document.GetDocumentElement();
        ASSERT_NE(element, nullptr) << testCase.name;
        EXPECT_EQ(element->GetAttribute(u"n"), testCase.attribute) << testCase.name;
        EXPECT_EQ(element->GetText(), testCase.text) << testCase.name;
    }
}

TEST(DomTest, EditedDocumentWritesBackAndReadsAgain)
{
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(kDataSourceDocument));
    DOMElement &datasource = *document.GetDocumentElement();
    DOMElement &connection = datasource.GetRequiredChild(u"connection");

    // The rewrites a layered channel applies: new connection attributes, no connection children,
    // no extract, a changed attribute, a new child in front.
    connection.SetAttributes({{u"class", u"sqllayered"}, {u"database", u"sales.cds"}, {u"channel", u"file"}});
    // Returns how many children were removed, here the two relations.
    EXPECT_EQ(connection.RemoveChildren(), 2u);
    EXPECT_EQ(datasource.RemoveChildren(u"extract"), 1u);
    // The value is copied under the new name before the old attribute goes; the other order would
    // copy an empty text.
    datasource.SetAttribute(u"source-version", datasource.GetAttribute(u"version"));
    EXPECT_TRUE(datasource.RemoveAttribute(u"version"));
    EXPECT_FALSE(datasource.RemoveAttribute(u"version"));
    // The second argument is the child to insert in front of, so the new element precedes
    // connection.
    DOMElement *first = datasource.AddNewChild(u"dependencies", &connection);
    // The carriage return has to be written as a reference: an XML reader turns a raw CR LF into a
    // single LF, and the character would be lost.
    first->SetText(u"line 1\r\nline 2\ttab");
    first->AddNewChild(u"column")->SetAttribute(u"name", u"[A].[B]");

    XMLStringFormatter compact(u"", u"");
    XMLFormatter::FormatDOM(compact, document, false, true);
    // Attributes set together come out in name order, parsed ones in the order of the text, and
    // one added later stands at the end. The text of dependencies comes before its child.
    EXPECT_EQ(compact.GetOutput(),
        u"<datasource name=\"Sales &amp; Returns\" source-version=\"18.1\">"
        u"<dependencies>line 1&#13;\nline 2\ttab<column name=\"[A].[B]\"/></dependencies>"
        u"<connection channel=\"file\" class=\"sqllayered\" database=\"sales.cds\"/>"
        u"<column name=\"[Profit]\" caption=\"  leading and trailing  \"/>"
        u"<column name=\"[Region]\">  Nord  </column>"
        u"</datasource>");

    XMLStringFormatter indented;
    XMLFormatter::FormatDOM(indented, document, true, true);
    DOM reread;
    // The indented text is parsed again and written without layout, so line breaks or blanks added
    // by the formatter would show up as a difference from the first output.
    ASSERT_TRUE(reread.SetFromXMLString(indented.GetOutput())) << reread.GetConcatenatedErrors().toUtf8();
    XMLStringFormatter again(u"", u"");
    XMLFormatter::FormatDOM(again, reread, false, true);
    EXPECT_EQ(again.GetOutput(), compact.GetOutput()) << "layout whitespace must not become content";

    XMLStringFormatter shallow(u"", u"");
    // The last argument decides about children: with false the document element is written alone,
    // closed at once.
    XMLFormatter::FormatDOM(shallow, document, false, false);
    EXPECT_EQ(shallow.GetOutput(), u"<datasource name=\"Sales &amp; Returns\" source-version=\"18.1\"/>");
}

TEST(DomTest, CopiedAndAdoptedElementsKeepTheirContent)
{
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(u"<a><b x='1'>t<c/></b></a>"));
    DOMElement &a = *document.GetDocumentElement();
    // A clone takes its text, attributes and children along but belongs to no tree until it is
    // adopted.
    std::unique_ptr<DOMElement> copy = a.GetChild(u"b")->Clone();
    EXPECT_EQ(copy->GetParent(), nullptr);
    // Ownership passes to the new parent, which puts the element last and becomes its parent.
    a.AdoptChild(std::move(copy));
    ASSERT_EQ(a.GetChildren(u"b").size(), 2u);
    EXPECT_EQ(a.GetChildren(u"b")[1]->GetParent(), &a);

    XMLStringFormatter output(u"", u"");
    // Writing the root gives only the document element, with no tag for the root itself.
    output.OutputDOMElement(document.GetRoot());
    EXPECT_EQ(output.GetOutput(), u"<a><b x=\"1\">t<c/></b><b x=\"1\">t<c/></b></a>");
    EXPECT_TRUE(a.RemoveChild(a.GetChildAt(0)));
    // An element is not its own child, so nothing is removed and the result is false.
    EXPECT_FALSE(a.RemoveChild(&a));
    EXPECT_EQ(a.GetChildCount(), 1u);
}

// Texts that an attribute or an element must carry unchanged through writing and reading.
TEST(DomTest, TextsRoundTripExactlyInAttributesAndContent)
{
    // The hard ones are tab, LF and CR: a reader turns raw tabs and line feeds in attributes into
    // blanks, and a raw CR into LF everywhere. An empty text and a single blank must not be taken
    // for layout either.
    const std::u16string texts[] = {
        u"",
        u" ",
        u"  padded  ",
        u"tab\there",
        u"lf\nand crlf\r\nand cr\r",
        u"\r",
        u"quotes \" and ' and <tags> & ampersands",
        u"]]> outside CDATA",
        u"&amp; stays literal",
        u"\u00E9\u20AC\U0001F600 and \uFFFD",
        u"<?pi?><!-- not a comment -->",
    };
    // Once without layout and once with tabs and line breaks, because indentation must never get
    // into the text of a leaf.
    for (const auto &layout : {std::pair<TString, TString>(u"", u""), std::pair<TString, TString>(u"\t", u"\n")}) {
        for (const std::u16string &text : texts) {
            XMLStringFormatter formatter(layout.first, layout.second);
            formatter.OpenElement(u"outer");
            // The same text goes into an attribute and into the content, which follow different
            // escaping rules.
            formatter.OutputContentTag(u"value", {{u"attr", text}}, text);
            formatter.CloseElement();
            DOM document;
            ASSERT_TRUE(document.SetFromXMLString(formatter.GetOutput())) << document.GetConcatenatedErrors().toUtf8();
            const DOMElement *value = document.GetElement(u"value");
            ASSERT_NE(value, nullptr);
            // Compared as plain UTF-16 strings, so every unit counts, trailing blanks included.
            EXPECT_EQ(static_cast<std::u16string>(value->GetAttribute(u"attr")), text) << TString(text).toUtf8();
            EXPECT_EQ(static_cast<std::u16string>(value->GetText()), text) << TString(text).toUtf8();
        }
    }
}

TEST(DomTest, FormatterRefusesWhatXmlCannotCarry)
{
    struct Case
    {
        const char *name;
        std::function<void(XMLFormatter &)> write;
    };
    // Names are checked as well as characters, since no escaping can make a bad name valid. The
    // NUL and the lone surrogates are passed with an explicit length.
    const Case cases[] = {
        {"control character in text", [](XMLFormatter &f) { f.OutputContentTag(u"a", u"bell\u0007"); }},
        {"NUL in attribute",
            [](XMLFormatter &f) {
                f.OutputTag(u"a", {{u"v", TString(u"x\0y", 3)}});
            }},
        {"lone high surrogate", [](XMLFormatter &f) { f.OutputContentTag(u"a", TString(u"\xD83D", 1)); }},
        {"lone low surrogate", [](XMLFormatter &f) { f.OutputContentTag(u"a", TString(u"\xDE00", 1)); }},
        {"U+FFFE", [](XMLFormatter &f) { f.OutputContentTag(u"a", u"\uFFFE"); }},
        {"empty name", [](XMLFormatter &f) { f.OutputTag(u""); }},
        {"name with blank", [](XMLFormatter &f) { f.OutputTag(u"a b"); }},
        {"name starting with digit", [](XMLFormatter &f) { f.OutputTag(u"1a"); }},
        {"attribute name with quote",
            [](XMLFormatter &f) {
                f.OutputTag(u"a", {{u"x\"y", u"1"}});
            }},
    };
    for (const Case &testCase : cases) {
        // A new formatter for each case: one that threw may have an element half written.
        XMLStringFormatter formatter;
        EXPECT_THROW(testCase.write(formatter), CorvaneException) << testCase.name;
    }
}

TEST(DomTest, IndentedOutputKeepsTextAndNestsElements)
{
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    {
        // The scope opens its element here and closes it when the block ends. The attributes are
        // given as b, a and sorted to a, b.
        XMLFormatter::Indenter result(
            formatter, u"result", XMLFormatter::SortedAttributes({{u"b", u"2"}, {u"a", u"1"}}));
        formatter.OutputContentTag(u"status", u"busy");
        // Declared after result, so it is destroyed first and the closing tags come in the right
        // order.
        XMLFormatter::Indenter inner(formatter, u"inner");
        formatter.OutputTag(u"leaf");
    }
    EXPECT_EQ(formatter.GetOpenElementCount(), 0);
    // An element with text stays on one line, because a break inside it would become content.
    // There is no line break after the last closing tag.
    EXPECT_EQ(formatter.GetOutput(),
        u"<?xml version=\"1.0\"?>\n"
        u"<result a=\"1\" b=\"2\">\n"
        u"  <status>busy</status>\n"
        u"  <inner>\n"
        u"    <leaf/>\n"
        u"  </inner>\n"
        u"</result>");
    EXPECT_EQ(XMLFormatter::FormatBooleanAttribute(true), u"true");
    // The lowest value has no positive counterpart in 64 bits, so formatting it by negating first
    // would overflow.
    EXPECT_EQ(XMLFormatter::FormatInt64Attribute(INT64_MIN), u"-9223372036854775808");
    bool flag = false;
    EXPECT_TRUE(XMLFormatter::ParseBooleanAttribute(u"true", flag));
    EXPECT_TRUE(flag);
    // The spelling must match exactly; capitals are refused, not read as true or false.
    EXPECT_FALSE(XMLFormatter::ParseBooleanAttribute(u"TRUE", flag));
}

TEST(DomTest, FileFormatterWritesTheDocumentOnClose)
{
    CorTest::TempDir folder;
    const TPath path(folder / "metadata.xml");
    {
        XMLFileFormatter formatter(path, u"", u"");
        formatter.OutputHeader();
        formatter.OpenElement(u"metadata-records");
        // No CloseElement follows for the open metadata-records: the closing tag in the file comes
        // from the end of the formatter.
        formatter.OutputTag(u"metadata-record", {{u"remote-name", u"\u00C4rger"}});
        EXPECT_EQ(CorTest::ReadFile(folder / "metadata.xml"), "") << "nothing is visible before the close";
    }
    // The file is written in UTF-8, so the one character U+00C4 becomes two bytes.
    EXPECT_EQ(CorTest::ReadFile(folder / "metadata.xml"),
        "<?xml version=\"1.0\"?><metadata-records><metadata-record remote-name=\"\xC3\x84rger\"/></metadata-records>");

    // The folder does not exist. Writing the tag raises nothing yet, as the output goes to the
    // file only on close.
    XMLFileFormatter unwritable(TPath(folder / "missing-folder" / "x.xml"));
    unwritable.OutputTag(u"a");
    // Closed explicitly, so that a failed write reaches the caller as an exception; leaving it to
    // the destructor could not report it this way.
    EXPECT_THROW(unwritable.Close(), CorvaneException);
}

TEST(DomTest, LogFormatterWritesOneEntryWhenItGoes)
{
    CorTest::TempDir folder;
    // The log is a single shared object, so the test opens it on its own file and closes it again.
    LogImpl &log = LogImpl::Get();
    log.Open(TPath(folder / "log.txt"));
    {
        XMLLogFormatter formatter(u"foreign keys");
        // Declared after the formatter, so it closes foreignkeys first and the entry written when
        // the formatter goes holds the complete element.
        XMLFormatter::Indenter scope(formatter, u"foreignkeys", {{u"server", u"db"}});
        formatter.OutputTag(u"column", {{u"name", u"[id]"}});
        EXPECT_EQ(CorTest::ReadFile(folder / "log.txt").find("foreignkeys"), std::string::npos);
    }
    // Closed before the final read, and before the folder with the log file is removed.
    log.Close();
    const std::string written = CorTest::ReadFile(folder / "log.txt");
    // The title, a line break and the indented document must follow each other without
    // interruption, which separate log entries would not give.
    EXPECT_NE(written.find("foreign keys\n<foreignkeys server=\"db\">\n  <column name=\"[id]\"/>\n</foreignkeys>"),
        std::string::npos)
        << written;
}

// Bad input never throws from the parser: it is a list of errors, an empty tree, and the next
// parse starts clean.
TEST(DomTest, MalformedInputIsCollectedAsErrors)
{
    struct Case
    {
        const char *name;
        std::u16string text;
    };
    // Some cases fail only after elements were already read, such as the unclosed one and the text
    // after the end. They check that such a tree is thrown away, not kept in part.
    const Case cases[] = {
        {"empty", u""},
        {"blank", u"   "},
        {"unclosed element", u"<a><b></a>"},
        {"mismatched end tag", u"<a></b>"},
        {"truncated", u"<a x='1'"},
        {"two document elements", u"<a/><b/>"},
        {"text outside", u"<a/>tail"},
        {"unquoted attribute", u"<a x=1/>"},
        {"duplicate attribute", u"<a x='1' x='2'/>"},
        {"undeclared entity", u"<a>&secret;</a>"},
        {"undeclared entity in attribute", u"<a v='&secret;'/>"},
        {"character reference to NUL", u"<a>&#0;</a>"},
        {"raw control character", u"<a>\u0001</a>"},
        {"lt in attribute", u"<a v='<'/>"},
        {"not XML at all", u"{\"json\": true}"},
    };
    for (const Case &testCase : cases) {
        DOM document;
        // The second argument names the source of the text; each error is expected to start with
        // it, so messages from several documents can be told apart.
        EXPECT_FALSE(document.SetFromXMLString(testCase.text, u"answer")) << testCase.name;
        ASSERT_TRUE(document.HasErrors()) << testCase.name;
        EXPECT_EQ(document.GetDocumentElement(), nullptr) << testCase.name << ": no partial tree";
        EXPECT_TRUE(document.GetErrors().front().startsWith(u"answer: ")) << testCase.name;
        EXPECT_FALSE(document.GetConcatenatedErrors().empty()) << testCase.name;

        // Parses into the same object, which has to drop the errors of the failed run.
        ASSERT_TRUE(document.SetFromXMLString(u"<ok/>")) << testCase.name;
        EXPECT_FALSE(document.HasErrors()) << testCase.name << ": errors of an earlier parse are gone";
    }

    DOM bytes;
    EXPECT_FALSE(bytes.SetFromXMLBytes(std::string("<a>\xFF\xFE\x00</a>", 9)));
    EXPECT_TRUE(bytes.HasErrors());

    DOM missing;
    EXPECT_FALSE(missing.SetFromXMLFile(TPath(u"/nonexistent/folder/file.cds")));
    // Exactly one error: after a file that cannot be opened, the parser must not add a complaint
    // about empty input. The message names the path.
    ASSERT_EQ(missing.GetErrors().size(), 1u);
    EXPECT_TRUE(missing.GetErrors().front().contains(u"/nonexistent/folder/file.cds"));
}

TEST(DomTest, WarningsAndElementErrorsAreKeptApart)
{
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(u"<a><b/></a>"));
    document.AddWarning(u"first");
    document.AddWarning(u"second");
    // Warnings do not count as errors, so a document that has only warnings still passes a check
    // for errors.
    EXPECT_FALSE(document.HasErrors());
    EXPECT_TRUE(document.HasWarnings());
    EXPECT_EQ(document.GetConcatenatedWarnings(), u"first\nsecond");

    DOMElement &b = *document.GetElement(u"b");
    // Messages can also be attached to one element; they stay with b and do not show on its
    // parent, as checked below.
    b.AddError(u"bad connection");
    b.AddWarning(u"old attribute");
    EXPECT_TRUE(b.HasErrors());
    EXPECT_EQ(b.GetWarnings(), std::vector<TString>{Text(u"old attribute")});
    EXPECT_FALSE(document.GetDocumentElement()->HasErrors());

    // Maps a path as the document writes it to where the file really lies. A path without an entry
    // comes back unchanged, so callers can pass every path through.
    document.SetPathRenames({{u"Data/sales.hyper", u"/tmp/unpacked/sales.hyper"}});
    EXPECT_EQ(document.ApplyPathRenames(u"Data/sales.hyper"), u"/tmp/unpacked/sales.hyper");
    EXPECT_EQ(document.ApplyPathRenames(u"other"), u"other");
}

} // namespace
