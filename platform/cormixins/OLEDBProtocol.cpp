/*
 * Reads OLE DB rowsets into local tuples and maps OLE DB type codes to local value types and back.
 * A read opens a schema rowset or a command's result on the session, finds the column ordinals by
 * name, lays the columns out in one row buffer, creates an accessor for that layout and fetches
 * the rows in batches, turning each field into a VARIANT and then a DataValue. The readers share
 * the session pointer, which has to be set before a rowset is opened. The SQL protocol at the end
 * takes another route: it rewrites an OLE DB connection string as an ODBC one and connects through
 * its ODBC base.
 */
#include "platform/cormixins/OLEDBProtocol.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/OLEDBConnectString.h"
#include "platform/cordata/OLEDBConnectStringConstants.h"
#include "platform/cordata/OdbcCatalog.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cormixins/OleDbBinding.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

using namespace Com;
using namespace OleDb;

namespace {

// The OLE DB types the layer knows: name, local type, and whether precision and scale describe it.
struct TypeRow
{
    int code;
    const char16_t *name;
    DataType localType;
    // True for DECIMAL, NUMERIC and VARNUMERIC; the other real types, currency included, have a
    // fixed format.
    bool precisionScale;
};

// Searched from the front by code and by name, so both have to stay unique. A row with DT_UNKNOWN
// still matters: it gives RemoteTypeToString a proper name for a type that has no local
// counterpart.
constexpr TypeRow kTypes[] = {
    {OLEDBType::DBTYPE_EMPTY, u"DBTYPE_EMPTY", DT_UNKNOWN, false},
    {OLEDBType::DBTYPE_NULL, u"DBTYPE_NULL", DT_UNKNOWN, false},
    {OLEDBType::DBTYPE_I2, u"DBTYPE_I2", DT_INTEGER, false},
    {OLEDBType::DBTYPE_I4, u"DBTYPE_I4", DT_INTEGER, false},
    {OLEDBType::DBTYPE_R4, u"DBTYPE_R4", DT_REAL, false},
    {OLEDBType::DBTYPE_R8, u"DBTYPE_R8", DT_REAL, false},
    {OLEDBType::DBTYPE_CY, u"DBTYPE_CY", DT_REAL, false},
    {OLEDBType::DBTYPE_DATE, u"DBTYPE_DATE", DT_DATETIME, false},
    {OLEDBType::DBTYPE_BSTR, u"DBTYPE_BSTR", DT_STRING, false},
    {OLEDBType::DBTYPE_IDISPATCH, u"DBTYPE_IDISPATCH", DT_UNKNOWN, false},
    {OLEDBType::DBTYPE_ERROR, u"DBTYPE_ERROR", DT_UNKNOWN, false},
    {OLEDBType::DBTYPE_BOOL, u"DBTYPE_BOOL", DT_BOOLEAN, false},
    {OLEDBType::DBTYPE_VARIANT, u"DBTYPE_VARIANT", DT_UNKNOWN, false},
    {OLEDBType::DBTYPE_IUNKNOWN, u"DBTYPE_IUNKNOWN", DT_UNKNOWN, false},
    {OLEDBType::DBTYPE_DECIMAL, u"DBTYPE_DECIMAL", DT_REAL, true},
    {OLEDBType::DBTYPE_I1, u"DBTYPE_I1", DT_INTEGER, false},
    {OLEDBType::DBTYPE_UI1, u"DBTYPE_UI1", DT_INTEGER, false},
    {OLEDBType::DBTYPE_UI2, u"DBTYPE_UI2", DT_INTEGER, false},
    {OLEDBType::DBTYPE_UI4, u"DBTYPE_UI4", DT_INTEGER, false},
    {OLEDBType::DBTYPE_I8, u"DBTYPE_I8", DT_INTEGER, false},
    {OLEDBType::DBTYPE_UI8, u"DBTYPE_UI8", DT_INTEGER, false},
    {OLEDBType::DBTYPE_FILETIME, u"DBTYPE_FILETIME", DT_DATETIME, false},
    {OLEDBType::DBTYPE_GUID, u"DBTYPE_GUID", DT_STRING, false},
    {OLEDBType::DBTYPE_BYTES, u"DBTYPE_BYTES", DT_UNKNOWN, false},
    {OLEDBType::DBTYPE_STR, u"DBTYPE_STR", DT_STRING, false},
    {OLEDBType::DBTYPE_WSTR, u"DBTYPE_WSTR", DT_STRING, false},
    {OLEDBType::DBTYPE_NUMERIC, u"DBTYPE_NUMERIC", DT_REAL, true},
    {OLEDBType::DBTYPE_UDT, u"DBTYPE_UDT", DT_UNKNOWN, false},
    {OLEDBType::DBTYPE_DBDATE, u"DBTYPE_DBDATE", DT_DATE, false},
    {OLEDBType::DBTYPE_DBTIME, u"DBTYPE_DBTIME", DT_UNKNOWN, false},
    {OLEDBType::DBTYPE_DBTIMESTAMP, u"DBTYPE_DBTIMESTAMP", DT_DATETIME, false},
    {OLEDBType::DBTYPE_VARNUMERIC, u"DBTYPE_VARNUMERIC", DT_REAL, true},
};

// Null for a code outside the table; each caller supplies its own fallback for that case.
const TypeRow *FindType(int code)
{
    for (const TypeRow &row : kTypes) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

// The local type each value type is stored as remotely.
constexpr std::pair<DataType, int> kRemoteTypes[] = {
    {DT_INTEGER, OLEDBType::DBTYPE_I8},
    {DT_REAL, OLEDBType::DBTYPE_R8},
    {DT_STRING, OLEDBType::DBTYPE_WSTR},
    {DT_DATETIME, OLEDBType::DBTYPE_DBTIMESTAMP},
    {DT_BOOLEAN, OLEDBType::DBTYPE_BOOL},
    {DT_DATE, OLEDBType::DBTYPE_DBDATE},
};

// The builders run before the refusal, so that a builder's own failure is reported as it is.
ProtocolFamily AfterBuilder(
    ProtocolFamily family, const AttributeMap &attributes, const OLEDBProtocol::Builder &builder)
{
    // The builder works on a copy and its parts are dropped, so the only effect that reaches the
    // caller is an exception it throws. The test is needed because calling an empty std::function
    // throws by itself.
    if (builder) {
        AttributeMap working = attributes;
        std::vector<TString> parts;
        builder(working, parts);
    }
    return family;
}

// The width a column takes in the row buffer. Wide strings get the fixed field; other types get
// their fixed size, and ApplyTo treats 0 as a type it cannot bind.
size_t FieldBytes(uint16_t oledbType)
{
    if (oledbType == OLEDBType::DBTYPE_WSTR)
        return OLEDBProtocol::kStringFieldBytes;
    return OleDbBinding::FixedSize(oledbType);
}

size_t AlignUp(size_t offset)
{
    // Rounds up to a multiple of 8 by adding 7 and clearing the low three bits: 0 stays 0, 4
    // becomes 8, 4096 stays 4096 and 4098 becomes 4104.
    return (offset + 7) & ~static_cast<size_t>(7);
}

// Used when the caller names no type. A variant type outside these cases gives DT_UNKNOWN, which
// DataValueFromVariant answers with NULL.
DataType TypeOfVariant(const VARIANT &value)
{
    switch (value.vt) {
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
        return DT_INTEGER;
    case VT_R8:
        return DT_REAL;
    case VT_BOOL:
        return DT_BOOLEAN;
    case VT_DATE:
        return DT_DATETIME;
    case VT_BSTR:
        return DT_STRING;
    default:
        return DT_UNKNOWN;
    }
}

// "MSDASQL", or a versioned name of it ("MSDASQL.1").
bool IsODBCProvider(const TString &provider)
{
    const TString name = provider.trimmed();
    const TString odbc(OLEDBConnectStringConstants::VALUE_ODBC_PROVIDER);
    // The size test comes first so that the index after the name is valid. The dot keeps out
    // longer names that merely start alike: "MSDASQL.1" passes, "MSDASQLX" does not.
    return name.EqualsNoCase(odbc) ||
        (name.size() > odbc.size() && name.mid(0, odbc.size()).EqualsNoCase(odbc) && name[odbc.size()] == u'.');
}

} // namespace

// The builder runs while the base's arguments are evaluated, so an exception from it leaves before
// the UnavailableProtocol constructor is entered.
OLEDBProtocol::OLEDBProtocol(ProtocolFamily family, const AttributeMap &attributes, const Builder &builder)
    : UnavailableProtocol(AfterBuilder(family, attributes, builder), attributes)
{ }

// Takes over a reference to a session that is already open and makes no connection itself. A null
// session is accepted here and raises a logic error at the first OpenSchemaRowset or
// ExecuteCommand.
OLEDBProtocol::OLEDBProtocol(const AttributeMap &attributes, RefCntPtr<IUnknown> session)
    : UnavailableProtocol(attributes), m_pUnkSession(std::move(session))
{ }

void OLEDBProtocol::NormalizeConnectionInfo(AttributeMap &)
{ }

bool OLEDBProtocol::MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right)
{
    return ProtocolBase::MatchesConnectionAttr(left, right);
}

