/*
 * Reads and writes multipart/form-data bodies held whole in memory. Parsing takes the boundary
 * from the content type, then walks the body from delimiter to delimiter, reading a part's headers
 * before its data. A form error throws from wherever it is found, so a caller gets the whole list
 * of parts or none. Writing picks a boundary by searching the parts first, and escapes names in
 * the way the header reader undoes.
 */
#include "tests/support/MultipartForm.h"

#include <algorithm>
#include <cctype>

namespace CorTest {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::size_t kMaxBoundaryLength = 70; // RFC 2046

[[noreturn]] void Malformed(const std::string &what)
{
    throw MultipartFormError(MultipartFormError::Kind::Malformed, "malformed multipart body: " + what);
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F can have.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool IsBoundaryCharacter(char c)
{
    // The space at the end of the set is meant: a boundary may hold spaces inside, and
    // MultipartBoundary refuses one only as the last character.
    static constexpr std::string_view kPunctuation = "'()+_,-./:=? ";
    return std::isalnum(static_cast<unsigned char>(c)) || kPunctuation.find(c) != std::string_view::npos;
}

// The parameters after the first ";" of a header value: name (lower case) and value, a quoted
// value unescaped.
std::vector<std::pair<std::string, std::string>> HeaderParameters(std::string_view value)
{
    std::vector<std::pair<std::string, std::string>> parameters;
    // Without a ";" the search gives npos, the loop never runs and the list is empty.
    std::size_t position = value.find(';');
    while (position != std::string_view::npos && position < value.size()) {
        ++position;
        while (position < value.size() && (value[position] == ' ' || value[position] == '\t'))
            ++position;
        const std::size_t equals = value.find('=', position);
        // A trailing ";" leaves text without "=", which ends the list and keeps the parameters
        // read so far.
        if (equals == std::string_view::npos)
            break;
        std::string name = LowerAscii(TrimBlanks(value.substr(position, equals - position)));
        std::string text;
        position = equals + 1;
        // A quoted value is read character by character, so a ";" inside it does not end it:
        // form-data; name="a;b"; filename=x gives name a;b and filename x.
        if (position < value.size() && value[position] == '"') {
            ++position;
            bool closed = false;
            while (position < value.size()) {
                const char c = value[position++];
                // The character after a backslash is taken as it stands, so \" adds a quote
                // instead of closing the value.
                if (c == '\\' && position < value.size()) {
                    text += value[position++];
                    continue;
                }
                if (c == '"') {
                    closed = true;
                    break;
                }
                text += c;
            }
            if (!closed)
                Malformed("an unclosed quoted parameter");
            // Skips whatever follows the closing quote up to the next ";". With none left the
            // position becomes npos, which ends the outer loop.
            position = value.find(';', position);
        } else {
            const std::size_t end = value.find(';', position);
            text =
                std::string(TrimBlanks(value.substr(position, end == std::string_view::npos ? end : end - position)));
            position = end;
        }
        parameters.emplace_back(std::move(name), std::move(text));
    }
    return parameters;
}

// Names must be given in lower case, as HeaderParameters stores them. The first of several equal
// names wins. The result points into the vector, so it is valid only while that vector lives and
// is unchanged; null means not found.
const std::string *FindParameter(
    const std::vector<std::pair<std::string, std::string>> &parameters, std::string_view name)
{
    for (const auto &[parameterName, value] : parameters) {
        if (parameterName == name)
            return &value;
    }
    return nullptr;
}

// Puts a backslash before each quote and backslash, so a"b becomes "a\"b" and HeaderParameters
// gives back a"b.
std::string Quoted(const std::string &text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Takes the header block without the blank line that ends it. Headers other than the two handled
// here are skipped, but each line still needs a colon.
void ReadPartHeaders(std::string_view headers, MultipartPart &part)
{
    bool disposed = false;
    while (!headers.empty()) {
        const std::size_t end = headers.find(kLineBreak);
        const std::string_view line = headers.substr(0, end);
        // The last line has no line break after it, so a failed search empties the view and ends
        // the loop.
        headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + kLineBreak.size());
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            Malformed("a part header without a colon");
        const std::string name = LowerAscii(TrimBlanks(line.substr(0, colon)));
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (name == "content-type") {
            part.contentType = std::string(value);
            continue;
        }
        if (name != "content-disposition")
            continue;
        if (LowerAscii(TrimBlanks(value.substr(0, value.find(';')))) != "form-data")
            Malformed("a part that is not form-data");
        const auto parameters = HeaderParameters(value);
        const std::string *partName = FindParameter(parameters, "name");
        if (!partName || partName->empty())
            Malformed("a part without a name");
        part.name = *partName;
        // The file name is set whenever the parameter is there, even when empty, so filename=""
        // still marks a file part.
        if (const std::string *fileName = FindParameter(parameters, "filename"))
            part.fileName = *fileName;
        disposed = true;
    }
    if (!disposed)
        Malformed("a part without Content-Disposition");
}

} // namespace

std::string MultipartBoundary(std::string_view contentType)
{
    if (LowerAscii(TrimBlanks(contentType.substr(0, contentType.find(';')))) != "multipart/form-data")
        Malformed("the content type is not multipart/form-data");
    const auto parameters = HeaderParameters(contentType);
    const std::string *boundary = FindParameter(parameters, "boundary");
    // The test for empty must come before back(), which is undefined on an empty string.
    if (!boundary || boundary->empty() || boundary->size() > kMaxBoundaryLength || boundary->back() == ' ' ||
        !std::all_of(boundary->begin(), boundary->end(), IsBoundaryCharacter))
        Malformed("no valid boundary");
    return *boundary;
}

std::vector<MultipartPart> ParseMultipartForm(
    std::string_view contentType, std::string_view body, const MultipartLimits &limits)
{
    const std::string delimiter = "--" + MultipartBoundary(contentType);
    // The line break before a delimiter belongs to the delimiter and not to the data. Data that
    // ends in its own line break therefore keeps it.
    const std::string innerDelimiter = std::string(kLineBreak) + delimiter;
    // A preamble before the first delimiter is allowed and ignored.
    std::size_t position = 0;
    // A delimiter at the very start of the body has no line break before it, so the inner form
    // would not match there.
    if (body.substr(0, delimiter.size()) != delimiter) {
        position = body.find(innerDelimiter);
        if (position == std::string_view::npos)
            Malformed("no opening boundary");
        // Steps over the line break only, so that in both cases the position is at the delimiter's
        // first dash before its length is added.
        position += kLineBreak.size();
    }
    position += delimiter.size();
    std::vector<MultipartPart> parts;
    while (true) {
        // Two dashes after a delimiter close the form, and what follows them is ignored. This is
        // the only way out without an exception.
        if (body.substr(position, 2) == "--")
            return parts;
        if (body.substr(position, kLineBreak.size()) != kLineBreak)
            Malformed("a boundary not followed by a line break");
        position += kLineBreak.size();
        // Checked once another part is known to follow: with maxParts 64, a form of 64 parts
        // reaches its closing delimiter and returns, while the opening of a 65th throws.
        if (parts.size() == limits.maxParts)
            throw MultipartFormError(MultipartFormError::Kind::TooManyParts,
                "the form has more than " + std::to_string(limits.maxParts) + " parts");
        const std::size_t headerEnd = body.find("\r\n\r\n", position);
        if (headerEnd == std::string_view::npos)
            Malformed("a part header block that does not end");
        if (headerEnd - position > limits.maxHeaderBytes)
            Malformed("a part header block longer than " + std::to_string(limits.maxHeaderBytes) + " bytes");
        MultipartPart part;
        ReadPartHeaders(body.substr(position, headerEnd - position), part);
        position = headerEnd + 4;
        const std::size_t dataEnd = body.find(innerDelimiter, position);
        if (dataEnd == std::string_view::npos)
            Malformed("a part that does not end with the boundary");
        // The size is tested before the data is copied; a part of exactly maxPartBytes is
        // accepted. The name comes from the body, so the message holds no more than its first 64
        // bytes.
        if (dataEnd - position > limits.maxPartBytes)
            throw MultipartFormError(MultipartFormError::Kind::PartTooLarge,
                "the part \"" + part.name.substr(0, 64) + "\" is larger than " + std::to_string(limits.maxPartBytes) +
                    " bytes");
        part.data = std::string(body.substr(position, dataEnd - position));
        parts.push_back(std::move(part));
        // Leaves the position just after a delimiter, the state in which each turn of the loop
        // starts.
        position = dataEnd + innerDelimiter.size();
    }
}

std::pair<std::string, std::string> WriteMultipartForm(const std::vector<MultipartPart> &parts)
{
    std::string boundary = "cor-form-boundary";
    // Searches the texts that go into the body, because a boundary found in the data would end the
    // part early when read back.
    const auto occurs = [&parts](const std::string &candidate) {
        return std::any_of(parts.begin(), parts.end(), [&candidate](const MultipartPart &part) {
            return part.data.find(candidate) != std::string::npos || part.name.find(candidate) != std::string::npos ||
                (part.fileName && part.fileName->find(candidate) != std::string::npos) ||
                part.contentType.find(candidate) != std::string::npos;
        });
    };
    // Tries cor-form-boundary, then cor-form-boundary-0, cor-form-boundary-1 and so on until one
    // occurs nowhere.
    for (unsigned attempt = 0; occurs(boundary); ++attempt)
        boundary = "cor-form-boundary-" + std::to_string(attempt);
    std::string body;
    for (const MultipartPart &part : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + Quoted(part.name);
        if (part.fileName)
            body += "; filename=" + Quoted(*part.fileName);
        body += "\r\n";
        if (!part.contentType.empty())
            body += "Content-Type: " + part.contentType + "\r\n";
        // The first line break makes the blank line that ends the headers. The last one belongs to
        // the next delimiter, so the parser leaves it out of the data.
        body += "\r\n" + part.data + "\r\n";
    }
    // With no parts the body is this closing delimiter alone, which ParseMultipartForm reads as an
    // empty list.
    body += "--" + boundary + "--\r\n";
    return {std::move(body), "multipart/form-data; boundary=" + boundary};
}

} // namespace CorTest
