#pragma once

// What the tests of the Units window share: settings of their own, and a unit's row as the
// table shows it.

#include "units/units_model.h"
#include "units/units_window.h"

#include <QModelIndex>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace apptest {

// The program's settings in a folder of the test's own while it runs: the tests of the window's
// memory run side by side, and none of them touches the user's.
struct OwnSettings {
    QTemporaryDir dir;
    OwnSettings() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path()); }
    ~OwnSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    OwnSettings(const OwnSettings&) = delete;
    OwnSettings& operator=(const OwnSettings&) = delete;
};

// The table's row of unit `id`, as shown (sorted), or an invalid index.
inline QModelIndex ShownRow(units::UnitsWindow& window, int id) {
    QSortFilterProxyModel* proxy = window.proxy();
    for (int r = 0; r < proxy->rowCount(); ++r) {
        const QModelIndex at = proxy->index(r, units::UnitsModel::Id);
        if (window.units().unitAt(proxy->mapToSource(at).row()).second == id)
            return at;
    }
    return {};
}

} // namespace apptest
