#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// How a file dialog of the window is set up: the program's file choices are made with
// these settings whichever implementation shows them.
struct FileDialogSetup {
    enum Kind { Open, Save };
    QString name; // the dialog's object name, e.g. "dlgSave_onegrp2pc"
    Kind kind = Open;
    QString defaultSuffix;
    QString defaultFileName;
    QString filter; // "description|pattern" pairs, separated by '|'
    bool confirmOverwrite = false;
    bool hideReadOnly = false;
    bool resizable = false;

    // The filter in Qt's notation: "description (pattern)" entries separated by ";;".
    QString qtFilter() const;
};

// Every modal question the window asks goes through here, so that tests can script the
// answers instead of showing real boxes.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void message(QWidget* parent, const QString& text) = 0;
    // Warning box with Yes and No; true for Yes.
    virtual bool yesNo(QWidget* parent, const QString& text) = 0;
    virtual std::optional<QString> openFile(QWidget* parent, const FileDialogSetup& settings) = 0;
    virtual std::optional<QString> saveFile(QWidget* parent, const FileDialogSetup& settings) = 0;
    // "Add network port": the location of a serial device server, or nothing when cancelled.
    virtual std::optional<QString> networkPort(QWidget* parent) = 0;
};

class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text) override;
    bool yesNo(QWidget* parent, const QString& text) override;
    std::optional<QString> openFile(QWidget* parent, const FileDialogSetup& settings) override;
    std::optional<QString> saveFile(QWidget* parent, const FileDialogSetup& settings) override;
    std::optional<QString> networkPort(QWidget* parent) override;
};
