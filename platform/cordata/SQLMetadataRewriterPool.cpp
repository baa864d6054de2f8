/*
 * Keeps a process-wide map of metadata rewriters, keyed by connection class and two variant texts.
 * Both Get overloads differ only in where they read the class from, and share one lookup that
 * needs all three texts to match. Register changes the same map under the same mutex.
 */
#include "platform/cordata/SQLMetadataRewriterPool.h"

#include "platform/cordata/DataConnection.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

#include <mutex>
#include <tuple>

namespace {

using RewriterKey = std::tuple<TString, TString, TString>;

std::mutex g_rewritersMutex;
std::map<RewriterKey, RefCntPtr<SQLMetadataRewriter>> g_rewriters;

// The pointer is copied while the lock is held, so the caller keeps its own reference even if
// Register replaces or erases the entry afterwards.
RefCntPtr<SQLMetadataRewriter> FindRewriter(const TString &className, const TString &variant, const TString &subvariant)
{
    std::lock_guard<std::mutex> lock(g_rewritersMutex);
    const auto found = g_rewriters.find(RewriterKey(className, variant, subvariant));
    return found == g_rewriters.end() ? RefCntPtr<SQLMetadataRewriter>() : found->second;
}

} // namespace

RefCntPtr<SQLMetadataRewriter> SQLMetadataRewriterPool::Get(
    const DataConnection &connection, const TString &variant, const TString &subvariant)
{
    return FindRewriter(connection.GetClass(), variant, subvariant);
}

RefCntPtr<SQLMetadataRewriter> SQLMetadataRewriterPool::Get(
    const IProtocol &protocol, const TString &variant, const TString &subvariant)
{
    return FindRewriter(protocol.GetConnectionAttribute(DataConnectionAttrs::attrClass), variant, subvariant);
}

void SQLMetadataRewriterPool::Register(const TString &className, RefCntPtr<SQLMetadataRewriter> rewriter,
    const TString &variant, const TString &subvariant)
{
    std::lock_guard<std::mutex> lock(g_rewritersMutex);
    RewriterKey key(className, variant, subvariant);
    // Erasing instead of storing null keeps null entries out of the map; erasing an absent key
    // does nothing.
    if (!rewriter) {
        g_rewriters.erase(key);
        return;
    }
    g_rewriters[std::move(key)] = std::move(rewriter);
}
