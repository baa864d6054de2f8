#pragma once

#include <boost/json/fwd.hpp>

#include <cstddef>
#include <string_view>

// The one bounded parse of JSON text from outside (service replies, files, pipe messages), shared by
// the platform's server connection and the sync core's JSON helper.
namespace CorJson {

// The largest JSON text read from outside. HTTP reply bodies are capped at the same size; the
// service's largest replies (data source lists of big sites) stay far below it.
constexpr std::size_t kMaxJsonTextBytes = 32u * 1024u * 1024u;
// Records nest a few levels; a deeper text is an attack or a fault.
constexpr int kMaxJsonDepth = 64;

// True, with the object moved out, only when the UTF-8 text is within the limits, parses (C and C++
// comments allowed) and is an object; otherwise the output is untouched.
bool TryParseBoundedObject(std::string_view utf8, boost::json::object &out);

} // namespace CorJson
