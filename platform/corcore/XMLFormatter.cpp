/*
 * Checks names and texts, then writes them through a QXmlStreamWriter into a string buffer that
 * the derived classes hand out, save to a file or log. The writer's own formatting is not used:
 * the list of open elements records whether each has children or text, and that decides where line
 * breaks and indents go. Each OpenElement needs its CloseElement, and the list gives both the
 * depth and the number still to close. The file and log classes close what is left open before
 * they take the text.
 */
#include "platform/corcore/XMLFormatter.h"

#include "platform/corcore/XMLCharacters.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <QSaveFile>
#include <QString>
#include <QXmlStreamWriter>

#include <algorithm>
#include <vector>

namespace {

[[noreturn]] void ThrowUnwritable(const TString &what, char16_t ch, std::size_t position)
{
    // The text itself stays out of the message: it may be a secret.
    throw CorvaneException(TFormatString(u"Cannot write %1 as XML: it holds the character U+%2 at position %3")
                               .arg(what)
                               .arg(static_cast<unsigned>(ch), 4, 16, u'0')
                               .arg(static_cast<unsigned long long>(position)));
}

void CheckXMLText(const TString &text, const TString &what)
{
    // The position counts UTF-16 code units from 0, and the message reports it that way.
    const std::size_t position = XMLCharacters::FindInvalid(text);
    if (position != std::u16string_view::npos)
        ThrowUnwritable(what, text[position], position);
}

void CheckXMLName(const TString &name)
{
    // An empty name has its own message, because FindInvalidInName would give 0 for it and there
    // is no character at 0 to report.
    if (name.empty())
        throw CorvaneException(TString(u"Cannot write an XML element or attribute without a name"));
    const std::size_t position = XMLCharacters::FindInvalidInName(name);
    if (position != std::u16string_view::npos)
        ThrowUnwritable(TString(u"a name"), name[position], position);
}

// Layout goes into the document as character data, so anything but whitespace would become
// content. An empty text passes, which the compact form needs.
bool IsLayoutText(const TString &text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\n'; });
}

} // namespace

struct XMLFormatter::Impl
{
    // What one open element has received so far; it decides whether whitespace may be added inside
    // it.
    struct OpenElementState
    {
        bool hasChildElements = false;
        bool hasText = false;
    };

    Impl(const TString &indentText, const TString &newlineText)
        : indent(indentText.toQString()), newline(newlineText.toQString()), writer(&buffer)
    {
        COR_CHECK(IsLayoutText(indentText) && IsLayoutText(newlineText));
    }

    void WriteLayout(std::size_t depth)
    {
        // Compact form: nothing is written between the tags.
        if (indent.isEmpty() && newline.isEmpty())
            return;
        QString layout = newline;
        for (std::size_t level = 0; level < depth; ++level)
            layout += indent;
        writer.writeCharacters(layout);
    }

    // Puts the new element on its own line. It must run before the element joins the open list, so
    // that the size of the list is the new element's depth: 0 at the top, 1 for a child of the
    // document element.
    void BeforeStartTag()
    {
        if (!open.empty()) {
            OpenElementState &parent = open.back();
            // Set even when no layout follows, since CloseElement looks at both flags.
            parent.hasChildElements = true;
            // Whitespace inside an element with text would change the text.
            if (parent.hasText)
                return;
        } else if (!wroteAnything) {
            // The very first output gets no line break before it; after a header, the element
            // starts on a new line.
            return;
        }
        WriteLayout(open.size());
    }

    // Declared before the writer, which keeps a pointer to it, so the buffer is destroyed after
    // the writer.
    QString buffer;
    QString indent;
    QString newline;
    QXmlStreamWriter writer;
    std::vector<OpenElementState> open;
    bool wroteAnything = false;
};

XMLFormatter::XMLFormatter(const TString &indent, const TString &newline) : d(std::make_unique<Impl>(indent, newline))
{ }

