/*
 * Feeds the XML document class input built to exhaust memory or time, to pull in other files, or
 * to carry characters XML forbids. Each case follows one path: parse, expect false, then check
 * that the tree is empty and that the errors name the reason. The costly cases also bound the time
 * or memory used, because a refusal that comes only after the work is done would pass the other
 * checks. Limits are tested from both sides where a document exactly at the limit must still load.
 */
#include "platform/corcore/DOM.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

// The figure is a high-water mark, in kilobytes on Linux. It never falls, so the difference of two
// readings shows only growth beyond the earlier peak.
long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Searches each error separately, so a needle has to lie within one message and cannot match
// across two.
bool AnyErrorContains(const DOM &document, std::u16string_view needle)
{
    for (const TString &error : document.GetErrors()) {
        if (error.contains(needle))
            return true;
    }
    return false;
}

// Depth 2 gives two opening tags followed by two closing ones. The text is built in loops, so
// 200000 levels cost no stack here.
TString Nested(int depth)
{
    TString text;
    for (int level = 0; level < depth; ++level)
        text += u"<e>";
    for (int level = 0; level < depth; ++level)
        text += u"</e>";
    return text;
}

// Every hostile document is refused as a parser error that names what was refused; no entity is
// ever expanded or loaded, nothing is thrown, and the tree stays empty.
class DomSafetyTest : public ::testing::Test
{
protected:
    // Asserts the whole contract of a refusal: errors are present, there is no document element,
    // and each needle occurs in some error. A needle that is not found prints all the errors.
    void ExpectRefused(DOM &document, const char *name, std::initializer_list<std::u16string_view> named)
    {
        EXPECT_TRUE(document.HasErrors()) << name;
        EXPECT_EQ(document.GetDocumentElement(), nullptr) << name;
        for (std::u16string_view needle : named)
            EXPECT_TRUE(AnyErrorContains(document, needle)) << name << " should name '" << TString(needle).toUtf8()
                                                            << "' in: " << document.GetConcatenatedErrors().toUtf8();
    }

    // Member of the fixture, so each test gets a new folder for its files.
    CorTest::TempDir m_folder;
};

