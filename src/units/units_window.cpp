/*
 * Builds the window around two models it owns, the unit list and the event log, and turns keys,
 * clicks and menu items into signals for a controller to answer. The table reads the units through
 * a sorting proxy, so a row number from the view is mapped back before the model is asked for a
 * bus and id. Changes in the unit list refresh the footer counts, while changes in the proxy or
 * the selection refresh which actions are enabled. The constructor's order matters: the table
 * exists before the menus attach actions to it, and the labels and actions exist before the first
 * refresh.
 */
#include "units/units_window.h"

#include "units/state_icons.h"
#include "units/unit_cells.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QValidator>

#include <set>

namespace units {

namespace {

constexpr int kMinId = 1;
constexpr int kMaxId = 250;

// A user id 1-250 as it is typed: a key that cannot lead to one is refused (a letter, a
// leading 0, a digit past 250).
class IdValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // Intermediate lets the field be emptied while hasAcceptableInput() stays false, which
        // keeps the Add button off.
        if (input.isEmpty())
            return Intermediate;
        // The limit of three characters also keeps toInt() below far from overflow.
        if (input.front() == QLatin1Char('0') || input.size() > 3)
            return Invalid;
        // Compared with the ASCII digits themselves, so digits of other scripts are refused too.
        for (QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        const int id = input.toInt();
        // Too large is Invalid, not Intermediate, because further digits only make a number
        // larger: "25" and "250" pass, "251" is refused at its last key.
        return id >= kMinId && id <= kMaxId ? Acceptable : Invalid;
    }
};

// A name as it is typed: at most kMaxNameLength characters.
class NameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // There is no Intermediate here: a key or a paste that makes the name too long is turned
        // down whole and the former text stays.
        return NameFits(input) ? Acceptable : Invalid;
    }
};

// Puts the length check on the editor that the standard delegate makes for the name column, so a
// name too long is stopped while it is typed and not first when the model refuses it.
class NameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The standard factory picks the editor by the type of the value; an editor that is no
        // line edit is passed on as it came. The validator is a child of the editor and goes with
        // it.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setValidator(new NameValidator(line));
        return editor;
    }
};

// The footer's order: the units well first, as one reads a summary.
constexpr model::UnitState kFooterOrder[] = {model::UnitState::Online, model::UnitState::Hot,
                                             model::UnitState::Limiting, model::UnitState::Offline};

} // namespace

// Enter opens the current row's unit and Delete removes the selected ones, unless a name is
// being edited: its keys are the editor's (and what it leaves unhandled comes here).
void UnitsTable::keyPressEvent(QKeyEvent* event) {
    if (state() != EditingState) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit openKeyPressed();
            return;
        case Qt::Key_Delete:
            emit deleteKeyPressed();
            return;
        default:
            break;
        }
    }
    // Arrow keys, F2 and all keys during an edit go on to the base class, which moves the current
    // cell and starts edits.
    QTableView::keyPressEvent(event);
}

// Both models are members that also have the window as parent. Members are destroyed before the
// base class deletes its children, and each then leaves the child list, so neither is deleted
// twice.
UnitsWindow::UnitsWindow(QWidget* parent) : QMainWindow(parent), units_(this), log_(this) {
    setObjectName(QStringLiteral("UnitsWindow"));
    setWindowTitle(QStringLiteral("Units"));

    // Sorting happens in the proxy alone; units_ keeps its own order, and its row numbers differ
    // from those on screen.
    proxy_ = new UnitsSortModel(&units_, this);

    table_ = new UnitsTable;
    table_->setObjectName(QStringLiteral("UnitsTable"));
    // setModel() also makes the selection model that is connected further down; another setModel()
    // later would replace it and lose that connection.
    table_->setModel(proxy_);
    // selectedRows(), which selectedUnits() relies on, reports a row only when all its columns are
    // selected; selecting by rows sees to that.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double-click opens the unit; its name is edited with F2 or a click on a selected row.
    table_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The view does not take ownership of a column's delegate, hence the table as its parent.
    table_->setItemDelegateForColumn(UnitsModel::Name, new NameDelegate(table_));
    // Enabling sorting sorts at once by whatever the header indicates, so the opening order, worst
    // state first, is set after it.
    table_->setSortingEnabled(true);
    table_->sortByColumn(UnitsModel::State, Qt::AscendingOrder);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    connect(table_, &UnitsTable::openKeyPressed, this, [this] { openRow(table_->currentIndex()); });
    connect(table_, &UnitsTable::deleteKeyPressed, this, &UnitsWindow::removeSelected);
    connect(table_, &QAbstractItemView::doubleClicked, this, &UnitsWindow::openRow);

    events_ = new QListView;
    events_->setObjectName(QStringLiteral("UnitsEvents"));
    events_->setModel(&log_);
    events_->setUniformItemSizes(true);
    events_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(buildAddRow());
    topLayout->addWidget(table_, 1);
    topLayout->addWidget(buildFooter());

    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->setObjectName(QStringLiteral("UnitsSplitter"));
    splitter_->addWidget(top);
    splitter_->addWidget(events_);
    // Extra height is shared 3 to 1 between the table and the events.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    splitter_->setChildrenCollapsible(false);
    setCentralWidget(splitter_);

    buildMenus();

    // These two signals have the same signature, so one loop can take both; the other two differ
    // and are connected singly.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&units_, signal, this, &UnitsWindow::updateFooter);
    connect(&units_, &QAbstractItemModel::modelReset, this, &UnitsWindow::updateFooter);
    connect(&units_, &QAbstractItemModel::dataChanged, this, &UnitsWindow::updateFooter);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &UnitsWindow::updateActions);
    // A model reset clears the selection without selectionChanged, and the check action depends on
    // whether any unit is listed, so the selection's own signal is not enough.
    connect(proxy_, &QAbstractItemModel::modelReset, this, &UnitsWindow::updateActions);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, &UnitsWindow::updateActions);
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, &UnitsWindow::updateActions);
    // The edited unit's mark moves with a change of its row.
    connect(proxy_, &QAbstractItemModel::dataChanged, this, &UnitsWindow::updateActions);
    // Columns fit what they show when units come, not at every change of a unit's values.
    connect(proxy_, &QAbstractItemModel::modelReset, table_, &QTableView::resizeColumnsToContents);
    connect(proxy_, &QAbstractItemModel::rowsInserted, table_,
            &QTableView::resizeColumnsToContents);
    // None of the signals above has fired yet; these calls give the labels their first text and
    // the actions their first state.
    updateFooter();
    updateActions();
    table_->setFocus();
    resize(900, 540);
}

