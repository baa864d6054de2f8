/*
 * Connects to Sybase IQ and answers questions about the server: its version, the dialect that fits
 * it, its properties and its default collation. ConnectImpl settles the client character set by
 * trial connections, keeps the result in a connection attribute and then hands over to the base
 * class. Property reads end in RunSingleValue, which works on the open protocol and lets
 * exceptions through to callers that turn them into a null or an empty text. Database properties
 * are kept as capabilities of the protocol group, while server variables are queried anew.
 * LoadDefaultCollation combines the version, the dialect and those cached properties.
 */
#include "connectors/sybaseiq/SybaseIQConnection.h"

#include "connectors/frame/DriverMatchers.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/sybaseiq/SybaseIQDialect.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

namespace {

// The first two are numbers GetMagicNumber is asked for; kMagicValue is the answer to both.
constexpr int kMagicInsertBatch = 3;
constexpr int kMagicRowLimit = 5;
constexpr int kMagicValue = 250000;
// TestCharsetConnection looks for this text inside the failure's messages, so it has to match the
// driver's wording exactly; with any other wording the fallback to the next charset does not
// start.
constexpr const char16_t *kCharsetRefusal = u"Database server cannot convert data from/to character set";
constexpr const char16_t *kCollationGroup = u"Collation";

const DriverTable &SybaseIQDrivers()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid for every caller.
    static const DriverTable table{{VersionNumber(), TString(SybaseIQConstants::valueSybaseIQDriver), 2},
        {VersionNumber(), TString(SybaseIQConstants::valueAdaptiveDriver), 2},
        {VersionNumber(), TString(SybaseIQConstants::valueSQLAnywhereDriver), 2}};
    return table;
}

} // namespace

// The server's version is not known yet, so the base starts with the general dialect;
// GetDialectForServer chooses by version later.
SybaseIQConnection::SybaseIQConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, SybaseIQDialect::Singleton(), SybaseIQConstants::valueClassAttr,
          {{11, true}, {26, true}, {27, true}, {14, true}, {60, false}, {28, true}, {34, true}, {45, true}, {52, true},
              {63, true}, {66, true}, {67, false}, {73, true}, {77, false}, {78, true}, {79, false}, {58, true}})
{
    UseInsertVariant(InsertVariant::InTransaction);
}

RefCntPtr<DataConnection> SybaseIQConnection::CloneImpl() const
{
    return new SybaseIQConnection(*this);
}

// The bound is inclusive: a server at exactly sVersion151 gets the newer dialect.
// ReadCollationOptions tests the same constant, so the dialect and the collation options it
// receives change at the same version. Both dialects are singletons, which the caller must not
// delete.
const BaseDialect *SybaseIQConnection::GetDialectForVersion(const VersionNumber &version)
{
    if (version >= SybaseIQConstants::sVersion151)
        return SybaseIQ151Dialect::Singleton();
    return SybaseIQDialect::Singleton();
}

AttributeMap SybaseIQConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes,
        {SybaseIQConstants::attrExpectedCharset, DataConnectionAttrs::attrExpectedDriverVersion,
            DataConnectionAttrs::attrNativeODBCProtocol});
}

TString SybaseIQConnection::MatchDriver(std::set<TString> installed, TString requested)
{
    return DriverMatchers::MatchFromTable(installed, requested, SybaseIQDrivers(), TString(u"SybaseIQConnection"),
        TString(u"%1: Unable to locate any of the expected Sybase IQ drivers."));
}

ODBCProtocol::DriverMatch SybaseIQConnection::LocateDriver(const AttributeMap &attributes)
{
    return ODBCProtocol::MatchDriverForBitness<SybaseIQConnection>(
        LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion));
}

int SybaseIQConnection::GetMagicNumber(int magicNumber) const
{
    if (magicNumber == kMagicInsertBatch || magicNumber == kMagicRowLimit)
        return kMagicValue;
    return ConnectorConnection::GetMagicNumber(magicNumber);
}

void SybaseIQConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    // Both protocols reach the same ODBC driver.
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

// Tries UTF-8, then the driver's default, then no translation, moving on only when the server
// refuses the conversion. For example, if UTF-8 is refused and the default is accepted, the
// attribute ends as valueCharsetDefault, and the next reconnect probes that first. The attribute
// must be settled before the base class connects, because the base makes the connection that is
// kept.
ProtocolRef SybaseIQConnection::ConnectImpl(bool reconnect)
{
    // A reconnect starts from the charset that worked last.
    if (GetConnectionAttribute(SybaseIQConstants::attrExpectedCharset).empty())
        SetConnectionAttribute(SybaseIQConstants::attrExpectedCharset, SybaseIQConstants::valueCharsetUTF8);
    if (!TestCharsetConnection()) {
        LogMessage(TLog::Information,
            TString(u"SybaseIQConnection: Unable to connect with the requested charset translation, switching to "
                    u"default charset."));
        SetConnectionAttribute(SybaseIQConstants::attrExpectedCharset, SybaseIQConstants::valueCharsetDefault);
        // The probe reads the attribute through GetConnectionInfo, so the new charset has to be
        // stored before it is tested.
        if (!TestCharsetConnection()) {
            LogMessage(TLog::Information,
                TString(u"SybaseIQConnection: Unable to connect with the default charset translation, disabling "
                        u"charset translation."));
            // This last choice is not probed; the base connect below is its first trial and
            // reports any failure.
            SetConnectionAttribute(SybaseIQConstants::attrExpectedCharset, SybaseIQConstants::valueCharsetNone);
        }
    }
    return ConnectorConnection::ConnectImpl(reconnect);
}

