#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

// The namespace of the platform's built-in geographic data. No geographic database ships here, so
// a namespace is empty (it names its kind only).
class LocalDataNamespace : public RefCntObject
{
public:
    explicit LocalDataNamespace(TString name) : m_name(std::move(name)) { }
    const TString &GetName() const { return m_name; }

private:
    TString m_name;
};

class GeocodingUtils
{
public:
    // A new namespace of the geocoding data; recorded, and raises CorvaneException when told to fail.
    static RefCntPtr<LocalDataNamespace> GetGeocodingNamespace();
};
