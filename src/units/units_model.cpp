/*
 * Holds the listed units as table rows, one per pair of bus and id, and sorts them through a
 * proxy. Statuses come in through setUnits and setStatus, and data() works out texts, colours and
 * sort keys from them on demand. The edited unit is remembered by bus and id, not by row, so its
 * mark follows it when rows come and go. Only the name can be edited in place; setData stores it
 * and reports it by nameEdited. UnitsSortModel orders rows by the raw values under SortRole and
 * settles ties by bus and id.
 */
#include "units/units_model.h"

#include "units/state_icons.h"
#include "units/unit_cells.h"

#include <QFont>

#include <algorithm>
#include <limits>

namespace units {

namespace {

// What is not known sorts after every value known.
constexpr qint64 kUnknownLast = std::numeric_limits<qint64>::max();

// The edited unit's mark in its id cell, beside its row in bold: not colour alone.
const QString kEditedMark = QStringLiteral("▶ ");

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// The bus must match exactly, case included. The id is compared first, which avoids converting the
// bus text for most rows.
bool SameUnit(const model::UnitStatus& s, const QString& bus, int id) {
    return s.id == id && Text(s.bus) == bus;
}

} // namespace

// Counts code points, not QString's UTF-16 units: an emoji stored as a surrogate pair counts as
// one character.
bool NameFits(const QString& name) {
    return name.toUcs4().size() <= kMaxNameLength;
}

// The icons are indexed by the state's numeric value, as data() does when it looks them up.
UnitsModel::UnitsModel(QObject* parent) : QAbstractTableModel(parent) {
    for (model::UnitState s : {model::UnitState::Offline, model::UnitState::Hot,
                               model::UnitState::Limiting, model::UnitState::Online})
        icons_[static_cast<std::size_t>(s)] = StateIcon(s);
}

// The duplicate test searches units_ while it is being filled, so the old rows must be cleared
// first. Units 1, 2 and 1 on one bus leave two rows, with the first status given for unit 1. The
// edited mark is left as it was.
void UnitsModel::setUnits(std::vector<model::UnitStatus> units) {
    beginResetModel();
    units_.clear();
    // A unit is one row: of a bus and id given twice, the first is kept.
    for (model::UnitStatus& s : units)
        if (rowOf(Text(s.bus), s.id) < 0)
            units_.push_back(std::move(s));
    endResetModel();
}

// Replaces the whole status, name included, or appends a row for a unit not yet listed. A status
// equal to the listed one emits nothing, so repeated polls without news cause no repaint. It does
// not emit nameEdited, which is kept for edits made through setData.
void UnitsModel::setStatus(const model::UnitStatus& status) {
    const int row = rowOf(Text(status.bus), status.id);
    if (row < 0) {
        const int end = rowCount();
        beginInsertRows({}, end, end);
        units_.push_back(status);
        endInsertRows();
        return;
    }
    model::UnitStatus& listed = units_[static_cast<std::size_t>(row)];
    if (listed == status)
        return;
    listed = status;
    changedRow(row);
}

// Refuses a unit already listed and leaves its status as it is. A new one starts as unseen and
// takes the append path of setStatus.
bool UnitsModel::add(const model::UnitIdentity& unit) {
    if (rowOf(Text(unit.bus), unit.id) >= 0)
        return false;
    setStatus(model::UnseenStatus(unit));
    return true;
}

// The edited mark is not cleared, so if this was the edited unit and it is added again, it shows
// the mark again.
bool UnitsModel::remove(const QString& bus, int id) {
    const int row = rowOf(bus, id);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    units_.erase(units_.begin() + row);
    endRemoveRows();
    return true;
}

// Moves the mark and repaints at most two rows. The new value is stored before dataChanged goes
// out, because views may ask isEdited at once: going from unit 1 to unit 2, row 1 must already
// read as plain. Either unit may be absent or not listed, and is then skipped.
void UnitsModel::setEdited(std::optional<std::pair<QString, int>> unit) {
    if (unit == edited_)
        return;
    const std::optional<std::pair<QString, int>> before = std::exchange(edited_, std::move(unit));
    for (const auto& u : {before, edited_})
        if (u)
            if (const int row = rowOf(u->first, u->second); row >= 0)
                changedRow(row);
}

int UnitsModel::count(model::UnitState state) const {
    return static_cast<int>(std::count_if(units_.begin(), units_.end(),
                                          [state](const auto& s) { return s.state == state; }));
}

int UnitsModel::rowOf(const QString& bus, int id) const {
    const auto it = std::find_if(units_.begin(), units_.end(),
                                 [&](const auto& s) { return SameUnit(s, bus, id); });
    return it == units_.end() ? -1 : static_cast<int>(it - units_.begin());
}

// Takes a row of this model, not of the sorted view. A row out of range, negative ones included,
// makes at() throw.
std::pair<QString, int> UnitsModel::unitAt(int row) const {
    const model::UnitStatus& s = units_.at(static_cast<std::size_t>(row));
    return {Text(s.bus), s.id};
}

int UnitsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(units_.size());
}

int UnitsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UnitsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const model::UnitStatus& s = units_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return display(s, column);
    case Qt::EditRole:
        return column == Name ? QVariant(Text(s.name)) : display(s, column);
    case SortRole:
        return sortValue(s, column);
    case Qt::DecorationRole:
        if (column == State)
            return icons_[static_cast<std::size_t>(s.state)];
        return {};
    case Qt::ForegroundRole:
        if (column == State)
            return StateColor(s.state);
        return {};
    case Qt::FontRole:
        // Applies to every column, so the whole row is bold.
        if (isEdited(s)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ToolTipRole:
        if (column == Id && isEdited(s))
            return QStringLiteral("The unit the main window edits");
        return {};
    case Qt::TextAlignmentRole:
        // QVariant is spelled out because combined alignment flags need a wrapper of their own.
        if (column == Id || column == Attenuation)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant UnitsModel::display(const model::UnitStatus& s, int column) const {
    switch (column) {
    case State:
        return StateText(s.state);
    case Id:
        return isEdited(s) ? kEditedMark + QString::number(s.id) : QString::number(s.id);
    case Name:
        return Text(s.name);
    case Preset:
        return PresetText(s);
    case Temperature:
        return TemperatureText(s);
    case Attenuation:
        return AttenuationText(s);
    case Bus:
        return Text(s.bus);
    case LastSeen:
        return LastSeenText(s);
    default:
        return {};
    }
}

// Numbers go out as qint64 so that 9 sorts before 10, which their texts would not do. Unknown
// values take the largest qint64: last when ascending, first when descending. States sort by the
// numeric order of the enum.
QVariant UnitsModel::sortValue(const model::UnitStatus& s, int column) const {
    switch (column) {
    case State:
        return static_cast<qint64>(s.state);
    case Id:
        return static_cast<qint64>(s.id);
    case Name:
        return Text(s.name);
    case Preset:
        return s.preset ? static_cast<qint64>(s.preset->number) : kUnknownLast;
    case Temperature:
        return s.temperature ? static_cast<qint64>(s.temperature->celsius()) : kUnknownLast;
    case Attenuation:
        // Whether the attenuation is known is read from the temperature, since one meter reply
        // brings both; without it the number would be sorted as if it had been measured.
        return s.temperature ? static_cast<qint64>(s.attenuationDb) : kUnknownLast;
    case Bus:
        return Text(s.bus);
    case LastSeen:
        return s.lastSeen
                   ? static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             s.lastSeen->time_since_epoch())
                                             .count())
                   : kUnknownLast;
    default:
        return {};
    }
}

QVariant UnitsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case State:
        return QStringLiteral("State");
    case Id:
        return QStringLiteral("ID");
    case Name:
        return QStringLiteral("Name");
    case Preset:
        return QStringLiteral("Preset");
    case Temperature:
        return QStringLiteral("Temperature");
    case Attenuation:
        return QStringLiteral("Attenuation");
    case Bus:
        return QStringLiteral("Bus");
    case LastSeen:
        return QStringLiteral("Last seen");
    default:
        return {};
    }
}

Qt::ItemFlags UnitsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Name)
        f |= Qt::ItemIsEditable;
    return f;
}

// A name that is too long is refused and the old one stays. An unchanged name counts as accepted
// but emits nothing. Otherwise the name is stored before nameEdited goes out, so a receiver that
// reads the model finds the new one.
bool UnitsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != Name || role != Qt::EditRole ||
        index.row() >= rowCount())
        return false;
    const QString name = value.toString();
    if (!NameFits(name))
        return false;
    model::UnitStatus& s = units_[static_cast<std::size_t>(index.row())];
    if (Text(s.name) == name)
        return true;
    s.name = name.toStdString();
    changedRow(index.row());
    emit nameEdited(Text(s.bus), s.id, name);
    return true;
}

bool UnitsModel::isEdited(const model::UnitStatus& s) const {
    return edited_ && SameUnit(s, edited_->first, edited_->second);
}

// Reports all columns and, by naming no roles, every role: a new status can change any cell, and
// the edited mark changes the font of them all.
void UnitsModel::changedRow(int row) {
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// With the sort role set, the base class compares the values of sortValue instead of the displayed
// texts. Ignoring case affects the text columns, Name and Bus.
UnitsSortModel::UnitsSortModel(UnitsModel* units, QObject* parent)
    : QSortFilterProxyModel(parent), units_(units) {
    setSourceModel(units);
    setSortRole(UnitsModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

// Asks the base class both ways round; if neither is less, the keys are equal and bus, then id,
// decides. Two online units 12 and 3 on one bus sort as 3, 12 by state. The indexes belong to the
// source model, so their rows fit unitAt. A descending sort swaps the arguments and so reverses
// the ties too.
bool UnitsSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (QSortFilterProxyModel::lessThan(left, right))
        return true;
    if (QSortFilterProxyModel::lessThan(right, left))
        return false;
    const auto [leftBus, leftId] = units_->unitAt(left.row());
    const auto [rightBus, rightId] = units_->unitAt(right.row());
    if (const int bus = QString::compare(leftBus, rightBus, Qt::CaseInsensitive); bus != 0)
        return bus < 0;
    return leftId < rightId;
}

} // namespace units
