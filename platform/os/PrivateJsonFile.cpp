/*
 * Keeps a JSON object in a private file on top of ReadFile and ReplaceFile. ReadTable and
 * WriteTable take no lock: a caller that changes a table holds one TableLock across both calls, or
 * another process's change made in between is lost.
 */
#include "platform/os/PrivateJsonFile.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cerrno>
#include <filesystem>

namespace Os::PrivateFiles {

TableLock::TableLock(const std::string &file)
{
    // If the folder fails its check, m_lock stays empty and IsHeld is false. The lock is on a
    // separate file because ReplaceFile puts a new file under the table's name, and a lock on the
    // old one would no longer exclude anybody.
    if (EnsurePrivateFolder(std::filesystem::path(file).parent_path().string()))
        m_lock.emplace(file + ".lock", FileLock::kExclusive);
}

TableReadResult ReadTable(const std::string &file, size_t maximumBytes, QJsonObject *table)
{
    std::string content;
    switch (ReadFile(file, maximumBytes, content)) {
    case ReadResult::kRead:
        break;
    case ReadResult::kMissing:
        *table = QJsonObject();
        return TableReadResult::kRead;
    case ReadResult::kTooLarge:
        return TableReadResult::kDamaged;
    case ReadResult::kFailed:
        // errno is still the one ReadFile left. In the damaged and denied cases *table is not
        // touched.
        return errno == EBADMSG || errno == ELOOP ? TableReadResult::kDamaged : TableReadResult::kDenied;
    }
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(content.data(), static_cast<int>(content.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return TableReadResult::kDamaged;
    *table = document.object();
    return TableReadResult::kRead;
}

TableWriteResult WriteTable(const std::string &file, const QJsonObject &table, size_t maximumBytes)
{
    const QByteArray text = QJsonDocument(table).toJson(QJsonDocument::Indented);
    // The limit applies to the indented text, the same bytes ReadTable will measure.
    if (static_cast<size_t>(text.size()) > maximumBytes)
        return TableWriteResult::kTooLarge;
    return ReplaceFile(file, std::string(text.constData(), static_cast<size_t>(text.size())))
        ? TableWriteResult::kWritten
        : TableWriteResult::kFailed;
}

} // namespace Os::PrivateFiles
