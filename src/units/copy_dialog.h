#pragma once

#include "model/copy_plan.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace units {

// What the user chose in the dialog: where from (the edited unit, or the file chosen), what,
// and whether the targets go one after the other.
struct CopyChoice {
    bool fromFile = false;
    model::CopyScope scope;
    bool oneAtATime = false;
};

// One target's row: its unit, where it got to (or its result), and what differs.
struct CopyRow {
    int id = 0; // the user's id, 1-250
    QString name;
    QString state; // "reading", "verified", "offline: no answer"
    QStringList differences;
};

// "Copy to units…": the source, what is copied, a dry run's differences and a copy's
// progress per target, and the report at the end, which can be copied as text. A check
// against the references of a site is the same dialog without a source or a copy. It holds
// plain data only and asks for everything it shows: the controller runs the copy.
class CopyDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Copy, Check };
    explicit CopyDialog(QWidget* parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    // The edited unit as the source, named as it is offered ("unit 1, FOH left"); empty when
    // there is none (no link, broadcast mode): then only a file can be the source.
    void setEditedUnit(const QString& text);
    // The one-group file chosen, as it is named; empty for none.
    void setFile(const QString& name);
    CopyChoice choice() const;

    // A run starts with these rows, one a target in the order given.
    void setRows(const std::vector<CopyRow>& rows);
    // One target's row changes; a unit not listed is added.
    void updateRow(const CopyRow& row);
    // While a run goes on, only Cancel acts; the choices wait.
    void setRunning(bool running);
    bool running() const { return running_; }
    // The run's report at its end (also a failure that ended it before any target).
    void setReport(const QString& text);
    QString report() const;

    QTableWidget* table() const { return table_; }

signals:
    void fileRequested();
    void dryRunRequested(const units::CopyChoice& choice);
    void copyRequested(const units::CopyChoice& choice);
    void cancelRequested();

private:
    void updateEnabled();
    int rowOf(int id) const;
    void fill(int row, const CopyRow& r);

    Mode mode_ = Mode::Copy;
    bool running_ = false;
    QString file_;
    QLabel* sourceLabel_ = nullptr;
    QWidget* sourceBox_ = nullptr;
    QRadioButton* fromEdited_ = nullptr;
    QRadioButton* fromFile_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    QRadioButton* whole_ = nullptr;
    QRadioButton* someSections_ = nullptr;
    std::vector<std::pair<model::Section, QCheckBox*>> sections_;
    QWidget* sectionsBox_ = nullptr;
    QCheckBox* oneAtATime_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    QPushButton* dryRun_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* copyReport_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace units

Q_DECLARE_METATYPE(units::CopyChoice)
