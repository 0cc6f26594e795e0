#pragma once

#include "app/dialogs.h"

#include <QStringList>

#include <deque>
#include <functional>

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

    QStringList messages;         // texts of message boxes, in order
    QStringList questions;        // texts of Yes/No boxes, in order
    QStringList fileDialogsAsked; // object names of the file dialogs shown

    void message(QWidget* parent, const QString& text) override;
    bool yesNo(QWidget* parent, const QString& text) override;
    std::optional<QString> openFile(QWidget* parent, const FileDialogSetup& settings) override;
    std::optional<QString> saveFile(QWidget* parent, const FileDialogSetup& settings) override;
    std::optional<QString> networkPort(QWidget* parent) override;

private:
    std::optional<QString> nextFile(const FileDialogSetup& settings);
};
