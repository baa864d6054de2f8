// The Oracle connection's collation rewriting and its table functions from the catalogue.
#include "connectors/oracle/OracleConnection.h"

#include "connectors/oracle/OracleDialect.h"
#include "connectors/oracle/OracleIdentifier.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordata/SQLExpressionWriter.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corquery/QueryExpression.h"
#include "platform/corsys/TFormatString.h"

#include <cmath>

namespace {

// The protocol lists no stored procedures; the protocol leaves out the system schemas.
constexpr int kNoStoredProcedures = 265;
// With this capability present, the catalogue query gets one more condition on the owner; without
// it, routines of every visible schema come back.
constexpr int kExcludeSystemSchemas = 266;
// owner, object name, position, argument name, data type, in/out, precision, scale
constexpr std::size_t kProcedureRowValues = 8;

// The row loop reads these columns by index 0 to 7, so a column added or moved here must be
// matched there and in kProcedureRowValues. The outer join keeps a routine that has no arguments:
// it comes back as one row with a null position.
constexpr const char16_t *kProcedureSelect =
    u"SELECT all_procedures.owner, all_procedures.object_name, all_arguments.position, all_arguments.argument_name, "
    u"all_arguments.data_type,\n"
    u"       all_arguments.in_out, all_arguments.data_precision, all_arguments.data_scale\n"
    u"FROM all_procedures LEFT OUTER JOIN all_arguments\n"
    u"    ON all_procedures.OBJECT_ID = all_arguments.OBJECT_ID \n";
// The loop closes a routine when the name changes, so its rows have to be adjacent. Within a
// routine the return value at position 0 comes before the arguments.
constexpr const char16_t *kProcedureOrder =
    u" ORDER BY all_procedures.owner, all_procedures.object_name, all_arguments.position";

// A protocol that is not a ProtocolBase counts as having no capability, so the procedures are then
// queried and the system schemas are not filtered out.
bool ProtocolHas(const IProtocol &protocol, int capability)
{
    const auto *base = dynamic_cast<const ProtocolBase *>(&protocol);
    return base && base->HasCapability(capability);
}

// A special value, such as the null name of an unnamed argument, becomes an empty text; the test
// for a table function relies on that.
TString TextOf(const DataValue &value)
{
    return value.IsSpecial() ? TString() : value.GetString();
}

// A precision or scale of the catalogue as the record keeps it: the number cut toward zero.
std::int32_t SmallNumberOf(const DataValue &value)
{
    // The eight-bit step holds -128 to 127, which covers Oracle's scales of -84 to 127 and its
    // precisions.
    return static_cast<std::int8_t>(value.GetInt());
}

} // namespace

// The dialect casts the placeholder "%1" instead of real SQL, so the result is a pattern that can
// wrap an expression not yet written as text.
RefCntPtr<const QueryExpression> OracleConnection::CollateQueryExpr(
    RefCntPtr<const QueryExpression> expression, const Collation &collation) const
{
    COR_CHECK(expression);
    // The dialect's rule for a text brought into the wanted character set, applied to a placeholder.
    const TString pattern =
        OracleDialect::Singleton()->FormatCollationCast(u"%1", collation, expression->GetCollation());
    // An unchanged placeholder means that no conversion is needed, and the expression goes back
    // without a wrapper.
    if (pattern == u"%1")
        return expression;
    // The pattern is the raw SQL function's first argument and the expression, which takes the
    // place of "%1", its second.
    const QueryExpressionRef literal(new LiteralQueryExpression(DataValue(GetUnknownCollation(), pattern)));
    return new FunctionCallQueryExpression(TString(SQLExpressionWriter::kRawSQLString), {literal, expression});
}