bool OLEDBProtocol::CheckConnectOnThread(const AttributeMap &attributes)
{
    // Only the "no" value, in any letter case, turns this off; any other text counts as yes.
    return !LookupString(attributes, ProtocolBase::attrConnectOnThread).EqualsNoCase(DataConnectionAttrs::valueNoAttr);
}

DataType OLEDBProtocol::GetEquivalentLocalDataType(int oledbType)
{
    const TypeRow *row = FindType(oledbType);
    return row ? row->localType : DT_UNKNOWN;
}

DataType OLEDBProtocol::GetEquivalentVariableDataType(const TString &typeText)
{
    const TString text = typeText.trimmed();
    bool isNumber = false;
    // The number is tried first, and a numeric text is settled by its code alone: "130" is the
    // code of DBTYPE_WSTR and gives DT_STRING, while a number outside the table gives DT_UNKNOWN
    // without a search by name.
    const int code = text.toInt(&isNumber);
    if (isNumber)
        return GetEquivalentLocalDataType(code);
    for (const TypeRow &row : kTypes) {
        if (text.EqualsNoCase(row.name))
            return row.localType;
    }
    return DT_UNKNOWN;
}

// Picks the widest remote type of a kind, so mapping there and back does not restore the original
// code: DBTYPE_I2 maps to DT_INTEGER, which maps to DBTYPE_I8. A type outside the list is stored
// as a VARIANT.
int OLEDBProtocol::GetEquivalentRemoteDataType(DataType type)
{
    for (const auto &[localType, code] : kRemoteTypes) {
        if (localType == type)
            return code;
    }
    return OLEDBType::DBTYPE_VARIANT;
}

