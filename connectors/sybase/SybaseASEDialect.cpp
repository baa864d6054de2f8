/*
 * Produces the SQL text for the server: column types, literals, identifiers, joins, procedure
 * calls and the statement that creates a proxy table. Several methods hand the work to a T-SQL or
 * plain SQL base and change only what this server writes differently. FormatCreateProxyTable
 * checks the parts of the remote name, has the base write a CREATE TABLE and then rewrites its
 * opening. A construct the server lacks comes back as empty text or as an exception, so callers
 * must expect both.
 */
#include "connectors/sybase/SybaseASEDialect.h"

#include "connectors/dialects/DialectInstance.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TCType.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace {

constexpr uint8_t kMaxCurrencyPrecision = 18;
constexpr uint64_t kDefaultStringLength = 255;
// "CREATE TABLE", which the proxy table's statement writes as CREATE EXISTING TABLE.
constexpr size_t kCreateTableLength = 12;

// Needs a column with a precision, which RealType checks first, since it is dereferenced here
// without a test. A currency column of precision 19 and scale 4 becomes DECIMAL(18,4), because
// only currency is capped; a NUMERIC of 38 without a scale stays NUMERIC(38).
TString ExactNumericType(const SQL::ColumnDefinition &column)
{
    const char16_t *name = column.oleDbType == OLEDBType::DBTYPE_NUMERIC ? u"NUMERIC" : u"DECIMAL";
    uint8_t precision = *column.precision;
    if (column.oleDbType == OLEDBType::DBTYPE_CY)
        precision = std::min(precision, kMaxCurrencyPrecision);
    if (column.scale)
        return TFormatString(u"%1(%2,%3)").arg(name).arg(precision).arg(*column.scale).str();
    return TFormatString(u"%1(%2)").arg(name).arg(precision).str();
}

TString RealType(const SQL::ColumnDefinition &column)
{
    const int32_t storage = column.oleDbType;
    if (storage == OLEDBType::DBTYPE_R4)
        return TString(u"FLOAT(24)");
    // An exact type without a known precision falls through to FLOAT(48), as does any storage type
    // not named here.
    const bool exact =
        storage == OLEDBType::DBTYPE_CY || storage == OLEDBType::DBTYPE_DECIMAL || storage == OLEDBType::DBTYPE_NUMERIC;
    return exact && column.precision ? ExactNumericType(column) : TString(u"FLOAT(48)");
}

// A part of the remote procedure's name goes unquoted into the AT literal: one that could end the
// literal or add a part to the name is refused.
void RefuseProxyPart(const TString &part, const char16_t *what)
{
    const bool unsafe = part.empty() || std::any_of(part.begin(), part.end(), [](char16_t c) {
        return c == u'\'' || c == u'.' || c < 0x20 || c == 0x7f;
    });
    if (unsafe)
        throw DataSourceException(
            TFormatString(u"The %1 of a proxy table's procedure must be a name without quotes, dots or control "
                          u"characters.")
                .arg(what)
                .str(),
            DataSourceExceptionTypes::kQueryCompile);
}

TString FormatValue(const DateTime &value, int format)
{
    // The fixed ISO locale keeps the literal the same whatever the user's own locale is.
    return value.Format(LookupDateTimeParsingFormatString(format), TLocale::GetISODefaultLocale());
}

} // namespace

SybaseASEDialect::SybaseASEDialect() : TSQLDialect(TString(SybaseASEConstants::valueClassAttr), VersionNumber())
{
    SetVersion(VersionNumber(15, 0, 0));
    BuildFunctionTable();
}

SybaseASEDialect::~SybaseASEDialect() = default;

const SybaseASEDialect *SybaseASEDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<SybaseASEDialect>(&slot);
}

void SybaseASEDialect::BuildFunctionTable()
{
    AddFunctionTable(SybaseASEFunctionTable(), true);
}

TString SybaseASEDialect::FormatIfThenElse(Expression::Type type, const std::vector<TString> &arguments) const
{
    return FormatIfThenElse_IIF(GetIfThenElseFormula(type), arguments);
}

