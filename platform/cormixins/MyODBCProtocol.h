#pragma once

#include "platform/cormixins/SQLODBCProtocol.h"

// The platform's generic MySQL-family ODBC protocol: any installed MySQL or MariaDB ODBC driver.
class MyODBCProtocol : public SQLODBCProtocol
{
public:
    explicit MyODBCProtocol(const AttributeMap &attributes);
    ~MyODBCProtocol() override;

    // DRIVER, SERVER, PORT, DATABASE, UID, PWD, then the extras.
    static void MyODBCDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    // The requested driver when it is installed; else the first installed driver whose name holds
    // "MySQL" or "MariaDB" (any case), a Unicode one first.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};