// Sets the action members that updateActions() uses without a null check, so it has to run before
// the first call of that method, and after table_ is made.
void UnitsWindow::buildMenus() {
    QMenu* site = menuBar()->addMenu(QStringLiteral("&Site"));
    site->addAction(QStringLiteral("&Open…"), QKeySequence::Open, this,
                    &UnitsWindow::siteOpenRequested);
    site->addAction(QStringLiteral("&Save"), QKeySequence::Save, this,
                    &UnitsWindow::siteSaveRequested);
    site->addAction(QStringLiteral("Save &As…"), QKeySequence::SaveAs, this,
                    &UnitsWindow::siteSaveAsRequested);

    QMenu* unitsMenu = menuBar()->addMenu(QStringLiteral("&Units"));
    // Adds nothing itself: it leads to the add field and selects what is there, so that typing
    // replaces it.
    unitsMenu->addAction(QStringLiteral("&Add…"), this, [this] {
        addId_->setFocus();
        addId_->selectAll();
    });
    removeAction_ =
        unitsMenu->addAction(QStringLiteral("&Remove"), this, &UnitsWindow::removeSelected);
    openAction_ = unitsMenu->addAction(QStringLiteral("&Open unit"), this,
                                       [this] { openRow(table_->currentIndex()); });
    unitsMenu->addSeparator();
    copyAction_ = unitsMenu->addAction(QStringLiteral("&Copy to units…"),
                                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this,
                                       &UnitsWindow::copyRequested);
    copyAction_->setObjectName(QStringLiteral("UnitsCopyTo"));
    checkAction_ = unitsMenu->addAction(QStringLiteral("C&heck against reference"), this,
                                        &UnitsWindow::checkRequested);
    checkAction_->setObjectName(QStringLiteral("UnitsCheckReference"));
    referenceAction_ = unitsMenu->addAction(QStringLiteral("Set reference from &unit"), this,
                                            &UnitsWindow::setReferenceRequested);
    referenceAction_->setObjectName(QStringLiteral("UnitsSetReference"));
    // The same on the table's context menu.
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // These are the same action objects as in the menu, so updateActions() switches both places at
    // once.
    table_->addActions({openAction_, copyAction_, checkAction_, referenceAction_});

    QMenu* eventsMenu = menuBar()->addMenu(QStringLiteral("&Events"));
    eventsMenu->addAction(QStringLiteral("&Export CSV…"), this, &UnitsWindow::csvExportRequested);
    // Goes straight to the log, without a request to the controller.
    eventsMenu->addAction(QStringLiteral("&Clear"), &log_, &HealthLog::clear);
}

