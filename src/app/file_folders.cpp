/*
 * Lets each file dialog open where the user last chose a file of the same kind, and keeps the last
 * design rate; both live in transport::ProgramSettings(). TForm1::ChooseFile looks the folder up
 * before the dialog opens and stores it again only when a file was chosen, so a cancelled dialog
 * changes nothing. Whatever is read back is checked before use.
 */
#include "app/file_folders.h"

#include "app/dialogs.h"
#include "app/main_window.h"
#include "link/port_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The kind "one-group" is stored under "folders/one-group", apart from the "tuning/" key below.
QString Key(const QString& kind) {
    return QStringLiteral("folders/") + kind;
}

} // namespace

QString StartFolder(const QString& kind) {
    const QString remembered = transport::ProgramSettings().value(Key(kind)).toString();
    // A folder that has gone since (a USB stick taken out) is no place to start.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Keeps the folder, not the file, as an absolute path, so the next run may start in another
// working directory.
void RememberFolder(const QString& kind, const QString& chosenFile) {
    transport::ProgramSettings().setValue(Key(kind), QFileInfo(chosenFile).absolutePath());
}

namespace {

const QString kDesignRateKey = QStringLiteral("tuning/designRate");

} // namespace

std::optional<double> RememberedDesignRate() {
    bool ok = false;
    const double hz = transport::ProgramSettings().value(kDesignRateKey).toDouble(&ok);
    // A hand-edited file may hold anything: only a rate the import offers is one.
    if (!ok || !(hz == 44100 || hz == 48000 || hz == 96000))
        return std::nullopt;
    return hz;
}

// After a 0 the key is gone, so RememberedDesignRate() finds nothing to convert and returns
// nothing.
void RememberDesignRate(double hz) {
    if (hz == 0)
        transport::ProgramSettings().remove(kDesignRateKey);
    else
        transport::ProgramSettings().setValue(kDesignRateKey, hz);
}

std::optional<QString> TForm1::ChooseFile(const FileDialogSetup& setup, QWidget* parent) {
    FileDialogSetup s = setup;
    if (!s.folder.isEmpty())
        s.directory = StartFolder(s.folder);
    QWidget* over = parent ? parent : this;
    const std::optional<QString> path =
        s.kind == FileDialogSetup::Save ? dialogs().saveFile(over, s) : dialogs().openFile(over, s);
    if (path && !s.folder.isEmpty())
        RememberFolder(s.folder, *path);
    return path;
}
