/*
 * Finds the functions a connector registered for a connection class and does the work the
 * connectors share around them. Process-wide registries hold the functions; a call reads the class
 * name from the attributes, looks it up and uses a default when an optional function is missing,
 * while NewProtocol throws for want of a constructor. Registration therefore has to come before
 * the first use of a class. The rest builds table listings in memory, masks secrets before a
 * command is logged or posted, and reads a session's isolation level.
 */
#include "platform/cordata/Protocol.h"

#include "platform/corcore/Collation.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Observable.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/ClassRegistry.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/OLEDBConnectString.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/corsys/TFormatString.h"

#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include <algorithm>

namespace {

constexpr int kUnsupported = 2;

ClassRegistry<Protocol::Registration> &Protocols()
{
    // A local static is built on first use, so a registration made during static initialisation
    // finds the registry ready whatever order the source files are initialised in.
    static ClassRegistry<Protocol::Registration> registry;
    return registry;
}

ClassRegistry<Protocol::DatabaseFunctions> &Databases()
{
    static ClassRegistry<Protocol::DatabaseFunctions> registry;
    return registry;
}

ClassRegistry<Protocol::ExtDestructor> &ExtDestructors()
{
    static ClassRegistry<Protocol::ExtDestructor> registry;
    return registry;
}

TString ClassOf(const AttributeMap &attributes)
{
    return LookupString(attributes, DataConnectionAttrs::attrClass);
}

MetadataRecord TextColumn(const char16_t *name)
{
    MetadataRecord record(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_WSTR, DT_STRING);
    // The same collation as the row values that MakeEnumerateTablesTupleSource builds.
    record.SetCollation(GetBinaryCollation());
    return record;
}

} // namespace

void Protocol::RegisterProtocol(const TString &className, ProtocolConstructor constructor,
    ConnectionNormalizer normalizer, BitnessDetector bitnessDetector, ConnectionMatcher matcher)
{
    Protocols().Register(className, Registration{constructor, normalizer, bitnessDetector, matcher});
}

std::optional<Protocol::Registration> Protocol::FindProtocol(const TString &className)
{
    return Protocols().Find(className);
}

void Protocol::RegisterDatabase(
    const TString &className, DatabaseCreator creator, DatabaseDestroyer destroyer, DatabaseOperator configurer)
{
    Databases().Register(className, DatabaseFunctions{creator, destroyer, configurer});
}

std::optional<Protocol::DatabaseFunctions> Protocol::FindDatabase(const TString &className)
{
    return Databases().Find(className);
}

void Protocol::RegisterExtDestructor(const TString &className, ExtDestructor destructor)
{
    ExtDestructors().Register(className, destructor);
}

void Protocol::ForgetClassForTesting(const TString &className)
{
    Protocols().Remove(className);
    Databases().Remove(className);
    ExtDestructors().Remove(className);
}

void Protocol::RunExtDestructors()
{
    for (const auto &[className, destructor] : ExtDestructors().GetAll()) {
        if (!destructor)
            continue;
        // Each destructor has a try block of its own, so a class whose clean-up fails does not
        // keep the remaining ones from running.
        try {
            destructor();
        } catch (const CorvaneException &exception) {
            LogMessage(TLog::Warning,
                TString(u"End-of-process clean-up of ") + className + u" failed: " +
                    exception.GetConcatenatedMessages());
        } catch (...) {
            LogMessage(TLog::Warning, TString(u"End-of-process clean-up of ") + className + u" failed.");
        }
    }
}

RefCntPtr<IProtocol> Protocol::NewProtocol(const AttributeMap &attributes)
{
    const TString className = ClassOf(attributes);
    const std::optional<Registration> registration = FindProtocol(className);
    // RegisterProtocol stores a null constructor as it is, so a class can be registered and still
    // have none; both cases end in the same exception.
    if (!registration || !registration->constructor)
        throw DataSourceException(
            TString(u"No protocol is registered for the connection class \"") + className + u"\".", kUnsupported);
    // The attributes are handed on as given: no normaliser runs here, so a caller that wants
    // normalised ones passes a NormalizedCopy.
    RefCntPtr<IProtocol> protocol = registration->constructor(attributes);
    if (!protocol)
        throw DataSourceException(
            TString(u"The protocol constructor of the connection class \"") + className + u"\" made no protocol.");
    return protocol;
}

