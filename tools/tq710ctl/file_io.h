#pragma once

#include <QString>

#include <cstddef>
#include <string>

// Files of the commands: read up to a limit, written whole or not at all. Every failure ends
// the command with exit status 1 and one line naming the file.
namespace ctl {

// At most one byte beyond `limit` is read: enough for a reader to refuse a file too large.
std::string ReadFileBytes(const QString& path, std::size_t limit);

// All or nothing: a failed write leaves an earlier file of that name as it was.
void WriteFileBytes(const QString& path, const std::string& bytes);

// The target can be created where it is to be, before anything is read from the device for
// it; nothing is left there (the file is written whole, later).
void CheckWritable(const QString& path);

} // namespace ctl
