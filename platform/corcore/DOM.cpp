/*
 * Loads XML into a tree of DOMElement nodes and offers lookup and editing on it. A document passes
 * through stages that can each refuse it: the size limit, decoding of bytes, a search for
 * characters XML cannot carry, a lexical scan of the markup, and Qt's stream reader, whose tokens
 * become nodes below an unnamed document node. Refusals are kept as messages, and a failed load
 * leaves an empty tree. An element owns its children and points back to its parent; searching,
 * cloning and destroying use explicit stacks, so deep nesting does not use up the call stack.
 */
#include "platform/corcore/DOM.h"

#include "platform/corcore/XMLCharacters.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// A DTD may declare thousands of entities; the error list names the first few.
constexpr std::size_t kMaxListedEntities = 8;

TString FromQStringRef(const QStringRef &text)
{
    return TString(reinterpret_cast<const char16_t *>(text.unicode()), static_cast<std::size_t>(text.size()));
}

// Tests for exactly the four characters XML counts as white space; a no-break space is content.
// The empty text answers true.
bool IsWhitespaceOnly(const TString &text)
{
    return std::all_of(
        text.begin(), text.end(), [](char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r'; });
}

TString JoinLines(const std::vector<TString> &messages)
{
    TString joined;
    for (const TString &message : messages) {
        if (!joined.empty())
            joined.push_back(u'\n');
        joined.append(message);
    }
    return joined;
}

TString SizeRefusal(std::size_t size)
{
    return TFormatString(u"Document refused: its size of %1 exceeds the limit of %2")
        .arg(static_cast<unsigned long long>(size))
        .arg(static_cast<unsigned long long>(DOM::kMaxDocumentSize));
}

// Compares in place, without copying the rest of the text at each '<' of a long document. The
// position must not lie beyond the end.
bool StartsWith(const QString &text, int position, const char *markup)
{
    return QStringRef(&text, position, text.size() - position).startsWith(QLatin1String(markup));
}

// A missing terminator answers the end of the text, which ends the scan in CheckMarkup and leaves
// the unclosed construct for the stream reader to report.
int SkipPast(const QString &text, int position, const char *terminator)
{
    const int found = text.indexOf(QLatin1String(terminator), position);
    return found < 0 ? text.size() : found + static_cast<int>(qstrlen(terminator));
}

// Names what a document type declaration would have brought in: its external DTD and its entities.
// The declaration is never given to the stream reader, which would read the whole internal subset
// first (its attribute-list declarations cost quadratic time); nothing of it is expanded or loaded.
std::vector<TString> DescribeRefusedDTD(const QString &text, int position)
{
    // Group 1 is the document type's name, 3 the system id after SYSTEM, 5 the public id and 7 the
    // system id after it. Groups 2, 4 and 6 hold the opening quotes, which the back references
    // match again, so an id may contain the other kind of quote.
    static const QRegularExpression doctype(QStringLiteral(
        "<!DOCTYPE\\s+([^\\s\\[>]*)(?:\\s+(?:SYSTEM\\s+([\"'])(.*?)\\2|PUBLIC\\s+([\"'])(.*?)\\4(?:\\s+([\"'])(.*?)\\6)?))?"));
    // Group 1 is the '%' of a parameter entity, 2 the name and 4 the first quoted id after SYSTEM
    // or PUBLIC. For an entity with a literal value, group 4 stays empty.
    static const QRegularExpression entity(
        QStringLiteral("<!ENTITY\\s+(%\\s+)?([^\\s>]+)\\s+(?:(?:SYSTEM|PUBLIC)\\s+([\"'])([^\"']*)\\3)?"));
    // The anchored option ties the match to this position; otherwise the search could move on to a
    // similar text further down.
    const QRegularExpressionMatch declaration =
        doctype.match(text, position, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    std::vector<TString> messages;
    // Added even when the pattern does not match and the name is empty: the caller takes an empty
    // list as acceptance, so a malformed declaration must still produce a message.
    messages.push_back(TFormatString(u"DTD refused: the document type declaration '%1' is not allowed")
                           .arg(TString::fromQString(declaration.captured(1))));
    // The system id is preferred because it says where the DTD would come from; the public id is
    // named only when no system id was found.
    const QString externalId = !declaration.captured(3).isEmpty() ? declaration.captured(3)
        : !declaration.captured(7).isEmpty()                      ? declaration.captured(7)
                                                                  : declaration.captured(5);
    if (!externalId.isEmpty())
        messages.push_back(TFormatString(u"External entity refused: the external DTD '%1' was not loaded")
                               .arg(TString::fromQString(externalId)));
    std::size_t count = 0;
    QRegularExpressionMatchIterator entities = entity.globalMatch(text, position);
    while (entities.hasNext()) {
        const QRegularExpressionMatch match = entities.next();
        // The loop goes on counting past the limit for the closing message: ten declarations give
        // eight entries and "2 more".
        if (count++ >= kMaxListedEntities)
            continue;
        const TString name = TString::fromQString(
            match.captured(1).isEmpty() ? match.captured(2) : QStringLiteral("%") + match.captured(2));
        if (match.capturedLength(4) > 0)
            messages.push_back(TFormatString(u"External entity refused: entity '%1' ('%2') was not loaded")
                                   .arg(name)
                                   .arg(TString::fromQString(match.captured(4))));
        else
            messages.push_back(TFormatString(u"Entity declaration refused: entity '%1' was not expanded").arg(name));
    }
    if (count > kMaxListedEntities)
        messages.push_back(TFormatString(u"Entity declarations refused: %1 more")
                               .arg(static_cast<unsigned long long>(count - kMaxListedEntities)));
    return messages;
}

// A lexical pass over the whole text before the stream reader sees it. The reader compares each
// attribute of a start tag with all before it, so a tag with very many attributes would cost
// quadratic time before any token reaches us; this pass counts them first (one '=' outside quotes
// each). It also refuses a document type declaration before the reader reads it. Answers the
// refusals, or nothing.
std::vector<TString> CheckMarkup(const QString &text)
{
    int position = 0;
    const int size = text.size();
    while (position < size) {
        position = text.indexOf(QLatin1Char('<'), position);
        if (position < 0)
            return {};
        // Comments, CDATA sections and processing instructions are stepped over whole, since a
        // '<', '=' or quote inside them is not markup. These tests and the one for DOCTYPE must
        // come before the general "<!" test, which would end the scan.
        if (StartsWith(text, position, "<!--")) {
            // The search starts behind the opening mark, so the dashes of "<!-->" do not also
            // count as the end of the comment.
            position = SkipPast(text, position + 4, "-->");
            continue;
        }
        if (StartsWith(text, position, "<![CDATA[")) {
            position = SkipPast(text, position + 9, "]]>");
            continue;
        }
        if (StartsWith(text, position, "<?")) {
            position = SkipPast(text, position + 2, "?>");
            continue;
        }
        if (StartsWith(text, position, "<!DOCTYPE"))
            return DescribeRefusedDTD(text, position);
        // Any other declaration is malformed, and the reader stops there.
        if (StartsWith(text, position, "<!"))
            return {};
        if (StartsWith(text, position, "</")) {
            position = SkipPast(text, position + 2, ">");
            continue;
        }
        std::size_t attributes = 0;
        QChar quote;
        // Runs to the tag's closing '>' and leaves the position there; the outer loop looks for
        // the next '<' from that point. A '>' or '=' inside quotes belongs to a value, as in
        // a="x>y=z", which counts as one attribute.
        for (++position; position < size; ++position) {
            const QChar ch = text.at(position);
            // A null QChar means that the scan is outside quotes; otherwise it holds the quote
            // that opened the value, and only the same one closes it.
            if (!quote.isNull()) {
                if (ch == quote)
                    quote = QChar();
            } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
                quote = ch;
            } else if (ch == QLatin1Char('=')) {
                // Exactly kMaxAttributesPerElement attributes still pass.
                if (++attributes > DOM::kMaxAttributesPerElement)
                    return {TFormatString(u"Document refused: an element has more than %1 attributes")
                                .arg(static_cast<unsigned long long>(DOM::kMaxAttributesPerElement))};
            } else if (ch == QLatin1Char('>')) {
                break;
            }
        }
    }
    return {};
}

// Decodes the bytes as the stream reader would (byte order mark, else the encoding of the XML
// declaration, else UTF-8), so that the text checks see what the reader will read. Answers the
// error, or an empty text.
TString DecodeDocument(std::string_view bytes, QString &text)
{
    // Wraps the caller's bytes without copying them, so they must stay alive until the conversion
    // below is done. SetFromXMLBytes has applied the size limit before this cast to int.
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
    QTextCodec *codec = QTextCodec::codecForUtfText(data, nullptr);
    // Without a byte order mark, UTF-16 shows by the zero byte beside the leading '<': after it in
    // little-endian, before it in big-endian order.
    if (!codec && data.size() >= 2 && data[0] == '<' && data[1] == '\0')
        codec = QTextCodec::codecForName("UTF-16LE");
    if (!codec && data.size() >= 2 && data[0] == '\0' && data[1] == '<')
        codec = QTextCodec::codecForName("UTF-16BE");
    if (!codec && data.startsWith("<?xml")) {
        const int end = data.indexOf("?>");
        static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
        // Only the declaration itself is searched. If it is not closed, the searched text is
        // empty, so an "encoding=" further down in the document cannot choose the codec.
        const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(data.left(end < 0 ? 0 : end)));
        if (match.hasMatch()) {
            codec = QTextCodec::codecForName(match.captured(1).toLatin1());
            if (!codec)
                return TFormatString(u"The encoding '%1' is not supported")
                    .arg(TString::fromQString(match.captured(1)));
        }
    }
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    // The state counts bytes that do not decode, which would otherwise turn into replacement
    // characters unnoticed. A document cut off inside a multi-byte character shows up in
    // remainingChars.
    text = codec->toUnicode(data.constData(), data.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return TFormatString(u"The document is not correctly encoded as %1")
            .arg(TString::fromQString(QString::fromLatin1(codec->name())));
    return TString();
}

// Empty when the name may stand in a document; otherwise the refusal naming its character.
TString RefuseName(const TString &name, const QXmlStreamReader &reader)
{
    const std::size_t position = XMLCharacters::FindInvalidInName(name);
    if (position == std::u16string_view::npos)
        return TString();
    // A position at the end of the name is reported as U+0000, since there is no character to read
    // there.
    return TFormatString(u"Document refused: a name at line %1 holds the character U+%2, which XML names cannot carry")
        .arg(static_cast<long long>(reader.lineNumber()))
        .arg(static_cast<unsigned>(position < name.size() ? name[position] : 0), 4, 16, u'0');
}

// Builds the tree below the document node from the reader's tokens; answers the errors.
std::vector<TString> BuildTree(QXmlStreamReader &reader, DOMElement &root)
{
    // With namespace processing off, names keep their prefixes and the xmlns declarations arrive
    // as ordinary attributes, which is where ResolveNamespace looks for them.
    reader.setNamespaceProcessing(false);
    // Points to the innermost open element, or to the document node outside all elements; depth
    // counts the open elements. A start tag moves both down one level and an end tag moves them
    // back up.
    DOMElement *current = &root;
    int depth = 0;
    std::size_t nodeCount = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The document element is at depth 1, and kMaxElementDepth itself is still allowed.
            if (++depth > DOM::kMaxElementDepth)
                return {TFormatString(u"Document refused: elements nested deeper than %1 levels at line %2")
                            .arg(DOM::kMaxElementDepth)
                            .arg(static_cast<long long>(reader.lineNumber()))};
            const QXmlStreamAttributes attributes = reader.attributes();
            // Elements and attributes share one budget for the whole document, charged before this
            // element's attributes are copied.
            nodeCount += 1 + static_cast<std::size_t>(attributes.size());
            if (nodeCount > DOM::kMaxNodeCount)
                return {TFormatString(u"Document refused: more than %1 elements and attributes")
                            .arg(static_cast<unsigned long long>(DOM::kMaxNodeCount))};
            DOMElement::AttributeList list;
            list.reserve(static_cast<std::size_t>(attributes.size()));
            for (const QXmlStreamAttribute &attribute : attributes)
                list.emplace_back(FromQStringRef(attribute.qualifiedName()), FromQStringRef(attribute.value()));
            const TString name = FromQStringRef(reader.qualifiedName());
            // Qt's reader takes punctuation in names that no XML writer, ours included, would write.
            TString refusal = RefuseName(name, reader);
            for (auto attribute = list.begin(); refusal.empty() && attribute != list.end(); ++attribute)
                refusal = RefuseName(attribute->first, reader);
            if (!refusal.empty())
                return {refusal};
            current = current->AddNewChild(name);
            current->SetAttributeList(list);
            break;
        }
        // Blank text is cleared only when the element has children: an element holding nothing but
        // a blank keeps it, and so does mixed text with any other character.
        case QXmlStreamReader::EndElement:
            // Indentation between child elements is layout, not content.
            if (current->GetChildCount() > 0 && IsWhitespaceOnly(current->GetText()))
                current->SetText(TString());
            current = current->GetParent();
            --depth;
            break;
        // Text can arrive in several pieces, for example around a child element or a CDATA
        // section, so it is appended. Blanks outside the document element are dropped.
        case QXmlStreamReader::Characters:
            if (current != &root)
                current->AppendText(std::u16string_view(reinterpret_cast<const char16_t *>(reader.text().unicode()),
                    static_cast<std::size_t>(reader.text().size())));
            break;
        case QXmlStreamReader::DTD:
            // CheckMarkup refuses every declaration first; this stays as the last line of defence.
            return {TString(u"DTD refused: document type declarations are not allowed")};
        // Character references and XML's predefined entities do not come here; the reader delivers
        // them as Characters, already resolved.
        case QXmlStreamReader::EntityReference:
            return {
                TFormatString(u"Entity reference refused: '&%1;' was not resolved").arg(FromQStringRef(reader.name()))};
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        }
    }
    // An error also makes atEnd true, so the loop ends with a partly built tree, which Parse then
    // discards.
    if (reader.hasError())
        return {TFormatString(u"XML parse error at line %1, column %2: %3")
                    .arg(static_cast<long long>(reader.lineNumber()))
                    .arg(static_cast<long long>(reader.columnNumber()))
                    .arg(TString::fromQString(reader.errorString()))};
    return {};
}

} // namespace