bool OLEDBProtocol::TypeHasPrecisionScale(int oledbType)
{
    const TypeRow *row = FindType(oledbType);
    return row && row->precisionScale;
}

TString OLEDBProtocol::RemoteTypeToString(int oledbType)
{
    if (const TypeRow *row = FindType(oledbType))
        return TString(row->name);
    return TString(u"DBTYPE_") + TString::number(oledbType);
}

DataValue OLEDBProtocol::DataValueFromVariant(const VARIANT &value, DataType type)
{
    // From here on the parameter holds the type deduced from the value, so the NULL built next
    // carries that type as well.
    if (type == DT_UNKNOWN)
        type = TypeOfVariant(value);
    const DataValue null = DataValue::MakeNull(type);
    // DT_UNKNOWN at this point means that neither the caller nor the value could supply a type.
    if (value.vt == VT_NULL || value.vt == VT_EMPTY || type == DT_UNKNOWN)
        return null;
    switch (type) {
    case DT_INTEGER: {
        const std::optional<int64_t> integer = OleDbBinding::VariantToInteger(value);
        return integer ? DataValue(*integer) : null;
    }
    case DT_REAL: {
        const std::optional<double> real = OleDbBinding::VariantToReal(value);
        return real ? DataValue(*real) : null;
    }
    case DT_BOOLEAN: {
        const std::optional<int64_t> integer = OleDbBinding::VariantToInteger(value);
        // Compares with zero instead of one because a true VARIANT_BOOL is -1.
        return integer ? DataValue(*integer != 0) : null;
    }
    case DT_STRING: {
        const std::optional<TString> text = OleDbBinding::VariantToText(value);
        return text ? DataValue(GetBinaryCollation(), *text) : null;
    }
    case DT_DATE:
    case DT_DATETIME: {
        // A date comes from a VT_DATE or from text that DateTime can parse. A plain number gives
        // NULL, although OLE dates are stored as doubles.
        if (value.vt == VT_DATE)
            return DataValue(DateTime::FromOleDate(value.date), type);
        DateTime parsed;
        if (value.vt == VT_BSTR && DateTime::ParseDateTimeTryAllFormats(BstrToString(value.bstrVal), parsed))
            return DataValue(parsed, type);
        return null;
    }
    default:
        return null;
    }
}

