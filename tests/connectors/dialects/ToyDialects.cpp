/*
 * Builds small SQL and ODBC dialects whose constructions can be counted by tests. Each Singleton
 * gives DialectInstance a static slot of its own, and the ODBC property records are kept the same
 * way. The SQL classes register their tables straight from their constructors, parent first. The
 * ODBC classes leave that to InitDialect, which works through virtual functions, so it has to be
 * called in the constructor of the class whose overrides should apply.
 */
#include "tests/connectors/dialects/ToyDialects.h"

#include "connectors/dialects/DialectInstance.h"
#include "platform/corsys/TFormatString.h"

std::atomic<int> ToySQLDialect::s_constructed{0};
std::atomic<int> ToySQL2Dialect::s_constructed{0};
std::atomic<int> ToyODBCDialect::s_constructed{0};
std::atomic<int> ToyODBCDialect::s_definitions{0};

ToySQLDialect::ToySQLDialect() : ToySQLDialect(TString(ToyDialects::kSQLClass))
{ }

ToySQLDialect::ToySQLDialect(const TString &connectionClass) : SQLDialect(connectionClass, VersionNumber(), true)
{
    m_maxIdentifierLength = 63;
    // DefineFunctions is private and not virtual, so this registers the parent's rows even while a
    // ToySQL2Dialect is being built; the variant adds its own afterwards.
    DefineFunctions();
    AddSupportedAggs({8, 9, 0, 1, 2, 3, 4, 5, 6, 7});
    // The variant's constructor runs through here too, so this counter rises for both classes,
    // while the variant's own counter rises only for the variant.
    ++s_constructed;
}

const ToySQLDialect *ToySQLDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ToySQLDialect>(&slot);
}

void ToySQLDialect::DefineFunctions()
{
    AddFunctionTable(ToyDialects::ToySQLFunctionTable(), false);
}

BaseDialect::DataValueFormatter *ToySQLDialect::MakeDataValueFormatter() const
{
    return new DataValueFormatter(*this);
}

TString ToySQLDialect::FormatIsNull(const TString &expression) const
{
    return u"(" + expression + u" IS NULL)";
}

ToySQL2Dialect::ToySQL2Dialect() : ToySQLDialect()
{
    // The parent's constructor has already finished with a default version and its full table.
    // From here on virtual calls reach this class, so rows registered next take its FormatIsNull.
    SetVersion(VersionNumber(2, 0, 0));
    DefineFunctions();
    AddSupportedAgg(10);
    ++s_constructed;
}

const ToySQL2Dialect *ToySQL2Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ToySQL2Dialect>(&slot);
}

void ToySQL2Dialect::DefineFunctions()
{
    AddFunctionTable(ToyDialects::ToySQL2FunctionTable(), false);
}

TString ToySQL2Dialect::FormatIsNull(const TString &expression) const
{
    return u"(" + expression + u" IS NOT DISTINCT FROM NULL)";
}

ToyODBCDialect::ToyODBCDialect() : ToyODBCDialect(GetProperties())
{
    // Within this constructor virtual calls stop at ToyODBCDialect, even when the object is to
    // become a ToyODBCVariantB. That variant's first table is therefore made with the parent's
    // conversions.
    InitDialect();
}

// Leaves the table empty on purpose: a variant that passes its own record must call InitDialect
// itself, once its overrides are in force.
ToyODBCDialect::ToyODBCDialect(const GenericODBC::DialectProperties &properties)
    : GenericODBCDetectedDialect(TString(ToyDialects::kODBCClass), VersionNumber(), properties)
{
    ++s_constructed;
}

const ToyODBCDialect *ToyODBCDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ToyODBCDialect>(&slot);
}

