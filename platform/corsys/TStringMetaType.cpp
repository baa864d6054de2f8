#include "platform/corsys/TStringMetaType.h"

int RegisterTStringMetaType()
{
    return qRegisterMetaType<TString>("TString");
}
