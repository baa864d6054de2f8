#include "platform/cormixins/GenericODBCConnection.h"

#include "platform/cordata/ConstructProtocol.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corsys/TFormatString.h"

GenericODBCConnection::GenericODBCConnection(const AttributeMap &attributes) : SQLConnection(attributes, nullptr, false)
{ }

TString GenericODBCConnection::GetIdentifierQuote() const
{
    const auto *protocol = dynamic_cast<const ODBCProtocol *>(GetProtocolIfAvailable());
    if (!protocol || protocol->GetIdentifierQuote().isEmpty())
        return SQLConnection::GetIdentifierQuote();
    return protocol->GetIdentifierQuote();
}

RefCntPtr<DataConnection> GenericODBCConnection::Create(const AttributeMap &attributes)
{
    return new GenericODBCConnection(attributes);
}

RefCntPtr<DataConnection> GenericODBCConnection::CloneImpl() const
{
    return new GenericODBCConnection(*this);
}

GenericODBCProtocol::GenericODBCProtocol(const AttributeMap &attributes) : SQLODBCProtocol(attributes, &Build)
{
    LoadVersionDetails();
    LogConnection();
}

void GenericODBCProtocol::Build(AttributeMap &attributes, std::vector<TString> &parts)
{
    const TString requested = LookupString(attributes, ODBCConstants::attrODBCDriver);
    const TString driver = MatchDriverForBitness<GenericODBCProtocol>(requested).first;
    if (driver.isEmpty()) {
        throw DataSourceException(TFormatString(u"The ODBC driver \"%1\" is not installed.").arg(requested),
            DataSourceExceptionTypes::kGeneral);
    }
    BuildODBCConnectString(attributes, parts, driver, StandardServerKeys(),
        {ODBCConstants::attrODBCDriver, ODBCConstants::attrLoginTimeout});
}

void GenericODBCProtocol::Normalize(AttributeMap &attributes)
{
    std::vector<TString> parts;
    Build(attributes, parts);
}

TString GenericODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    return SQLODBCProtocol::MatchDriver(std::move(installed), std::move(requested));
}

RefCntPtr<IProtocol> GenericODBCProtocol::Construct(const AttributeMap &attributes)
{
    return ConstructProtocol(
        [](const AttributeMap &values) -> RefCntPtr<IProtocol> { return new GenericODBCProtocol(values); }, attributes,
        ProtocolBase::CheckConnectOnThread(attributes));
}
