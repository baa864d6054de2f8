#pragma once

#include "platform/cormixins/OleDb.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/cormixins/UnavailableProtocol.h"

#include "platform/corcore/DataType.h"
#include "platform/corcore/Tuple.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class MetadataRecord;

// The OLE DB protocol base: the session of a provider and the readers of its rowsets.
class OLEDBProtocol : public UnavailableProtocol
{
public:
    using Builder = std::function<void(AttributeMap &attributes, std::vector<TString> &parts)>;

    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static bool MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right);
    // OLE DB for OLAP connectors connect on a platform task, unless the attributes say otherwise.
    static bool CheckConnectOnThread(const AttributeMap &attributes);

    // The local value type of an OLE DB type code; DT_UNKNOWN for codes without one.
    static DataType GetEquivalentLocalDataType(int oledbType);
    // The local type a provider's type text names: an OLE DB type code in decimal or its name
    // ("DBTYPE_WSTR"); DT_UNKNOWN for any other text.
    static DataType GetEquivalentVariableDataType(const TString &typeText);
    // The OLE DB type a local value type is stored as.
    static int GetEquivalentRemoteDataType(DataType type);
    static bool TypeHasPrecisionScale(int oledbType);
    // The type code's name ("DBTYPE_WSTR"); "DBTYPE_<code>" for a code without one.
    static TString RemoteTypeToString(int oledbType);
    // The value as the local type; NULL, EMPTY and a value the type cannot hold give NULL of it.
    // DT_UNKNOWN takes the type from the value.
    static DataValue DataValueFromVariant(const Com::VARIANT &value, DataType type);

    // A failed provider call as the connector's failure (DataSourceException, type 4) naming the call
    // and the result code.
    [[noreturn]] static void ThrowOLEDBException(
        Com::HRESULT result, const char16_t *call, const AttributeMap &attributes, const char *file, int line);

    // The ordinals of a rowset's columns by name.
    class Ordinals
    {
    public:
        bool Has(const TString &column) const { return m_ordinals.count(column) != 0; }
        // A column the rowset lacks is a DataSourceException naming it.
        size_t Get(const TString &column) const;
        void Add(const TString &column, size_t ordinal) { m_ordinals.emplace(column, ordinal); }

    private:
        std::map<TString, size_t> m_ordinals;
    };
    static Ordinals GetColumnOrdinals(Com::IUnknown *rowset, const AttributeMap &attributes);
    static std::vector<OleDb::DBBINDING> CreateBindingArray(size_t count);
    // A value binding; a status part too when statusOffset is given.
    static void SetBinding(OleDb::DBBINDING &binding, size_t ordinal, size_t offset, uint16_t type,
        size_t maxLength = 0, std::optional<size_t> statusOffset = std::nullopt);

    // An accessor of a rowset, released when it goes.
    class Accessor
    {
    public:
        Accessor(RefCntPtr<OleDb::IAccessor> accessor, OleDb::HACCESSOR handle)
            : m_accessor(std::move(accessor)), m_handle(handle)
        { }
        ~Accessor();
        Accessor(const Accessor &) = delete;
        Accessor &operator=(const Accessor &) = delete;
        OleDb::HACCESSOR Get() const { return m_handle; }

    private:
        RefCntPtr<OleDb::IAccessor> m_accessor;
        OleDb::HACCESSOR m_handle;
    };
    static std::unique_ptr<Accessor> CreateAccessor(Com::IUnknown *rowset,
        const std::vector<OleDb::DBBINDING> &bindings, size_t rowSize, const AttributeMap &attributes);

    // Releases a batch of row handles when it goes, also when reading them failed.
    class AutoReleaseRows
    {
    public:
        AutoReleaseRows(OleDb::IRowset *rowset, const OleDb::HROW *rows, size_t count)
            : m_rowset(rowset), m_rows(rows), m_count(count)
        { }
        ~AutoReleaseRows();
        AutoReleaseRows(const AutoReleaseRows &) = delete;
        AutoReleaseRows &operator=(const AutoReleaseRows &) = delete;

    private:
        OleDb::IRowset *m_rowset;
        const OleDb::HROW *m_rows;
        size_t m_count;
    };

    // Reads the rowset in batches of 100 rows into one buffer of rowSize bytes, cleared before each
    // row, and hands each row to the function. With checkCancel a cancel of the thread ends the read
    // before each batch.
    static void ForEachRow(OleDb::IRowset *rowset, const Accessor &accessor, size_t rowSize,
        const AttributeMap &attributes, bool checkCancel, const std::function<void(uint8_t *row)> &onRow);
    static constexpr size_t kRowBatch = 100;
    // The fixed field of a wide string column: longer values are cut by the provider.
    static constexpr size_t kStringFieldBytes = 4096;

    // A schema rowset as a tuple source: the columns added are read in their order (a column the
    // rowset lacks is a DataSourceException naming it), each row made into a tuple by MakeTuple.
    class TupleSourceBuilder
    {
    public:
        TupleSourceBuilder(OLEDBProtocol &protocol, const OleDb::GUID &schema, std::vector<Com::Variant> restrictions);
        virtual ~TupleSourceBuilder();
        // The output column's index. The rowset column is read as the OLE DB type and named as
        // outputName (the rowset column's own name when empty).
        uint32_t AddColumn(
            const TString &rowsetColumn, uint16_t oledbType, DataType type, const TString &outputName = TString());
        virtual RefCntPtr<TupleSource> Apply();
        // The rows of a rowset already open (a command's result) as the columns added say.
        RefCntPtr<TupleSource> ApplyTo(OleDb::IRowset *rowset);

    protected:
        struct Column
        {
            TString rowsetName;
            TString outputName;
            uint16_t oledbType;
            DataType type;
        };
        virtual void InitMetadata(std::vector<MetadataRecord> &columns);
        // The row's values in column order; each is the column's VARIANT.
        virtual TupleRef MakeTuple(const std::vector<Com::Variant> &row);
        const std::vector<Column> &GetColumns() const { return m_columns; }

    private:
        OLEDBProtocol &m_protocol;
        OleDb::GUID m_schema;
        std::vector<Com::Variant> m_restrictions;
        std::vector<Column> m_columns;
    };

    Com::IUnknown *GetSession() const { return m_pUnkSession.get(); }

