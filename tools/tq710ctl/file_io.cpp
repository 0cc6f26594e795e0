/*
 * Reads and writes whole files as byte strings, and turns an open, write or commit error into the
 * exception Fail throws, so callers have no status to test.
 */
#include "file_io.h"

#include "output.h"

#include <QFile>
#include <QSaveFile>

namespace ctl {

std::string ReadFileBytes(const QString& path, std::size_t limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("%1: cannot read it (%2)").arg(path, file.errorString()));
    // With a limit of 10, up to 11 bytes come back; a result longer than `limit` is the caller's
    // sign to refuse the file.
    return file.read(static_cast<qint64>(limit) + 1).toStdString();
}

void WriteFileBytes(const QString& path, const std::string& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("%1: cannot write it (%2)").arg(path, file.errorString()));
    // QSaveFile fills a temporary file that commit() renames over the target. A short write skips
    // the commit, and the temporary file goes as Fail unwinds.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit())
        Fail(QStringLiteral("%1: cannot write it (%2)").arg(path, file.errorString()));
}

void CheckWritable(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("%1: cannot write it (%2); nothing was read")
                 .arg(path, file.errorString()));
    file.cancelWriting();
}

} // namespace ctl
