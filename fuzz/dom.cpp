#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corsys/CorvaneException.h"

namespace {

// Iterative, so that a deep tree cannot exhaust the stack of the check itself.
bool SameTree(const DOMElement &left, const DOMElement &right)
{
    std::vector<std::pair<const DOMElement *, const DOMElement *>> pending{{&left, &right}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->GetName() != b->GetName() || a->GetText() != b->GetText() ||
            a->GetAttributeList() != b->GetAttributeList() || a->GetChildCount() != b->GetChildCount())
            return false;
        for (size_t childIndex = 0; childIndex < a->GetChildCount(); ++childIndex)
            pending.emplace_back(a->GetChildAt(childIndex), b->GetChildAt(childIndex));
    }
    return true;
}

} // namespace

// The DOM never throws on a parse; what it read, its writer writes so that it reads back the same.
COR_FUZZ_TARGET(dom)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)))
        return;
    if (!document.GetDocumentElement())
        return;
    // The compact form adds no whitespace between elements, so every text reads back as it was.
    XMLStringFormatter formatter{TString(), TString()};
    try {
        XMLFormatter::FormatDOM(formatter, document, true, true);
    } catch (const CorvaneException &error) {
        CorFuzz::Fail("a parsed document cannot be written: " + error.GetConcatenatedMessages().toUtf8());
    }
    const TString written = formatter.GetOutput();
    DOM reread;
    CorFuzz::Check(reread.SetFromXMLString(written), "the written document does not parse");
    CorFuzz::Check(SameTree(document.GetRoot(), reread.GetRoot()), "the written document reads back as another tree");
}