protected:
    // Refuses with the family's unavailability, after running the builder.
    OLEDBProtocol(ProtocolFamily family, const AttributeMap &attributes, const Builder &builder);
    // Over an open provider session.
    OLEDBProtocol(const AttributeMap &attributes, RefCntPtr<Com::IUnknown> session);

    // The schema rowset's IRowset; a refusal of GetRowset is answered as its result when refusal is
    // given, otherwise raised.
    RefCntPtr<OleDb::IRowset> OpenSchemaRowset(const OleDb::GUID &schema, const std::vector<Com::Variant> &restrictions,
        Com::HRESULT *refusal = nullptr) const;
    // The IRowset of an MDX command's result.
    RefCntPtr<OleDb::IRowset> ExecuteCommand(const TString &text) const;

    RefCntPtr<Com::IUnknown> m_pUnkSession;
};

// The generic OLE DB SQL protocol. Of the OLE DB providers only the one for ODBC ("MSDASQL") can
// be reached here: the builder's parts are read as an OLE DB connection string and, when it names
// that provider or none, rebuilt without the provider and services keys as an ODBC connection
// string, whose driver the ODBC layer opens; the protocol then serves the SQL-over-ODBC slots. Any
// other provider is refused once the builder has run, and so is a null builder (a class whose
// OLE DB string the platform's provider would have made): DataSourceExceptions of type 7.
class SQLOLEDBProtocol : public SQLODBCProtocol
{
public:
    using Builder = OLEDBProtocol::Builder;

    SQLOLEDBProtocol(const AttributeMap &attributes, const Builder &builder);

    // What a names schema rowset lists.
    enum NameKind { kCatalogNames = 0, kSchemaNames = 1 };
    // Fills the list with the catalogue or schema names the provider lists (the schemas of the
    // connection's database), sorted when asked, only the name equal to the restriction when one
    // is given (an OLE DB restriction is a name, not a pattern); the count of names.
    std::int64_t EnumerateNames(
        std::vector<TString> &names, NameKind kind, bool sorted, const TString *restriction = nullptr);

    // The OLE DB customisations: none.
    static std::set<TString> ListAllowableCustomizations() { return {}; }
    // The ODBC connection string of an OLE DB one that names the ODBC provider or none; any other
    // provider is the type-7 refusal naming the attributes' class, malformed text type 4.
    static TString ToODBCConnectString(const TString &oledb, const AttributeMap &attributes);
    // The ODBC builder of an OLE DB builder: its parts joined and read by ToODBCConnectString, for
    // a connector that opens a plain ODBC link from its OLE DB string.
    static SQLODBCProtocol::Builder AsODBCBuilder(Builder oledbBuilder);
};

class SQLServerOLEDBProtocol
{
public:
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
};