void OLEDBProtocol::ThrowOLEDBException(
    HRESULT result, const char16_t *call, const AttributeMap &attributes, const char *file, int line)
{
    DataSourceException failure(
        TFormatString(u"The OLE DB provider failed in %1 (error %2).").arg(TString(call)).arg(FormatHResult(result)),
        DataSourceExceptionTypes::kGeneral);
    failure.SetAttribute(
        TString(DataConnectionAttrs::attrClass), LookupString(attributes, DataConnectionAttrs::attrClass));
    // Joins the file and line passed in as "file:line", so callers hand over __FILE__ and __LINE__
    // at the failing call itself.
    failure.SetAttribute(TString(u"source"), TString::fromUtf8(file) + u":" + TString::number(line));
    throw failure;
}

size_t OLEDBProtocol::Ordinals::Get(const TString &column) const
{
    auto found = m_ordinals.find(column);
    // A missing column has to raise an error instead of yielding 0, because ordinal 0 is the
    // bookmark column in OLE DB. Callers that can do without a column ask Has first.
    if (found == m_ordinals.end())
        throw DataSourceException(
            TFormatString(u"The provider's rowset has no column %1.").arg(column), DataSourceExceptionTypes::kGeneral);
    return found->second;
}

OLEDBProtocol::Ordinals OLEDBProtocol::GetColumnOrdinals(IUnknown *rowset, const AttributeMap &attributes)
{
    RefCntPtr<IColumnsInfo> info = QueryInterfaceAs<IColumnsInfo>(rowset);
    if (!info)
        ThrowOLEDBException(E_NOINTERFACE, u"IColumnsInfo", attributes, __FILE__, __LINE__);
    std::vector<DBCOLUMNINFO> columns;
    const HRESULT result = info->GetColumnInfo(columns);
    if (Failed(result))
        ThrowOLEDBException(result, u"GetColumnInfo", attributes, __FILE__, __LINE__);
    Ordinals ordinals;
    // Ordinals are taken from the provider, not counted here. When two columns share a name the
    // first one stays, since emplace does not overwrite.
    for (const DBCOLUMNINFO &column : columns)
        ordinals.Add(column.name, column.ordinal);
    return ordinals;
}

std::vector<DBBINDING> OLEDBProtocol::CreateBindingArray(size_t count)
{
    return std::vector<DBBINDING>(count);
}