DOMElement::DOMElement(TString name, DOMElement *parent) : m_name(std::move(name)), m_parent(parent)
{ }

DOMElement::~DOMElement()
{
    // Children are released bottom-up without recursion, so a tree built deep by code cannot
    // exhaust the stack when it goes.
    std::vector<std::unique_ptr<DOMElement>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<DOMElement> element = std::move(pending.back());
        pending.pop_back();
        // The children move to the list before their parent is destroyed at the end of this round.
        // The parent's own destructor then finds nothing left to release, so the calls do not nest
        // deeper with the tree.
        for (std::unique_ptr<DOMElement> &child : element->m_children)
            pending.push_back(std::move(child));
        element->m_children.clear();
    }
}

// Attributes are kept in a list to preserve their order, so a lookup scans them one by one.
DOMElement::AttributeList::const_iterator DOMElement::FindAttribute(const TString &name) const
{
    return std::find_if(m_attributes.begin(), m_attributes.end(),
        [&name](const std::pair<TString, TString> &attribute) { return attribute.first == name; });
}

bool DOMElement::HasAttribute(const TString &name) const
{
    return FindAttribute(name) != m_attributes.end();
}

TString DOMElement::GetAttribute(const TString &name, const TString &fallback) const
{
    const auto found = FindAttribute(name);
    return found == m_attributes.end() ? fallback : found->second;
}

