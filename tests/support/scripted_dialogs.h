#pragma once

#include "app/dialogs.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// Answers from queues filled by a test; records what was asked. An empty queue answers
// No and cancels file choices.
class ScriptedDialogs : public Dialogs {
public:
    std::deque<bool> yesNoAnswers;
    QStringList fileAnswers;        // an empty entry cancels that dialog
    QStringList networkPortAnswers; // locations typed into "Add network port"; empty cancels
    // Runs while a file dialog is open, given its object name: what reaches the window
    // while the user looks for a file.
    std::function<void(const QString&)> whileFileDialogOpen;
    // The import dialog: the design rate each one is accepted at, 0 to cancel it. A rate
    // other than the first one offered is chosen in the list first, as a user does.
    std::deque<double> fitAnswers;
    // The section each one is accepted at, chosen in its list as a user does; the one
    // offered first while the queue is empty.
    std::deque<int> sectionAnswers;
    // What each import dialog showed: its setup and the fit at every rate chosen, in order.
    struct FitAsked {
        QString title;
        QString note;
        QList<double> rates;
        double rate = 0;
        QStringList sections;
        int section = 0;
        QList<FitPreview> shown;
    };
    std::vector<FitAsked> fitsAsked;

    QStringList messages;         // texts of message boxes, in order
    QStringList questions;        // texts of Yes/No boxes, in order
    QStringList fileDialogsAsked; // object names of the file dialogs shown
    QStringList foldersAsked;     // the folder each file dialog started in

    void message(QWidget* parent, const QString& text) override;
    bool yesNo(QWidget* parent, const QString& text) override;
    std::optional<QString> openFile(QWidget* parent, const FileDialogSetup& settings) override;
    std::optional<QString> saveFile(QWidget* parent, const FileDialogSetup& settings) override;
    std::optional<QString> networkPort(QWidget* parent) override;
    std::optional<FitChoice> confirmFit(QWidget* parent, const FitDialogSetup& setup) override;

private:
    std::optional<QString> nextFile(const FileDialogSetup& settings);
};
