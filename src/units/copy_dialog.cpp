/*
 * Builds a dialog in which the user picks a source and a scope, starts a dry run or a copy, and
 * follows each target in a table until a text report arrives. The widgets themselves hold the
 * choices; choice() reads them into a CopyChoice at the click, and a signal carries that out.
 * Results come back through setRows, updateRow, setReport and setRunning, so the dialog does no
 * copying itself. Whatever changes the scope, the mode, the running flag or the report ends in
 * updateEnabled, which alone decides whether the run, cancel and report buttons can be pressed.
 */
#include "units/copy_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace units {

namespace {

// ColumnCount stays last, as it gives the table its width; the header labels in the constructor
// are listed in this same order.
enum Column { UnitColumn, StateColumn, DifferencesColumn, ColumnCount };

// Gives the grid column of a section's checkbox. The constructor places the bridge itself and does
// not ask here for it, so sharing column 3 with the limiter causes no clash.
int KindColumn(model::SectionKind kind) {
    switch (kind) {
    case model::SectionKind::Eq:
        return 0;
    case model::SectionKind::Crossover:
        return 1;
    case model::SectionKind::Strip:
        return 2;
    case model::SectionKind::Limiter:
    case model::SectionKind::Bridge:
        return 3;
    }
    // Reached only by a value outside the cases above; it falls back to the first column.
    return 0;
}

} // namespace

