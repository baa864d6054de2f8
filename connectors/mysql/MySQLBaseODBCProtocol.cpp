/*
 * Connects to a MySQL-family server through an ODBC driver and makes the session fit for the
 * dialect's statements. The constructor comes first: it checks the attributes' SSL mode, opens the
 * link from the connection string the builder makes, then judges the driver's version and the
 * session's encryption. InitSession follows on the open link and reads the connection id, which
 * names this session's temporary tables and lets CleanupTempTables tell them from those of other
 * sessions. The metadata methods let the base class read and then correct its records, while
 * foreign keys are read from the information schema first. The two static database functions open
 * a protocol of their own and share no state with an existing one.
 */
#include "connectors/mysql/MySQLBaseODBCProtocol.h"

#include "connectors/mysql/MySQLLeafDialects.h"
#include "connectors/mysql/MySQLTlsOffer.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/TSystem.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corquery/MetadataRecord.h"

#include <cstdio>

namespace {

constexpr uint32_t kDriverTooOldText = 57641585;
constexpr uint32_t kNoDatabaseToCreateText = 1654610567;
constexpr uint32_t kNoDatabaseToDropText = 1898246665;
// CreateDatabase holds its caller this long after the statement has run.
constexpr uint32_t kCreateDatabaseWaitMilliseconds = 1000;
constexpr int kTlsOfferTimeoutSeconds = 15;

// The capabilities of a driver below 5.1.
constexpr int kPre51DriverCapabilities[] = {214, 236, 237, 234};

// Records with this remote type get the binary collation in both ReadMetadataImpl overloads.
constexpr int kBinaryRemoteType = 128;

// Server and driver versions are both parsed here, so that every comparison in this code splits
// the text at the same separators.
VersionNumber ReadVersion(const TString &text)
{
    return VersionNumber(text, u'.', u'-');
}

// The connection id is appended before the dialect mangles the name: id 42 gives "#Corvane_42" as
// the text to mangle.
const TString kTempTablePrefix(u"#Corvane_");

// A table of this session: the prefix, the id, then anything but a digit (another id that begins
// with the same digits is another session's).
bool IsSessionTable(const TString &leaf, const TString &prefix)
{
    // The prefix has to stand at the very start; a name that merely contains it further on is not
    // a session table.
    if (leaf.Find(prefix) != 0)
        return false;
    if (leaf.size() == prefix.size())
        return true;
    // With a prefix ending in 12, a name that goes on with "_a" belongs to this session, while one
    // that goes on with 3 belongs to session 123 and must not be dropped. The size check above
    // makes this index valid.
    const char16_t next = leaf[prefix.size()];
    return next < u'0' || next > u'9';
}

// Strips one enclosing pair of backticks from the last component and rebuilds the name; the other
// components stay as they are. ReadForeignKeys needs it for the parent names of the catalogue
// fallback.
void RemoveLastBackticks(QualifiedName &name)
{
    std::vector<TString> components = name.GetComponents();
    if (components.empty())
        return;
    TString &last = components.back();
    // The size test keeps a lone backtick whole: its first and last character are the same one,
    // and the length passed to mid would be negative.
    if (last.size() >= 2 && last.front() == u'`' && last.back() == u'`')
        last = last.mid(1, last.size() - 2);
    name = QualifiedName(std::move(components));
}

} // namespace