void Protocol::NormalizeConnectionAttributes(AttributeMap &attributes)
{
    // The normaliser is picked by the class the map names on entry. If it changes the class, the
    // new class's normaliser is not run as well.
    const std::optional<Registration> registration = FindProtocol(ClassOf(attributes));
    if (registration && registration->normalizer)
        registration->normalizer(attributes);
}

AttributeMap Protocol::NormalizedCopy(const AttributeMap &attributes)
{
    AttributeMap copy = attributes;
    NormalizeConnectionAttributes(copy);
    return copy;
}

DriverBitness Protocol::DetectDriverBitness(const AttributeMap &attributes)
{
    const std::optional<Registration> registration = FindProtocol(ClassOf(attributes));
    if (registration && registration->bitnessDetector)
        return registration->bitnessDetector(attributes);
    return DriverBitness64;
}

bool Protocol::MatchesConnection(const AttributeMap &requested, const AttributeMap &candidate)
{
    // Both sides are normalised first, so differences the normaliser removes do not count. The
    // class test that follows also sees the normalised class names.
    return MatchesNormalizedConnection(NormalizedCopy(requested), NormalizedCopy(candidate));
}

bool Protocol::MatchesNormalizedConnection(const AttributeMap &requested, const AttributeMap &candidate)
{
    const TString className = ClassOf(requested);
    if (className != ClassOf(candidate))
        return false;
    const std::optional<Registration> registration = FindProtocol(className);
    // The classes are equal by now, so one matcher can answer for both maps. It gets the requested
    // map first, and the order matters to a matcher that is not symmetric.
    if (registration && registration->matcher)
        return registration->matcher(requested, candidate);
    // Without a matcher a single extra or differing attribute on either side is a mismatch.
    return requested == candidate;
}

bool Protocol::CanRunOtherBitnessDrivers()
{
    return OdbcDrivers::CanRunOtherBitnessDrivers();
}

RefCntPtr<TupleSource> Protocol::MakeEnumerateTablesTupleSource(const std::vector<QualifiedName> &tables)
{
    return MakeEnumerateTablesTupleSource(tables, std::vector<TString>(tables.size(), TString(u"TABLE")));
}

RefCntPtr<TupleSource> Protocol::MakeEnumerateTablesTupleSource(
    const std::vector<QualifiedName> &tables, const std::vector<TString> &tableTypes)
{
    COR_CHECK(tables.size() == tableTypes.size());
    std::vector<MetadataRecord> columns{
        TextColumn(u"catalog"), TextColumn(u"schema"), TextColumn(u"table"), TextColumn(u"table-type")};
    MemoryTupleSource::Rows rows;
    const Collation &collation = GetBinaryCollation();
    for (std::size_t tableIndex = 0; tableIndex < tables.size(); ++tableIndex) {
        const std::vector<TString> &parts = tables[tableIndex].GetComponents();
        const std::size_t count = parts.size();
        // Counts from the leaf, so short names fill the row from the right. For the components
        // dbo, Orders the count is 2: part(0) is parts[1], Orders; part(1) is parts[0], dbo;
        // part(2) fails 2 > 2 and gives a null catalog. A name without components gives three
        // nulls.
        auto part = [&](std::size_t fromLeaf) {
            return count > fromLeaf ? DataValue(collation, parts[count - 1 - fromLeaf])
                                    : DataValue::MakeNull(DT_STRING);
        };
        rows.push_back(new Tuple({part(2), part(1), part(0), DataValue(collation, tableTypes[tableIndex])}));
    }
    return new MemoryTupleSource(std::move(columns), std::move(rows));
}

void Protocol::LogCommand(const TString &command, const AttributeMap &attributes)
{
    LogCommand(command, attributes, {});
}

