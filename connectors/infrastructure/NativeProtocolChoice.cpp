/*
 * Chooses between an OLE DB and an ODBC protocol creator from the connection's attributes, working
 * on a private copy throughout. An optional customisation is applied to the copy first, and the
 * resulting value then decides which creator runs.
 */
#include "connectors/infrastructure/NativeProtocolChoice.h"

#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/DataConnectionFactory.h"

namespace Connect::factories {

RefCntPtr<IProtocol> impl::CreateByNativeChoice(const AttributeMap &attributes, ProtocolCreator oledbCreator,
    ProtocolCreator odbcCreator, NativeChoiceSource source)
{
    AttributeMap copy(attributes);
    RefCntPtr<DataConnection> heldConnection;
    if (source == NativeChoiceSource::AttributeOrCustomization) {
        heldConnection = DataConnectionFactory(copy);
        const DataConnectionCustomization::Customizations customizations =
            DataConnectionCustomization::UnflattenCustomizations(copy[DataConnectionAttrs::attrProtocolCustomizations]);
        // A missing or empty customisation leaves the attribute alone. With the attribute at
        // valueNoAttr, a customisation of valueYesAttr leads to ODBC, an empty one to OLE DB.
        const auto useNative = customizations.find(TString(DataConnectionCustomization::kUseNativeProtocol));
        if (useNative != customizations.end() && !useNative->second.empty())
            copy[DataConnectionAttrs::attrNativeODBCProtocol] = useNative->second;
    }
    TString &choice = copy[DataConnectionAttrs::attrNativeODBCProtocol];
    if (choice == DataConnectionAttrs::valueNoAttr)
        return oledbCreator(copy);
    // The reference points into the copy, so this assignment is what the ODBC creator sees.
    choice = DataConnectionAttrs::valueYesAttr;
    return odbcCreator(copy);
}

RefCntPtr<IProtocol> CreateGenericOLEDBProtocol(const AttributeMap &attributes)
{
    return RefCntPtr<IProtocol>(new SQLOLEDBProtocol(attributes, nullptr));
}

} // namespace Connect::factories
