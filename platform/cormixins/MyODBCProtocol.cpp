/*
 * Gives SQLODBCProtocol a builder that picks an installed MySQL or MariaDB driver and turns the
 * attributes into connection string parts. Normalisation runs the same builder and bitness
 * detection the same matcher, so all of them follow one rule for the driver.
 */
#include "platform/cormixins/MyODBCProtocol.h"

#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"

MyODBCProtocol::MyODBCProtocol(const AttributeMap &attributes) : SQLODBCProtocol(attributes, &MyODBCDSBuilder)
{
    // This reads from the connection held by the implementation, so it can only run after the base
    // constructor.
    LoadVersionDetails();
    LogConnection();
}

MyODBCProtocol::~MyODBCProtocol() = default;

void MyODBCProtocol::MyODBCDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    const TString driver = MatchDriverForBitness<MyODBCProtocol>(attributes[ODBCConstants::attrODBCDriver]).first;
    // The driver and the login timeout are not in the standard server keys; naming them here keeps
    // them when the builder restricts the attributes to the known keys.
    BuildODBCConnectString(attributes, parts, driver, StandardServerKeys(),
        {ODBCConstants::attrODBCDriver, ODBCConstants::attrLoginTimeout});
}

TString MyODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    if (!requested.empty())
        return SQLODBCProtocol::MatchDriver(std::move(installed), std::move(requested));
    const TString *fallback = nullptr;
    // The set is walked in sorted order, so "MySQL ODBC 8.0 ANSI Driver" becomes the fallback
    // first, and "MySQL ODBC 8.0 Unicode Driver" is then returned over it.
    for (const TString &name : installed) {
        if (!name.contains(u"MySQL", TString::CaseInsensitive) && !name.contains(u"MariaDB", TString::CaseInsensitive))
            continue;
        if (name.contains(u"Unicode", TString::CaseInsensitive))
            return name;
        if (!fallback)
            fallback = &name;
    }
    return fallback ? *fallback : TString();
}

void MyODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    // The parts are thrown away; the call is made for what the builder does to the attributes,
    // adding missing ones empty and restricting the map to the known keys.
    MyODBCDSBuilder(attributes, parts);
}

DriverBitness MyODBCProtocol::DetectDriverBitness(const AttributeMap &)
{
    return MatchDriverForBitness<MyODBCProtocol>(TString()).second;
}