// Appends to the caller's containers routine by routine and catches nothing: the two public
// enumerations do the catching. The attributes are not used.
void OracleConnection::EnumerateStoredProcsAndColumnsImpl(const AttributeMap &, const QualifiedName &procedure,
    std::vector<QualifiedName> &procedures, ProcedureParameters &parameters, bool includeFunctions)
{
    const ProtocolRef &protocol = GetProtocol();
    if (!protocol || ProtocolHas(*protocol, kNoStoredProcedures))
        return;
    // The object type condition is there in each case, so the WHERE clause below is never left
    // empty.
    std::vector<TString> conditions;
    conditions.push_back(includeFunctions ? TString(u"ALL_PROCEDURES.OBJECT_TYPE in ('PROCEDURE', 'FUNCTION')")
                                          : TString(u"ALL_PROCEDURES.OBJECT_TYPE = 'PROCEDURE'"));
    // The name goes in as one literal of the dialect: quotes the server also reads as quotes are
    // doubled too, and a NUL is refused before anything is sent.
    if (!procedure.IsEmpty())
        conditions.push_back(u"ALL_PROCEDURES.OBJECT_NAME = " +
            OracleDialect::Singleton()->QuoteStringLiteral(procedure.GetLeafValue()));
    // Only the leaf of the requested name filters the query, so routines of the same name in
    // several schemas can come back; their owners keep them apart.
    if (ProtocolHas(*protocol, kExcludeSystemSchemas))
        conditions.push_back(
            TFormatString(u" ALL_PROCEDURES.OWNER NOT IN(%1)").arg(TString(OracleConstants::excludeSchemas)).str());
    TString filter(u" WHERE ");
    for (std::size_t index = 0; index < conditions.size(); ++index)
        filter += (index == 0 ? TString() : TString(u" AND ")) + conditions[index];
    filter += u"\n";

    const RefCntPtr<TupleSource> rows = protocol->RunQuery(
        RawQuery(TString(kProcedureSelect) + filter + kProcedureOrder, false, false, false, true), {});
    if (!rows)
        return;
    const OracleIdentifier types = *OracleIdentifier::Singleton();

    // The routine being read is held in these four: its arguments so far, its name, whether its
    // return value made it a table function, and whether no row has been taken yet.
    std::vector<MetadataRecord> current;
    QualifiedName previous;
    bool listable = false;
    bool first = true;
    // Closes the routine being read. One that is not a table function is dropped here, and its
    // arguments are cleared all the same so that they do not run into the next routine.
    const auto finish = [&] {
        if (listable) {
            procedures.push_back(previous);
            parameters[previous] = current;
            listable = false;
        }
        current.clear();
    };
    while (rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        // The code below reads up to index 7, so a shorter row is passed over.
        if (!row || row->GetValueCount() < kProcedureRowValues)
            continue;
        const QualifiedName name({TextOf(row->GetDataValue(0)), TextOf(row->GetDataValue(1))});
        // For the rows S.F position 0, S.F position 1 and S.G position 0, the third row closes S.F
        // with its one argument.
        if (name != previous && !first)
            finish();
        previous = name;
        first = false;

        const DataValue &position = row->GetDataValue(2);
        // This is the outer join's row for a routine without arguments. The test stands after the
        // change of name, so such a routine still closes the one before it.
        if (position.IsSpecial(DataValueTypes::SPECIAL_NULL))
            continue;
        const TString argumentName = TextOf(row->GetDataValue(3));
        const TString dataType = TextOf(row->GetDataValue(4));
        MetadataRecord record(MetadataRecordClass::Column, argumentName, 0, DT_UNKNOWN);
        record.SetRemoteAlias(argumentName);
        record.SetOrdinal(static_cast<std::int32_t>(static_cast<std::uint32_t>(position.GetInt())));
        const OracleIdentifier::TypeInfo type = types.GetTypeInfo(protocol.GetPtr(), dataType);
        record.SetRemoteType(type.first);
        record.SetLocalType(type.second);
        // A null precision or scale is left unset in the record instead of being stored as 0.
        if (!row->GetDataValue(6).IsSpecial())
            record.SetPrecision(SmallNumberOf(row->GetDataValue(6)));
        if (!row->GetDataValue(7).IsSpecial())
            record.SetScale(SmallNumberOf(row->GetDataValue(7)));

        // Position 0 is tested before the direction because the catalogue lists a return value as
        // OUT. A direction other than IN and OUT, such as IN/OUT, keeps the input/output default.
        const TString direction = TextOf(row->GetDataValue(5)).toUpper();
        const char16_t *parameterType = SQLStoredProcedureConstants::sParamTypeInputOutput;
        if (position.GetInt() == 0)
            parameterType = SQLStoredProcedureConstants::sReturnValue;
        else if (direction == u"IN")
            parameterType = SQLStoredProcedureConstants::sParamTypeInput;
        else if (direction == u"OUT")
            parameterType = SQLStoredProcedureConstants::sParamTypeOutput;

        // A table function returns an unnamed TABLE: that marks it listable and is no argument.
        if (position.GetInt() == 0 && dataType == u"TABLE" && argumentName.empty()) {
            listable = true;
            continue;
        }
        // This compares pointers, which works because parameterType is assigned from these same
        // constants. An unnamed return value is not caught here, as its type is sReturnValue.
        if (parameterType == SQLStoredProcedureConstants::sParamTypeOutput && argumentName.empty())
            continue;
        record.SetAttribute(
            MetadataRecordAttributes::attrColumnType, DataValue(GetUnknownCollation(), TString(parameterType)));
        current.push_back(std::move(record));
    }
    // The last routine has no following row to close it; without any row there is nothing to
    // close.
    if (!first)
        finish();
}

void OracleConnection::EnumerateStoredProcsAndColumns(
    const AttributeMap &attributes, std::vector<QualifiedName> &procedures, ProcedureParameters &parameters)
{
    try {
        // The empty name asks for each routine. A routine still being read when the exception
        // comes is not listed, since it is added only when closed.
        EnumerateStoredProcsAndColumnsImpl(attributes, QualifiedName(), procedures, parameters, true);
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Warning,
            TFormatString(u"%1 Exception: %2.")
                .arg(u"OracleConnection::EnumerateStoredProcsAndColumns")
                .arg(failure.GetMessage()));
    }
}

void OracleConnection::EnumerateStoredProcColumns(
    const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records)
{
    if (!GetProtocol())
        return;
    try {
        // The listing goes into local containers, so a failure leaves the caller's records as they
        // were.
        std::vector<QualifiedName> procedures;
        ProcedureParameters parameters;
        EnumerateStoredProcsAndColumnsImpl(attributes, procedure, procedures, parameters, true);
        // The keys are owner and object name as the catalogue spells them, so the procedure has to
        // be given in both parts to be found. If it is not found, or is no table function, records
        // stays unchanged.
        const auto found = parameters.find(procedure);
        if (found != parameters.end())
            records = found->second;
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Warning,
            TFormatString(u"%1 Exception: %2.")
                .arg(u"OracleConnection::EnumerateStoredProcColumns")
                .arg(failure.GetMessage()));
    }
}