bool SybaseIQConnection::TestCharsetConnection()
{
    // True means "no charset refusal", not "connected": a wrong password, for instance, also gives
    // true, so the charset is left alone and the real connect raises the error. Exceptions of
    // other types than CorvaneException pass through.
    try {
        std::uint32_t protocolId = 0;
        ProtocolRef protocol = BorrowProtocol(GetConnectionInfo(), protocolId);
        return true;
    } catch (const CorvaneException &failure) {
        // The driver's text sits under the connect failure's own.
        return !failure.GetConcatenatedMessages().contains(kCharsetRefusal);
    }
}

// The SELECT INTO probe is given a one-row derived table as its source, so it depends on no table
// in the database.
void SybaseIQConnection::RunConnectSteps(const ProtocolRef &)
{
    // The results stand as the probes record them.
    CheckSelectIntoCapability({}, TString(u"(SELECT 1 AS COL) AS CHECKTEMP"));
    CheckCreateTempTableCapability();
}

TString SybaseIQConnection::GetServerVersionString() const
{
    if (GetConnectionAttribute(DataConnectionAttrs::attrNativeODBCProtocol) == DataConnectionAttrs::valueNoAttr)
        return ConnectorConnection::GetServerVersionString();
    // Without a protocol there is nothing to query, so the version is empty rather than an error.
    if (!GetProtocol())
        return TString();
    try {
        const DataValue version =
            RunSingleValue(TString(u"SELECT PROPERTY('ProductVersion')"), TString(u"PROPERTY"), DT_STRING);
        // A special value such as null holds no string, so it is tested before GetString.
        return version.IsSpecial() ? TString() : version.GetString();
    } catch (const CorvaneException &) {
        LogMessage(TLog::Information, TString(u"Unable to determine Sybase IQ server version by querying"));
        return TString();
    }
}

// The native path takes the text from GetServerVersionString, which is empty after a failed query.
// Nothing here keeps the answer, so LoadDefaultCollation asks for the version twice.
VersionNumber SybaseIQConnection::GetServerVersion() const
{
    if (GetConnectionAttribute(DataConnectionAttrs::attrNativeODBCProtocol) == DataConnectionAttrs::valueNoAttr)
        return ConnectorConnection::GetServerVersion();
    return VersionNumber(GetServerVersionString(), u'.', u'-', 0);
}

// Only the first value of the first row counts. Exceptions are not caught here, so each caller
// decides what a failure means.
DataValue SybaseIQConnection::RunSingleValue(const TString &query, const TString &column, DataType type) const
{
    // The record describes the single result column, at ordinal 0, and its type is the one asked
    // for.
    MetadataRecord record(MetadataRecordClass::Column, column, 0, type);
    record.SetOrdinal(0);
    record.SetCollation(GetUnknownCollation());
    const RefCntPtr<TupleSource> rows =
        GetOpenProtocol().RunQuery(RawQuery(query, false, false, false, true), {record});
    // Starting from the typed null covers a missing result, no rows, a null row and a row without
    // values alike.
    DataValue value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, type);
    if (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row && row->GetValueCount() > 0)
            value = row->GetDataValue(0);
    }
    return value;
}

// With PROPERTY and ProductVersion the query becomes SELECT PROPERTY('ProductVersion'). The
// function goes in as it stands, so it must be a plain function name; the name also labels the
// result column.
DataValue SybaseIQConnection::QueryProperty(const TString &function, const TString &name, DataType type) const
{
    // The name is one literal whatever it holds (the dialect also doubles backslashes, which the
    // server reads as escapes).
    const TString query =
        TString(u"SELECT ") + function + u"(" + SybaseIQDialect::Singleton()->QuoteStringLiteral(name) + u")";
    try {
        return RunSingleValue(query, name, type);
    } catch (const CorvaneException &) {
        return DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, type);
    }
}

DataValue SybaseIQConnection::GetCachedProperty(const TString &function, const TString &name, DataType type) const
{
    // The function is part of the key, so the same name read through another function has its own
    // entry, as in "Collation DB_PROPERTY". The type is not: a later call with a different type
    // gets the value first stored.
    const TString key = name + u" " + function;
    const AttributeMap attributes = GetConnectionInfo();
    if (IsProtocolGroupCapabilityDefined(attributes, key))
        return GetProtocolGroupCapability(attributes, key);
    // A failed read's null is kept too, for the life of the process.
    const DataValue value = QueryProperty(function, name, type);
    SetProtocolGroupCapability(attributes, key, value);
    return value;
}