// Defined here, where Impl is complete, as the unique_ptr needs that to delete it.
XMLFormatter::~XMLFormatter() = default;

void XMLFormatter::OutputHeader()
{
    COR_CHECK(!d->wroteAnything);
    d->writer.writeStartDocument();
    d->wroteAnything = true;
}

void XMLFormatter::OpenElement(const TString &name, const AttributeList &attributes)
{
    // All names and values are checked before anything is written, so a refused element leaves the
    // output and the open list as they were.
    CheckXMLName(name);
    for (const auto &attribute : attributes) {
        CheckXMLName(attribute.first);
        CheckXMLText(attribute.second, TFormatString(u"the value of the attribute '%1'").arg(attribute.first));
    }
    d->BeforeStartTag();
    d->writer.writeStartElement(name.toQString());
    for (const auto &attribute : attributes)
        d->writer.writeAttribute(attribute.first.toQString(), attribute.second.toQString());
    d->open.emplace_back();
    d->wroteAnything = true;
}

void XMLFormatter::CloseElement()
{
    COR_CHECK(!d->open.empty());
    const Impl::OpenElementState state = d->open.back();
    // The end tag gets its own line only after child elements. The element is still in the list,
    // so its depth is the size less one: with two open, the inner end tag is indented once.
    if (state.hasChildElements && !state.hasText)
        d->WriteLayout(d->open.size() - 1);
    d->writer.writeEndElement();
    d->open.pop_back();
}

void XMLFormatter::OutputTag(const TString &name, const AttributeList &attributes)
{
    OpenElement(name, attributes);
    CloseElement();
}

void XMLFormatter::OutputContentTag(const TString &name, const TString &content)
{
    OutputContentTag(name, AttributeList(), content);
}

void XMLFormatter::OutputContentTag(const TString &name, const AttributeList &attributes, const TString &content)
{
    OpenElement(name, attributes);
    OutputText(content);
    CloseElement();
}

void XMLFormatter::OutputText(const TString &text)
{
    // An empty text does not count as text, so the children of such an element are still laid out
    // on their own lines.
    if (text.empty())
        return;
    CheckXMLText(text, TString(u"a text"));
    if (!d->open.empty())
        d->open.back().hasText = true;
    // A carriage return in content would read back as a line feed; its reference keeps it.
    std::size_t start = 0;
    // Writes the pieces between carriage returns: "a\rb" becomes "a", the reference, then "b".
    // When the text ends with a carriage return, start equals the size and the last round writes
    // nothing.
    while (start <= text.size()) {
        const std::size_t carriageReturn = text.find(u'\r', start);
        const std::size_t end = carriageReturn == TString::npos ? text.size() : carriageReturn;
        if (end > start)
            d->writer.writeCharacters(
                QString(reinterpret_cast<const QChar *>(text.data() + start), static_cast<int>(end - start)));
        if (carriageReturn == TString::npos)
            break;
        d->writer.writeEntityReference(QStringLiteral("#13"));
        start = carriageReturn + 1;
    }
    d->wroteAnything = true;
}

void XMLFormatter::OutputDOMElement(const DOMElement &element)
{
    // Only a node with neither name nor parent is taken as the document node; a nameless element
    // further down is refused by OpenElement.
    if (element.GetName().empty() && element.GetParent() == nullptr) {
        for (std::size_t index = 0; index < element.GetChildCount(); ++index)
            OutputDOMElement(*element.GetChildAt(index));
        return;
    }
    // Depth-first with an explicit stack: a tree built by code may be deeper than a parsed one.
    std::vector<std::pair<const DOMElement *, std::size_t>> pending{{&element, 0}};
    OpenElement(element.GetName(), element.GetAttributeList());
    OutputText(element.GetText());
    while (!pending.empty()) {
        auto &[current, nextChild] = pending.back();
        if (nextChild == current->GetChildCount()) {
            CloseElement();
            pending.pop_back();
            continue;
        }
        // The index is advanced before the push below, which may move the entries and leave
        // current and nextChild dangling.
        const DOMElement *child = current->GetChildAt(nextChild++);
        OpenElement(child->GetName(), child->GetAttributeList());
        OutputText(child->GetText());
        pending.emplace_back(child, 0);
    }
}

