/*
 * Keeps a parser function for each connection class in a registry built on first use, so that
 * classes can register during static initialization in whatever order their files come.
 */
#include "platform/cordata/DataConnectionParser.h"

ClassRegistry<DataConnectionParser::ConnectionParser> &DataConnectionParser::Parsers()
{
    static ClassRegistry<ConnectionParser> registry;
    return registry;
}

void DataConnectionParser::RegisterConnectionParser(const TString &className, ConnectionParser parser)
{
    Parsers().Register(className, parser);
}

DataConnectionParser::ConnectionParser DataConnectionParser::FindConnectionParser(const TString &className)
{
    // A class registered with a null parser looks the same to the caller as one never registered.
    return Parsers().Find(className).value_or(nullptr);
}

void DataConnectionParser::ForgetConnectionParserForTesting(const TString &className)
{
    Parsers().Remove(className);
}