// The order matters: the TLS probe runs before the driver can send a credential, the version check
// needs the open link, and the encryption check comes before any other statement of this class. A
// failure at any step leaves as an exception, so a protocol that exists has passed them all.
MySQLBaseODBCProtocol::MySQLBaseODBCProtocol(const AttributeMap &attributes, const DSBuilder &builder)
{
    UseGuardedDestructor(u"MySQLBaseODBCProtocol::~MySQLBaseODBCProtocol");
    // Under an SSL mode no credential goes to a server that offers no TLS: the driver, unless it
    // verifies the server (the verify mode with a CA), would sign in without TLS all the same.
    const TString sslMode = LookupString(attributes, DataConnectionAttrs::attrSSLMode);
    // No mode means no probe. The verify mode with a certificate skips it because the driver then
    // refuses such a server itself; the verify mode without a certificate is probed like any other
    // mode.
    if (!sslMode.empty() &&
        (sslMode != DataConnectionAttrs::valueSSLVerify ||
            LookupString(attributes, DataConnectionAttrs::attrSSLCert).empty()))
        RequireTlsOffer(attributes);
    // A session that waits to send ("Writing to net", MySQL's "Sending to client") or waits for
    // the client's next command ("Sleep") is not working on the statement.
    WatchForStalls({TString(u"SELECT CONNECTION_ID()"), TString(u"SELECT REPEAT('x', 32768)"), 32768,
        [](long long session) {
            // COALESCE matters for a null STATE: NOT IN would yield null, the CASE would fall to
            // ELSE, and a running statement would be reported as idle.
            return TString(u"SELECT CASE WHEN COMMAND = 'Query' AND COALESCE(STATE, '') NOT IN ('Writing to net', "
                           u"'Sending to client') THEN 1 ELSE 0 END FROM information_schema.PROCESSLIST WHERE ID = ") +
                TString::number(session);
        },
        [](long long session) { return TString(u"KILL ") + TString::number(session); }});
    // Declared outside the try block because both the handler and the normal path hand the file on
    // to KeepSSLCertFile.
    TPath certificate;
    try {
        ConnectSelfBuilt(attributes,
            [&builder, &certificate](
                AttributeMap &working, std::vector<TString> &parts) { builder(working, parts, &certificate); },
            {{164, false}, {160, false}, {158, true}, {246, true}, {76, true}, {253, true}, {15, true}});
    } catch (const DataSourceException &) {
        // Only DataSourceException is handled here; another exception type leaves the constructor
        // without this message.
        LogMessage(TLog::Warning,
            TString(u"MySQLBaseODBCProtocol::MySQLBaseODBCProtocol") +
                u": Unable to connect to the datasource via ODBC.");
        // The builder may have written the file before the connect failed, so it is handed over
        // here too. The rethrow leaves the constructor, so this class's destructor will not run,
        // but the base class's will.
        KeepSSLCertFile(certificate);
        SetImpl(RefCntPtr<ODBCProtocolImpl>());
        throw;
    }
    // A file the builder wrote from the certificate's text goes with the protocol.
    KeepSSLCertFile(certificate);

    // The driver reports its version over the link, so this cannot be tested before the connect.
    const VersionNumber driverVersion = ReadVersion(GetDriverVersionString());
    if (driverVersion < MySQLConstants::sDriverVersionMinimum_3_51) {
        DataSourceException tooOld(
            LookupTFmtStr(kDriverTooOldText).arg(GetDriverVersionString()), DataSourceExceptionTypes::kGeneral);
        tooOld.SetType(2);
        throw tooOld;
    }
    // This holds for every SSL mode, also for the verify mode that skipped the probe above. It
    // asks the session itself, whatever the driver or the greeting promised.
    if (!LookupString(attributes, DataConnectionAttrs::attrSSLMode).empty())
        RequireEncryptedSession(attributes);
    // A driver from 3.51 up to but not including 5.1 is accepted, but without cancelling and with
    // the extra capabilities set; 5.1 itself already takes the other branch.
    if (driverVersion < MySQLConstants::sDriverVersionFamily_5_1) {
        m_canCancel = false;
        for (int capability : kPre51DriverCapabilities)
            SetCapability(capability, true);
    } else {
        m_canCancel = true;
    }
    LogConnection();
    // The prefix stays empty until InitSession knows the connection id and can build one from it.
    SetGUIDPrefix(TString());
}

