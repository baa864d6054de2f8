/*
 * Turns what a provider answers into plain text, so that unlike results can be compared in one
 * loop and a difference can be reported by name. The table kOperations is the way through: each
 * row pairs a label with a callable that puts one question to the provider it is given. Flags,
 * numbers and texts are written out, while functions mostly become their address, or "none" when
 * there is none. The tagged functions serve to build providers whose function answers can be told
 * apart. Their one piece of shared state, g_taggedCalled, holds the tag of the one called last.
 */
#pragma once

#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/DSConnectionConfig.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// Every operation of a provider, its answer as text: one table compares providers operation by
// operation (a wrapping provider with the one it wraps, a provider with its specified answers).
namespace ProviderAnswers {

// The address is that of the function as loaded, so it is good for comparing within one run and
// must not be written into a test as an expected value.
template<typename Function>
std::uintptr_t AddressOf(Function function)
{
    return reinterpret_cast<std::uintptr_t>(function);
}

// Two answers are equal only when they are the same function, or both null. Functions that behave
// alike but are separate count as different, as do a wrapper and the function it calls.
template<typename Function>
std::string FunctionText(Function function)
{
    return function ? "function " + std::to_string(AddressOf(function)) : "none";
}

// Spelled out so that a failed comparison reads as an answer and not as a bare 0 or 1.
inline std::string YesNo(bool answer)
{
    return answer ? "yes" : "no";
}

// Functions told apart by their tag, for answers that must differ; a call is recorded.
inline std::atomic<int> g_taggedCalled{0};

// The arguments are ignored, and only the latest tag is kept. Since g_taggedCalled starts at 0, a
// test that wants to see whether a call happened should use a tag other than 0 and set the value
// back beforehand.
template<int tag, typename Result, typename... Arguments>
Result TaggedFunction(Arguments...)
{
    // The store also makes the bodies of different tags differ. A linker that folds identical
    // functions into one could otherwise give two tags the same address, and FunctionText would no
    // longer tell them apart.
    g_taggedCalled = tag;
    // An empty or zero value of the result type; the same expression is also valid when Result is
    // void.
    return Result();
}

// The tagged function of the type of the (null) pointer given.
template<int tag, typename Result, typename... Arguments>
constexpr auto Tagged(Result (*)(Arguments...)) -> Result (*)(Arguments...)
{
    // Only the type of the pointer is used: Result and Arguments are deduced from it and the
    // caller writes just the tag. Tagged<7> on a null pointer of some function type gives the
    // function with tag 7 of exactly that type, ready to be returned by a provider.
    return &TaggedFunction<tag, Result, Arguments...>;
}

// The label is what identifies a row in a failure message, so it should stay unique; two rows that
// ask the same operation differently carry different labels, as Describe and Describe(argument)
// do.
struct Operation
{
    const char *name;
    std::function<std::string(const Connect::Provider &)> answer;
};

// An operation without a row here is not compared, so a new one on Provider needs its own row.
// Operations that take an argument are asked with one fixed value, such as "integrated" for
// GetAuthOption, and agreement is shown for that value only. GetSupportedAuthOptions is compared
// by its number of options, so two sets of three give the same text.
inline const Operation kOperations[] = {
    {"CanInstantiateProtocol", [](const Connect::Provider &p) { return YesNo(p.CanInstantiateProtocol()); }},
    {"CanParticipateInFederatedConnection",
        [](const Connect::Provider &p) { return YesNo(p.CanParticipateInFederatedConnection()); }},
    {"GetConnectionType", [](const Connect::Provider &p) { return std::to_string(p.GetConnectionType()); }},
    {"GetDefaultPortNumber", [](const Connect::Provider &p) { return p.GetDefaultPortNumber().toUtf8(); }},
    {"GetShortCode",
        [](const Connect::Provider &p) {
            // Each code is closed with a semicolon, which keeps the boundaries visible: the codes
            // ab and c give "ab;c;", while a and bc give "a;bc;". No codes at all give an empty
            // text, and a different order gives a different text.
            std::string codes;
            for (const TString &code : p.GetShortCode())
                codes += code.toUtf8() + ";";
            return codes;
        }},
    {"GetUIGroupPreference", [](const Connect::Provider &p) { return std::to_string(p.GetUIGroupPreference()); }},
    {"GetUISortPreference", [](const Connect::Provider &p) { return std::to_string(p.GetUISortPreference()); }},
    {"GetSimpleDialectFunc", [](const Connect::Provider &p) { return FunctionText(p.GetSimpleDialectFunc()); }},
    {"GetFullDialectFunc", [](const Connect::Provider &p) { return FunctionText(p.GetFullDialectFunc()); }},
    {"GetDataConnectionConstructor",
        [](const Connect::Provider &p) { return FunctionText(p.GetDataConnectionConstructor()); }},
    {"Describe", [](const Connect::Provider &p) { return p.Describe(TString()).toUtf8(); }},
    {"Describe(argument)", [](const Connect::Provider &p) { return p.Describe(TString(u"Sales")).toUtf8(); }},
    {"GetDriverEnumerator", [](const Connect::Provider &p) { return FunctionText(p.GetDriverEnumerator()); }},
    {"GetParserFunc", [](const Connect::Provider &p) { return FunctionText(p.GetParserFunc()); }},
    {"GetDataUploader", [](const Connect::Provider &p) { return FunctionText(p.GetDataUploader()); }},
    {"GetDataDownloader", [](const Connect::Provider &p) { return FunctionText(p.GetDataDownloader()); }},
    {"GetConnectionConfigFactory",
        [](const Connect::Provider &p) -> std::string {
            // The return type of this lambda is written out because its two returns, a literal and
            // a std::string, would not deduce to one type.
            const auto factory = p.GetConnectionConfigFactory();
            // The same word FunctionText uses for a null function; the check must come before the
            // call below.
            if (!factory)
                return "none";
            // Unlike the other functions, the factory is called and judged by what it makes, so
            // two factories at different addresses agree when their configurations have the same
            // connection type. It gets null for both pointers, so a provider in this table needs a
            // configuration that can be built without a data source.
            RefCntPtr<DSConnectionConfig> config = factory(nullptr, nullptr, TString(u"leaf"));
            return "type " + std::to_string(config->GetConnectionType());
        }},
    {"GetBitnessDetector", [](const Connect::Provider &p) { return FunctionText(p.GetBitnessDetector()); }},
    {"GetCollationConstructor", [](const Connect::Provider &p) { return FunctionText(p.GetCollationConstructor()); }},
    {"GetConnectionMatcher", [](const Connect::Provider &p) { return FunctionText(p.GetConnectionMatcher()); }},
    {"GetConnectionNormalizer", [](const Connect::Provider &p) { return FunctionText(p.GetConnectionNormalizer()); }},
    {"GetDatabaseConstructor", [](const Connect::Provider &p) { return FunctionText(p.GetDatabaseConstructor()); }},
    {"GetDatabaseOperator", [](const Connect::Provider &p) { return FunctionText(p.GetDatabaseOperator()); }},
    {"GetDatabaseDestructor", [](const Connect::Provider &p) { return FunctionText(p.GetDatabaseDestructor()); }},
    {"GetExtDestructor", [](const Connect::Provider &p) { return FunctionText(p.GetExtDestructor()); }},
    {"GetProtocolConstructor", [](const Connect::Provider &p) { return FunctionText(p.GetProtocolConstructor()); }},
    {"GetConnectionValidator", [](const Connect::Provider &p) { return FunctionText(p.GetConnectionValidator()); }},
    {"GetKeychainAttributeExtractor",
        [](const Connect::Provider &p) { return FunctionText(p.GetKeychainAttributeExtractor()); }},
    {"GetExtractValidator", [](const Connect::Provider &p) { return FunctionText(p.GetExtractValidator()); }},
    {"GetDataPropertyFormatter", [](const Connect::Provider &p) { return FunctionText(p.GetDataPropertyFormatter()); }},
    {"GetTableNameFormatter", [](const Connect::Provider &p) { return FunctionText(p.GetTableNameFormatter()); }},
    {"GetConnectionGetFiles", [](const Connect::Provider &p) { return FunctionText(p.GetConnectionGetFiles()); }},
    {"GetConnectionFormatter", [](const Connect::Provider &p) { return FunctionText(p.GetConnectionFormatter()); }},
    {"GetResolveConnectionFunc", [](const Connect::Provider &p) { return FunctionText(p.GetResolveConnectionFunc()); }},
    {"GetNormaliseConnectionFunc",
        [](const Connect::Provider &p) { return FunctionText(p.GetNormaliseConnectionFunc()); }},
    {"GetMigrationQuery", [](const Connect::Provider &p) { return FunctionText(p.GetMigrationQuery()); }},
    {"GetMigratorFunction", [](const Connect::Provider &p) { return FunctionText(p.GetMigratorFunction()); }},
    {"GetAttributeTranslator", [](const Connect::Provider &p) { return FunctionText(p.GetAttributeTranslator()); }},
    {"GetAuthAttribute",
        [](const Connect::Provider &p) { return p.GetAuthAttribute(AuthenticationEnums::AuthDatabase).toUtf8(); }},
    {"GetAuthOption",
        [](const Connect::Provider &p) { return std::to_string(p.GetAuthOption(TString(u"integrated"))); }},
    {"GetSupportedAuthOptions",
        [](const Connect::Provider &p) { return std::to_string(p.GetSupportedAuthOptions().size()); }},
    {"IntegratedAuthAttr", [](const Connect::Provider &p) { return p.IntegratedAuthAttr().toUtf8(); }},
    {"GetMustImpersonateValidator",
        [](const Connect::Provider &p) { return FunctionText(p.GetMustImpersonateValidator()); }},
    {"GetTempDatabaseGenerator", [](const Connect::Provider &p) { return FunctionText(p.GetTempDatabaseGenerator()); }},
    {"IsExtractOnly", [](const Connect::Provider &p) { return YesNo(p.IsExtractOnly()); }},
    {"SupportsAuxiliaryFeature", [](const Connect::Provider &p) { return YesNo(p.SupportsAuxiliaryFeature()); }},
    {"IsRelational", [](const Connect::Provider &p) { return YesNo(p.IsRelational()); }},
    {"IsExternalProtocolSupported",
        [](const Connect::Provider &p) { return YesNo(p.IsExternalProtocolSupported(Connect::ExecutableServer)); }},
    {"HasReservedTrait", [](const Connect::Provider &p) { return YesNo(p.HasReservedTrait()); }},
    {"MayNeedAuth", [](const Connect::Provider &p) { return YesNo(p.MayNeedAuth()); }},
    {"ShouldBuildPresModel", [](const Connect::Provider &p) { return YesNo(p.ShouldBuildPresModel(nullptr)); }},
    {"SupportsInitialSQL", [](const Connect::Provider &p) { return YesNo(p.SupportsInitialSQL()); }},
    {"SupportsTabbedAuthDialog", [](const Connect::Provider &p) { return YesNo(p.SupportsTabbedAuthDialog()); }},
};

} // namespace ProviderAnswers
