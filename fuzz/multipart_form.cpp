#include "fuzz/FuzzTarget.h"

#include "tests/support/MultipartForm.h"

// Test support, no parser of outside input: the form parser of the loopback data-server front the
// tests post to (tests/support), fuzzed so that a test never fails on the front itself. A form
// body as the front receives it: the content type, a NUL, the body. Beyond "no crash": the limits
// hold, every part is named, and writing the parts and reading them back gives the same parts.
COR_FUZZ_TARGET(multipart_form)
{
    const std::vector<std::string_view> pieces = CorFuzz::SplitAtNul(data, size);
    if (pieces.size() < 2)
        return;
    CorTest::MultipartLimits limits;
    limits.maxParts = 8;
    limits.maxPartBytes = 4096;
    limits.maxHeaderBytes = 512;
    std::vector<CorTest::MultipartPart> parts;
    try {
        parts = CorTest::ParseMultipartForm(pieces[0], pieces[1], limits);
    } catch (const CorTest::MultipartFormError &) {
        return;
    }
    CorFuzz::Check(parts.size() <= limits.maxParts, "more parts than allowed");
    for (const CorTest::MultipartPart &part : parts) {
        CorFuzz::Check(!part.name.empty(), "a part has no name");
        CorFuzz::Check(part.data.size() <= limits.maxPartBytes, "a part is larger than allowed");
        CorFuzz::Check(pieces[1].find(part.data) != std::string_view::npos, "a part's data is not in the body");
    }
    const auto [body, contentType] = CorTest::WriteMultipartForm(parts);
    CorTest::MultipartLimits unlimited;
    unlimited.maxHeaderBytes = 1u << 20;
    const std::vector<CorTest::MultipartPart> again = CorTest::ParseMultipartForm(contentType, body, unlimited);
    CorFuzz::Check(again.size() == parts.size(), "the written form has another number of parts");
    for (std::size_t index = 0; index < parts.size(); ++index) {
        CorFuzz::Check(again[index].name == parts[index].name && again[index].fileName == parts[index].fileName &&
                again[index].contentType == parts[index].contentType && again[index].data == parts[index].data,
            "a part does not read back as written");
    }
}
