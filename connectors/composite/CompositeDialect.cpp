/*
 * Builds the one dialect object for Composite SQL and writes its date and timestamp literals.
 * Singleton goes through InitSingleton and InitOnce to Create, which constructs the dialect, calls
 * the test hook if one is set, fills the function table and only then hands the object over. The
 * constructor needs the property record first, which GetProperties builds once in a slot of its
 * own. The static slots and the atomic hook are the state that threads share.
 */
#include "connectors/composite/CompositeDialect.h"

#include "connectors/composite/CompositeFunctionTable.h"
#include "connectors/dialects/DialectInstance.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"

#include <atomic>

namespace CompositeText {

std::atomic<CompositeDialect::CreationHook> g_creationHook{nullptr};

// The ISO locale keeps the user's regional settings out of the SQL. The type is inserted as it
// stands: 5 March 2024 with type DATE gives CAST('2024-03-05' AS DATE).
TString CastOfIsoText(const DateTime &value, int format, const char16_t *type)
{
    return u"CAST('" + value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale()) +
        u"' AS " + type + u")";
}

} // namespace CompositeText

CompositeDialect::CompositeDialect()
    : GenericODBCDetectedDialect(TString(CompositeConstants::valueClassAttr), VersionNumber(), GetProperties())
{ }

const CompositeDialect *CompositeDialect::Singleton()
{
    static void *slot = nullptr;
    return InitSingleton(&slot);
}

// A slot must hold nothing but a CompositeDialect, since static_cast from a void pointer does not
// verify the type. Start a slot at null, as Singleton does.
const CompositeDialect *CompositeDialect::InitSingleton(void **slot)
{
    InitOnce(slot, &CompositeDialect::Create, nullptr, &DialectInstance::ExtractInstance<CompositeDialect>);
    return static_cast<const CompositeDialect *>(InitOnceLoad(slot));
}

boost::any *CompositeDialect::Create(void *)
{
    // Filling waits until the object is complete: a virtual call made from a base constructor
    // would not reach this class's DefineIndependentFunctions.
    std::shared_ptr<CompositeDialect> dialect(new CompositeDialect());
    if (const CreationHook hook = CompositeText::g_creationHook.load(std::memory_order_acquire))
        hook(*dialect);
    // Filled with every operation in place, before InitOnce publishes it.
    dialect->InitDialect();
    // The boxed shared_ptr keeps the dialect alive for as long as the box exists.
    return new boost::any(std::move(dialect));
}

// Set the hook before the first use of a slot; an instance already built does not call it.
void CompositeDialect::SetCreationHookForTesting(CreationHook hook)
{
    CompositeText::g_creationHook.store(hook, std::memory_order_release);
}

const GenericODBC::DialectProperties &CompositeDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &CompositeDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> CompositeDialect::BuildProperties()
{
    using Expression::Type;
    using GenericODBC::TypeConversionPair;
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 127;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@$#0123456789");
    properties->flag1 = false;
    properties->flag4 = false;
    properties->supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41};
    properties->capabilities = {1406951231, 556628422, 1455028237, 845082322, 1911598980, 668273753, 862665345,
        981948050, 1402415088, 710379188, 2142530211, 1712423702, 1191535708, 91922622, 767024100, 1156474453,
        245420800, 196429201, 1903654490, 1079811207, 1887349449, 518872006, 28241181, 1527459550, 819410668,
        1920502042, 1430333930, 1621516105, 495250335, 1117358723, 1667510472, 2095811703};
    properties->secondaryCapabilities = {
        1712423702, 767024100, 1156474453, 245420800, 196429201, 1818300289, 1667510472, 2095811703};
    properties->codeSet = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24};
    properties->datePartSet = {5, 6, 7, 8, 9};
    properties->datePartSetsA[0] = {2, 5};
    properties->datePartSetsA[1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    properties->datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    // The pairs are directed: text converts to Bool, but neither Real nor Int does. Each of the
    // six types also has its pair with itself.
    for (const auto &[from, to] :
        std::initializer_list<std::pair<Type, Type>>{{b, b}, {b, s}, {r, r}, {r, i}, {r, s}, {i, r}, {i, i}, {i, s},
            {s, b}, {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}})
        properties->typeConversions.insert(TypeConversionPair(from, to));
    properties->smallSetA = {0, 1, 2, 3};
    properties->smallSetB = {0, 1, 2, 3, 4};
    properties->topStyle = GenericODBC::TS_TOP;
    return properties;
}

BaseDialect::DataValueFormatter *CompositeDialect::MakeDataValueFormatter() const
{
    return new CompositeDataValueFormatter(*this);
}

void CompositeDialect::DefineIndependentFunctions()
{
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(CompositeFunctionTable(), true);
}

void CompositeDialect::CompositeDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(CompositeText::CastOfIsoText(value, DTPF_DATE, u"DATE"));
}

// A value with 0 microseconds takes the plain format; 500 microseconds, half a millisecond,
// already takes the one with a fraction.
void CompositeDialect::CompositeDataValueFormatter::InspectDatetime(const DateTime &value)
{
    // Any fraction of a second is kept, also one below a millisecond: cut to the second the
    // literal would name another instant.
    SetResult(CompositeText::CastOfIsoText(
        value, value.GetMicroseconds() != 0 ? DTPF_DATETIME_FRACTION : DTPF_DATETIME, u"TIMESTAMP"));
}
