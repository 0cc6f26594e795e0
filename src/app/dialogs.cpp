#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

QString FileDialogSpec::qtFilter() const {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    return entries.join(QStringLiteral(";;"));
}

namespace {

QFileDialog::Options OptionsOf(const FileDialogSpec& spec) {
    QFileDialog::Options o;
    if (!spec.confirmOverwrite)
        o |= QFileDialog::DontConfirmOverwrite;
    if (spec.hideReadOnly)
        o |= QFileDialog::ReadOnly;
    return o;
}

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogSpec& spec) {
    QFileDialog dlg(parent);
    dlg.setObjectName(spec.name);
    dlg.setAcceptMode(spec.kind == FileDialogSpec::Save ? QFileDialog::AcceptSave
                                                        : QFileDialog::AcceptOpen);
    dlg.setFileMode(spec.kind == FileDialogSpec::Save ? QFileDialog::AnyFile
                                                      : QFileDialog::ExistingFile);
    dlg.setOptions(OptionsOf(spec));
    dlg.setDefaultSuffix(spec.defaultSuffix);
    dlg.setNameFilter(spec.qtFilter());
    if (!spec.defaultFileName.isEmpty())
        dlg.selectFile(spec.defaultFileName);
    dlg.setSizeGripEnabled(spec.resizable);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().constFirst();
}

} // namespace

void QtDialogs::message(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QString(), text);
}

bool QtDialogs::yesNo(QWidget* parent, const QString& text) {
    return QMessageBox::warning(parent, QString(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileDialogSpec& spec) {
    return RunFileDialog(parent, spec);
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileDialogSpec& spec) {
    return RunFileDialog(parent, spec);
}

void ScriptedDialogs::message(QWidget*, const QString& text) {
    messages << text;
}

bool ScriptedDialogs::yesNo(QWidget*, const QString& text) {
    questions << text;
    if (yesNoAnswers.empty())
        return false;
    const bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
}

std::optional<QString> ScriptedDialogs::nextFile(const FileDialogSpec& spec) {
    fileDialogsAsked << spec.name;
    if (fileAnswers.isEmpty())
        return std::nullopt;
    const QString a = fileAnswers.takeFirst();
    if (a.isEmpty())
        return std::nullopt;
    return a;
}

std::optional<QString> ScriptedDialogs::openFile(QWidget*, const FileDialogSpec& spec) {
    return nextFile(spec);
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, const FileDialogSpec& spec) {
    return nextFile(spec);
}