bool DOMElement::TryGetAttribute(const TString &name, TString &value) const
{
    const auto found = FindAttribute(name);
    if (found == m_attributes.end())
        return false;
    value = found->second;
    return true;
}

// The value is written only on success, so a caller can preset a default. A missing attribute and
// one that is not a number both answer false.
bool DOMElement::GetInt(const TString &name, int &value) const
{
    const auto found = FindAttribute(name);
    if (found == m_attributes.end())
        return false;
    bool ok = false;
    const int parsed = found->second.toInt(&ok);
    if (!ok)
        return false;
    value = parsed;
    return true;
}

DOMElement::AttributeMap DOMElement::GetAttributes() const
{
    return AttributeMap(m_attributes.begin(), m_attributes.end());
}

void DOMElement::SetAttribute(const TString &name, const TString &value)
{
    const auto found = std::find_if(m_attributes.begin(), m_attributes.end(),
        [&name](const std::pair<TString, TString> &attribute) { return attribute.first == name; });
    if (found != m_attributes.end()) {
        // Replacing in place keeps the attribute's position; only new names go to the end.
        found->second = value;
        return;
    }
    m_attributes.emplace_back(name, value);
}

void DOMElement::SetAttributes(const AttributeMap &attributes)
{
    m_attributes.assign(attributes.begin(), attributes.end());
    // Sorting makes the order independent of how the map iterates, so equal sets of attributes
    // give equal lists.
    std::sort(m_attributes.begin(), m_attributes.end());
}