void OLEDBProtocol::SetBinding(DBBINDING &binding, size_t ordinal, size_t offset, uint16_t type, size_t maxLength,
    std::optional<size_t> statusOffset)
{
    // Starts from a blank binding so that a reused one keeps no status offset or part flag from an
    // earlier call.
    binding = DBBINDING{};
    binding.iOrdinal = ordinal;
    binding.obValue = offset;
    binding.wType = type;
    binding.cbMaxLen = maxLength;
    // No length part is requested, so a reader of the buffer has to find the end of a value from
    // its type or its content.
    binding.dwPart = DBPART_VALUE;
    if (statusOffset) {
        binding.obStatus = *statusOffset;
        binding.dwPart |= DBPART_STATUS;
    }
}

OLEDBProtocol::Accessor::~Accessor()
{
    // A handle is valid only on the accessor interface that created it. The member reference keeps
    // that object alive until this body has finished.
    if (m_accessor)
        m_accessor->ReleaseAccessor(m_handle);
}

std::unique_ptr<OLEDBProtocol::Accessor> OLEDBProtocol::CreateAccessor(
    IUnknown *rowset, const std::vector<DBBINDING> &bindings, size_t rowSize, const AttributeMap &attributes)
{
    RefCntPtr<IAccessor> accessor = QueryInterfaceAs<IAccessor>(rowset);
    if (!accessor)
        ThrowOLEDBException(E_NOINTERFACE, u"IAccessor", attributes, __FILE__, __LINE__);
    HACCESSOR handle = 0;
    const HRESULT result = accessor->CreateAccessor(bindings.data(), bindings.size(), rowSize, &handle);
    if (Failed(result))
        ThrowOLEDBException(result, u"CreateAccessor", attributes, __FILE__, __LINE__);
    // Ownership of the handle passes to the Accessor here; the caller has to keep it until the
    // last GetData that uses the handle.
    return std::make_unique<Accessor>(accessor, handle);
}

OLEDBProtocol::AutoReleaseRows::~AutoReleaseRows()
{
    // The guard borrows the rowset and the handle array, so both have to outlive it. An empty
    // batch has nothing to release.
    if (m_count != 0)
        m_rowset->ReleaseRows(m_count, m_rows);
}

void OLEDBProtocol::ForEachRow(IRowset *rowset, const Accessor &accessor, size_t rowSize,
    const AttributeMap &attributes, bool checkCancel, const std::function<void(uint8_t *row)> &onRow)
{
    // One buffer serves the whole read, so the callback has to copy what it wants to keep before
    // it returns.
    std::vector<uint8_t> buffer(rowSize);
    HROW rows[kRowBatch] = {};
    for (;;) {
        if (checkCancel)
            CancelMgr::ThrowIfCancelled();
        size_t obtained = 0;
        const HRESULT result = rowset->GetNextRows(kRowBatch, &obtained, rows);
        if (Failed(result))
            ThrowOLEDBException(result, u"GetNextRows", attributes, __FILE__, __LINE__);
        // A provider that claims more rows than asked would have written past the handles.
        if (obtained > kRowBatch)
            ThrowOLEDBException(E_FAIL, u"GetNextRows", attributes, __FILE__, __LINE__);
        // Declared before any row is read, so the handles are released also when GetData or the
        // callback throws. Its scope is one turn of the loop, so a batch is released before the
        // next fetch overwrites the array.
        AutoReleaseRows release(rowset, rows, obtained);
        // The end is recognised by an empty batch, not by the result code or a short batch. A
        // provider that fills its batches delivers 250 rows as 100, 100, 50 and 0, which takes
        // four fetches.
        if (obtained == 0)
            return;
        for (size_t index = 0; index < obtained; ++index) {
            // Bytes the provider leaves unwritten would otherwise still show the previous row's
            // values.
            std::fill(buffer.begin(), buffer.end(), 0);
            const HRESULT data = rowset->GetData(rows[index], accessor.Get(), buffer.data());
            if (Failed(data))
                ThrowOLEDBException(data, u"GetData", attributes, __FILE__, __LINE__);
            onRow(buffer.data());
        }
    }
}

