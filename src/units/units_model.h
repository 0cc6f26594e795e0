#pragma once

#include "model/unit_status.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QSortFilterProxyModel>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace units {

// A unit's name, in characters, as the site file keeps it.
inline constexpr int kMaxNameLength = 40;

// Whether a name fits: at most kMaxNameLength characters (code points, not UTF-16 units).
bool NameFits(const QString& name);

// The units of the Units window, one row a unit, each known by its bus and id. The controller
// hands in what the polls tell; a change of one unit repaints that unit's row only.
class UnitsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { State, Id, Name, Preset, Temperature, Attenuation, Bus, LastSeen, ColumnCount };
    // What a proxy sorts by: a value of one type a column, so that each sorts as it reads
    // (state worst first, numbers as numbers, what is not known after everything known).
    static constexpr int SortRole = Qt::UserRole;

    explicit UnitsModel(QObject* parent = nullptr);

    // The whole list anew, in the order given; a unit listed twice is listed once.
    void setUnits(std::vector<model::UnitStatus> units);
    // One unit's status: its row changes (only when something in it did), or a row is added.
    void setStatus(const model::UnitStatus& status);
    // A unit not heard yet, listed offline; false when it is listed already.
    bool add(const model::UnitIdentity& unit);
    // False when no such unit is listed.
    bool remove(const QString& bus, int id);
    // The unit the main window edits, marked in its row; nothing for none.
    void setEdited(std::optional<std::pair<QString, int>> unit);
    const std::optional<std::pair<QString, int>>& edited() const { return edited_; }

    const std::vector<model::UnitStatus>& statuses() const { return units_; }
    int count(model::UnitState state) const;
    // The row of a unit, or -1.
    int rowOf(const QString& bus, int id) const;
    // The bus and id of a row.
    std::pair<QString, int> unitAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The name only; a name longer than kMaxNameLength is refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The user renamed a unit in its row; the controller keeps the name (the site, the polls).
    void nameEdited(const QString& bus, int id, const QString& name);

private:
    QVariant display(const model::UnitStatus& s, int column) const;
    QVariant sortValue(const model::UnitStatus& s, int column) const;
    bool isEdited(const model::UnitStatus& s) const;
    void changedRow(int row);

    std::vector<model::UnitStatus> units_;
    std::optional<std::pair<QString, int>> edited_;
    std::array<QIcon, 4> icons_;
};

// The units as the table shows them, sorted by UnitsModel::SortRole; units equal in the column
// sorted by follow their bus and id, so that the order never depends on the sort before.
class UnitsSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit UnitsSortModel(UnitsModel* units, QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    UnitsModel* units_;
};

} // namespace units