void Protocol::LogCommand(
    const TString &command, const AttributeMap &attributes, const std::vector<TString> &extraSecrets)
{
    // The secrets are read from the attributes before these are redacted: the real values are
    // needed to find them in the command text.
    std::vector<TString> secrets = ConnectionSecrets::Values(attributes);
    secrets.insert(secrets.end(), extraSecrets.begin(), extraSecrets.end());
    const TString scrubbed = SecretRedaction::ScrubSecretValues(command, secrets);
    const AttributeMap redacted = ConnectionSecrets::Redact(attributes);

    TString line = TString(u"Command: ") + scrubbed;
    for (const auto &[key, value] : redacted)
        line += TString(u" [") + key + u"=" + value + u"]";
    LogDetailMsg(LogDetail::Query, line, false);

    // A thread without a session context still writes the log line but posts nothing. The message
    // carries the scrubbed command and the redacted map, the same forms the line was built from.
    if (SessionContext::HasSessionContext())
        SessionContext::Get().GetObservable().Notify(RefCntPtr<RefCntObject>(new LogCommandMsg(scrubbed, redacted)));
}

AttributeMap Protocol::GetConnectionPropertiesWithoutPassword(
    const AttributeMap &attributes, const std::vector<TString> *furtherSecretKeys)
{
    AttributeMap withoutSecrets;
    for (const auto &[key, value] : attributes) {
        // A secret key is dropped with its value, not masked, so the result does not even show
        // that the key was set.
        if (SecretRedaction::IsSecretKey(key))
            continue;
        if (furtherSecretKeys &&
            std::find(furtherSecretKeys->begin(), furtherSecretKeys->end(), key) != furtherSecretKeys->end())
            continue;
        // A key that is kept may still hold secrets within its value, for instance in a nested
        // option string, so each remaining value is masked separately.
        withoutSecrets.emplace(key, SecretRedaction::RedactNestedSecrets(value));
    }
    return withoutSecrets;
}

TString Protocol::FormatKeyValuePair(const TString &key, const TString &value)
{
    return OLEDBConnectString::FormatKeyValuePair(key, value);
}

void Protocol::RestrictConnectionInfo(AttributeMap &attributes, const std::vector<const char16_t *> &knownKeys)
{
    for (auto attribute = attributes.begin(); attribute != attributes.end();) {
        // Null entries in the list are skipped, since comparing a key with a null string would not
        // be valid.
        const bool known = std::any_of(
            knownKeys.begin(), knownKeys.end(), [&](const char16_t *key) { return key && attribute->first == key; });
        // erase invalidates the iterator it is given and returns the one after it, which is why
        // the loop header has no increment. With keys a, b, c and only b known, a is erased and
        // the loop goes on at b, steps to c, erases it and ends.
        attribute = known ? std::next(attribute) : attributes.erase(attribute);
    }
}

std::optional<int> Protocol::GetIsolationLevelCapability(const TString &caller) const
{
    // The variable serves twice: it first holds the flattened customisations, then the level found
    // among them, or an empty string when they state none.
    TString level = GetConnectionAttribute(DataConnectionAttrs::attrProtocolCustomizations);
    if (!level.empty()) {
        const auto customizations = DataConnectionCustomization::UnflattenCustomizations(level);
        const auto found = customizations.find(DataConnectionAttrs::attrIsolationLevel);
        level = found == customizations.end() ? TString() : found->second;
    }
    // A blank level among the customisations counts as none, so the connection attribute still
    // gets its turn.
    if (level.trimmed().empty())
        level = GetConnectionAttribute(DataConnectionAttrs::attrIsolationLevel);
    level = level.trimmed();
    if (level.empty())
        return std::nullopt;
    bool ok = false;
    const int number = static_cast<int>(level.toUInt(&ok, 10));
    // Four characters at most keep the number well inside an int. 9999 passes; 12345 parses but is
    // refused for its length. The number narrowed above is used only once both tests have passed.
    if (!ok || level.size() > 4)
        throw DataSourceException(TFormatString(u"The isolation level \"%1\" is not a level number.").arg(level),
            DataSourceExceptionTypes::kGeneral);
    LogMessage(TLog::Information, caller + u": isolation level " + TString::number(number));
    return number;
}