void DOMElement::SetAttributeList(const AttributeList &attributes)
{
    m_attributes.clear();
    m_attributes.reserve(attributes.size());
    // Remembers where each name was stored, which spares a scan of the list for each attribute.
    // For a repeated name the later value wins at the first one's position: a=1, b=2, a=3 becomes
    // a=3, b=2.
    std::unordered_map<TString, std::size_t> positions;
    for (const auto &attribute : attributes) {
        const auto [position, added] = positions.emplace(attribute.first, m_attributes.size());
        if (added)
            m_attributes.push_back(attribute);
        else
            m_attributes[position->second].second = attribute.second;
    }
}

bool DOMElement::RemoveAttribute(const TString &name)
{
    const auto found = FindAttribute(name);
    if (found == m_attributes.end())
        return false;
    m_attributes.erase(found);
    return true;
}

DOMElement *DOMElement::GetChildAt(std::size_t index) const
{
    // An index past the end gives null, which GetDocumentElement relies on for an empty document.
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

// Looks at direct children only and answers the first in document order; GetElement searches
// deeper levels.
DOMElement *DOMElement::GetChild(const TString &name) const
{
    for (const std::unique_ptr<DOMElement> &child : m_children) {
        if (child->m_name == name)
            return child.get();
    }
    return nullptr;
}

DOMElement &DOMElement::GetRequiredChild(const TString &name) const
{
    DOMElement *child = GetChild(name);
    if (!child)
        throw CorvaneException(
            TFormatString(u"The element '%1' has no required child element '%2'").arg(m_name).arg(name));
    return *child;
}

// The list is a snapshot of pointers the element still owns. Adding children does not invalidate
// them, but removing a child leaves its pointer dangling.
std::vector<DOMElement *> DOMElement::GetChildren() const
{
    std::vector<DOMElement *> children;
    children.reserve(m_children.size());
    for (const std::unique_ptr<DOMElement> &child : m_children)
        children.push_back(child.get());
    return children;
}

std::vector<DOMElement *> DOMElement::GetChildren(const TString &name) const
{
    std::vector<DOMElement *> children;
    for (const std::unique_ptr<DOMElement> &child : m_children) {
        if (child->m_name == name)
            children.push_back(child.get());
    }
    return children;
}

TString DOMElement::ResolveNamespace(const TString &prefix) const
{
    const TString declaration = prefix.empty() ? TString(u"xmlns") : TString(u"xmlns:") + prefix;
    // Starts at the element itself, so the nearest declaration wins over those further out. A
    // declaration with an empty value ends the search too and answers the empty text, as an
    // undeclared prefix does.
    for (const DOMElement *element = this; element; element = element->m_parent) {
        TString uri;
        if (element->TryGetAttribute(declaration, uri))
            return uri;
    }
    return TString();
}

// An element "x:row" matches the name "x:row", or "row" together with the prefix "x", but not
// "row" alone. With a namespace given, "row" matches under whatever prefix the document uses,
// provided that prefix resolves to the namespace; a prefix argument must then match as well.
bool DOMElement::MatchesName(const TString &name, const TString &namespaceURI, const TString &prefix) const
{
    const std::size_t colon = m_name.find(u':');
    const TString ownPrefix = colon == TString::npos ? TString() : TString(m_name.substr(0, colon));
    const TString localName = colon == TString::npos ? m_name : TString(m_name.substr(colon + 1));
    if (!prefix.empty() && ownPrefix != prefix)
        return false;
    if (namespaceURI.empty())
        return m_name == name || (!prefix.empty() && localName == name);
    return (localName == name || m_name == name) && ResolveNamespace(ownPrefix) == namespaceURI;
}

DOMElement *DOMElement::GetElement(
    const TString &name, int maxDepth, const TString &namespaceURI, const TString &prefix) const
{
    // Pre-order walk with an explicit stack: document order, and no recursion over outside input.
    std::vector<std::pair<const DOMElement *, int>> pending;
    // Pushed in reverse, so that the first child is on top of the stack and is visited first. The
    // element the search starts from is not tested itself.
    for (auto child = m_children.rbegin(); child != m_children.rend(); ++child)
        pending.emplace_back(child->get(), 1);
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        if (element->MatchesName(name, namespaceURI, prefix))
            return const_cast<DOMElement *>(element);
        // Direct children have depth 1, so a maxDepth of 1 looks at them alone. The match test
        // comes first, which means elements exactly at the limit are examined but not their
        // children.
        if (maxDepth != kAnyDepth && depth >= maxDepth)
            continue;
        for (auto child = element->m_children.rbegin(); child != element->m_children.rend(); ++child)
            pending.emplace_back(child->get(), depth + 1);
    }
    return nullptr;
}

