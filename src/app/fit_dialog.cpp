/*
 * Previews how a file's filters fit and lets the user try other rates and channels before
 * accepting. The constructor builds the widgets from the setup and ends with a first showFit().
 * From then on a choice in either list calls showFit() again, which asks setup_.fitAt for a
 * preview and rewrites the table and the lines below it. The lists themselves hold the choice:
 * rate() and section() read them directly.
 */
#include "app/fit_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// 44100 becomes "44.1 kHz" and 48000 "48 kHz". The C locale keeps the decimal point whatever the
// user's language.
QString RateText(double hz) {
    return QLocale::c().toString(hz / 1000, 'g', 4) + QStringLiteral(" kHz");
}

} // namespace

FitDialog::FitDialog(FitDialogSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("dlgFitFilters"));
    setWindowTitle(setup_.title);

    lbl_note = new QLabel(setup_.note, this);
    lbl_note->setObjectName(QStringLiteral("lbl_note"));
    lbl_note->setWordWrap(true);
    lbl_note->setVisible(!setup_.note.isEmpty());

    tbl_fit = new QTableWidget(0, 6, this);
    tbl_fit->setObjectName(QStringLiteral("tbl_fit"));
    tbl_fit->setHorizontalHeaderLabels({QString(), QStringLiteral("File"), QStringLiteral("Set"),
                                        QStringLiteral("Effective Q"), QStringLiteral("Error"),
                                        QStringLiteral("Note")});
    tbl_fit->verticalHeader()->hide();
    tbl_fit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_fit->setSelectionMode(QAbstractItemView::NoSelection);
    // The columns as wide as their texts, the note taking what is left, at every rate.
    QHeaderView* header = tbl_fit->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(tbl_fit->columnCount() - 1, QHeaderView::Stretch);

    cbb_rate = new QComboBox(this);
    cbb_rate->setObjectName(QStringLiteral("cbb_rate"));
    // The exact rate goes along as item data, so rate() need not parse the rounded text.
    for (const double hz : setup_.rates)
        cbb_rate->addItem(RateText(hz), hz);
    // indexOf gives -1 for a rate that is not offered; the first rate is then selected.
    cbb_rate->setCurrentIndex(std::max(0, static_cast<int>(setup_.rates.indexOf(setup_.rate))));
    // activated comes from the user's choice only; an index set by code does not fit the file
    // again.
    connect(cbb_rate, &QComboBox::activated, this, &FitDialog::showFit);

    cbb_section = new QComboBox(this);
    cbb_section->setObjectName(QStringLiteral("cbb_section"));
    cbb_section->addItems(setup_.sections);
    // With three sections a setup asking for 5 gets index 2. The inner max keeps the upper bound
    // at 0 for an empty list, since clamp needs its bounds in order.
    cbb_section->setCurrentIndex(
        std::clamp(setup_.section, 0, std::max(0, static_cast<int>(setup_.sections.size()) - 1)));
    connect(cbb_section, &QComboBox::activated, this, &FitDialog::showFit);
    auto* sectionLabel = new QLabel(QStringLiteral("Channel of the file:"), this);
    const bool choice = setup_.sections.size() > 1;
    // Hidden or not, the list still answers section().
    cbb_section->setVisible(choice);
    sectionLabel->setVisible(choice);

    lbl_error = new QLabel(this);
    lbl_error->setObjectName(QStringLiteral("lbl_error"));
    // A line of its own under the rate: the channel's error with what it covers, or why
    // the file does not fit.
    lbl_error->setWordWrap(true);
    lbl_leftOut = new QLabel(this);
    lbl_leftOut->setObjectName(QStringLiteral("lbl_leftOut"));
    lbl_leftOut->setWordWrap(true);
    lbl_preamp = new QLabel(this);
    lbl_preamp->setObjectName(QStringLiteral("lbl_preamp"));
    lbl_notApplied = new QLabel(this);
    lbl_notApplied->setObjectName(QStringLiteral("lbl_notApplied"));
    lbl_notApplied->setWordWrap(true);

    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(new QLabel(QStringLiteral("Design rate of the file:"), this));
    rateRow->addWidget(cbb_rate);
    rateRow->addWidget(sectionLabel);
    rateRow->addWidget(cbb_section);
    rateRow->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &FitDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FitDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_note);
    layout->addWidget(tbl_fit);
    layout->addLayout(rateRow);
    layout->addWidget(lbl_error);
    layout->addWidget(lbl_leftOut);
    layout->addWidget(lbl_preamp);
    layout->addWidget(lbl_notApplied);
    layout->addWidget(buttons);
    resize(760, 420);
    // Has to come last: showFit() writes to the table and to labels created above.
    showFit();
}

double FitDialog::rate() const {
    return cbb_rate->currentData().toDouble();
}

// An empty list has the current index -1, which becomes 0 here.
int FitDialog::section() const {
    return std::max(0, cbb_section->currentIndex());
}

void FitDialog::showFit() {
    // Without a fitAt function an empty preview clears the table and hides the optional lines.
    const FitPreview fit = setup_.fitAt ? setup_.fitAt(rate(), section()) : FitPreview{};
    tbl_fit->setRowCount(static_cast<int>(fit.rows.size()));
    for (int r = 0; r < fit.rows.size(); ++r) {
        const QStringList& cells = fit.rows[r];
        // A row may have fewer cells than the table has columns; the rest are filled with blanks,
        // so no cell keeps the text of an earlier fit. setItem deletes the item it replaces.
        for (int c = 0; c < tbl_fit->columnCount(); ++c)
            tbl_fit->setItem(r, c, new QTableWidgetItem(c < cells.size() ? cells[c] : QString()));
    }
    lbl_error->setText(fit.largestError);
    lbl_leftOut->setText(fit.leftOut);
    lbl_leftOut->setVisible(!fit.leftOut.isEmpty());
    lbl_preamp->setText(fit.preamp);
    lbl_preamp->setVisible(!fit.preamp.isEmpty());
    lbl_notApplied->setText(fit.notApplied);
    lbl_notApplied->setVisible(!fit.notApplied.isEmpty());
}
