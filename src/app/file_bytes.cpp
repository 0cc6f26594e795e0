/*
 * Moves whole files between disk and memory as raw bytes, reading up to a cap and writing through
 * a temporary file that takes the target's place only when commit succeeds.
 */
#include "app/file_bytes.h"

#include <QFile>
#include <QSaveFile>

std::optional<std::string> ReadFileBytes(const QString& path, std::size_t limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(static_cast<qint64>(limit) + 1);
    return bytes.toStdString();
}

bool WriteFileBytes(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