DOMElement *DOMElement::AddNewChild(const TString &name, const DOMElement *before)
{
    auto child = std::make_unique<DOMElement>(name, this);
    DOMElement *added = child.get();
    // Appending is the common case (every parse): it must not scan the siblings.
    if (!before) {
        m_children.push_back(std::move(child));
        return added;
    }
    // If the given element is not a child of this one, the search ends at the end of the list and
    // the new child is appended.
    const auto position = std::find_if(m_children.begin(), m_children.end(),
        [before](const std::unique_ptr<DOMElement> &existing) { return existing.get() == before; });
    m_children.insert(position, std::move(child));
    return added;
}

DOMElement *DOMElement::AdoptChild(std::unique_ptr<DOMElement> child)
{
    COR_CHECK(child != nullptr);
    // An element that has a parent is already owned by that parent's list, so only the top of a
    // detached tree, such as a Clone, can be adopted.
    COR_CHECK(child->m_parent == nullptr);
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

bool DOMElement::RemoveChild(const DOMElement *child)
{
    const auto found = std::find_if(m_children.begin(), m_children.end(),
        [child](const std::unique_ptr<DOMElement> &existing) { return existing.get() == child; });
    if (found == m_children.end())
        return false;
    // Destroys the child with its whole subtree; pointers to anything in it are invalid
    // afterwards.
    m_children.erase(found);
    return true;
}

std::size_t DOMElement::RemoveChildren()
{
    const std::size_t removed = m_children.size();
    m_children.clear();
    return removed;
}

std::size_t DOMElement::RemoveChildren(const TString &name)
{
    const std::size_t before = m_children.size();
    // Drops the matching direct children, keeps the order of the rest and does not look into
    // deeper levels.
    m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                         [&name](const std::unique_ptr<DOMElement> &child) { return child->m_name == name; }),
        m_children.end());
    return before - m_children.size();
}

