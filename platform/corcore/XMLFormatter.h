#pragma once

#include "platform/corcore/DOM.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <memory>

// Writes XML through Qt's stream writer, which escapes what markup needs (attribute values keep
// tabs and line breaks as character references, so they read back unchanged). Names and texts that
// XML 1.0 cannot carry (control characters, lone surrogates, U+FFFE and U+FFFF) are refused with a
// CorvaneException rather than written into a document that would not read back.
//
// Layout: each nested element starts on a new line (the newline text) indented by the indent text
// once per level; elements with text get no added whitespace, so texts read back exactly. Two
// empty texts give the compact form.
class XMLFormatter
{
public:
    using AttributeList = DOMElement::AttributeList;
    using AttributeMap = DOMElement::AttributeMap;

    virtual ~XMLFormatter();
    XMLFormatter(const XMLFormatter &) = delete;
    XMLFormatter &operator=(const XMLFormatter &) = delete;

    // The XML declaration; only before anything else is written.
    void OutputHeader();
    // Attributes are written in the order of the list; SortedAttributes makes a stable list of a map.
    void OpenElement(const TString &name, const AttributeList &attributes = AttributeList());
    void CloseElement();
    // An element without content.
    void OutputTag(const TString &name, const AttributeList &attributes = AttributeList());
    // An element whose content is the given text.
    void OutputContentTag(const TString &name, const TString &content);
    void OutputContentTag(const TString &name, const AttributeList &attributes, const TString &content);
    void OutputText(const TString &text);
    // The element with its attributes, text and children; the nameless document node of a DOM
    // writes its children.
    void OutputDOMElement(const DOMElement &element);
    // Number of elements opened and not yet closed.
    int GetOpenElementCount() const;

    // The map's attributes in name order.
    static AttributeList SortedAttributes(const AttributeMap &attributes);

    static TString FormatBooleanAttribute(bool value)
    {
        return TString(value ? XMLTokens::valueTrue : XMLTokens::valueFalse);
    }
    static TString FormatIntegerAttribute(int value) { return TString::number(value); }
    static TString FormatInt64Attribute(std::int64_t value) { return TString::number(static_cast<long long>(value)); }
    static TString FormatUInt64Attribute(std::uint64_t value)
    {
        return TString::number(static_cast<unsigned long long>(value));
    }
    // The full (bracketed) form, which QualifiedName::ParseLocal reads back.
    static TString FormatQualifiedNameAttribute(const QualifiedName &name) { return name.GetFullValue(); }
    // "true" or "false" exactly; false (value unchanged) for any other text.
    static bool ParseBooleanAttribute(const TString &text, bool &value);

    // Writes the document: the declaration when writeHeader is true, then the document element with
    // everything below it when recursive is true, or only its start and end when it is false.
    static void FormatDOM(XMLFormatter &formatter, const DOM &document, bool writeHeader, bool recursive);

    // Opens an element for its lifetime.
    class Indenter
    {
    public:
        Indenter(XMLFormatter &formatter, const TString &name, const AttributeList &attributes = AttributeList());
        ~Indenter();
        Indenter(const Indenter &) = delete;
        Indenter &operator=(const Indenter &) = delete;

    private:
        XMLFormatter &m_formatter;
    };

protected:
    XMLFormatter(const TString &indent, const TString &newline);
    // What has been written so far. An element whose start tag is still open is completed first
    // by the next write, so call this once the elements are closed.
    TString GetWrittenText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Writes into a text.
class XMLStringFormatter : public XMLFormatter
{
public:
    explicit XMLStringFormatter(const TString &indent = TString(u"  "), const TString &newline = TString(u"\n"));

    TString GetOutput() const { return GetWrittenText(); }
};

// Writes a UTF-8 file when closed.
class XMLFileFormatter : public XMLFormatter
{
public:
    explicit XMLFileFormatter(
        const TPath &path, const TString &indent = TString(u"  "), const TString &newline = TString(u"\n"));
    // Closes what is open and writes the file once; a failure raises a CorvaneException.
    void Close();
    // Closes when Close was not called; a failure is logged.
    ~XMLFileFormatter() override;

private:
    TPath m_path;
    bool m_closed = false;
};

// Writes what was formatted into the log when it goes (one log entry, the name first).
class XMLLogFormatter : public XMLFormatter
{
public:
    explicit XMLLogFormatter(const TString &name, TLog::Severity severity = TLog::Information);
    ~XMLLogFormatter() override;

private:
    TString m_name;
    TLog::Severity m_severity;
};