// Works out the address the driver is going to use and hands it to the probe. It needs no link,
// which is why it is static and can run before the connect.
void MySQLBaseODBCProtocol::RequireTlsOffer(const AttributeMap &attributes)
{
    const TString server = LookupString(attributes, DataConnectionAttrs::attrServer);
    const TString portText = LookupString(attributes, DataConnectionAttrs::attrPort);
    bool valid = false;
    // A missing port means the family's default. Text that is not a number is reported through the
    // flag and not through the returned value.
    const int port = (portText.empty() ? TString(MySQLConstants::valueDefaultPort) : portText).toInt(&valid);
    // The range is checked before the cast below: as an unsigned short, 65536 would wrap to 0 and
    // 65537 to 1, and the probe would ask another port.
    if (!valid || port <= 0 || port > 65535)
        throw DataSourceException(TString(u"The port \"") + portText + u"\" is not a port number.");
    MySQLTlsOffer::Require(
        server.empty() ? TString(u"localhost") : server, static_cast<unsigned short>(port), kTlsOfferTimeoutSeconds);
}

// Asks the server for the session's cipher and lets the session live only if there is one. An
// empty value, a missing row and a failed query all end the same way, in a refusal.
void MySQLBaseODBCProtocol::RequireEncryptedSession(const AttributeMap &attributes)
{
    // The drivers ask for TLS but still take a server that offers none (or whose offer was struck
    // out on the way): a session an SSL mode asked to encrypt is checked before anything is sent.
    TString cipher;
    // The statement goes straight to the connection: the constructor is still running, and
    // InitSession has not prepared the session yet.
    try {
        const RefCntPtr<OdbcTupleSource> rows = GetImpl().GetConnection().Execute(
            RawQuery(TString(u"SHOW SESSION STATUS LIKE 'Ssl_cipher'"), false, false, false, true));
        if (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            // The status row holds the variable's name in column 0 and its value in column 1. On
            // an unencrypted session the value is empty.
            if (row->GetValueCount() > 1 && !row->GetDataValue(1).IsNull())
                cipher = row->GetDataValue(1).GetString().trimmed();
        }
    } catch (const DataSourceException &unreadable) {
        // Logging is enough here: the cipher is still empty, so the code below refuses the
        // session.
        LogMessage(TLog::Warning,
            TString(u"MySQLBaseODBCProtocol: the session's encryption cannot be read: ") +
                unreadable.GetConcatenatedMessages());
    }
    if (!cipher.empty())
        return;
    // The link is given up before the exception leaves, as after a failed connect.
    SetImpl(RefCntPtr<ODBCProtocolImpl>());
    throw DataSourceException(TString(u"The connection to the server \"") +
        LookupString(attributes, DataConnectionAttrs::attrServer) +
        u"\" is not encrypted, though its SSL mode requires TLS: the server offered none.");
}

// Runs once the constructor has succeeded. The character set and the escape mode are settled
// before the session is used further, the id is read before the cleanup that depends on it, and
// the base class's part comes last.
void MySQLBaseODBCProtocol::InitSession()
{
    const VersionNumber serverVersion = ReadVersion(GetServerVersionString());
    // SET NAMES exists from server 4.1 on. A driver of 5.1 or later is left to its own choice of
    // character set.
    if (serverVersion >= MySQLConstants::sVersion41 &&
        ReadVersion(GetDriverVersionString()) < MySQLConstants::sDriverVersionFamily_5_1) {
        // A driver that refuses the statement keeps the character set it chose itself.
        try {
            ExecuteSQLImmediate(TString(u"SET NAMES 'utf8'"));
        } catch (const DataSourceException &refused) {
            LogMessage(TLog::Warning,
                TString(u"MySQLBaseODBCProtocol::InitSession: SET NAMES refused: ") +
                    refused.GetConcatenatedMessages());
        }
    }

    // The mode NO_BACKSLASH_ESCAPES came with MySQL 5.0; an older server has nothing to switch
    // off.
    if (serverVersion >= MySQLConstants::sVersion50)
        KeepBackslashEscapes();

    // Zero stands for an id that could not be read, and then neither the name prefix nor the
    // pattern is set.
    std::int64_t sessionId = 0;
    const RefCntPtr<TupleSource> rows =
        RunQuery(RawQuery(TString(u"SELECT CONNECTION_ID()"), false, false, false, true), {});
    if (rows && rows->HasMoreTuples()) {
        sessionId = rows->NextTuple()->GetDataValue(0).GetInt();
        // CleanupTempTables reads this member, so it must be set before the call below.
        m_connectionId = TString::number(static_cast<long long>(sessionId));
        LogMessage(TLog::Information, TString(u"MySQLBaseODBCProtocol::InitSession: CONNECTION_ID: ") + m_connectionId);
        SetSessionID(m_connectionId);
    } else {
        // The session goes on without an id. The member stays empty, which makes CleanupTempTables
        // return before it lists anything.
        LogMessage(TLog::Warning, TString(u"MySQLBaseODBCProtocol::InitSession: Unable to determine the session ID."));
    }
    if (sessionId != 0) {
        char hex[32];
        // The id is padded to eight upper-case hexadecimal digits: 1234 becomes 000004D2 and the
        // prefix "sid_000004D2_". Even a full 64-bit value needs only 16 digits and the
        // terminator, so the buffer is large enough.
        std::snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(sessionId));
        SetGUIDPrefix(TString(u"sid_") + TString::fromUtf8(hex) + u"_");
        // The id part accepts any eight hexadecimal digits, so the pattern covers names of other
        // sessions as well as this one's.
        m_guidPattern = TString(u"[0-9]?_sid_[0-9A-Fa-f]{8}_");
    }
    CleanupTempTables();
    ConnectorProtocol::InitSession();
}

