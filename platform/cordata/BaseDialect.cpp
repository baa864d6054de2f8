#include "platform/cordata/BaseDialect.h"

#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace {

using DataSourceExceptionTypes::kQueryCompile;

bool IsPlainName(const TString &name)
{
    if (name.empty() || (name.front() >= u'0' && name.front() <= u'9'))
        return false;
    for (const char16_t character : name) {
        const bool plain = (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z') ||
            (character >= u'0' && character <= u'9') || character == u'_';
        if (!plain)
            return false;
    }
    return true;
}

// Doubles each occurrence of the quote.
TString Doubled(const TString &text, const TString &quote)
{
    TString result;
    result.reserve(text.size() + 2);
    for (size_t position = 0; position < text.size();) {
        if (!quote.empty() && std::u16string_view(text).substr(position, quote.size()) == std::u16string_view(quote)) {
            result += quote;
            result += quote;
            position += quote.size();
            continue;
        }
        result.push_back(text[position++]);
    }
    return result;
}

void RefuseNul(const TString &text, const char16_t *what)
{
    if (text.find(u'\0') != TString::npos)
        throw DataSourceException(
            TString(u"A ") + what + u" holds a NUL character and cannot be written into SQL.", kQueryCompile);
}

} // namespace

BaseDialect::BaseDialect(TString connectionClass, VersionNumber version)
    : m_class(std::move(connectionClass)), m_version(std::move(version))
{ }

BaseDialect::~BaseDialect() = default;

bool BaseDialect::SupportsFunction(
    const TString &name, const std::function<bool(const Expression::Function &)> &test) const
{
    for (const Expression::FunctionRef &function : GetFunctionSet().GetOverloads(name)) {
        if (test(*function))
            return true;
    }
    return false;
}

const BaseDialect *BaseDialect::GetDialect(const TString &connectionClass, const VersionNumber &version)
{
    const AttributeMap attributes{{TString(DataConnectionAttrs::attrClass), connectionClass}};
    return DataConnectionImpls::GetDialect(attributes, version, nullptr);
}

SQLDialect::SQLDialect(TString connectionClass, VersionNumber version, TString openQuote, TString closeQuote)
    : BaseDialect(std::move(connectionClass), std::move(version))
    , m_openQuote(std::move(openQuote))
    , m_closeQuote(std::move(closeQuote))
{ }

TString SQLDialect::QuoteIdentifier(const TString &name) const
{
    RefuseNul(name, u"name");
    if (m_openQuote.empty()) {
        if (!IsPlainName(name))
            throw DataSourceException(
                TString(u"The server quotes no names, and the name ") + name + u" is not a plain name.", kQueryCompile);
        return name;
    }
    return m_openQuote + Doubled(name, m_closeQuote) + m_closeQuote;
}

TString SQLDialect::QuoteQualifiedName(const QualifiedName &name) const
{
    TString result;
    for (const TString &component : name.GetComponents()) {
        if (!result.empty())
            result += u'.';
        result += QuoteIdentifier(component);
    }
    return result;
}

TString SQLDialect::FormatStringLiteral(const TString &text) const
{
    RefuseNul(text, u"text");
    return TString(u"'") + Doubled(text, TString(u"'")) + u"'";
}

FederatedSQLDialect::FederatedSQLDialect(const SQLDialect *primary, std::set<const BaseDialect *> secondaries)
    : SQLDialect(primary ? *primary : SQLDialect(TString(), VersionNumber()))
    , m_primary(primary)
    , m_secondaries(std::move(secondaries))
{
    COR_CHECK(m_primary);
    std::vector<Expression::FunctionRef> offered;
    m_primary->GetFunctionSet().ForEach([&](const Expression::FunctionRef &function) {
        for (const BaseDialect *secondary : m_secondaries) {
            if (!secondary->GetFunctionSet().HasFunction(function->name))
                return;
        }
        offered.push_back(function);
    });
    GetFunctionSetMutable().Clear();
    GetFunctionSetMutable().AddFunctions(offered);
}
