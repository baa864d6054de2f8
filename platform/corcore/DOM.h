#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QString;

// One element of a parsed XML document. An element owns its children; its text is the character
// data directly inside it (whitespace between child elements is not kept). Attributes keep their
// document order. Errors and warnings may be attached by the parsers that read the element.
class DOMElement
{
public:
    using AttributeMap = std::unordered_map<TString, TString>;
    using AttributeList = std::vector<std::pair<TString, TString>>;

    // GetElement without a depth limit.
    static constexpr int kAnyDepth = -1;

    explicit DOMElement(TString name, DOMElement *parent = nullptr);
    DOMElement(const DOMElement &) = delete;
    DOMElement &operator=(const DOMElement &) = delete;
    ~DOMElement();

    const TString &GetName() const { return m_name; }
    DOMElement *GetParent() const { return m_parent; }

    const TString &GetText() const { return m_text; }
    void SetText(const TString &text) { m_text = text; }
    void AppendText(std::u16string_view text) { m_text.append(text); }

    bool HasAttribute(const TString &name) const;
    // The attribute's value, or the fallback when the element has no such attribute.
    TString GetAttribute(const TString &name, const TString &fallback = TString()) const;
    bool TryGetAttribute(const TString &name, TString &value) const;
    // Reads the attribute as a 32-bit integer; false (value unchanged) when absent or not a number.
    bool GetInt(const TString &name, int &value) const;
    // A copy of all attributes.
    AttributeMap GetAttributes() const;
    const AttributeList &GetAttributeList() const { return m_attributes; }

    // Replaces the value, or appends the attribute when the element does not have it yet.
    void SetAttribute(const TString &name, const TString &value);
    // Replaces all attributes; names are kept in sorted order so that the written form is stable.
    void SetAttributes(const AttributeMap &attributes);
    void SetAttributeList(const AttributeList &attributes);
    bool RemoveAttribute(const TString &name);
    void ClearAttributes() { m_attributes.clear(); }

    std::size_t GetChildCount() const { return m_children.size(); }
    DOMElement *GetChildAt(std::size_t index) const;
    // The first child element with that name, or null.
    DOMElement *GetChild(const TString &name) const;
    // The first child element with that name; raises CorvaneException when there is none.
    DOMElement &GetRequiredChild(const TString &name) const;
    std::vector<DOMElement *> GetChildren() const;
    std::vector<DOMElement *> GetChildren(const TString &name) const;

    // The first element below this one (not this one) with that name, in document order, at most
    // maxDepth levels down (1: children only). A non-empty namespace URI must be the one the
    // element's prefix is bound to by an xmlns attribute of it or an ancestor; a non-empty prefix
    // must be the element's prefix.
    DOMElement *GetElement(const TString &name, int maxDepth = kAnyDepth, const TString &namespaceURI = TString(),
        const TString &prefix = TString()) const;

    // Appends a new child, or inserts it before the given child of this element.
    DOMElement *AddNewChild(const TString &name, const DOMElement *before = nullptr);
    // Takes over a detached element as the last child.
    DOMElement *AdoptChild(std::unique_ptr<DOMElement> child);
    bool RemoveChild(const DOMElement *child);
    // Removes every child, or every child with that name; answers how many went.
    std::size_t RemoveChildren();
    std::size_t RemoveChildren(const TString &name);
    // A deep copy (name, attributes, text and children; not the errors) without a parent.
    std::unique_ptr<DOMElement> Clone() const;

    void AddError(const TString &message) { m_errors.push_back(message); }
    void AddWarning(const TString &message) { m_warnings.push_back(message); }
    bool HasErrors() const { return !m_errors.empty(); }
    bool HasWarnings() const { return !m_warnings.empty(); }
    const std::vector<TString> &GetErrors() const { return m_errors; }
    const std::vector<TString> &GetWarnings() const { return m_warnings; }

private:
    AttributeList::const_iterator FindAttribute(const TString &name) const;
    TString ResolveNamespace(const TString &prefix) const;
    bool MatchesName(const TString &name, const TString &namespaceURI, const TString &prefix) const;

    TString m_name;
    DOMElement *m_parent;
    TString m_text;
    AttributeList m_attributes;
    std::vector<std::unique_ptr<DOMElement>> m_children;
    std::vector<TString> m_errors;
    std::vector<TString> m_warnings;
};

// A parsed XML document. The root is a nameless document node whose child is the document element.
//
// Parsing never throws: what is wrong with the input is collected as errors, the tree is left
// empty, and the caller decides what an error means. Input comes from outside (service answers,
// data source files), so a document type declaration is refused (no entity is ever declared,
// expanded or loaded), and the input size, element depth and node count are bounded; each refusal
// is a parser error that names what was refused.
class DOM
{
public:
    // Larger inputs are refused before anything is read or allocated (bytes, or UTF-16 units for text).
    static constexpr std::size_t kMaxDocumentSize = 32u * 1024u * 1024u;
    // Deeper nesting is refused; our documents stay far below it, and it bounds the work of the
    // recursive readers and writers.
    static constexpr int kMaxElementDepth = 64;
    // Elements plus attributes: bounds the memory a tree may take for one input.
    static constexpr std::size_t kMaxNodeCount = 1000000;
    // The stream reader checks attribute names pairwise, so their number per element is bounded
    // too; our documents use a few dozen.
    static constexpr std::size_t kMaxAttributesPerElement = 256;

    DOM();
    DOM(const DOM &) = delete;
    DOM &operator=(const DOM &) = delete;
    DOM(DOM &&) noexcept;
    DOM &operator=(DOM &&) noexcept;
    ~DOM();

    // Each parse replaces the document and its errors; answers !HasErrors(). The source name, when
    // given, prefixes the error messages.
    bool SetFromXMLString(const TString &text, const TString &sourceName = TString());
    bool SetFromXMLBytes(std::string_view bytes, const TString &sourceName = TString());
    bool SetFromXMLBytes(const std::vector<std::uint8_t> &bytes, const TString &sourceName = TString());
    bool SetFromXMLFile(const TPath &path);

    // Path renames of an unpacked archive (stored path to unpacked path) for the readers of the
    // document's file references.
    void SetPathRenames(const std::map<TString, TString> &renames) { m_pathRenames = renames; }
    const std::map<TString, TString> &GetPathRenames() const { return m_pathRenames; }
    // The unpacked path for a stored one, or the path itself when it was not renamed.
    TString ApplyPathRenames(const TString &path) const;

    DOMElement &GetRoot() { return *m_root; }
    const DOMElement &GetRoot() const { return *m_root; }
    // The document element, or null for an empty document.
    DOMElement *GetDocumentElement() const;
    // The first element of the document with that name, in document order, or null.
    DOMElement *GetElement(const TString &name) const;

    bool HasErrors() const { return !m_errors.empty(); }
    bool HasWarnings() const { return !m_warnings.empty(); }
    const std::vector<TString> &GetErrors() const { return m_errors; }
    const std::vector<TString> &GetWarnings() const { return m_warnings; }
    // All messages joined by line feeds.
    TString GetConcatenatedErrors() const;
    TString GetConcatenatedWarnings() const;
    void AddError(const TString &message) { m_errors.push_back(message); }
    void AddWarning(const TString &message) { m_warnings.push_back(message); }

    // An empty document without errors.
    void Clear();

private:
    bool Parse(const QString &text, const TString &sourceName);
    void Reset();
    void Fail(const TString &sourceName, const TString &message);

    std::unique_ptr<DOMElement> m_root;
    std::vector<TString> m_errors;
    std::vector<TString> m_warnings;
    std::map<TString, TString> m_pathRenames;
};