// Creates every widget before the first call of updateEnabled, which touches nearly all of them,
// the buttons and the report included. Initial states such as whole_ being checked are set before
// the signals are connected, so no slot runs on a half-built dialog.
CopyDialog::CopyDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CopyDialog"));
    setWindowTitle(QStringLiteral("Copy to units"));
    // Beside the windows, not in front of them: edits go on while a copy runs.
    setModal(false);

    sourceBox_ = new QGroupBox(QStringLiteral("Source"));
    auto* sourceLayout = new QHBoxLayout(sourceBox_);
    fromEdited_ = new QRadioButton(QStringLiteral("The &edited unit"));
    fromEdited_->setObjectName(QStringLiteral("CopyFromEdited"));
    fromFile_ = new QRadioButton(QStringLiteral("A one-group &file"));
    fromFile_->setObjectName(QStringLiteral("CopyFromFile"));
    chooseFile_ = new QPushButton(QStringLiteral("C&hoose…"));
    chooseFile_->setObjectName(QStringLiteral("CopyChooseFile"));
    sourceLabel_ = new QLabel;
    sourceLabel_->setObjectName(QStringLiteral("CopyFileName"));
    // The group makes the two sources exclusive: checking one clears the other, so choice() needs
    // to read only fromFile_.
    auto* sources = new QButtonGroup(this);
    sources->addButton(fromEdited_);
    sources->addButton(fromFile_);
    fromEdited_->setChecked(true);
    sourceLayout->addWidget(fromEdited_);
    sourceLayout->addSpacing(12);
    sourceLayout->addWidget(fromFile_);
    sourceLayout->addWidget(chooseFile_);
    sourceLayout->addWidget(sourceLabel_, 1);
    // Asking for a file already selects the file as the source. The name comes back later through
    // setFile.
    connect(chooseFile_, &QPushButton::clicked, this, [this] {
        fromFile_->setChecked(true);
        emit fileRequested();
    });

    auto* what = new QGroupBox(QStringLiteral("What to copy"));
    auto* whatLayout = new QVBoxLayout(what);
    whole_ = new QRadioButton(QStringLiteral("&Whole working group"));
    whole_->setObjectName(QStringLiteral("CopyWhole"));
    someSections_ = new QRadioButton(QStringLiteral("&Sections:"));
    someSections_->setObjectName(QStringLiteral("CopySections"));
    auto* scopes = new QButtonGroup(this);
    scopes->addButton(whole_);
    scopes->addButton(someSections_);
    whole_->setChecked(true);
    sectionsBox_ = new QWidget;
    auto* grid = new QGridLayout(sectionsBox_);
    // The left margin indents the checkboxes under the "Sections" radio button they belong to.
    grid->setContentsMargins(20, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    // One row a channel, one column a kind of section; the bridge mode on a row of its own.
    for (const model::Section& s : model::AllSections()) {
        const QString name = QString::fromStdString(model::SectionName(s));
        auto* box = new QCheckBox(name);
        box->setObjectName(QStringLiteral("CopySection_") + name);
        // The bridge takes row 4, column 0, so channels have to be numbered below 4. A section of
        // channel 2 and kind Strip, for example, lands in row 2, column 2.
        const int row = s.kind == model::SectionKind::Bridge ? 4 : s.channel;
        grid->addWidget(box, row, s.kind == model::SectionKind::Bridge ? 0 : KindColumn(s.kind));
        // Kept in the order of AllSections, so choice() lists the sections in that order, however
        // the user ticked them.
        sections_.emplace_back(s, box);
        // Ticking a box switches the scope to sections by itself. Unticking the last one does not
        // switch back to the whole group; updateEnabled then disables the run buttons, as nothing
        // is left to copy.
        connect(box, &QCheckBox::toggled, this, [this](bool on) {
            if (on)
                someSections_->setChecked(true);
            updateEnabled();
        });
    }
    oneAtATime_ = new QCheckBox(QStringLiteral("&One at a time (each target to its read-back "
                                               "before the next)"));
    oneAtATime_->setObjectName(QStringLiteral("CopyOneAtATime"));
    whatLayout->addWidget(whole_);
    whatLayout->addWidget(someSections_);
    whatLayout->addWidget(sectionsBox_);
    whatLayout->addWidget(oneAtATime_);
    connect(whole_, &QRadioButton::toggled, this, &CopyDialog::updateEnabled);

    table_ = new QTableWidget(0, ColumnCount);
    table_->setObjectName(QStringLiteral("CopyTargets"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Unit"), QStringLiteral("Step / result"), QStringLiteral("Differences")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Keeps each row one line high; long states and differences are read in full in the tooltips
    // that fill() sets.
    table_->setWordWrap(false);

    report_ = new QPlainTextEdit;
    report_->setObjectName(QStringLiteral("CopyReport"));
    report_->setReadOnly(true);
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);
    report_->setPlaceholderText(QStringLiteral("The report of the last run comes here."));

    dryRun_ = new QPushButton(QStringLiteral("&Dry run"));
    dryRun_->setObjectName(QStringLiteral("CopyDryRun"));
    copy_ = new QPushButton(QStringLiteral("&Copy"));
    copy_->setObjectName(QStringLiteral("CopyRun"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("CopyCancel"));
    copyReport_ = new QPushButton(QStringLiteral("Copy &report"));
    copyReport_->setObjectName(QStringLiteral("CopyReportToClipboard"));
    close_ = new QPushButton(QStringLiteral("Close"));
    close_->setObjectName(QStringLiteral("CopyClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(dryRun_);
    buttons->addWidget(copy_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(copyReport_);
    buttons->addWidget(close_);
    // The choice is read at the click and sent as a value, so what the user changes afterwards
    // does not reach a run already asked for.
    connect(dryRun_, &QPushButton::clicked, this, [this] { emit dryRunRequested(choice()); });
    connect(copy_, &QPushButton::clicked, this, [this] { emit copyRequested(choice()); });
    // Only passes the wish on. The dialog still counts as running until setRunning(false) is
    // called.
    connect(cancel_, &QPushButton::clicked, this, &CopyDialog::cancelRequested);
    connect(copyReport_, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(report()); });
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceBox_);
    layout->addWidget(what);
    // Spare height is shared 3 to 2 between the table and the report.
    layout->addWidget(table_, 3);
    layout->addWidget(report_, 2);
    layout->addLayout(buttons);

    // Starts with no edited unit: that source is disabled and the file is selected until
    // setEditedUnit gets a text.
    setEditedUnit({});
    updateEnabled();
    resize(760, 640);
}

// Check mode hides the source, the copy button and the one-at-a-time option and leaves the scope.
// The dry run button serves both modes and emits dryRunRequested in either, so the receiver tells
// them apart by mode(). Its "&Check" can use the same shortcut letter as "&Copy", which is hidden
// then.
void CopyDialog::setMode(Mode mode) {
    mode_ = mode;
    const bool copying = mode == Mode::Copy;
    setWindowTitle(copying ? QStringLiteral("Copy to units")
                           : QStringLiteral("Check against reference"));
    sourceBox_->setVisible(copying);
    copy_->setVisible(copying);
    oneAtATime_->setVisible(copying);
    dryRun_->setText(copying ? QStringLiteral("&Dry run") : QStringLiteral("&Check"));
    updateEnabled();
}

// Offers or withdraws the edited unit as a source. With an empty text the selection moves to the
// file, since a disabled button must not stay the chosen source. With a text it moves to the unit
// only while no file is named; after setFile("a"), a new edited unit leaves the user's selection
// alone.
void CopyDialog::setEditedUnit(const QString& text) {
    fromEdited_->setEnabled(!text.isEmpty());
    fromEdited_->setText(text.isEmpty() ? QStringLiteral("The &edited unit")
                                        : QStringLiteral("The &edited unit (%1)").arg(text));
    // The edited unit is the usual source, unless a file has been chosen.
    if (text.isEmpty())
        fromFile_->setChecked(true);
    else if (file_.isEmpty())
        fromEdited_->setChecked(true);
}

void CopyDialog::setFile(const QString& name) {
    file_ = name;
    sourceLabel_->setText(name.isEmpty() ? QStringLiteral("none chosen") : name);
    updateEnabled();
}

// Sections are gathered only when the whole group is not selected, so boxes still ticked from
// before are ignored then and the scope keeps its default. The hidden controls of check mode are
// read as well.
CopyChoice CopyDialog::choice() const {
    CopyChoice c;
    c.fromFile = fromFile_->isChecked();
    c.oneAtATime = oneAtATime_->isChecked();
    if (!whole_->isChecked()) {
        std::vector<model::Section> chosen;
        for (const auto& [section, box] : sections_)
            if (box->isChecked())
                chosen.push_back(section);
        c.scope = model::CopyScope::Of(std::move(chosen));
    }
    return c;
}

// Clearing the rows deletes their items; each row then goes in through updateRow. Rows are keyed
// by id, so ids 3, 5, 3 would give two rows, the first with the texts of the last entry.
void CopyDialog::setRows(const std::vector<CopyRow>& rows) {
    table_->setRowCount(0);
    for (const CopyRow& r : rows)
        updateRow(r);
}

// Finds a row by the id stored under Qt::UserRole, not by the cell's text, which may carry the
// name too. Each row needs its unit item for this, so updateRow fills a row as soon as it has
// inserted it. Gives -1 when the id is not listed.
int CopyDialog::rowOf(int id) const {
    for (int row = 0; row < table_->rowCount(); ++row)
        if (table_->item(row, UnitColumn)->data(Qt::UserRole).toInt() == id)
            return row;
    return -1;
}

// Writes all cells of a row. Existing items are reused, and new ones belong to the table once
// setItem has taken them. Id 7 with the name "Left" reads "7 Left"; the name is put in last, so a
// "%1" inside it stays as typed.
void CopyDialog::fill(int row, const CopyRow& r) {
    const auto set = [&](int column, const QString& text, const QString& tip) {
        QTableWidgetItem* item = table_->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            table_->setItem(row, column, item);
        }
        item->setText(text);
        item->setToolTip(tip);
    };
    set(UnitColumn,
        r.name.isEmpty() ? QString::number(r.id) : QStringLiteral("%1 %2").arg(r.id).arg(r.name),
        {});
    // The key that rowOf looks for.
    table_->item(row, UnitColumn)->setData(Qt::UserRole, r.id);
    set(StateColumn, r.state, r.state);
    // Every difference on a line of its own; the cell shows them joined.
    set(DifferencesColumn, r.differences.join(QStringLiteral("; ")),
        r.differences.join(QLatin1Char('\n')));
}

// Adds the row at the end if the id is new, otherwise rewrites it in place, so the order of
// setRows holds during a run.
void CopyDialog::updateRow(const CopyRow& r) {
    int row = rowOf(r.id);
    if (row < 0) {
        row = table_->rowCount();
        table_->insertRow(row);
        fill(row, r);
        table_->resizeColumnToContents(UnitColumn);
    } else {
        fill(row, r);
    }
    // State texts change in length as a run goes on, so this column is fitted on every update, the
    // unit column only when a row is added.
    table_->resizeColumnToContents(StateColumn);
}

void CopyDialog::setRunning(bool running) {
    running_ = running;
    updateEnabled();
}

// An empty text also matters here, as it disables the button that copies the report.
void CopyDialog::setReport(const QString& text) {
    report_->setPlainText(text);
    updateEnabled();
}

QString CopyDialog::report() const {
    return report_->toPlainText();
}

void CopyDialog::updateEnabled() {
    // A scope is sound when the whole group is selected or at least one section is ticked.
    bool scopeSound = whole_->isChecked();
    for (const auto& [section, box] : sections_)
        scopeSound = scopeSound || box->isChecked();
    const bool idle = !running_;
    // Disabling the box disables the buttons in it. Qt keeps a child's own disabled state, so when
    // the box is enabled again the edited unit stays unavailable if setEditedUnit had turned it
    // off.
    sourceBox_->setEnabled(idle);
    whole_->setEnabled(idle);
    someSections_->setEnabled(idle);
    sectionsBox_->setEnabled(idle);
    oneAtATime_->setEnabled(idle);
    dryRun_->setEnabled(idle && scopeSound);
    copy_->setEnabled(idle && scopeSound);
    // Cancel is the reverse of the others, on only during a run. Close is not touched here and
    // stays usable throughout.
    cancel_->setEnabled(running_);
    copyReport_->setEnabled(idle && !report_->toPlainText().isEmpty());
}

} // namespace units
