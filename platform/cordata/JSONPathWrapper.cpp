#include "platform/cordata/JSONPathWrapper.h"

#include "platform/corsys/CorvaneException.h"

#include <boost/json.hpp>

#include <charconv>

namespace {

[[noreturn]] void ThrowBadPath(const TString &path, const TString &description)
{
    throw CorvaneException(description + u": the JSON path \"" + path + u"\" is not understood.");
}

} // namespace

JSONPathWrapper::JSONPathWrapper(const TString &path, bool required, const TString &description, bool singleValue)
    : m_path(path), m_required(required), m_description(description), m_singleValue(singleValue)
{
    const std::string text = path.toUtf8();
    std::size_t position = 0;
    const auto fail = [&]() { ThrowBadPath(path, description); };
    while (position < text.size()) {
        Step step;
        while (position < text.size() && text[position] != '.' && text[position] != '[')
            step.member.push_back(text[position++]);
        if (step.member.empty() && (position >= text.size() || text[position] != '['))
            fail();
        m_steps.push_back(step);
        while (position < text.size() && text[position] == '[') {
            Step selector;
            ++position;
            if (text.compare(position, 4, "?(@.") == 0) {
                position += 4;
                std::string member;
                while (position < text.size() && text[position] != '=')
                    member.push_back(text[position++]);
                if (member.empty() || text.compare(position, 2, "='") != 0)
                    fail();
                position += 2;
                std::string value;
                while (position < text.size() && text[position] != '\'') {
                    if (text[position] == '\\' && position + 1 < text.size())
                        ++position;
                    value.push_back(text[position++]);
                }
                if (text.compare(position, 3, "')]") != 0)
                    fail();
                position += 3;
                selector.filter = std::make_pair(member, value);
            } else {
                std::size_t index = 0;
                const char *first = text.data() + position;
                const char *last = text.data() + text.size();
                const auto [end, error] = std::from_chars(first, last, index);
                if (error != std::errc() || end == last || *end != ']')
                    fail();
                position = static_cast<std::size_t>(end - text.data()) + 1;
                selector.index = index;
            }
            m_steps.push_back(selector);
        }
        if (position < text.size()) {
            if (text[position] != '.' || position + 1 == text.size())
                fail();
            ++position;
        }
    }
    if (m_steps.empty())
        fail();
}

JSONPathWrapper::~JSONPathWrapper() = default;

std::optional<JsonPathOutputList> JSONPathWrapper::TryRead(const boost::json::value &root) const
{
    JsonPathOutputList current{&root};
    for (const Step &step : m_steps) {
        JsonPathOutputList next;
        for (const boost::json::value *value : current) {
            if (!step.member.empty()) {
                const auto takeMember = [&](const boost::json::value &holder) {
                    if (const boost::json::object *object = holder.if_object())
                        if (const boost::json::value *member = object->if_contains(step.member))
                            next.push_back(member);
                };
                if (const boost::json::array *array = value->if_array())
                    for (const boost::json::value &element : *array)
                        takeMember(element);
                else
                    takeMember(*value);
                continue;
            }
            const boost::json::array *array = value->if_array();
            if (!array)
                continue;
            if (step.index) {
                if (*step.index < array->size())
                    next.push_back(&(*array)[*step.index]);
                continue;
            }
            for (const boost::json::value &element : *array) {
                const boost::json::object *object = element.if_object();
                const boost::json::value *member = object ? object->if_contains(step.filter->first) : nullptr;
                if (member && member->is_string() && member->as_string() == step.filter->second)
                    next.push_back(&element);
            }
        }
        if (next.empty()) {
            if (m_required)
                throw CorvaneException(m_description + u": the reply has nothing at \"" + m_path + u"\".");
            return std::nullopt;
        }
        current = std::move(next);
    }
    if (m_singleValue || current.size() != 1 || !current.front()->is_array())
        return current;
    JsonPathOutputList elements;
    for (const boost::json::value &element : current.front()->as_array())
        elements.push_back(&element);
    return elements;
}

JsonPathOutputList JSONPathWrapper::Read(const boost::json::value &root) const
{
    std::optional<JsonPathOutputList> found = TryRead(root);
    return found ? std::move(*found) : JsonPathOutputList();
}

TString JSONPathWrapper::QuoteFilterText(const TString &text)
{
    TString quoted;
    for (const char16_t character : text) {
        if (character == u'\'' || character == u'\\')
            quoted.push_back(u'\\');
        quoted.push_back(character);
    }
    return quoted;
}
