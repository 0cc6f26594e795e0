#pragma once

#include <QString>

#include <optional>

// The folder each kind of file was last chosen in, remembered across runs in the program's
// one settings file; the first time, the user's documents folder.
QString StartFolder(const QString& kind);
void RememberFolder(const QString& kind, const QString& chosenFile);

// The design rate a filter import was last accepted at, in the same file: 44100, 48000 or
// 96000, or nothing before the first import. A rate of 0 forgets it.
std::optional<double> RememberedDesignRate();
void RememberDesignRate(double hz);