TEST_F(DomSafetyTest, DocumentTypeDeclarationsAreRefusedWithoutExpansion)
{
    const std::string secretPath = (m_folder / "secret.txt").string();
    // The marker stands only in this file, never in a document. Finding it in an error would prove
    // that the file had been read.
    CorTest::WriteFile(m_folder / "secret.txt", "<a>SENTINEL-SECRET</a>");

    TString laughs = u"<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>";
    // Each level refers ten times to the level below, so level 9 stands for 10^9 copies of a
    // three-letter text, about 3 GB. Level 1 refers to lol, which has no number.
    for (int level = 1; level <= 9; ++level) {
        laughs += TString(u"<!ENTITY lol") + TString::number(level) + u" '";
        for (int copy = 0; copy < 10; ++copy)
            laughs += TString(u"&lol") + (level == 1 ? TString() : TString::number(level - 1)) + u";";
        laughs += u"'>";
    }
    laughs += u"]><lolz>&lol9;</lolz>";

    // No nesting here, which a depth limit would catch: 1000 references to one text of 100000
    // characters make 100 million.
    TString quadratic = u"<!DOCTYPE a [<!ENTITY big '" + TString(100000, u'x') + u"'>]><a>";
    for (int copy = 0; copy < 1000; ++copy)
        quadratic += u"&big;";
    quadratic += u"</a>";

    TString parameterLaughs = u"<!DOCTYPE a [<!ENTITY % p0 'xxxxxxxxxxxxxxxx'>";
    // Each level names the one before it twice, so the length doubles: level 19 would be 16 *
    // 2^19, or 8388608 characters.
    for (int level = 1; level < 20; ++level)
        parameterLaughs += TString(u"<!ENTITY % p") + TString::number(level) + u" '%p" + TString::number(level - 1) +
            u";%p" + TString::number(level - 1) + u";'>";
    parameterLaughs += u"]><a/>";

    struct Case
    {
        const char *name;
        TString text;
        // Refers to an array without owning it. The array lives as long as the table because the
        // table is initialised directly from braces; a constructor for Case would end that and
        // leave the list dangling.
        std::initializer_list<std::u16string_view> named;
    };
    // Without any entity, 200000 declared attributes still make the declaration itself costly to
    // process.
    TString attributeLists = u"<!DOCTYPE a [<!ATTLIST a";
    for (int attribute = 0; attribute < 200000; ++attribute)
        attributeLists += TString(u" a") + TString::number(attribute) + u" CDATA ''";
    attributeLists += u">]><a/>";

    const Case cases[] = {
        {"attribute-list declarations", attributeLists, {u"DTD refused: the document type declaration 'a'"}},
        {"after a comment and a processing instruction",
            u"<?xml version='1.0'?><!-- <a> --><?pi <a>?><!DOCTYPE a [<!ENTITY e 'INLINE-VALUE'>]><a>&e;</a>",
            {u"DTD refused", u"entity 'e'"}},
        {"internal DTD", u"<!DOCTYPE a [<!ELEMENT a ANY>]><a/>", {u"DTD refused"}},
        {"internal entity", u"<!DOCTYPE a [<!ENTITY e 'INLINE-VALUE'>]><a>&e;</a>", {u"DTD refused", u"entity 'e'"}},
        {"external DTD", TString::fromUtf8("<!DOCTYPE a SYSTEM 'file://" + secretPath + "'><a/>"),
            {u"DTD refused", u"External entity refused", u"secret.txt"}},
        {"external entity",
            TString::fromUtf8("<!DOCTYPE a [<!ENTITY xxe SYSTEM 'file://" + secretPath + "'>]><a>&xxe;</a>"),
            {u"DTD refused", u"External entity refused", u"entity 'xxe'"}},
        {"public external entity", u"<!DOCTYPE a PUBLIC '-//X//DTD X//EN' 'http://127.0.0.1:1/x.dtd'><a/>",
            {u"External entity refused"}},
        {"billion laughs", laughs, {u"DTD refused", u"entity 'lol'"}},
        {"quadratic blow-up", quadratic, {u"DTD refused", u"entity 'big'"}},
        {"parameter entities", parameterLaughs, {u"DTD refused", u"entity '%p0'"}},
    };
    for (const Case &testCase : cases) {
        // Both readings are taken just before the parse, so building the large texts above is not
        // counted.
        const long peakBefore = PeakResidentKilobytes();
        const auto started = std::chrono::steady_clock::now();
        DOM document;
        EXPECT_FALSE(document.SetFromXMLString(testCase.text)) << testCase.name;
        // Stopped before the checks, whose searches through the errors are not part of the parse.
        const auto elapsed = std::chrono::steady_clock::now() - started;
        ExpectRefused(document, testCase.name, testCase.named);
        // An error may name the file or the entity, as the expected texts do, but never show the
        // content behind it.
        EXPECT_FALSE(AnyErrorContains(document, u"SENTINEL-SECRET")) << testCase.name;
        EXPECT_FALSE(AnyErrorContains(document, u"INLINE-VALUE")) << testCase.name;
        // An expansion would take gigabytes and minutes; the refusal takes neither.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 5) << testCase.name;
        EXPECT_LT(PeakResidentKilobytes() - peakBefore, 64 * 1024) << testCase.name;
    }
}

TEST_F(DomSafetyTest, DeclarationsOfThousandsOfEntitiesAreNamedBriefly)
{
    TString text = u"<!DOCTYPE a [";
    for (int entity = 0; entity < 5000; ++entity)
        text += TString(u"<!ENTITY e") + TString::number(entity) + u" 'v'>";
    text += u"]><a/>";
    DOM document;
    EXPECT_FALSE(document.SetFromXMLString(text));
    // The first entity is named and the word more stands for the rest, so 5000 declarations must
    // not give 5000 errors.
    ExpectRefused(document, "many entities", {u"DTD refused", u"entity 'e0'", u"more"});
    EXPECT_LT(document.GetErrors().size(), 20u);
}

