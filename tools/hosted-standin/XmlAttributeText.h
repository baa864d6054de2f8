#pragma once

#include <string>

namespace CorStandin {

// Text for a single-quoted XML attribute of a hand-written document.
inline std::string XmlAttributeText(const std::string &text)
{
    std::string escaped;
    for (char character : text) {
        if (character == '&')
            escaped += "&amp;";
        else if (character == '\'')
            escaped += "&apos;";
        else if (character == '<')
            escaped += "&lt;";
        else
            escaped.push_back(character);
    }
    return escaped;
}

} // namespace CorStandin
