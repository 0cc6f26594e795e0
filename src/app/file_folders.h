#pragma once

#include <QString>

// The folder each kind of file was last chosen in, remembered across runs in the program's
// one settings file; the first time, the user's documents folder.
QString StartFolder(const QString& kind);
void RememberFolder(const QString& kind, const QString& chosenFile);
