/*
 * Answers the window's modal questions with real Qt dialogs. Opening and saving share one routine
 * that translates a FileDialogSetup into QFileDialog settings. Each call blocks until the user is
 * done, and a cancelled file, port or fit dialog comes back as an empty optional.
 */
#include "app/dialogs.h"

#include "app/fit_dialog.h"
#include "app/network_port_dialog.h"

#include <QFileDialog>
#include <QMessageBox>

QString FileDialogSetup::qtFilter() const {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are taken in pairs: "Text|*.txt|All|*.*" becomes "Text (*.txt);;All (*.*)". A last
    // part without a partner is dropped, so an empty filter gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    return entries.join(QStringLiteral(";;"));
}

namespace {

QFileDialog::Options OptionsOf(const FileDialogSetup& settings) {
    QFileDialog::Options o;
    // Qt asks before overwriting by default, so the option is set when no question is wanted.
    if (!settings.confirmOverwrite)
        o |= QFileDialog::DontConfirmOverwrite;
    if (settings.hideReadOnly)
        o |= QFileDialog::ReadOnly;
    return o;
}

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogSetup& settings) {
    QFileDialog dlg(parent);
    dlg.setObjectName(settings.name);
    dlg.setAcceptMode(settings.kind == FileDialogSetup::Save ? QFileDialog::AcceptSave
                                                             : QFileDialog::AcceptOpen);
    dlg.setFileMode(settings.kind == FileDialogSetup::Save ? QFileDialog::AnyFile
                                                           : QFileDialog::ExistingFile);
    dlg.setOptions(OptionsOf(settings));
    dlg.setDefaultSuffix(settings.defaultSuffix);
    dlg.setNameFilter(settings.qtFilter());
    if (!settings.directory.isEmpty())
        dlg.setDirectory(settings.directory);
    // The name is selected after the directory is set, since a relative name is resolved against
    // the dialog's current directory.
    if (!settings.defaultFileName.isEmpty())
        dlg.selectFile(settings.defaultFileName);
    dlg.setSizeGripEnabled(settings.resizable);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

} // namespace

void QtDialogs::message(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QString(), text);
}

bool QtDialogs::yesNo(QWidget* parent, const QString& text) {
    // Closing the box with Escape counts as No.
    return QMessageBox::warning(parent, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileDialogSetup& settings) {
    return RunFileDialog(parent, settings);
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileDialogSetup& settings) {
    return RunFileDialog(parent, settings);
}

std::optional<QString> QtDialogs::networkPort(QWidget* parent) {
    NetworkPortDialog dlg(parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.location();
}

std::optional<FitChoice> QtDialogs::confirmFit(QWidget* parent, const FitDialogSetup& setup) {
    FitDialog dlg(setup, parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // Rate and section are read from the dialog, as the user may have changed the ones the setup
    // started with.
    return FitChoice{dlg.rate(), dlg.section()};
}