TString SybaseASEDialect::QuoteIdentifier(const TString &name) const
{
    // #orders stays bare, while #my orders goes in brackets because of the space, and so does a
    // lone #. The size test also keeps front() from being called on an empty name.
    const bool temporary = name.size() > 1 && name.front() == u'#' &&
        std::all_of(name.begin() + 1, name.end(), [this](char16_t c) { return IsValidIdentifierChar(c); });
    return temporary ? name : TSQLDialect::QuoteIdentifier(name);
}

bool SybaseASEDialect::IsValidIdentifierChar(char16_t character) const
{
    // QuoteIdentifier relies on this set too: a character added here would also go unbracketed in
    // a temporary table's name, not just be kept by MangleIdentifier.
    return TCType::isAlpha(character) || TCType::isDigit(character) || character == u'#' || character == u'$' ||
        character == u'@' || character == u'_';
}

TString SybaseASEDialect::MangleIdentifier(const TString &name) const
{
    TString mangled = SQLDialect::MangleIdentifier(name);
    // Replacement is one for one, so the length stays, but distinct names can meet: a-b and a b
    // both end as a_b.
    for (char16_t &character : mangled) {
        if (!IsValidIdentifierChar(character))
            character = u'_';
    }
    return mangled;
}

TString SybaseASEDialect::FormatTrueFalse(bool value) const
{
    return TString(value ? u"(1=1)" : u"(0=1)");
}

TString SybaseASEDialect::FormatBoolAsValue(const TString &expression) const
{
    // A null condition makes both tests unknown and reaches ELSE, so x > 5 with x null gives NULL
    // and not 0. The condition's text is written out twice.
    return Expression::TranslateFormula(
        TString(u"(CASE WHEN NOT %1 THEN 0 WHEN %1 THEN 1 ELSE NULL END)"), {expression});
}

BaseDialect::DataValueFormatter *SybaseASEDialect::MakeDataValueFormatter() const
{
    return new SybaseASEDataValueFormatter(*this);
}

std::vector<TString> SybaseASEDialect::FormatDropTable(const TString &table) const
{
    return SQLDialect::FormatDropTable(table);
}

TString SybaseASEDialect::FormatJoin(
    const TString &left, const TString &right, SQLJoinType type, const TString &condition) const
{
    if (type == JT_FULL_OUTER)
        return TString();
    // With 1=1 an inner join without a condition pairs every row of left with every row of right,
    // and the join still has the condition its syntax asks for.
    return SQLDialect::FormatJoin(left, right, type, condition.empty() ? TString(u"1=1") : condition);
}

std::vector<TString> SybaseASEDialect::FormatSelectInto(const char16_t *selectList, const std::vector<TString> &columns,
    const char16_t *from, const char16_t *where, const char16_t *groupBy, const char16_t *having,
    const char16_t *orderBy, double top, SortUnits units, const char16_t *target) const
{
    if (SQL::SelectTop(top, units).IsLimited() && (units == ST_SAMPLE_PERCENT || units == ST_SAMPLE_RECORDS))
        throw DataSourceException(TString(u"The server has no CHECKSUM to draw a random sample of rows with."),
            DataSourceExceptionTypes::kQueryCompile);
    return TSQLDialect::FormatSelectInto(
        selectList, columns, from, where, groupBy, having, orderBy, top, units, target);
}

TString SybaseASEDialect::FormatStoredProcCall(const QualifiedName &procedure, const TString &argumentList) const
{
    return TFormatString(u"EXEC %1 %2").arg(QuoteQualifiedName(procedure)).arg(argumentList).str();
}

