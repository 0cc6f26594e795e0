#include "app/file_folders.h"

#include "app/dialogs.h"
#include "app/main_window.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString Key(const QString& kind) {
    return QStringLiteral("folders/") + kind;
}

QSettings Settings() {
    return QSettings(QStringLiteral("tq710prm"), QStringLiteral("tq710prm"));
}

} // namespace

QString StartFolder(const QString& kind) {
    const QString remembered = Settings().value(Key(kind)).toString();
    // A folder that has gone since (a USB stick taken out) is no place to start.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void RememberFolder(const QString& kind, const QString& chosenFile) {
    Settings().setValue(Key(kind), QFileInfo(chosenFile).absolutePath());
}

namespace {

const QString kDesignRateKey = QStringLiteral("tuning/designRate");

} // namespace

std::optional<double> RememberedDesignRate() {
    bool ok = false;
    const double hz = Settings().value(kDesignRateKey).toDouble(&ok);
    // A hand-edited file may hold anything: only a rate the import offers is one.
    if (!ok || !(hz == 44100 || hz == 48000 || hz == 96000))
        return std::nullopt;
    return hz;
}

void RememberDesignRate(double hz) {
    if (hz == 0)
        Settings().remove(kDesignRateKey);
    else
        Settings().setValue(kDesignRateKey, hz);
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
