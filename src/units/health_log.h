#pragma once

#include "model/unit_status.h"
#include "model/unit_status_text.h"

#include <QAbstractListModel>
#include <QIcon>

#include <array>
#include <chrono>
#include <deque>
#include <vector>

namespace units {

// The health events of the listed units, newest first; the oldest go once there are more than
// the cap.
class HealthLog : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kDefaultCap = 1000;

    explicit HealthLog(QObject* parent = nullptr, int cap = kDefaultCap);

    // The events of one status change of a unit, all at the time given.
    void add(const model::UnitStatus& status, const std::vector<model::HealthEvent>& events,
             std::chrono::system_clock::time_point time);
    void clear();

    int cap() const { return cap_; }
    // Oldest first, as a file keeps them.
    std::vector<model::HealthLogEntry> entries() const;
    // model::HealthLogCsv of the entries, oldest first.
    std::string csv() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const model::HealthLogEntry& entryAt(int row) const;

    int cap_;
    std::deque<model::HealthLogEntry> entries_; // oldest first
    std::array<QIcon, 4> icons_;
    QIcon blank_; // for the events that name no state, so that the lines stay aligned
};

// "23:41:07  unit 12 "Left main" on /dev/ttyUSB0: hot", the time local.
QString EventLine(const model::HealthLogEntry& entry);

} // namespace units