TString SybaseASEDialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    const int32_t storage = column.oleDbType;
    TString type;
    switch (column.dataType) {
    case DT_INTEGER:
        type = storage == OLEDBType::DBTYPE_I2 ? u"SMALLINT" : storage == OLEDBType::DBTYPE_I4 ? u"INTEGER" : u"BIGINT";
        break;
    case DT_REAL:
        type = RealType(column);
        break;
    case DT_STRING:
        // A nullable string column without a length, whose storage type is not DBTYPE_STR, comes
        // out as NVARCHAR(255) NULL.
        type = TFormatString(u"%1%2(%3)")
                   .arg(storage == OLEDBType::DBTYPE_STR ? u"" : u"N")
                   .arg(column.fixedLength ? u"CHAR" : u"VARCHAR")
                   .arg(static_cast<unsigned long long>(column.length.value_or(kDefaultStringLength)))
                   .str();
        break;
    case DT_DATETIME:
        type = storage == OLEDBType::DBTYPE_DBDATE ? u"DATE"
            : storage == OLEDBType::DBTYPE_DBTIME  ? u"TIME"
                                                   : u"DATETIME";
        break;
    case DT_BOOLEAN:
        // Truth values are kept as numbers, matching the 1 and 0 that InspectBool and
        // FormatBoolAsValue write.
        type = u"INTEGER";
        break;
    case DT_DATE:
        type = u"DATE";
        break;
    case DT_UNKNOWN:
        return TString();
    default:
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
    }
    return QuoteIdentifier(column.name) + u" " + type + (column.nullable ? u" NULL" : u" NOT NULL");
}

TString SybaseASEDialect::FormatExecuteAsUser(const TString &user, const TString &) const
{
    RefuseNul(user, u"user");
    // Doubling each quote keeps the name inside its literal: O'Neil is sent as 'O''Neil'. The
    // statement needs the function to exist under dbo in the current database.
    return u"select dbo.f_rlac_set_app_context('" + TString(user).replace(u"'", u"''") + u"')";
}

TString SybaseASEDialect::FormatCreateProxyTable(const QualifiedName &table,
    const std::vector<SQL::ColumnDefinition> &results, const std::vector<SQL::ColumnDefinition> &parameters,
    const TString &server, const TString &database, const QualifiedName &procedure) const
{
    // Works on a copy because PopValue takes the last part off. For sales.get_orders the name is
    // get_orders and the owner sales; a part further left is not used, since the database comes
    // from its own argument.
    QualifiedName remaining = procedure;
    const TString name = remaining.PopValue();
    const TString owner = remaining.IsEmpty() ? TString(u"dbo") : remaining.GetLeafValue();
    RefuseProxyPart(server, u"server");
    RefuseProxyPart(database, u"database");
    RefuseProxyPart(owner, u"owner");
    RefuseProxyPart(name, u"name");
    const TString remote = server + u"." + database + u"." + owner + u"." + name;

    std::vector<SQL::ColumnDefinition> columns = results;
    columns.insert(columns.end(), parameters.begin(), parameters.end());
    const std::vector<TString> statements = FormatCreateTable(table, true, false, columns);
    COR_CHECK(!statements.empty());
    // Cuts exactly twelve characters, so the base's first statement has to open with CREATE TABLE;
    // any further statements are left out. CREATE TABLE [p] (...) becomes CREATE EXISTING TABLE
    // [p] (...).
    return u"CREATE EXISTING TABLE" + TString(statements.front().substr(kCreateTableLength)) +
        u"\n\tEXTERNAL PROCEDURE\n\tAT '" + remote + u"'";
}

void SybaseASEDialect::SybaseASEDataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"1" : u"0"));
}

void SybaseASEDialect::SybaseASEDataValueFormatter::InspectDate(const DateTime &value)
{
    // The server takes double quotes as a string only while quoted_identifier is off; the
    // 1900-01-01 origin in the function table depends on the same setting.
    SetResult(u"\"" + FormatValue(value, DTPF_DATE) + u"\"");
}

void SybaseASEDialect::SybaseASEDataValueFormatter::InspectDatetime(const DateTime &value)
{
    SetResult(u"'" + FormatValue(value, DTPF_DATETIME_FRACTION) + u"'");
}
