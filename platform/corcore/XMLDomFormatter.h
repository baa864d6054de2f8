#pragma once

#include "platform/corcore/DOM.h"

#include <vector>

// Writes elements into a document tree instead of a text, so that what was written can still be
// read or changed (a reduced copy of a data source document, for one) before it becomes text.
// GetOutput gives the text as XMLStringFormatter writes it, which refuses what XML cannot carry.
class XMLDomFormatter
{
public:
    using AttributeList = DOMElement::AttributeList;

    XMLDomFormatter();
    XMLDomFormatter(const XMLDomFormatter &) = delete;
    XMLDomFormatter &operator=(const XMLDomFormatter &) = delete;

    void OpenElement(const TString &name, const AttributeList &attributes = AttributeList());
    void CloseElement();
    void OutputTag(const TString &name, const AttributeList &attributes = AttributeList());
    void OutputContentTag(const TString &name, const AttributeList &attributes, const TString &content);
    void OutputText(const TString &text);
    // A copy of the element with everything below it.
    void OutputDOMElement(const DOMElement &element);
    int GetOpenElementCount() const { return static_cast<int>(m_open.size()) - 1; }

    const DOM &GetDOM() const { return m_document; }
    DOM &GetDOM() { return m_document; }
    // The document as text: the XML declaration when writeHeader is true, then everything written,
    // indented by the indent text per level. Elements still open are written as they stand.
    TString GetOutput(
        bool writeHeader = true, const TString &indent = TString(u"  "), const TString &newline = TString(u"\n")) const;

private:
    DOM m_document;
    std::vector<DOMElement *> m_open;
};