// Tries to change the mode first and reads it only if the change was refused. The method therefore
// returns normally when the change was accepted or when the mode read back does not name the
// setting.
void MySQLBaseODBCProtocol::KeepBackslashEscapes()
{
    // The dialect's literals escape with backslashes: a session whose mode reads them as plain
    // characters (NO_BACKSLASH_ESCAPES, from the server's defaults or the driver's initial
    // statement) would match other rows. The rest of the session's mode stays.
    try {
        // The added commas let the name match as a whole entry at any place in the list.
        // "A,NO_BACKSLASH_ESCAPES,B" becomes ",A,NO_BACKSLASH_ESCAPES,B,", then ",A,B,", and TRIM
        // leaves "A,B".
        ExecuteSQLImmediate(TString(u"SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', "
                                    u"@@SESSION.sql_mode, ','), ',NO_BACKSLASH_ESCAPES,', ','))"));
        return;
    } catch (const DataSourceException &refused) {
        LogMessage(TLog::Warning,
            TString(u"MySQLBaseODBCProtocol::InitSession: the session's mode cannot be set: ") +
                refused.GetConcatenatedMessages());
    }
    // A server that refuses the statement may still not read literals that way.
    const RefCntPtr<TupleSource> rows =
        RunQuery(RawQuery(TString(u"SELECT @@SESSION.sql_mode"), false, false, false, true), {});
    // This query stands outside the try block, so its failure ends InitSession. If no row comes
    // back, the mode is taken as empty.
    const TString mode = rows && rows->HasMoreTuples() ? rows->NextTuple()->GetDataValue(0).GetString() : TString();
    if (mode.toUpper().Find(u"NO_BACKSLASH_ESCAPES") >= 0)
        throw DataSourceException(TString(u"The server's session reads backslashes in literals as plain characters "
                                          u"(NO_BACKSLASH_ESCAPES), and it refuses to change that."));
}