std::unique_ptr<DOMElement> DOMElement::Clone() const
{
    auto copy = std::make_unique<DOMElement>(m_name);
    // Each entry pairs a source element with its already created copy. All children of a copy are
    // added in one go, in document order, so the order in which the stack is worked off does not
    // change the result.
    std::vector<std::pair<const DOMElement *, DOMElement *>> pending{{this, copy.get()}};
    while (!pending.empty()) {
        const auto [source, target] = pending.back();
        pending.pop_back();
        target->m_text = source->m_text;
        target->m_attributes = source->m_attributes;
        for (const std::unique_ptr<DOMElement> &child : source->m_children)
            pending.emplace_back(child.get(), target->AddNewChild(child->m_name));
    }
    // The copy has no parent, even when taken from the middle of a tree, and so is ready for
    // AdoptChild.
    return copy;
}

DOM::DOM() : m_root(std::make_unique<DOMElement>(TString()))
{ }

// Moving takes the document node along; the moved-from DOM has none until it is reset, loaded or
// assigned again.
DOM::DOM(DOM &&) noexcept = default;
DOM &DOM::operator=(DOM &&) noexcept = default;
DOM::~DOM() = default;

// Replaces the tree and drops the messages, so element pointers from an earlier load become
// invalid. The path renames are kept.
void DOM::Reset()
{
    m_root = std::make_unique<DOMElement>(TString());
    m_errors.clear();
    m_warnings.clear();
}

void DOM::Clear()
{
    Reset();
}

