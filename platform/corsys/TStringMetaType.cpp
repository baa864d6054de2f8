/*
 * Registers the text types with Qt's meta-type system under fixed names.
 */
#include "platform/corsys/TStringMetaType.h"

int RegisterTStringMetaType()
{
    return qRegisterMetaType<TString>("TString");
}

int RegisterTStringVectorMetaType()
{
    return qRegisterMetaType<std::vector<TString>>("vector<TString>");
}