RefCntPtr<IRowset> OLEDBProtocol::OpenSchemaRowset(
    const GUID &schema, const std::vector<Variant> &restrictions, HRESULT *refusal) const
{
    const AttributeMap attributes = GetConnectionInfo(false);
    // A missing session is a mistake in the calling code, so it raises a logic error and not a
    // provider failure.
    if (!m_pUnkSession)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"m_pUnkSession"));
    RefCntPtr<IDBSchemaRowset> schemaRowset = QueryInterfaceAs<IDBSchemaRowset>(m_pUnkSession.get());
    if (!schemaRowset)
        ThrowOLEDBException(E_NOINTERFACE, u"IDBSchemaRowset", attributes, __FILE__, __LINE__);
    // Restrictions are matched by position to the schema's restriction columns, so an unused one
    // before a used one has to be present as an empty VARIANT.
    std::vector<VARIANT> values;
    for (const Variant &restriction : restrictions)
        values.push_back(restriction.value());
    RefCntPtr<IUnknown> rowset;
    const HRESULT result = schemaRowset->GetRowset(schema, values.size(), values.data(), IRowset::IID, rowset);
    if (Failed(result)) {
        // Only a failing GetRowset is handed back this way; a missing interface still throws. The
        // result is written on refusal alone, so the caller should test the returned pointer or
        // set the variable beforehand.
        if (refusal) {
            *refusal = result;
            return nullptr;
        }
        ThrowOLEDBException(result, u"GetRowset", attributes, __FILE__, __LINE__);
    }
    if (!rowset)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"pUnkRowset"));
    RefCntPtr<IRowset> rows = QueryInterfaceAs<IRowset>(rowset.get());
    if (!rows)
        ThrowOLEDBException(E_FAIL, u"IRowset", attributes, __FILE__, __LINE__);
    return rows;
}

RefCntPtr<IRowset> OLEDBProtocol::ExecuteCommand(const TString &text) const
{
    const AttributeMap attributes = GetConnectionInfo(false);
    if (!m_pUnkSession)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"m_pUnkSession"));
    RefCntPtr<IDBCreateCommand> factory = QueryInterfaceAs<IDBCreateCommand>(m_pUnkSession.get());
    if (!factory)
        ThrowOLEDBException(E_NOINTERFACE, u"IDBCreateCommand", attributes, __FILE__, __LINE__);
    RefCntPtr<IUnknown> commandObject;
    HRESULT result = factory->CreateCommand(ICommandText::IID, commandObject);
    RefCntPtr<ICommandText> command = QueryInterfaceAs<ICommandText>(commandObject.get());
    // A failing result code takes precedence in the report; a success without a usable command
    // object is reported as E_NOINTERFACE.
    if (Failed(result) || !command)
        ThrowOLEDBException(Failed(result) ? result : E_NOINTERFACE, u"CreateCommand", attributes, __FILE__, __LINE__);
    result = command->SetCommandText(text);
    if (Failed(result))
        ThrowOLEDBException(result, u"SetCommandText", attributes, __FILE__, __LINE__);
    RefCntPtr<IUnknown> rowset;
    result = command->Execute(IRowset::IID, rowset);
    if (Failed(result))
        ThrowOLEDBException(result, u"Execute", attributes, __FILE__, __LINE__);
    // A command can succeed without producing rows; a result that does not offer IRowset is raised
    // as E_FAIL.
    RefCntPtr<IRowset> rows = QueryInterfaceAs<IRowset>(rowset.get());
    if (!rows)
        ThrowOLEDBException(E_FAIL, u"IRowset", attributes, __FILE__, __LINE__);
    return rows;
}

