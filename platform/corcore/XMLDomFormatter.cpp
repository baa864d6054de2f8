/*
 * Builds a document tree from the same kind of calls that write XML text. The last entry of m_open
 * is the element that receives the next child or text, and the root stays at the bottom of the
 * list. The list points into the tree, so an element still open must not be removed through
 * GetDOM. Names and texts are not checked here but when GetOutput formats the tree.
 */
#include "platform/corcore/XMLDomFormatter.h"

#include "platform/corcore/XMLFormatter.h"
#include "platform/corsys/CorvaneException.h"

XMLDomFormatter::XMLDomFormatter() : m_open{&m_document.GetRoot()}
{ }

void XMLDomFormatter::OpenElement(const TString &name, const AttributeList &attributes)
{
    DOMElement *element = m_open.back()->AddNewChild(name);
    element->SetAttributeList(attributes);
    m_open.push_back(element);
}

void XMLDomFormatter::CloseElement()
{
    // The root was not opened by a caller, so it must not be closed by one.
    COR_CHECK(m_open.size() > 1);
    m_open.pop_back();
}

void XMLDomFormatter::OutputTag(const TString &name, const AttributeList &attributes)
{
    m_open.back()->AddNewChild(name)->SetAttributeList(attributes);
}

void XMLDomFormatter::OutputContentTag(const TString &name, const AttributeList &attributes, const TString &content)
{
    DOMElement *element = m_open.back()->AddNewChild(name);
    element->SetAttributeList(attributes);
    element->SetText(content);
}

void XMLDomFormatter::OutputText(const TString &text)
{
    m_open.back()->AppendText(text);
}

void XMLDomFormatter::OutputDOMElement(const DOMElement &element)
{
    m_open.back()->AdoptChild(element.Clone());
}

TString XMLDomFormatter::GetOutput(bool writeHeader, const TString &indent, const TString &newline) const
{
    XMLStringFormatter formatter(indent, newline);
    XMLFormatter::FormatDOM(formatter, m_document, writeHeader, true);
    return formatter.GetOutput();
}
