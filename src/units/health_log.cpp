/*
 * Keeps unit events in a capped list model and formats each as one line with a state icon. The
 * deque holds them oldest first, while row 0 is the newest, so entryAt turns a row into a deque
 * position and add() appends at the back while telling views that rows appear at the top. Exports
 * read the deque in its own order.
 */
#include "units/health_log.h"

#include "units/state_icons.h"
#include "units/unit_cells.h"

#include <QPixmap>

#include <optional>

namespace units {

namespace {

// The state an event brings a unit into, where it names one.
std::optional<model::UnitState> StateOfEvent(model::HealthEvent event) {
    // Cool, Unlimited and Preset say that something ended or changed but not which state follows,
    // so they give nothing and data() shows the blank icon.
    switch (event) {
    case model::HealthEvent::Online:
        return model::UnitState::Online;
    case model::HealthEvent::Offline:
        return model::UnitState::Offline;
    case model::HealthEvent::Hot:
        return model::UnitState::Hot;
    case model::HealthEvent::Limiting:
        return model::UnitState::Limiting;
    case model::HealthEvent::Cool:
    case model::HealthEvent::Unlimited:
    case model::HealthEvent::Preset:
        break;
    }
    return std::nullopt;
}

} // namespace

// Leaves out the quoted name when the unit has none.
QString EventLine(const model::HealthLogEntry& e) {
    QString line = ClockText(e.time);
    line.append(QStringLiteral("  unit %1").arg(e.id));
    if (!e.name.empty())
        line.append(QStringLiteral(" \"%1\"").arg(QString::fromStdString(e.name)));
    line.append(QStringLiteral(" on ")).append(QString::fromStdString(e.bus));
    line.append(QStringLiteral(": ")).append(QString::fromStdString(model::EventWord(e.event)));
    return line;
}

// Icons are drawn once here and indexed by the state's numeric value, so the four states must have
// the values 0 to 3.
HealthLog::HealthLog(QObject* parent, int cap) : QAbstractListModel(parent), cap_(cap) {
    for (model::UnitState s : {model::UnitState::Offline, model::UnitState::Hot,
                               model::UnitState::Limiting, model::UnitState::Online})
        icons_[static_cast<std::size_t>(s)] = StateIcon(s, 12);
    QPixmap blank(12, 12);
    blank.fill(Qt::transparent);
    blank_ = QIcon(blank);
}

// Room is made before the new entries go in, so the list does not pass the cap. With a cap of
// 1000, 998 entries and 5 events, over is 3: rows 995 to 997 go, then rows 0 to 4 are inserted,
// which makes 1000. If there are more events than the cap, only the latest are kept.
void HealthLog::add(const model::UnitStatus& status, const std::vector<model::HealthEvent>& events,
                    std::chrono::system_clock::time_point time) {
    if (events.empty())
        return;
    // Newest first: the new entries go in at the top, the last of them uppermost.
    const int added = static_cast<int>(std::min<std::size_t>(events.size(), std::size_t(cap_)));
    const int over = static_cast<int>(entries_.size()) + added - cap_;
    if (over > 0) {
        const int last = static_cast<int>(entries_.size()) - 1;
        // The oldest entries are the bottom rows but the front of the deque, hence the different
        // ends in this call and the erase.
        beginRemoveRows({}, last - over + 1, last);
        entries_.erase(entries_.begin(), entries_.begin() + over);
        endRemoveRows();
    }
    beginInsertRows({}, 0, added - 1);
    for (auto it = events.end() - added; it != events.end(); ++it)
        entries_.push_back({time, status.bus, status.id, status.name, *it});
    endInsertRows();
}

// An empty log returns early, which spares the views a needless reset.
void HealthLog::clear() {
    if (entries_.empty())
        return;
    beginResetModel();
    entries_.clear();
    endResetModel();
}

std::vector<model::HealthLogEntry> HealthLog::entries() const {
    return {entries_.begin(), entries_.end()};
}

std::string HealthLog::csv() const {
    return model::HealthLogCsv(entries());
}

int HealthLog::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant HealthLog::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const model::HealthLogEntry& e = entryAt(index.row());
    if (role == Qt::DisplayRole)
        return EventLine(e);
    if (role == Qt::DecorationRole) {
        const std::optional<model::UnitState> state = StateOfEvent(e.event);
        return state ? icons_[static_cast<std::size_t>(*state)] : blank_;
    }
    return {};
}

// The row must be below the size. With 3 entries, row 0 is entry 2 and row 2 is entry 0.
const model::HealthLogEntry& HealthLog::entryAt(int row) const {
    return entries_[entries_.size() - 1 - static_cast<std::size_t>(row)];
}

} // namespace units
