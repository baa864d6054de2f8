#pragma once

#include "platform/corquery/QueryExpression.h"
#include "platform/corquery/QueryTuples.h"

class CorvaneException;
class DOM;
class DOMElement;
class XMLFormatter;

// The parts that query-function and logical-query documents share: expressions, bindings, sort
// keys, rows given inline and the checks of what a document must hold. Every refusal is a
// DataSourceException of type 14 whose text begins "Invalid Query".
namespace QueryXML {

inline constexpr const char16_t *attrType = u"type";
inline constexpr const char16_t *attrName = u"name";
inline constexpr const char16_t *attrValue = u"value";
inline constexpr const char16_t *attrKind = u"kind";
inline constexpr const char16_t *attrAscending = u"ascending";
inline constexpr const char16_t *attrCount = u"count";
inline constexpr const char16_t *attrJoin = u"join";
inline constexpr const char16_t *attrText = u"text";
inline constexpr const char16_t *attrPrecision = u"precision";
inline constexpr const char16_t *attrScale = u"scale";
inline constexpr const char16_t *tagExpression = u"expression";
inline constexpr const char16_t *tagBinding = u"binding";
inline constexpr const char16_t *tagGroupBy = u"group-by";
inline constexpr const char16_t *tagMeasure = u"measure";
inline constexpr const char16_t *tagOrderBy = u"order-by";
inline constexpr const char16_t *tagCondition = u"condition";
inline constexpr const char16_t *tagPredicate = u"predicate";
inline constexpr const char16_t *tagTuples = u"tuples";
inline constexpr const char16_t *tagTuple = u"tuple";
inline constexpr const char16_t *tagValue = u"value";
inline constexpr const char16_t *tagTop0 = u"top0";
inline constexpr const char16_t *tagField = u"field";

[[noreturn]] void Refuse(const TString &what);
// The document element of the text, read into the document; a text that is not well-formed XML,
// or holds no element, is refused with the reader's errors stacked.
const DOMElement &ReadDocument(DOM &document, const TString &text);
// The attribute, or a refusal naming the element and the attribute.
TString RequiredAttribute(const DOMElement &element, const char16_t *name);
// The only child of that name, or a refusal.
const DOMElement &RequiredChild(const DOMElement &element, const char16_t *name);
uint64_t ReadCount(const DOMElement &element);
QueryJoinType ReadJoinType(const DOMElement &element);
TString JoinTypeName(QueryJoinType type);
// A name in QualifiedName's full form; an empty name is refused.
QualifiedName ReadName(const DOMElement &element, const char16_t *attribute);

void WriteExpression(XMLFormatter &formatter, const QueryExpression &expression);
QueryExpressionRef ReadExpression(const DOMElement &element);
// The expression child of a wrapper element (predicate, condition).
QueryExpressionRef ReadWrappedExpression(const DOMElement &wrapper);
void WriteWrappedExpression(XMLFormatter &formatter, const char16_t *tag, const QueryExpression &expression);

void WriteBindings(XMLFormatter &formatter, const char16_t *tag, const QueryBindings &bindings);
QueryBindings ReadBindings(const DOMElement &parent, const char16_t *tag);
void WriteOrderBys(XMLFormatter &formatter, const QueryOrderBys &orderBys);
QueryOrderBys ReadOrderBys(const DOMElement &parent);
std::vector<QueryExpressionRef> ReadConditions(const DOMElement &parent);

void WriteTuples(XMLFormatter &formatter, const QueryColumns &columns, const QueryRows &rows);
// Rows unlike their columns are refused.
void ReadTuples(const DOMElement &parent, QueryColumns &columns, QueryRows &rows);

// The kind, of those up to the last, whose name is the element's type; any other name is refused
// as an unknown one of what the noun names.
template<typename Kind>
Kind ReadKind(const DOMElement &element, Kind lastKind, TString (*nameOf)(Kind), const char16_t *noun)
{
    const TString type = RequiredAttribute(element, attrType);
    for (int kind = 0; kind <= static_cast<int>(lastKind); ++kind) {
        if (nameOf(static_cast<Kind>(kind)) == type)
            return static_cast<Kind>(kind);
    }
    Refuse(TString(u"unknown ") + noun + u" \"" + type + u"\".");
}

// The refusal of a query that a reader of the platform below (names, values, metadata records)
// refused; call it while that exception is handled.
[[noreturn]] void RefuseFrom(const CorvaneException &error);

} // namespace QueryXML
