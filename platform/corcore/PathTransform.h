#pragma once

#include "platform/corsys/TPath.h"

// How a file path is written into a document that travels elsewhere: a data source definition
// answered to a client names its files so that they resolve where the client stands.
class PathTransform
{
public:
    virtual ~PathTransform() = default;
    virtual TString TransformPath(const TPath &path) const = 0;
};

// Paths relative to a base folder. A relative path, or one that shares no root with the base,
// stays as it is.
class RelativePathTransform : public PathTransform
{
public:
    explicit RelativePathTransform(TPath base) : m_base(std::move(base)) { }
    TString TransformPath(const TPath &path) const override;

private:
    TPath m_base;
};