// Lists the tables, picks those named after this connection id and drops them one by one. Neither
// a failed listing nor a failed drop reaches the caller as a DataSourceException, so leftovers do
// not keep a session from starting.
void MySQLBaseODBCProtocol::CleanupTempTables()
{
    // Mangling, quoting and the DROP statement all come from the SQL dialect; without one there is
    // nothing to build them with.
    const auto *dialect = dynamic_cast<const SQLDialect *>(GetBaseDialect());
    if (!dialect)
        return;
    const AttributeMap info = GetConnectionInfo();
    // A link of this class without a database has no single place to look in. Links of other
    // classes go on to the listing.
    if (LookupString(info, DataConnectionAttrs::attrClass) == MySQLConstants::valueClassAttr &&
        LookupString(info, DataConnectionAttrs::attrDatabase).empty())
        return;
    // Without the id every session's tables would match.
    if (m_connectionId.empty())
        return;
    // The prefix is mangled like a table name because it is compared with names as the server
    // stores them.
    const TString prefix = dialect->MangleIdentifier(kTempTablePrefix + m_connectionId);

    AttributeMap listing = info;
    listing.erase(DataConnectionAttrs::attrSchema);
    // All names are read before the first drop, and the row source ends with the try block, so no
    // DROP runs while the listing is still being read.
    std::vector<QualifiedName> tables;
    try {
        const RefCntPtr<TupleSource> rows = EnumerateTables(listing);
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            std::vector<TString> components;
            // Null and empty parts are left out: the columns (shop, null, t) give the name shop.t.
            for (int column = 0; column < 3; ++column) {
                const DataValue value = row->GetDataValue(column);
                if (!value.IsNull() && !value.GetString().empty())
                    components.push_back(value.GetString());
            }
            if (!components.empty())
                tables.emplace_back(std::move(components));
        }
    } catch (const DataSourceException &) {
        return;
    }
    for (const QualifiedName &table : tables) {
        const TString leaf = table.GetLeafValue();
        if (!IsSessionTable(leaf, prefix))
            continue;
        LogMessage(TLog::Information,
            TString(u"MySQLBaseODBCProtocol::CleanupTempTables:  Removing temp table '") + leaf + u"'");
        // Each table has its own try block, so one that cannot be dropped does not stop the rest.
        // It is registered as a temporary table of this protocol instead.
        try {
            for (const TString &statement : dialect->FormatDropTable(dialect->QuoteQualifiedName(table)))
                ExecuteSQLImmediate(statement);
        } catch (const DataSourceException &) {
            AddTempTable(leaf);
        }
    }
}

// The choice depends on the server's and the driver's version together, and both are read again on
// each call. The registered dialect for the connection's class wins over the built-in pair.
const BaseDialect *MySQLBaseODBCProtocol::GetBaseDialect()
{
    const VersionNumber serverVersion = ReadVersion(GetServerVersionString());
    const VersionNumber driverVersion = ReadVersion(GetDriverVersionString());
    if (const BaseDialect *registered =
            DataConnectionImpls::GetDialect(GetConnectionInfo(), serverVersion, &driverVersion))
        return registered;
    // A class nobody registered (a protocol made on its own): MySQL's choice.
    if (driverVersion >= MySQLConstants::sDriverVersionFamily_5_1)
        return MySQL41UnicodeDriverDialect::Singleton();
    // A driver below 5.1 ends here, with the dialect that is not the Unicode one.
    return MySQL41Dialect::Singleton();
}

