#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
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
    // The kind of file, whose last folder the dialog starts in (empty: no remembered folder),
    // and that folder, set when the dialog is shown.
    QString folder;
    QString directory;

    // The filter in Qt's notation: "description (pattern)" entries separated by ";;".
    QString qtFilter() const;
};

// A fit of a file's filters to a channel, as the import dialog shows it at one design rate.
struct FitPreview {
    // One row per band and crossover: band, the file's filter, what the unit is set to, the
    // effective Q, the error and why the unit cannot follow the filter closely.
    QList<QStringList> rows;
    // "The channel's largest error, 20 Hz-18 kHz, design rate 48 kHz: 0.63 dB; ...", or why the
    // file does not fit.
    QString largestError;
    // What the errors leave out near the design rate's Nyquist frequency; empty at 96 kHz.
    QString leftOut;
    QString preamp; // the file's preamp, which is not applied; empty without one
    // The lines of the file that are not applied ("Line 6: Delay: is not applied"), one a
    // line; empty without any.
    QString notApplied;
};

// The import dialog: the fit at the rate chosen, fitted again whenever the rate changes.
struct FitDialogSetup {
    QString title; // "Import filters into High"
    // Said while no unit is connected: the import changes the screen only.
    QString note;
    QList<double> rates; // the design rates offered, in Hz
    double rate = 0;     // the one chosen at first
    // The channels of an Equalizer APO file's sections, of which one is fitted, and the one
    // chosen at first; no choice is offered for fewer than two.
    QStringList sections;
    int section = 0;
    std::function<FitPreview(double rate, int section)> fitAt;
};

// What the user accepted the fit at.
struct FitChoice {
    double rate = 0;
    int section = 0; // an index into FitDialogSetup::sections; 0 without sections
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
    // The design rate and section the user accepted the fit at, or nothing when cancelled.
    virtual std::optional<FitChoice> confirmFit(QWidget* parent, const FitDialogSetup& setup) = 0;
};

class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text) override;
    bool yesNo(QWidget* parent, const QString& text) override;
    std::optional<QString> openFile(QWidget* parent, const FileDialogSetup& settings) override;
    std::optional<QString> saveFile(QWidget* parent, const FileDialogSetup& settings) override;
    std::optional<QString> networkPort(QWidget* parent) override;
    std::optional<FitChoice> confirmFit(QWidget* parent, const FitDialogSetup& setup) override;
};
