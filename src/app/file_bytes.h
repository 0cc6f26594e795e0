#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

// Files the window reads and writes whole: preset files, filter settings, measurements.

// The file's bytes, at most limit + 1 of them: enough for a reader to refuse a file beyond
// its limit without reading all of it. Nothing when the file cannot be opened.
std::optional<std::string> ReadFileBytes(const QString& path, std::size_t limit);

// All or nothing: a failed write leaves an earlier file of that name as it was.
bool WriteFileBytes(const QString& path, const std::string& bytes);
