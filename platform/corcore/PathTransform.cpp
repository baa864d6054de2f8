#include "platform/corcore/PathTransform.h"

#include <filesystem>

TString RelativePathTransform::TransformPath(const TPath &path) const
{
    if (!path.IsAbsolute() || m_base.IsEmpty())
        return path.String();
    // Lexical: the file need not exist here, and links must not change what the client resolves.
    const std::filesystem::path relative = path.StdPath().lexically_relative(m_base.StdPath());
    if (relative.empty())
        return path.String();
    return TPath(relative).String();
}
