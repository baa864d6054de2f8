/*
 * Writes a caught failure as an XML element that a peer can read. FormatException turns whatever
 * was thrown into a CorvaneException, and WriteElement writes its messages, then, for a data
 * source failure, the query and the data source, and for a federated one each failed connection by
 * calling itself. Text from outside passes through Writable first, because a single character that
 * XML forbids would make the answer unreadable, and connection attributes lose their passwords on
 * the way.
 */
#include "platform/cordoc/ExceptionFormatter.h"

#include "platform/corcore/XMLCharacters.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"

#include <utility>

namespace {

constexpr const char16_t *kTagConnections = u"connections";
constexpr const char16_t *kAttrQueryBytes = u"bytes";
// A refused query may be of any size (one larger than a document may be, for one): the answer
// quotes its start and says how long it was, so that the peer can still read the refusal.
constexpr std::size_t kQuotedQueryBytes = 4096;

std::size_t Utf8Bytes(char32_t codePoint)
{
    // An unpaired surrogate lies below 0x10000 and counts as three bytes.
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// The query's length in UTF-8 bytes and the length, in UTF-16 units, of its longest start of at
// most kQuotedQueryBytes bytes that ends between two characters.
std::pair<std::size_t, std::size_t> QuotedQueryLength(const TString &query)
{
    std::size_t bytes = 0;
    std::size_t quotedUnits = 0;
    for (std::size_t unit = 0; unit < query.size();) {
        const char16_t first = query[unit];
        // A high surrogate followed by a low one is a single character of two units and four
        // bytes; it must not be cut in half.
        const bool pair = first >= 0xD800 && first < 0xDC00 && unit + 1 < query.size() && query[unit + 1] >= 0xDC00 &&
            query[unit + 1] < 0xE000;
        bytes += pair ? 4 : Utf8Bytes(first);
        unit += pair ? 2 : 1;
        // bytes only grows, so quotedUnits stops at the last character that fits, while the loop
        // goes on to count the full length. After 4095 ASCII letters, a surrogate pair brings
        // bytes to 4099 and quotedUnits stays at 4095.
        if (bytes <= kQuotedQueryBytes)
            quotedUnits = unit;
    }
    return {bytes, quotedUnits};
}

// Replaces each character that XML cannot carry with U+FFFD, one unit for one, so the length stays
// the same.
TString Writable(const TString &text)
{
    TString writable = text;
    for (std::size_t from = 0; from < writable.size();) {
        const std::size_t found = XMLCharacters::FindInvalid(std::u16string_view(writable).substr(from));
        if (found == std::u16string_view::npos)
            break;
        // found counts from the start of the searched rest: with from at 3 and found at 2, unit 5
        // is replaced and the search goes on at 6.
        writable[from + found] = u'\uFFFD';
        from += found + 1;
    }
    return writable;
}

// The connection attributes that may be written: no secret, names XML can carry, in name order.
XMLFormatter::AttributeList WritableAttributes(const std::map<TString, TString> &attributes)
{
    const AttributeMap withoutSecrets =
        Protocol::GetConnectionPropertiesWithoutPassword(AttributeMap(attributes.begin(), attributes.end()));
    XMLFormatter::AttributeList writable;
    for (const auto &[name, value] : XMLFormatter::SortedAttributes(withoutSecrets)) {
        // A value can be repaired, but an attribute with an unusable name is left out altogether.
        if (XMLCharacters::FindInvalidInName(name) == std::u16string_view::npos)
            writable.emplace_back(name, Writable(value));
    }
    return writable;
}

} // namespace

// Meant for use inside a catch block; elsewhere there is no current exception, and the overload
// below writes its general element.
void ExceptionFormatter::FormatException(const TString &operation, const TString &context)
{
    FormatException(std::current_exception(), operation, context);
}

void ExceptionFormatter::FormatException(
    const std::exception_ptr &failure, const TString &operation, const TString &context)
{
    // Rethrowing a null pointer is undefined, so this case gets an element of the general type
    // without any details.
    if (!failure) {
        m_formatter.OutputTag(XMLTokens::tagException,
            {{XMLTokens::attrType, DataSourceExceptionTypes::GetTypeName(DataSourceExceptionTypes::kGeneral)},
                {XMLTokens::attrName, Writable(context)}, {XMLTokens::attrOperation, Writable(operation)}});
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const CorvaneException &exception) {
        WriteElement(exception, operation, context);
    } catch (const std::exception &exception) {
        WriteElement(CorvaneException(TString::fromUtf8(exception.what())), operation, context);
    } catch (...) {
        WriteElement(CorvaneException(TString(u"An unknown failure.")), operation, context);
    }
}

void ExceptionFormatter::WriteElement(const CorvaneException &failure, const TString &operation, const TString &context)
{
    const auto *dataSourceFailure = dynamic_cast<const DataSourceException *>(&failure);
    const int type = dataSourceFailure ? dataSourceFailure->GetType() : DataSourceExceptionTypes::kGeneral;
    XMLFormatter::AttributeList attributes{
        {XMLTokens::attrType, DataSourceExceptionTypes::GetTypeName(type)}, {XMLTokens::attrName, Writable(context)}};
    if (!operation.empty())
        attributes.emplace_back(XMLTokens::attrOperation, Writable(operation));
    XMLFormatter::Indenter exceptionElement(m_formatter, XMLTokens::tagException, attributes);
    {
        XMLFormatter::Indenter details(m_formatter, XMLTokens::tagDetails);
        for (const TString &message : failure.GetMessages())
            m_formatter.OutputContentTag(XMLTokens::tagDetail, Writable(message));
    }
    // Other failures have no query or connection to tell of and end with their messages.
    if (!dataSourceFailure)
        return;
    if (const TString &query = dataSourceFailure->GetQueryString(); !query.empty()) {
        const auto [bytes, quotedUnits] = QuotedQueryLength(query);
        // Only a shortened query carries the byte count, so its presence tells the reader that the
        // text was cut.
        if (quotedUnits == query.size())
            m_formatter.OutputContentTag(XMLTokens::tagQuery, Writable(query));
        else
            m_formatter.OutputContentTag(XMLTokens::tagQuery,
                {{kAttrQueryBytes, TString::number(static_cast<unsigned long long>(bytes))}},
                Writable(query.left(quotedUnits)));
    }
    WriteDataSource(*dataSourceFailure);

    // dynamic_cast gives null for a failure of a single data source, which is then complete.
    const auto *federated = dynamic_cast<const FederatedDataSourceException *>(dataSourceFailure);
    if (!federated)
        return;
    XMLFormatter::Indenter connections(m_formatter, kTagConnections);
    for (const auto &connectionFailure : federated->GetFailedConnectionsException()) {
        XMLFormatter::Indenter connection(
            m_formatter, XMLTokens::tagConnection, WritableAttributes(connectionFailure->GetAttributes()));
        // The empty operation leaves that attribute out of the nested elements, as the outer one
        // already names it. A connection's failure that is itself federated nests further in the
        // same way.
        WriteElement(*connectionFailure, TString(), context);
    }
}

// Writes the connection name even when it is empty, but the caption only when there is one.
void ExceptionFormatter::WriteDataSource(const DataSourceException &failure)
{
    XMLFormatter::AttributeList attributes{{XMLTokens::attrName, Writable(failure.GetConnectionName())}};
    if (!failure.GetDataSourceCaption().empty())
        attributes.emplace_back(XMLTokens::attrCaption, Writable(failure.GetDataSourceCaption()));
    for (auto &attribute : WritableAttributes(failure.GetAttributes())) {
        // The two above are the exception's own; an attribute of the same name does not repeat them.
        if (attribute.first != XMLTokens::attrName && attribute.first != XMLTokens::attrCaption)
            attributes.push_back(std::move(attribute));
    }
    m_formatter.OutputTag(XMLTokens::tagDatasource, attributes);
}