DataValue SybaseIQConnection::GetExtendedProperty(
    const TString &function, const TString &group, const TString &property, DataType type) const
{
    // Three parts make the key, for example "Collation DB_EXTENDED_PROPERTY SortType", so it
    // cannot meet the two-part keys of GetCachedProperty for the same group.
    const TString key = group + u" " + function + u" " + property;
    const AttributeMap attributes = GetConnectionInfo();
    if (IsProtocolGroupCapabilityDefined(attributes, key))
        return GetProtocolGroupCapability(attributes, key);
    DataValue value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, type);
    // A failure leaves the null in place, and it is stored below like a real value, so the
    // property is not queried again.
    try {
        value =
            RunSingleValue(TFormatString(u"SELECT %1('%2', '%3')").arg(function).arg(group).arg(property), group, type);
    } catch (const CorvaneException &) { }
    SetProtocolGroupCapability(attributes, key, value);
    return value;
}

// Goes straight to QueryProperty, past the cache, so a changed server value is seen on the next
// call.
DataValue SybaseIQConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    const DataValue value = QueryProperty(TString(u"PROPERTY"), name, type);
    LogMessage(TLog::Information, TString(u"server variable \"") + name + u"\" = " + DataValueFormatter::Format(value));
    return value;
}

DataValue SybaseIQConnection::GetDatabaseVariable(const TString &name, DataType type) const
{
    // The log line below is written on each call, including those answered from the cache.
    const DataValue value = GetCachedProperty(TString(u"DB_PROPERTY"), name, type);
    LogMessage(
        TLog::Information, TString(u"database variable \"") + name + u"\" = " + DataValueFormatter::Format(value));
    return value;
}

// The four options are both input and output: one is overwritten only when its property holds a
// recognised word, so the caller must set the defaults first. Servers below the bound return
// before any property is queried.
void SybaseIQConnection::ReadCollationOptions(Collation::CaseOpt &caseOpt, Collation::AccentOpt &accentOpt,
    Collation::SortOpt &sortOpt, Collation::PunctOpt &punctOpt) const
{
    if (GetServerVersion() < SybaseIQConstants::sVersion151)
        return;
    const TString function(u"DB_EXTENDED_PROPERTY");
    // Null becomes an empty text, which matches none of the words below and so leaves the option
    // unchanged.
    const auto read = [&](const char16_t *property) {
        const DataValue value = GetExtendedProperty(function, TString(kCollationGroup), TString(property), DT_STRING);
        const TString text = value.IsSpecial() ? TString() : value.GetString();
        if (!text.empty())
            LogMessage(TLog::Information, TString(u"SybaseIQConnection: ") + property + u": " + text);
        return text;
    };
    if (read(u"AccentSensitivity").EqualsNoCase(u"Ignore"))
        accentOpt = static_cast<Collation::AccentOpt>(1);
    // Read once into a local because three words are compared; "UpperFirst" in any letter case
    // gives 2, and an unlisted word keeps the default.
    const TString caseSensitivity = read(u"CaseSensitivity");
    if (caseSensitivity.EqualsNoCase(u"Ignore"))
        caseOpt = static_cast<Collation::CaseOpt>(1);
    else if (caseSensitivity.EqualsNoCase(u"UpperFirst"))
        caseOpt = static_cast<Collation::CaseOpt>(2);
    else if (caseSensitivity.EqualsNoCase(u"LowerFirst"))
        caseOpt = static_cast<Collation::CaseOpt>(3);
    const TString punctuation = read(u"PunctuationSensitivity");
    if (punctuation.EqualsNoCase(u"Ignore"))
        punctOpt = static_cast<Collation::PunctOpt>(1);
    else if (punctuation.EqualsNoCase(u"quaternary"))
        punctOpt = static_cast<Collation::PunctOpt>(2);
    if (read(u"SortType").EqualsNoCase(u"phonebook"))
        sortOpt = static_cast<Collation::SortOpt>(3);
}

// The protocol argument is unused, since the queries go through the connection's open protocol. A
// null collation name is passed on as an empty text.
void SybaseIQConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    const DataValue nameValue = GetDatabaseVariable(TString(kCollationGroup), DT_STRING);
    const TString name = nameValue.IsSpecial() ? TString() : nameValue.GetString();
    Collation::CaseOpt caseOpt = Collation::CaseDefault;
    Collation::AccentOpt accentOpt = Collation::AccentDefault;
    Collation::SortOpt sortOpt = Collation::SortDefault;
    Collation::PunctOpt punctOpt = Collation::PunctDefault;
    ReadCollationOptions(caseOpt, accentOpt, sortOpt, punctOpt);
    // GetCollationFromName is reached through SybaseIQDialect, not the base type returned here, so
    // a dialect added to GetDialectForVersion must derive from it or the check below fails.
    const auto *dialect = dynamic_cast<const SybaseIQDialect *>(GetDialectForVersion(GetServerVersion()));
    COR_CHECK(dialect != nullptr);
    collation = dialect->GetCollationFromName(name, caseOpt, accentOpt, sortOpt, punctOpt);
    LogMessage(TLog::Information,
        TString(u"Server collation \"") + name + u"\" recognized as " + collation.GetDescription() + u"\"");
}
