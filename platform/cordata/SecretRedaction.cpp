#include "platform/cordata/SecretRedaction.h"

#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/corsys/CorvaneException.h"

#include <algorithm>

namespace {

constexpr const char16_t *kSecretWords[] = {u"pwd", u"password", u"secret", u"token", u"keychain"};

void MaskAll(TString &text, std::u16string_view secret)
{
    if (secret.empty())
        return;
    size_t position = 0;
    while ((position = text.find(secret, position)) != TString::npos) {
        text.replace(position, secret.size(), SecretRedaction::kMask);
        position += std::char_traits<char16_t>::length(SecretRedaction::kMask);
    }
}

TString BracedForm(const TString &secret)
{
    TString doubled;
    for (char16_t ch : secret) {
        doubled.push_back(ch);
        if (ch == u'}')
            doubled.push_back(u'}');
    }
    return doubled;
}

TString PercentEncoded(const TString &secret, const char *hexDigits)
{
    TString encoded;
    for (unsigned char byte : secret.toUtf8()) {
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            encoded.push_back(byte);
            continue;
        }
        encoded.push_back(u'%');
        encoded.push_back(static_cast<char16_t>(hexDigits[byte >> 4]));
        encoded.push_back(static_cast<char16_t>(hexDigits[byte & 0x0f]));
    }
    return encoded;
}

} // namespace

namespace SecretRedaction {

bool IsSecretKey(std::u16string_view key)
{
    const TString lower = TString(key).toLower();
    return std::any_of(std::begin(kSecretWords), std::end(kSecretWords),
        [&lower](const char16_t *word) { return lower.contains(word); });
}

TString RedactConnectString(std::u16string_view connectString)
{
    ConnectStringPairs pairs;
    try {
        pairs = ODBCConnectString::Parse(connectString);
    } catch (const CorvaneException &) {
        return u"<malformed connection string not shown>";
    }
    TString text;
    for (const ConnectStringPair &pair : pairs) {
        if (!text.empty())
            text += ODBCConnectStringConstants::SEP_PARAM;
        if (IsSecretKey(pair.key)) {
            text += pair.key + ODBCConnectStringConstants::SEP_EQ + kMask;
            continue;
        }
        // Keys the formatter refuses are shown raw: this text only goes to a log.
        try {
            text += ODBCConnectString::FormatKeyValuePair(
                pair.key, pair.value, ODBCConnectStringConstants::SPECIAL_CHARS, false);
        } catch (const CorvaneException &) {
            text += pair.key + ODBCConnectStringConstants::SEP_EQ + u"{" + BracedForm(pair.value) + u"}";
        }
    }
    return text;
}

std::vector<TString> SecretValuesOf(std::u16string_view connectString)
{
    std::vector<TString> secrets;
    try {
        for (const ConnectStringPair &pair : ODBCConnectString::Parse(connectString)) {
            if (IsSecretKey(pair.key) && !pair.value.empty())
                secrets.push_back(pair.value);
        }
    } catch (const CorvaneException &) { }
    return secrets;
}

TString ScrubSecretValues(TString text, const std::vector<TString> &secrets)
{
    // Longer forms first, so that a secret inside its own braced form is masked as a whole.
    std::vector<TString> forms;
    for (const TString &secret : secrets) {
        if (secret.empty())
            continue;
        forms.push_back(BracedForm(secret));
        forms.push_back(secret);
        forms.push_back(PercentEncoded(secret, "0123456789ABCDEF"));
        forms.push_back(PercentEncoded(secret, "0123456789abcdef"));
    }
    std::sort(forms.begin(), forms.end(),
        [](const TString &left, const TString &right) { return left.size() > right.size(); });
    for (const TString &form : forms)
        MaskAll(text, form);
    return text;
}

} // namespace SecretRedaction