// The row is returned without a parent; the layout it is added to gives it one.
QWidget* UnitsWindow::buildAddRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 6, 6, 0);
    auto* label = new QLabel(QStringLiteral("Add unit &ID:"));
    addId_ = new QLineEdit;
    addId_->setObjectName(QStringLiteral("UnitsAddId"));
    addId_->setValidator(new IdValidator(addId_));
    addId_->setPlaceholderText(QStringLiteral("1-250"));
    addId_->setMaximumWidth(80);
    label->setBuddy(addId_);
    addButton_ = new QPushButton(QStringLiteral("Add"));
    addButton_->setObjectName(QStringLiteral("UnitsAddButton"));
    // An empty field sends no textChanged at the start, so the button has to be switched off by
    // hand.
    addButton_->setEnabled(false);
    connect(addId_, &QLineEdit::textChanged, this,
            [this] { addButton_->setEnabled(addId_->hasAcceptableInput()); });
    connect(addId_, &QLineEdit::returnPressed, this, &UnitsWindow::addTypedId);
    connect(addButton_, &QPushButton::clicked, this, &UnitsWindow::addTypedId);
    layout->addWidget(label);
    layout->addWidget(addId_);
    layout->addWidget(addButton_);
    layout->addStretch(1);
    return row;
}

// Fills counts_, the state and label pairs updateFooter() writes to. A second call would add every
// pair again.
QWidget* UnitsWindow::buildFooter() {
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("UnitsFooter"));
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(6, 2, 6, 2);
    bool first = true;
    for (model::UnitState state : kFooterOrder) {
        // A dot goes before each state but the first: three dots for the four states.
        if (!first)
            layout->addWidget(new QLabel(QStringLiteral("·")));
        first = false;
        auto* icon = new QLabel;
        icon->setPixmap(StateIcon(state, 14).pixmap(14, 14));
        auto* count = new QLabel;
        count->setObjectName(QStringLiteral("UnitsCount_") + StateText(state));
        layout->addWidget(icon);
        layout->addWidget(count);
        counts_.emplace_back(state, count);
    }
    layout->addStretch(1);
    return footer;
}

// Counts in the source model, so neither the sorting nor the selection affects the numbers.
void UnitsWindow::updateFooter() {
    for (const auto& [state, label] : counts_)
        label->setText(QStringLiteral("%1 %2").arg(units_.count(state)).arg(StateText(state)));
}

// The only place that changes linkOpen_. It starts false, so copy, check and reference stay off
// until this is called with true.
void UnitsWindow::setLinkOpen(bool open) {
    linkOpen_ = open;
    updateActions();
}

// A copy needs a target besides the edited unit, which is its usual source.
void UnitsWindow::updateActions() {
    const bool any = table_->selectionModel()->hasSelection();
    removeAction_->setEnabled(any);
    openAction_->setEnabled(any);
    // With no edited unit the optional is empty and differs from every selected unit, so any
    // selection will do for a copy. With unit 5 edited, selecting 5 alone leaves the copy off,
    // selecting 5 and 6 of its bus turns it on.
    const std::optional<std::pair<QString, int>> edited = units_.edited();
    bool another = false;
    for (const auto& unit : selectedUnits())
        another = another || unit != edited;
    copyAction_->setEnabled(linkOpen_ && another);
    checkAction_->setEnabled(linkOpen_ && !units_.statuses().empty());
    referenceAction_->setEnabled(linkOpen_ && edited.has_value());
}

std::vector<std::pair<QString, int>> UnitsWindow::selectedUnits() const {
    // The selection model lists rows in no promised order; the set puts them in screen order, so
    // rows picked as 4, then 1, come out as 1, 4.
    std::set<int> rows;
    for (const QModelIndex& i : table_->selectionModel()->selectedRows())
        rows.insert(i.row());
    std::vector<std::pair<QString, int>> unitsShown;
    for (int row : rows)
        unitsShown.push_back(units_.unitAt(proxy_->mapToSource(proxy_->index(row, 0)).row()));
    return unitsShown;
}

void UnitsWindow::addTypedId() {
    // The Enter key and the button both end here, so the text is checked once more before it is
    // read as a number.
    if (!addId_->hasAcceptableInput())
        return;
    const int id = addId_->text().toInt();
    // Clearing sends textChanged, which switches the Add button off again. The id has been read
    // before that.
    addId_->clear();
    emit unitAddRequested(id);
}

// Units are told by bus and id, not by row, so a later signal still names the right unit after
// earlier rows are gone.
void UnitsWindow::removeSelected() {
    // Gathered first: the controller may remove each row as it is told.
    for (const auto& [bus, id] : selectedUnits())
        emit removeRequested(bus, id);
}

void UnitsWindow::openRow(const QModelIndex& proxyIndex) {
    // currentIndex() is invalid when the table has no current cell, as in an empty list.
    if (!proxyIndex.isValid())
        return;
    // Both are copies, so they hold even if a receiver of the signal changes the list.
    const auto [bus, id] = units_.unitAt(proxy_->mapToSource(proxyIndex).row());
    emit openRequested(bus, id);
}

// Every showing puts the focus back on the table, so Enter and Delete work at once whatever had
// the focus before.
void UnitsWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    table_->setFocus();
}

} // namespace units