TEST_F(DomSafetyTest, NestingBeyondTheDepthLimitIsRefused)
{
    // The limit itself is allowed: the refusal must begin one level later, not here.
    DOM atLimit;
    EXPECT_TRUE(atLimit.SetFromXMLString(Nested(DOM::kMaxElementDepth))) << atLimit.GetConcatenatedErrors().toUtf8();

    // Just past the limit, clearly past it, and deep enough that a recursive reader or destructor
    // could run out of stack.
    for (int depth : {DOM::kMaxElementDepth + 1, 100, 200000}) {
        DOM document;
        EXPECT_FALSE(document.SetFromXMLString(Nested(depth))) << depth;
        ExpectRefused(document, "deep", {u"nested deeper than 64"});
    }
}

TEST_F(DomSafetyTest, InputsLargerThanTheLimitAreRefusedBeforeReading)
{
    // The content alone is one character over the limit, so the size of the surrounding tags does
    // not matter.
    const std::size_t tooLarge = DOM::kMaxDocumentSize + 1;
    const TString text = u"<a>" + TString(tooLarge, u'x') + u"</a>";
    DOM fromText;
    EXPECT_FALSE(fromText.SetFromXMLString(text));
    ExpectRefused(fromText, "large text", {u"exceeds the limit"});

    const std::string bytes = "<a>" + std::string(tooLarge, 'x') + "</a>";
    DOM fromBytes;
    EXPECT_FALSE(fromBytes.SetFromXMLBytes(bytes));
    ExpectRefused(fromBytes, "large bytes", {u"exceeds the limit"});

    // The same bytes through a file: here the error must also name the file, since the caller sees
    // only the message.
    CorTest::WriteFile(m_folder / "large.xml", bytes);
    DOM fromFile;
    EXPECT_FALSE(fromFile.SetFromXMLFile(TPath(m_folder / "large.xml")));
    ExpectRefused(fromFile, "large file", {u"exceeds the limit", u"large.xml"});

    // A device reports no size and never ends; only the limit stops the read.
    if (std::filesystem::exists("/dev/zero")) {
        DOM fromDevice;
        EXPECT_FALSE(fromDevice.SetFromXMLFile(TPath(u"/dev/zero")));
        ExpectRefused(fromDevice, "endless device", {u"exceeds the limit"});
    }
}

// The value is inserted as it stands, so it must bring its own quotes. A count of 2 with an empty
// quoted value gives an element e with the attributes a0 and a1, both empty.
TString ElementWithAttributes(std::size_t count, const TString &value)
{
    TString element = u"<e";
    for (std::size_t attribute = 0; attribute < count; ++attribute)
        element += TString(u" a") + TString::number(static_cast<unsigned long long>(attribute)) + u"=" + value;
    return element + u"/>";
}

TEST_F(DomSafetyTest, MoreNodesThanTheLimitAreRefused)
{
    // Attributes count as nodes, so a short text reaches the limit.
    const TString element = ElementWithAttributes(250, u"''");
    TString text = u"<root>";
    // Each element counts as 251 nodes, itself and its 250 attributes. For a limit of 1000000 the
    // division gives 3984, and the loop runs 3985 times: 1000235 nodes. Staying at 250 keeps the
    // limit on attributes of one element from refusing the text first.
    for (std::size_t index = 0; index <= DOM::kMaxNodeCount / 251; ++index)
        text += element;
    text += u"</root>";
    DOM document;
    EXPECT_FALSE(document.SetFromXMLString(text));
    ExpectRefused(document, "many nodes", {u"more than 1000000 elements and attributes"});
}