// Fills a list of its own on either path and appends it to the caller's records at the end. An
// error in the first path is swallowed and leads to the fallback; an error in the fallback reaches
// the caller.
void MySQLBaseODBCProtocol::ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    // A copy is needed because the lookups below use operator[], which inserts an empty entry for
    // a missing key and cannot work on a const map.
    AttributeMap working = attributes;
    if (ReadVersion(GetServerVersionString()) >= MySQLConstants::sVersion50) {
        // Collected apart: a failure half-way leaves the caller's list as it was for the fallback.
        std::vector<MetadataRecord> read;
        try {
            const BaseDialect *dialect = GetBaseDialect();
            const TString table = working[DataConnectionAttrs::attrTablename];
            const TString statement = TString(u"SELECT COLUMN_NAME,\n REFERENCED_TABLE_NAME,\n "
                                              u"REFERENCED_COLUMN_NAME,\n ORDINAL_POSITION,\n CONSTRAINT_NAME\n"
                                              u"FROM information_schema.KEY_COLUMN_USAGE\n"
                                              u"WHERE REFERENCED_TABLE_NAME IS NOT NULL\n AND TABLE_NAME = ") +
                dialect->QuoteStringLiteral(table) + u"\n AND TABLE_SCHEMA = " +
                dialect->QuoteStringLiteral(working[DataConnectionAttrs::attrDatabase]);
            const RefCntPtr<TupleSource> rows = RunQuery(RawQuery(statement, false, false, false, true), {});

            // The password is removed from a second copy, and Redact goes over what is left,
            // before the attributes are written to the log.
            AttributeMap logged = working;
            logged.erase(DataConnectionAttrs::attrPassword);
            XMLLogFormatter log{TString()};
            // Declared after the formatter, so it is destroyed before it, also when a row below
            // throws.
            XMLFormatter::Indenter scope(
                log, TString(u"foreignkeys"), XMLFormatter::SortedAttributes(ConnectionSecrets::Redact(logged)));
            while (rows && rows->HasMoreTuples()) {
                const RefCntPtr<Tuple> row = rows->NextTuple();
                // A row (customer_id, customers, id, 1, fk_orders) read for the table orders gives
                // the parent customers.id, the local name orders.customer_id, the ordinal 1 and a
                // record named fk_orders. A key over several columns gives one record for each
                // column.
                const QualifiedName parent({row->GetDataValue(1).GetString(), row->GetDataValue(2).GetString()});
                const QualifiedName local({table, row->GetDataValue(0).GetString()});
                const int ordinal = static_cast<int>(row->GetDataValue(3).GetInt());
                MetadataRecord record(
                    MetadataRecordClass::ForeignKey, row->GetDataValue(4).GetString(), 0, static_cast<DataType>(8));
                record.SetWidth(0);
                record.SetLocalName(local);
                record.SetParentName(parent);
                record.SetOrdinal(ordinal);
                read.push_back(std::move(record));
                log.OutputTag(XMLTokens::tagColumn,
                    {{XMLTokens::attrName, XMLFormatter::FormatQualifiedNameAttribute(local)},
                        {XMLTokens::attrParent, XMLFormatter::FormatQualifiedNameAttribute(parent)},
                        {XMLTokens::attrCount, XMLFormatter::FormatIntegerAttribute(ordinal)}});
            }
            // Reached only when every row has been read, so the fallback never adds to a
            // half-filled list.
            records.insert(records.end(), read.begin(), read.end());
            return;
        } catch (const CorvaneException &) { }
    }
    // A separate list makes sure that only records read here lose their backticks, not those the
    // caller already had.
    std::vector<MetadataRecord> fallback;
    ConnectorProtocol::ReadForeignKeys(attributes, fallback);
    for (MetadataRecord &record : fallback) {
        QualifiedName parent = record.GetParentName();
        RemoveLastBackticks(parent);
        record.SetParentName(parent);
    }
    records.insert(records.end(), fallback.begin(), fallback.end());
}

// The base class fills the list first; the loop then goes over the whole list, including records
// that were in it before the call.
void MySQLBaseODBCProtocol::ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records)
{
    ConnectorProtocol::ReadMetadataImpl(query, records);
    for (MetadataRecord &record : records) {
        if (record.HasPrecision() && !record.HasScale())
            record.ClearPrecision();
        if (record.GetRemoteType() == kBinaryRemoteType)
            record.SetCollation(GetBinaryCollation());
    }
}

// Unlike the overload for queries, this one leaves precision as the base class read it.
void MySQLBaseODBCProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    ConnectorProtocol::ReadMetadataImpl(attributes, records);
    for (MetadataRecord &record : records) {
        if (record.GetRemoteType() == kBinaryRemoteType)
            record.SetCollation(GetBinaryCollation());
    }
}