void DOM::Fail(const TString &sourceName, const TString &message)
{
    m_errors.push_back(sourceName.empty() ? message : sourceName + u": " + message);
}

// The loading methods reset the DOM before they call this, so the tree is empty at the start and
// the errors belong to this document alone.
bool DOM::Parse(const QString &text, const TString &sourceName)
{
    // Qt's reader lets control characters and NULs through in names and values; a tree holding
    // them could not be written again.
    const std::size_t invalid =
        XMLCharacters::FindInvalid(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), text.size()));
    if (invalid != std::u16string_view::npos) {
        Fail(sourceName,
            TFormatString(u"Document refused: it holds the character U+%1, which XML cannot carry, at %2")
                .arg(static_cast<unsigned>(text.at(static_cast<int>(invalid)).unicode()), 4, 16, u'0')
                .arg(static_cast<unsigned long long>(invalid)));
        return false;
    }
    const std::vector<TString> refusals = CheckMarkup(text);
    for (const TString &refusal : refusals)
        Fail(sourceName, refusal);
    if (!refusals.empty())
        return false;
    QXmlStreamReader reader(text);
    for (const TString &error : BuildTree(reader, *m_root))
        Fail(sourceName, error);
    // Removes what was built before the error, so callers do not see half a document.
    if (HasErrors())
        m_root = std::make_unique<DOMElement>(TString());
    return !HasErrors();
}

bool DOM::SetFromXMLString(const TString &text, const TString &sourceName)
{
    Reset();
    // The limit counts UTF-16 units here but bytes in SetFromXMLBytes. Checking first avoids
    // converting a text that would be refused anyway.
    if (text.size() > kMaxDocumentSize) {
        Fail(sourceName, SizeRefusal(text.size()));
        return false;
    }
    return Parse(text.toQString(), sourceName);
}

bool DOM::SetFromXMLBytes(std::string_view bytes, const TString &sourceName)
{
    Reset();
    if (bytes.size() > kMaxDocumentSize) {
        Fail(sourceName, SizeRefusal(bytes.size()));
        return false;
    }
    QString text;
    const TString decodingError = DecodeDocument(bytes, text);
    if (!decodingError.empty()) {
        Fail(sourceName, decodingError);
        return false;
    }
    return Parse(text, sourceName);
}

bool DOM::SetFromXMLBytes(const std::vector<std::uint8_t> &bytes, const TString &sourceName)
{
    return SetFromXMLBytes(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), sourceName);
}

bool DOM::SetFromXMLFile(const TPath &path)
{
    Reset();
    QFile file(path.String().toQString());
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(path.String(), TFormatString(u"Cannot open the file: %1").arg(TString::fromQString(file.errorString())));
        return false;
    }
    // Read one byte past the limit rather than trusting the reported size, which a pipe or a
    // special file does not have.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxDocumentSize) + 1);
    // A failed read can still return the bytes it got before the error; without this test a
    // truncated file would be parsed as if it were complete.
    if (file.error() != QFileDevice::NoError) {
        Fail(path.String(), TFormatString(u"Cannot read the file: %1").arg(TString::fromQString(file.errorString())));
        return false;
    }
    if (static_cast<std::size_t>(bytes.size()) > kMaxDocumentSize) {
        // A pipe may report a size of 0, so the message names at least the number of bytes
        // actually read.
        Fail(path.String(),
            SizeRefusal(std::max(static_cast<std::size_t>(file.size()), static_cast<std::size_t>(bytes.size()))));
        return false;
    }
    return SetFromXMLBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), path.String());
}

TString DOM::ApplyPathRenames(const TString &path) const
{
    // Only an exact match of the whole path is renamed, and the result is not looked up again:
    // with a to b and b to c, "a" gives "b".
    const auto found = m_pathRenames.find(path);
    return found == m_pathRenames.end() ? path : found->second;
}

DOMElement *DOM::GetDocumentElement() const
{
    // The document node is only a container; the document element is its first child, and there is
    // none before a successful load.
    return m_root->GetChildAt(0);
}

DOMElement *DOM::GetElement(const TString &name) const
{
    return m_root->GetElement(name);
}

TString DOM::GetConcatenatedErrors() const
{
    return JoinLines(m_errors);
}

TString DOM::GetConcatenatedWarnings() const
{
    return JoinLines(m_warnings);
}
