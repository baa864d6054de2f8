/*
 * Hides secrets in connection strings and in free text. RedactConnectString parses a string and
 * writes it again, masking values by their key. Values of other keys may hold key=value options of
 * their own, which one scanner finds both for masking and for collecting. For text that is no
 * connection string, SecretValuesOf first collects the values, and ScrubSecretValues then replaces
 * each of them wherever it occurs.
 */
#include "platform/cordata/SecretRedaction.h"

#include "platform/corcore/HexEncode.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/corsys/CorvaneException.h"

#include <algorithm>

namespace {

// Looked for anywhere in the lower-cased key, so AccessToken counts as secret through "token". New
// words must be in lower case or they never match.
constexpr const char16_t *kSecretWords[] = {u"pwd", u"password", u"secret", u"token", u"keychain"};

void MaskAll(TString &text, std::u16string_view secret)
{
    // An empty secret would be found at every position, and the loop would insert masks without
    // end.
    if (secret.empty())
        return;
    size_t position = 0;
    while ((position = text.find(secret, position)) != TString::npos) {
        text.replace(position, secret.size(), SecretRedaction::kMask);
        // Goes on behind the mask: a secret that is also part of the mask's text would otherwise
        // be found in it again and again.
        position += std::char_traits<char16_t>::length(SecretRedaction::kMask);
    }
}

// Doubles each closing brace, so a}b becomes a}}b. The enclosing braces are not added here;
// RedactConnectString puts them on itself.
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

bool IsOptionKeyCharacter(char16_t ch)
{
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
        ch == u'-' || ch == u'.';
}

bool IsBlank(char16_t ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// Where a nested secret value lies, its quotes or braces included, and its text without them.
struct NestedSecret
{
    size_t begin = 0;
    size_t end = 0;
    TString text;
};

// The end of a value that starts with an opening quote or brace: after its closing one; npos when
// it is never closed.
size_t EndOfEnclosedValue(std::u16string_view value, size_t begin)
{
    // The caller must pass the position of an opening quote or brace, which this reads unchecked.
    const char16_t opening = value[begin];
    const char16_t closing = opening == u'{' ? u'}' : opening;
    for (size_t index = begin + 1; index < value.size(); ++index) {
        // A backslash protects the next character only between quotes; inside braces it is an
        // ordinary character.
        if (opening != u'{' && value[index] == u'\\') {
            ++index;
            continue;
        }
        if (value[index] != closing)
            continue;
        // A doubled "}" inside braces stands for one.
        if (opening == u'{' && index + 1 < value.size() && value[index + 1] == u'}') {
            // Steps over the second brace too. In {a}}b} the pair at 2 and 3 is skipped and the
            // brace at 5 closes the value, so the result is 6.
            ++index;
            continue;
        }
        return index + 1;
    }
    return std::u16string_view::npos;
}

// Finds the secrets from left to right without overlap, an order RedactNestedSecrets depends on.
// In host=a pwd = 'x y' the second equals sign leads back over the blank to the key pwd at 7 to
// 10; the value then spans 13 to 18 with its quotes, and its text is x y.
std::vector<NestedSecret> FindNestedSecrets(std::u16string_view value)
{
    std::vector<NestedSecret> secrets;
    size_t position = 0;
    while ((position = value.find(u'=', position)) != std::u16string_view::npos) {
        size_t keyEnd = position;
        while (keyEnd > 0 && IsBlank(value[keyEnd - 1]))
            --keyEnd;
        size_t keyBegin = keyEnd;
        while (keyBegin > 0 && IsOptionKeyCharacter(value[keyBegin - 1]))
            --keyBegin;
        size_t begin = position + 1;
        // Moves on before the key is judged, since the continue below would otherwise find the
        // same equals sign forever. After an ordinary key the search resumes inside its value, so
        // a secret nested there is still found.
        ++position;
        if (keyBegin == keyEnd || !SecretRedaction::IsSecretKey(value.substr(keyBegin, keyEnd - keyBegin)))
            continue;
        while (begin < value.size() && IsBlank(value[begin]))
            ++begin;
        NestedSecret secret;
        secret.begin = begin;
        if (begin < value.size() && (value[begin] == u'\'' || value[begin] == u'"' || value[begin] == u'{')) {
            const size_t closedEnd = EndOfEnclosedValue(value, begin);
            // A value that is never closed reaches to the end of the text, so the rest is masked
            // rather than shown.
            secret.end = closedEnd == std::u16string_view::npos ? value.size() : closedEnd;
            const size_t innerEnd = closedEnd == std::u16string_view::npos ? value.size() : closedEnd - 1;
            secret.text = TString(value.substr(begin + 1, innerEnd - begin - 1));
        } else {
            secret.end = begin;
            // Only a blank ends a bare value: in pwd=a,b the secret is a,b.
            while (secret.end < value.size() && !IsBlank(value[secret.end]))
                ++secret.end;
            secret.text = TString(value.substr(begin, secret.end - begin));
        }
        // Continues after the value, so that an equals sign within a secret is not taken for a new
        // option.
        position = secret.end;
        if (secret.end > secret.begin)
            secrets.push_back(std::move(secret));
    }
    return secrets;
}

} // namespace

namespace SecretRedaction {

TString RedactNestedSecrets(std::u16string_view value)
{
    const std::vector<NestedSecret> secrets = FindNestedSecrets(value);
    TString redacted(value);
    // Replaces from the back, because a mask of another length than the secret would shift the
    // positions of all later ones.
    for (auto secret = secrets.rbegin(); secret != secrets.rend(); ++secret)
        redacted.replace(secret->begin, secret->end - secret->begin, kMask);
    return redacted;
}

std::vector<TString> NestedSecretValues(std::u16string_view value)
{
    std::vector<TString> values;
    for (const NestedSecret &secret : FindNestedSecrets(value)) {
        if (!secret.text.empty())
            values.push_back(secret.text);
        const TString whole(value.substr(secret.begin, secret.end - secret.begin));
        // A quoted or braced value is also listed with its enclosing characters; for a bare one
        // both texts are equal and it is listed once.
        if (whole != secret.text)
            values.push_back(whole);
    }
    return values;
}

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
        // Without parsed pairs there are no keys to tell secret from plain values, so nothing of
        // the string is shown.
        return u"<malformed connection string not shown>";
    }
    TString text;
    for (const ConnectStringPair &pair : pairs) {
        if (!text.empty())
            text += ODBCConnectStringConstants::SEP_PARAM;
        if (IsSecretKey(pair.key)) {
            // The mask appears for an empty value too, so the text does not tell whether a secret
            // was set.
            text += pair.key + ODBCConnectStringConstants::SEP_EQ + kMask;
            continue;
        }
        // Done before formatting, since quoting or doubled braces could change the text the
        // scanner looks at.
        const TString value = RedactNestedSecrets(pair.value);
        // Keys the formatter refuses are shown raw: this text only goes to a log.
        try {
            text += ODBCConnectString::FormatKeyValuePair(
                pair.key, value, ODBCConnectStringConstants::SPECIAL_CHARS, false);
        } catch (const CorvaneException &) {
            text += pair.key + ODBCConnectStringConstants::SEP_EQ + u"{" + BracedForm(value) + u"}";
        }
    }
    return text;
}

std::vector<TString> SecretValuesOf(std::u16string_view connectString)
{
    std::vector<TString> secrets;
    try {
        for (const ConnectStringPair &pair : ODBCConnectString::Parse(connectString)) {
            if (!IsSecretKey(pair.key)) {
                // An ordinary key can still carry secrets inside its value, so those are collected
                // from it; a secret key gives its whole value.
                const std::vector<TString> nested = NestedSecretValues(pair.value);
                secrets.insert(secrets.end(), nested.begin(), nested.end());
            } else if (!pair.value.empty()) {
                secrets.push_back(pair.value);
            }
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
        // The same secret may appear in the text with doubled braces, as it is, or
        // percent-encoded, so each form is searched for.
        forms.push_back(BracedForm(secret));
        forms.push_back(secret);
        forms.push_back(PercentEncode(secret));
        forms.push_back(PercentEncode(secret, true));
    }
    // The order runs across all secrets, not just the forms of one: with ab and abcd both secret,
    // masking ab first would leave cd readable.
    std::sort(forms.begin(), forms.end(),
        [](const TString &left, const TString &right) { return left.size() > right.size(); });
    for (const TString &form : forms)
        MaskAll(text, form);
    return text;
}

} // namespace SecretRedaction
