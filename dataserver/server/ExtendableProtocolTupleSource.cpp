#include "dataserver/server/ExtendableProtocolTupleSource.h"

#include "platform/cordata/BinaryTupleReader.h"
#include "platform/corsys/CorvaneException.h"

ExtendableProtocolTupleSource::ExtendableProtocolTupleSource(
    const std::vector<MetadataRecord> &columns, const TString &tableName)
    : ProtocolTupleSource(columns), m_tableName(tableName)
{
    ::ThrowLogicException(TString(__FILE__), __LINE__, TString(u"not built yet"));
}

ExtendableProtocolTupleSource::~ExtendableProtocolTupleSource() = default;

void ExtendableProtocolTupleSource::AppendData(std::vector<unsigned char>)
{
    ::ThrowLogicException(TString(__FILE__), __LINE__, TString(u"not built yet"));
}

bool ExtendableProtocolTupleSource::HasMoreTuples() const
{
    ::ThrowLogicException(TString(__FILE__), __LINE__, TString(u"not built yet"));
}

RefCntPtr<Tuple> ExtendableProtocolTupleSource::NextTuple()
{
    ::ThrowLogicException(TString(__FILE__), __LINE__, TString(u"not built yet"));
}