// Keeps a reference to the protocol, which therefore has to outlive the builder. Nothing is opened
// until Apply.
OLEDBProtocol::TupleSourceBuilder::TupleSourceBuilder(
    OLEDBProtocol &protocol, const GUID &schema, std::vector<Variant> restrictions)
    : m_protocol(protocol), m_schema(schema), m_restrictions(std::move(restrictions))
{ }

OLEDBProtocol::TupleSourceBuilder::~TupleSourceBuilder() = default;

uint32_t OLEDBProtocol::TupleSourceBuilder::AddColumn(
    const TString &rowsetColumn, uint16_t oledbType, DataType type, const TString &outputName)
{
    m_columns.push_back(Column{rowsetColumn, outputName.empty() ? rowsetColumn : outputName, oledbType, type});
    // The index is also the position of the column's value in the row passed to MakeTuple, and 0
    // stands for the first column added.
    return static_cast<uint32_t>(m_columns.size() - 1);
}

void OLEDBProtocol::TupleSourceBuilder::InitMetadata(std::vector<MetadataRecord> &columns)
{
    for (const Column &column : m_columns)
        columns.emplace_back(MetadataRecordClass::Column, column.outputName, column.oledbType, column.type);
}

TupleRef OLEDBProtocol::TupleSourceBuilder::MakeTuple(const std::vector<Variant> &row)
{
    std::vector<DataValue> values;
    values.reserve(row.size());
    // Pairs values with columns by index, so the row must not be longer than the list of added
    // columns.
    for (size_t index = 0; index < row.size(); ++index)
        values.push_back(DataValueFromVariant(row[index].value(), m_columns[index].type));
    return new Tuple(std::move(values));
}

RefCntPtr<TupleSource> OLEDBProtocol::TupleSourceBuilder::Apply()
{
    // Passes no refusal pointer, so a provider that rejects the schema or its restrictions raises
    // an exception here.
    RefCntPtr<IRowset> rowset = m_protocol.OpenSchemaRowset(m_schema, m_restrictions);
    return ApplyTo(rowset.get());
}

// Needs its columns added beforehand. The whole rowset is read into memory, so the returned source
// no longer depends on it.
RefCntPtr<TupleSource> OLEDBProtocol::TupleSourceBuilder::ApplyTo(IRowset *rowset)
{
    const AttributeMap attributes = m_protocol.GetConnectionInfo(false);
    const Ordinals ordinals = GetColumnOrdinals(rowset, attributes);
    std::vector<DBBINDING> bindings = CreateBindingArray(m_columns.size());
    size_t offset = 0;
    for (size_t index = 0; index < m_columns.size(); ++index) {
        const Column &column = m_columns[index];
        const size_t bytes = FieldBytes(column.oledbType);
        if (bytes == 0)
            ThrowLogicException(TString(__FILE__), __LINE__, TString(u"bindable column type"));
        // Each column takes its value, then its status, both on 8-byte boundaries. A DBTYPE_I4 at
        // 0 has its status at 8 and the next column starts at 16; a wide string there fills 4096
        // bytes, has its status at 4112 and ends the row at 4120.
        SetBinding(
            bindings[index], ordinals.Get(column.rowsetName), offset, column.oledbType, bytes, AlignUp(offset + bytes));
        offset = AlignUp(AlignUp(offset + bytes) + sizeof(DBSTATUS));
    }
    // After the loop the offset is the size of a whole row. The accessor, the row buffer and
    // ReadValue all have to be given this same value.
    const std::unique_ptr<Accessor> accessor = CreateAccessor(rowset, bindings, offset, attributes);
    std::vector<MetadataRecord> columns;
    InitMetadata(columns);
    MemoryTupleSource::Rows rows;
    ForEachRow(rowset, *accessor, offset, attributes, true, [&](uint8_t *row) {
        std::vector<Variant> values;
        values.reserve(bindings.size());
        for (const DBBINDING &binding : bindings)
            values.push_back(OleDbBinding::ReadValue(row, offset, binding));
        rows.push_back(MakeTuple(values));
    });
    return new MemoryTupleSource(std::move(columns), std::move(rows));
}

