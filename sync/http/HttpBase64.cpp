/*
 * Encodes bytes, or a text's UTF-8 form, and returns the first text Base64Encode yields.
 */
#include "sync/http/HttpBase64.h"

#include "platform/corcore/Base64.h"

#include <string>

namespace VizoRuze {

TString EncodeBytesBase64(const std::vector<uint8_t> &bytes)
{
    return Base64Encode(bytes).front();
}

TString EncodeTextBase64(const TString &text)
{
    const std::string narrow = text.toStdString();
    // The size counts bytes: U+00E9 is two.
    return Base64Encode(reinterpret_cast<const uint8_t *>(narrow.data()), narrow.size()).front();
}

} // namespace VizoRuze