const GenericODBC::DialectProperties &ToyODBCDialect::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &ToyODBCDialect::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> ToyODBCDialect::BuildProperties()
{
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    properties->leadCode = 1;
    properties->leadFlag = true;
    properties->maxIdentifierLength = 63;
    properties->identifierQuote = TString(u"\"");
    properties->identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    properties->flag1 = true;
    properties->supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    properties->capabilities = {1406951231, ToyDialects::kDroppedCapability, 1911598980};
    using Expression::Type;
    properties->typeConversions = {GenericODBC::TypeConversionPair(Type::Int, Type::Real),
        GenericODBC::TypeConversionPair(Type::Real, Type::Int), GenericODBC::TypeConversionPair(Type::Int, Type::Str)};
    properties->odbcTypeOf = {{static_cast<uint8_t>(Type::Str), 12}};
    properties->topStyle = GenericODBC::TS_LIMIT;
    return properties;
}

TString ToyODBCDialect::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    // FLOOR comes before the cast because a cast alone may round: PostgreSQL turns 2.7 into 3, but
    // FLOOR gives 2. For -2.7 it gives -3, where the TRUNC of ToyODBCVariantB gives -2.
    if (to == Expression::Type::Int)
        return u"CAST(FLOOR(" + formula + u") AS BIGINT)";
    return GenericODBCDetectedDialect::AddCorvaneTypeConversion(formula, from, to);
}

void ToyODBCDialect::DefineIndependentFunctions()
{
    // Counts passes, not objects: ToyODBCVariantB comes through here twice, once from the parent's
    // constructor and once from its own.
    ++s_definitions;
    GenericODBCDetectedDialect::DefineIndependentFunctions();
    AddFunctionTable(ToyDialects::ToyODBCFunctionTable(), true);
}

// GetProperties is looked up in this class first, so the parent's constructor receives the
// variant's record and not its own.
ToyODBCVariantA::ToyODBCVariantA() : ToyODBCDialect(GetProperties())
{
    InitDialect();
}

const ToyODBCVariantA *ToyODBCVariantA::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ToyODBCVariantA>(&slot);
}

const GenericODBC::DialectProperties &ToyODBCVariantA::GetProperties()
{
    static void *slot = nullptr;
    return DialectInstance::GetProperties(&slot, &ToyODBCVariantA::BuildProperties);
}

std::unique_ptr<GenericODBC::DialectProperties> ToyODBCVariantA::BuildProperties()
{
    auto properties = std::make_unique<GenericODBC::DialectProperties>();
    *properties = ToyODBCDialect::GetProperties();
    // The erase and the new length touch only the copy made above; the parent's record is shared
    // by its dialects and keeps the capability and its length of 63.
    properties->capabilities.erase(ToyDialects::kDroppedCapability);
    properties->maxIdentifierLength = 127;
    return properties;
}

void ToyODBCVariantA::DefineIndependentFunctions()
{
    ToyODBCDialect::DefineIndependentFunctions();
    AddFunctionTable(ToyDialects::ToyODBCVariantFunctionTable(), true);
}

ToyODBCVariantB::ToyODBCVariantB() : ToyODBCDialect()
{
    // The date part goes in before InitDialect runs again, so the second pass already finds it.
    GetDialectPropertiesMutable().datePartSet.insert(6);
    InitDialect();
}

const ToyODBCVariantB *ToyODBCVariantB::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<ToyODBCVariantB>(&slot);
}

TString ToyODBCVariantB::AddCorvaneTypeConversion(
    const TString &formula, Expression::Type from, Expression::Type to) const
{
    if (to == Expression::Type::Int)
        return u"TRUNC(" + formula + u")";
    return ToyODBCDialect::AddCorvaneTypeConversion(formula, from, to);
}

void ToyODBCVariantB::DefineIndependentFunctions()
{
    // The parent's rows go first so that the variant's rows, added after them, take the places of
    // those with the same signature.
    ToyODBCDialect::DefineIndependentFunctions();
    AddFunctionTable(ToyDialects::ToyODBCVariantFunctionTable(), true);
}
