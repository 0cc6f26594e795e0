/*
 * Stands in for the user at the dialogs: a call records what it was asked and, where an answer is
 * due, takes the next one from the front of a queue. Opening and saving share one queue, so their
 * answers must be queued in the order the dialogs come. A cancelled dialog returns an empty
 * optional.
 */
#include "scripted_dialogs.h"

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

std::optional<QString> ScriptedDialogs::nextFile(const FileDialogSetup& settings) {
    fileDialogsAsked << settings.name;
    foldersAsked << settings.directory;
    // Runs before the queue is looked at, so the callback can still add the answer this dialog
    // takes.
    if (whileFileDialogOpen)
        whileFileDialogOpen(settings.name);
    if (fileAnswers.isEmpty())
        return std::nullopt;
    const QString a = fileAnswers.takeFirst();
    if (a.isEmpty())
        return std::nullopt;
    return a;
}

std::optional<QString> ScriptedDialogs::openFile(QWidget*, const FileDialogSetup& settings) {
    return nextFile(settings);
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, const FileDialogSetup& settings) {
    return nextFile(settings);
}

std::optional<QString> ScriptedDialogs::networkPort(QWidget*) {
    fileDialogsAsked << QStringLiteral("dlgNetworkPort");
    if (networkPortAnswers.isEmpty())
        return std::nullopt;
    const QString answer = networkPortAnswers.takeFirst();
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

std::optional<FitChoice> ScriptedDialogs::confirmFit(QWidget*, const FitDialogSetup& setup) {
    FitAsked asked{setup.title,    setup.note,    setup.rates, setup.rate,
                   setup.sections, setup.section, {}};
    asked.shown << setup.fitAt(setup.rate, setup.section);
    const double answer = fitAnswers.empty() ? 0 : fitAnswers.front();
    if (!fitAnswers.empty())
        fitAnswers.pop_front();
    int section = setup.section;
    // Taken even when the rate answer cancels, so a queued section is used up by each dialog.
    if (!sectionAnswers.empty()) {
        section = sectionAnswers.front();
        sectionAnswers.pop_front();
    }
    // Cancelling keeps the offered rate: with 48000 and section 0 offered, answers 0 and 2 still
    // show a second fit, at 48000 and section 2.
    const double rate = answer != 0 ? answer : setup.rate;
    if (section != setup.section || rate != setup.rate)
        asked.shown << setup.fitAt(rate, section);
    fitsAsked.push_back(std::move(asked));
    if (answer == 0)
        return std::nullopt;
    return FitChoice{answer, section};
}