int XMLFormatter::GetOpenElementCount() const
{
    return static_cast<int>(d->open.size());
}

XMLFormatter::AttributeList XMLFormatter::SortedAttributes(const AttributeMap &attributes)
{
    AttributeList list(attributes.begin(), attributes.end());
    // Pairs compare by name first, so the order does not depend on how the map iterates.
    std::sort(list.begin(), list.end());
    return list;
}

bool XMLFormatter::ParseBooleanAttribute(const TString &text, bool &value)
{
    if (text == XMLTokens::valueTrue) {
        value = true;
        return true;
    }
    if (text == XMLTokens::valueFalse) {
        value = false;
        return true;
    }
    return false;
}

void XMLFormatter::FormatDOM(XMLFormatter &formatter, const DOM &document, bool writeHeader, bool recursive)
{
    if (writeHeader)
        formatter.OutputHeader();
    const DOMElement &root = document.GetRoot();
    for (std::size_t index = 0; index < root.GetChildCount(); ++index) {
        const DOMElement &element = *root.GetChildAt(index);
        if (recursive) {
            formatter.OutputDOMElement(element);
            continue;
        }
        // The start tag keeps its attributes; text and children are left out.
        formatter.OpenElement(element.GetName(), element.GetAttributeList());
        formatter.CloseElement();
    }
}

TString XMLFormatter::GetWrittenText() const
{
    return TString::fromQString(d->buffer);
}

XMLFormatter::Indenter::Indenter(XMLFormatter &formatter, const TString &name, const AttributeList &attributes)
    : m_formatter(formatter)
{
    m_formatter.OpenElement(name, attributes);
}

XMLFormatter::Indenter::~Indenter()
{
    // Closes the innermost open element, so whatever was opened inside must be closed before the
    // Indenter goes. The count is tested because CloseElement requires an open element.
    if (m_formatter.GetOpenElementCount() > 0)
        m_formatter.CloseElement();
}

XMLStringFormatter::XMLStringFormatter(const TString &indent, const TString &newline) : XMLFormatter(indent, newline)
{ }

XMLFileFormatter::XMLFileFormatter(const TPath &path, const TString &indent, const TString &newline)
    : XMLFormatter(indent, newline), m_path(path)
{ }

void XMLFileFormatter::Close()
{
    if (m_closed)
        return;
    // Set before writing, so after a failure the destructor does not try again.
    m_closed = true;
    while (GetOpenElementCount() > 0)
        CloseElement();
    // Written to a temporary file and renamed, so a reader never sees half a document.
    QSaveFile file(m_path.String().toQString());
    const std::string bytes = GetWrittenText().toUtf8();
    // If any step fails, the temporary file is discarded and a file already at the path keeps its
    // content.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit())
        throw CorvaneException(TFormatString(u"Cannot write the XML file '%1': %2")
                                   .arg(m_path.String())
                                   .arg(TString::fromQString(file.errorString())));
}

XMLFileFormatter::~XMLFileFormatter()
{
    // An exception leaving a destructor would end the program, so the failure goes to the log.
    try {
        Close();
    } catch (const CorvaneException &exception) {
        LogMessage(TLog::Error, exception.GetConcatenatedMessages());
    }
}

XMLLogFormatter::XMLLogFormatter(const TString &name, TLog::Severity severity)
    : XMLFormatter(TString(u"  "), TString(u"\n")), m_name(name), m_severity(severity)
{ }

XMLLogFormatter::~XMLLogFormatter()
{
    // Done here and not in the base class, whose destructor runs later and releases the buffer.
    while (GetOpenElementCount() > 0)
        CloseElement();
    const TString text = GetWrittenText();
    LogMessage(m_severity, m_name.empty() ? text : m_name + u"\n" + text);
}
