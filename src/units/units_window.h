#pragma once

#include "units/health_log.h"
#include "units/units_model.h"

#include <QMainWindow>
#include <QTableView>

#include <utility>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;

namespace units {

// The table of units: Enter and Delete told as signals.
class UnitsTable : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

signals:
    void openKeyPressed();
    void deleteKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The Units window: every listed unit in a table, sortable by any column, a footer counting
// the units in each state, and the health events under it. It only shows and asks: the
// controller fills its models and answers its requests (files, dialogs, the polls).
class UnitsWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit UnitsWindow(QWidget* parent = nullptr);

    UnitsModel& units() { return units_; }
    HealthLog& healthLog() { return log_; }

    UnitsTable* table() const { return table_; }
    QSortFilterProxyModel* proxy() const { return proxy_; }
    // The table above, the events below: its state is worth remembering with the window's.
    QSplitter* splitter() const { return splitter_; }
    // The bus and id of each selected row, in the order the table shows them.
    std::vector<std::pair<QString, int>> selectedUnits() const;
    // Whether a link is open: a copy, a check and a reference need one.
    void setLinkOpen(bool open);

    QAction* copyAction() const { return copyAction_; }
    QAction* checkAction() const { return checkAction_; }
    QAction* referenceAction() const { return referenceAction_; }

signals:
    void siteOpenRequested();
    void siteSaveRequested();
    void siteSaveAsRequested();
    void csvExportRequested();
    // An id 1-250 typed into the add field.
    void unitAddRequested(int id);
    // The user asked to remove a unit (the Remove item, Delete in the table), one signal a
    // unit; the controller drops it from the polls and from units().
    void removeRequested(const QString& bus, int id);
    // A double-click or Enter on a row, or Open unit.
    void openRequested(const QString& bus, int id);
    // Copy to units…, Check against reference, Set reference from unit: the selected rows are
    // the targets, or the units checked (all listed when none is selected).
    void copyRequested();
    void checkRequested();
    void setReferenceRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    QWidget* buildAddRow();
    QWidget* buildFooter();
    void updateFooter();
    void updateActions();
    void addTypedId();
    void removeSelected();
    void openRow(const QModelIndex& proxyIndex);

    UnitsModel units_;
    HealthLog log_;
    QSortFilterProxyModel* proxy_ = nullptr;
    UnitsTable* table_ = nullptr;
    QListView* events_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLineEdit* addId_ = nullptr;
    QPushButton* addButton_ = nullptr;
    std::vector<std::pair<model::UnitState, QLabel*>> counts_;
    QAction* removeAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* checkAction_ = nullptr;
    QAction* referenceAction_ = nullptr;
    bool linkOpen_ = false;
};

} // namespace units
