#pragma once

#include "connectors/infrastructure/ProviderFactories.h"

// The protocol creators of the classes that connect either natively over ODBC or through OLE DB.
// With the connection, configuration and protocol templates of ProviderFactories.h they are the
// factory families the per-class registration hands the platform (the connection and configuration
// factories are the providers' own; the protocol creators here may also pick the OLE DB side).
namespace Connect::factories {

// Where the choice is read from: the attribute alone (MySQL), or the attribute overridden by a
// non-empty "CAP_ODBC_USE_NATIVE_PROTOCOL" in DataConnectionAttrs::attrProtocolCustomizations.
enum class NativeChoiceSource { AttributeOrCustomization, AttributeOnly };

namespace impl {
RefCntPtr<IProtocol> CreateByNativeChoice(const AttributeMap &attributes, ProtocolCreator oledbCreator,
    ProtocolCreator odbcCreator, NativeChoiceSource source);
} // namespace impl

// Only DataConnectionAttrs::valueNoAttr in DataConnectionAttrs::attrNativeODBCProtocol (exact text)
// makes the OLE DB protocol; any other value, none included, makes the ODBC protocol, which sees the
// attribute as DataConnectionAttrs::valueYesAttr. Both creators get a copy: the caller's map never
// changes. With the customisation read, a connection of the class is made for the copy and held
// until the creator returns. Nothing is caught.
template<ProtocolCreator oledbCreator, ProtocolCreator odbcCreator,
    NativeChoiceSource source = NativeChoiceSource::AttributeOrCustomization>
RefCntPtr<IProtocol> CreateNativeChoiceProtocol(const AttributeMap &attributes)
{
    return impl::CreateByNativeChoice(attributes, oledbCreator, odbcCreator, source);
}

// The platform's generic OLE DB SQL protocol, without a connection-string builder.
RefCntPtr<IProtocol> CreateGenericOLEDBProtocol(const AttributeMap &attributes);

} // namespace Connect::factories
