#pragma once

#include "platform/corsys/TString.h"

#include <boost/json/fwd.hpp>

#include <cstddef>
#include <optional>
#include <vector>

// What a path selects in a JSON value, in document order.
using JsonPathOutputList = std::vector<const boost::json::value *>;

// A path into JSON replies, in the small part of JSONPath that Google replies need: members
// joined by ".", an element by index ("f[2].v") and elements of an array by a member's text
// ("fields[?(@.name='a')]", a quote or backslash in the text written after a backslash). A member
// step on an array applies to each element; an array at the end gives its elements unless a single
// value is wanted.
class JSONPathWrapper
{
public:
    // A path that does not parse raises CorvaneException naming it and the description.
    JSONPathWrapper(const TString &path, bool required, const TString &description, bool singleValue);
    ~JSONPathWrapper();

    // The values, or none when a step finds nothing; with required, finding nothing raises
    // CorvaneException naming the description and the path.
    std::optional<JsonPathOutputList> TryRead(const boost::json::value &root) const;
    // TryRead, with nothing as an empty list.
    JsonPathOutputList Read(const boost::json::value &root) const;
    const TString &GetPath() const { return m_path; }

    // The text as a filter's quoted text: a quote and a backslash escaped.
    static TString QuoteFilterText(const TString &text);

private:
    struct Step
    {
        std::string member; // empty for a selector alone
        std::optional<std::size_t> index;
        std::optional<std::pair<std::string, std::string>> filter; // member, text
    };

    TString m_path;
    bool m_required;
    TString m_description;
    bool m_singleValue;
    std::vector<Step> m_steps;
};