SQLOLEDBProtocol::SQLOLEDBProtocol(const AttributeMap &attributes, const Builder &builder)
{
    // Has to be tested before wrapping: AsODBCBuilder returns a callable function even for an
    // empty builder, so the missing builder would surface only when the wrapper is called.
    if (!builder)
        UnavailableProtocol::ThrowUnavailable(ProtocolFamily::OLEDB, attributes);
    SetConnectionInfo(attributes);
    BuildAndConnect(attributes, AsODBCBuilder(builder));
    LoadVersionDetails();
}

SQLODBCProtocol::Builder SQLOLEDBProtocol::AsODBCBuilder(Builder oledbBuilder)
{
    // The builder is moved into the closure, so the returned function does not depend on the
    // caller's object.
    return [builder = std::move(oledbBuilder)](AttributeMap &working, std::vector<TString> &parts) {
        std::vector<TString> oledbParts;
        builder(working, oledbParts);
        TString oledb;
        for (const TString &part : oledbParts) {
            if (!oledb.empty())
                oledb += ODBCConnectStringConstants::SEP_PARAM;
            oledb += part;
        }
        // Replaces whatever the list held with a single finished string. The attributes are passed
        // as the builder left them, so a refusal reports those.
        parts = {ToODBCConnectString(oledb, working)};
    };
}

std::int64_t SQLOLEDBProtocol::EnumerateNames(
    std::vector<TString> &names, NameKind kind, bool sorted, const TString *restriction)
{
    // The catalog below works on the session's connection, so the session has to be ensured first.
    EnsureSession();
    OdbcCatalog catalog(GetImpl().GetConnectionRef());
    // Replaces the caller's list. The connection's database matters for schemas only, and any kind
    // other than kCatalogNames lists schemas.
    names = kind == kCatalogNames
        ? catalog.ListCatalogs()
        : catalog.ListSchemas(LookupString(GetConnectionInfo(), DataConnectionAttrs::attrDatabase));
    // Whole names are compared, so a % in the restriction stands for itself. Filtering comes
    // before the count, which is 0 when nothing matches.
    if (restriction)
        names.erase(
            std::remove_if(names.begin(), names.end(), [&](const TString &name) { return name != *restriction; }),
            names.end());
    if (sorted)
        std::sort(names.begin(), names.end());
    return static_cast<std::int64_t>(names.size());
}

TString SQLOLEDBProtocol::ToODBCConnectString(const TString &oledb, const AttributeMap &attributes)
{
    // The remaining pairs keep their order. A provider pair "MSDASQL.1", a services pair and a DSN
    // pair leave just the DSN pair; a string without a provider pair passes the check as well.
    ConnectStringPairs odbc;
    for (ConnectStringPair &pair : OLEDBConnectString::Parse(oledb)) {
        if (pair.key.EqualsNoCase(OLEDBConnectStringConstants::KEY_PROVIDER)) {
            if (!IsODBCProvider(pair.value))
                UnavailableProtocol::ThrowUnavailable(ProtocolFamily::OLEDB, attributes);
            // The provider pair has done its work once checked and means nothing to an ODBC
            // driver.
            continue;
        }
        if (pair.key.EqualsNoCase(OLEDBConnectStringConstants::KEY_OLEDBSERVICES))
            continue;
        odbc.push_back(std::move(pair));
    }
    return ODBCConnectString::Join(odbc);
}

RefCntPtr<IProtocol> SQLServerOLEDBProtocol::NewProtocol(const AttributeMap &attributes)
{
    // The null builder sends the constructor straight to ThrowUnavailable, before any connection
    // is tried.
    return new SQLOLEDBProtocol(attributes, nullptr);
}