// Sets the keys one by one and lets Build write them into the parts. The certificate path is an
// output: it receives the file that sslca then names, and the constructor passes it on to
// KeepSSLCertFile.
void MySQLBaseODBCProtocol::MySQLDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, TPath *certificate, DriverLocatorFunction locator)
{
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrPort,
            DataConnectionAttrs::attrExpectedDriverVersion, DataConnectionAttrs::attrNativeODBCProtocol,
            DataConnectionAttrs::attrSourceCharset, DataConnectionAttrs::attrSSLCert, DataConnectionAttrs::attrSSLMode,
            ODBCConstants::attrStallTimeout});
    // A named driver is used as it is; the link accepts installed names only.
    TString driver = builder.Attribute(DataConnectionAttrs::attrExpectedDriverVersion);
    if (driver.empty()) {
        // The locator insists on a place for the version, but only the driver's name is used here.
        VersionNumber version;
        driver = locator(version, attributes).first;
    }
    // The file is made only for a caller that gives a place for its path, since that caller has to
    // look after it. The path can be empty, hence the second test further down.
    if (certificate)
        *certificate = SQLODBCProtocol::CreateSSLCertFile(attributes);

    // ODBC takes a driver name in braces, which keeps blanks and special characters in it from
    // being read as part of the string's syntax.
    builder.SetDriver(BraceDriverName(driver));
    builder.Set(TString(u"DESC"), TString());
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_DATABASE, DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_SERVER, DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(TString(u"PASSWORD"), DataConnectionAttrs::attrPassword);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PORT, DataConnectionAttrs::attrPort);
    // No empty SOCKET: a driver that reads the key connects through the local socket instead of
    // the server's address. Extras may still name one.
    builder.Set(TString(u"OPTION"), TString(u"1048576"));
    builder.Set(TString(u"STMT"), TString());
    const TString sslMode = builder.Attribute(DataConnectionAttrs::attrSSLMode);
    if (!sslMode.empty()) {
        // Any SSL mode asks for TLS: without it a driver falls back to plain text. The MariaDB
        // driver ignores SSLMODE and asks for TLS with FORCETLS, though it still takes a server
        // that offers none; only sslverify makes it refuse one.
        builder.Set(TString(u"SSLMODE"), TString(u"REQUIRED"));
        builder.Set(TString(u"FORCETLS"), TString(u"1"));
        // In the verify mode without a certificate no sslverify is set, so the driver would not
        // refuse a server without TLS. This is the case the constructor covers with its own probe.
        if (certificate && !certificate->empty()) {
            builder.Set(TString(u"sslca"), certificate->NativeString());
            if (sslMode == DataConnectionAttrs::valueSSLVerify)
                builder.Set(TString(u"sslverify"), TString(u"1"));
        }
    }
    builder.Build(parts);
}

// Connects to the server without naming a database, since the one to create does not exist yet.
// The dialect still gets the full attributes, because it takes the new name from them.
void MySQLBaseODBCProtocol::CreateDatabase(const AttributeMap &attributes)
{
    AttributeMap server = attributes;
    server.erase(DataConnectionAttrs::attrDatabase);
    RefCntPtr<IProtocol> protocol = Protocol::NewProtocol(server);
    const auto *dialect = dynamic_cast<const SQLDialect *>(protocol->GetBaseDialect());
    // A dialect that is not an SQL dialect and one that returns no statement end in the same
    // exception.
    const TString statement = dialect ? dialect->FormatCreateDatabase(attributes) : TString();
    if (statement.empty())
        throw DataSourceException(LookupTStr(kNoDatabaseToCreateText), DataSourceExceptionTypes::kGeneral);
    protocol->RunQuery(RawQuery(statement, true, false, false, true), {});
    // A caller that connects to the new database right after this call does so at least a second
    // after the statement has run.
    TSystem::Sleep(kCreateDatabaseWaitMilliseconds);
}

// Connects with the attributes as they are, including the database to be dropped, and returns
// without a wait once the statement has run.
void MySQLBaseODBCProtocol::DropDatabase(const AttributeMap &attributes)
{
    RefCntPtr<IProtocol> protocol = Protocol::NewProtocol(attributes);
    const auto *dialect = dynamic_cast<const SQLDialect *>(protocol->GetBaseDialect());
    const TString statement = dialect ? dialect->FormatDropDatabase(attributes) : TString();
    if (statement.empty())
        throw DataSourceException(LookupTStr(kNoDatabaseToDropText), DataSourceExceptionTypes::kGeneral);
    protocol->RunQuery(RawQuery(statement, true, false, false, true), {});
}