// The reader's cost grows with the square of the attributes of one element: too many are
// refused before the reader sees them, however the values try to hide the count.
TEST_F(DomSafetyTest, ElementsWithTooManyAttributesAreRefusedBeforeReading)
{
    DOM atLimit;
    // Each value holds an equals sign, so a count of equals signs would see twice the real number
    // and refuse a document that is allowed.
    EXPECT_TRUE(atLimit.SetFromXMLString(ElementWithAttributes(DOM::kMaxAttributesPerElement, u"'a=b'")))
        << atLimit.GetConcatenatedErrors().toUtf8();
    EXPECT_EQ(atLimit.GetDocumentElement()->GetAttributeList().size(), DOM::kMaxAttributesPerElement);

    const std::size_t tooMany = DOM::kMaxAttributesPerElement + 1;
    struct Case
    {
        const char *name;
        TString text;
    };
    // The values carry a closing bracket and the other kind of quote, so a scan that ends the tag
    // at the first bracket would count one attribute. The comment and the CDATA section hold what
    // looks like tags and must be skipped whole.
    const Case cases[] = {
        {"plain", ElementWithAttributes(tooMany, u"''")},
        {"values with markup", ElementWithAttributes(tooMany, u"\"'>\"")},
        {"values with the other quote", ElementWithAttributes(tooMany, u"'\">'")},
        {"after a comment and CDATA",
            u"<r><!-- <e a='' --><![CDATA[ <e b=''> ]]>" + ElementWithAttributes(tooMany, u"''") + u"</r>"},
        {"huge", ElementWithAttributes(200000, u"''")},
    };
    for (const Case &testCase : cases) {
        // The clock covers the parse and the checks after it; a cost that grows with the square of
        // 200000 attributes would break the bound.
        const auto started = std::chrono::steady_clock::now();
        DOM document;
        EXPECT_FALSE(document.SetFromXMLString(testCase.text)) << testCase.name;
        ExpectRefused(document, testCase.name, {u"more than 256 attributes"});
        EXPECT_LT(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count(), 5)
            << testCase.name;
        // The byte route must apply the same limit. The document object is used again on purpose,
        // after a parse that failed.
        const std::string bytes = testCase.text.toUtf8();
        EXPECT_FALSE(document.SetFromXMLBytes(bytes)) << testCase.name << " as bytes";
    }
}

} // namespace

// Qt's reader let control characters and NULs through in names and values, and punctuation in
// names, so a parsed tree could not be written again; such a document is refused whole.
TEST_F(DomSafetyTest, CharactersXmlCannotCarryAreRefusedInsteadOfReadIntoTheTree)
{
    struct Case
    {
        const char *name;
        // A sized string and not a pointer, because one case has a NUL in the middle. Its length,
        // 12, is passed for the same reason.
        std::u16string text;
    };
    // Both kinds of place are covered, names as well as text and values, because a reader may
    // check one and let the other through.
    const Case cases[] = {
        {"control character in an attribute name", u"<r vers\u0001ion='1'/>"},
        {"NUL in an attribute name", std::u16string(u"<r a\0b='1'/>", 12)},
        {"control character in text", u"<r>a\u0008b</r>"},
        {"U+FFFF in a value", u"<r a='\uFFFF'/>"},
        {"lone surrogate in text", std::u16string(u"<r>") + char16_t(0xD800) + u"</r>"},
    };
    for (const Case &testCase : cases) {
        DOM document;
        EXPECT_FALSE(document.SetFromXMLString(testCase.text)) << testCase.name;
        ExpectRefused(document, testCase.name, {u"which XML cannot carry"});
    }
    // For bytes the error has to give the code point, as the character itself could not be shown
    // in a message.
    DOM bytes;
    EXPECT_FALSE(bytes.SetFromXMLBytes(std::string_view("<r vers\x01ion='1'/>")));
    ExpectRefused(bytes, "control character as bytes", {u"U+0001"});
    // In the second text the point, the hyphen, the underscore and the colon belong in names; only
    // the brace is what has to be refused.
    for (const char16_t *text : {u"<r a}b='1'/>", u"<r><a.b c-d='x' e_f:g='y' h{='z'/></r>"}) {
        DOM document;
        EXPECT_FALSE(document.SetFromXMLString(text)) << TString(text).toUtf8();
        ExpectRefused(document, "punctuation in a name", {u"which XML names cannot carry"});
    }
    // The counterpart: tab, line feed and carriage return are the control characters XML allows,
    // and a proper surrogate pair and U+FFFD must pass although lone surrogates and U+FFFF do not.
    DOM allowed;
    EXPECT_TRUE(allowed.SetFromXMLString(u"<r a='\t\n\r'>\U0001F600 \uFFFD</r>"))
        << allowed.GetConcatenatedErrors().toUtf8();
}
