// The Units window against dspsim with several lively units, one of them taken off the bus for
// a while: rows follow what the units do, and a double-click opens a unit, its settings read
// before any edit goes to it.
#include "editor_fixture.h"
#include "sim_process.h"
#include "units_support.h"
#include "window_fixture.h"

#include "app/units_controller.h"
#include "protocol/frame.h"
#include "units/units_window.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using apptest::WaitFor;

const Timing kFast = Timing{}.scaled(0.2);

class UnitsLink : public testing::Test {
protected:
    QTemporaryDir dir;
    QString simTrace() const { return dir.filePath(QStringLiteral("dspsim.trace")); }
    // Unit 3 goes off the bus 5 s after the start, for 4 s; there is no unit 4.
    apptest::Sim sim{{QStringLiteral("--baud"), QStringLiteral("0"), QStringLiteral("--ids"),
                      QStringLiteral("1-3"), QStringLiteral("--lively"),
                      QStringLiteral("--off-bus"), QStringLiteral("3:5000:4000"),
                      QStringLiteral("--trace"), simTrace()}};
    std::optional<apptest::Window> w;

    units::UnitsWindow& units() { return (*w)->UnitsView->window(); }
    std::optional<model::UnitStatus> row(int id) {
        for (const model::UnitStatus& s : units().units().statuses())
            if (s.id == id)
                return s;
        return std::nullopt;
    }
    // The ids typed into the window's field, each added with its button.
    void add(std::initializer_list<int> ids) {
        auto* field = units().findChild<QLineEdit*>(QStringLiteral("UnitsAddId"));
        auto* button = units().findChild<QPushButton*>(QStringLiteral("UnitsAddButton"));
        ASSERT_TRUE(field && button);
        for (int id : ids) {
            field->setText(QString::number(id));
            button->click();
        }
    }
    QModelIndex shownRow(int id) { return apptest::ShownRow(units(), id); }
};

} // namespace

TEST_F(UnitsLink, RowsFollowTheUnitsAndADoubleClickOpensOneBeforeAnyEdit) {
    ASSERT_FALSE(sim.path().isEmpty());
    w.emplace(sim.path(), dir.filePath(QStringLiteral("program.trace")), kFast);
    ASSERT_TRUE(apptest::ShowActive(w->form.get()));
    (*w)->btn_connect->click();
    ASSERT_TRUE(WaitFor([&] { return w->ready(); }, 6000));

    (*w)->Units1->trigger();
    ASSERT_TRUE(units().isVisible());
    ASSERT_NO_FATAL_FAILURE(add({1, 2, 3, 4}));
    ASSERT_EQ(units().units().statuses().size(), 4u);

    // Every unit there is heard, the absent one is offline; unit 3 goes and comes back, as
    // its rows and the events tell.
    ASSERT_TRUE(WaitFor(
        [&] {
            return row(1)->online && row(2)->online && row(2)->preset &&
                   row(4)->state == model::UnitState::Offline;
        },
        10000));
    const QAbstractItemModel& log =
        *units().findChild<QListView*>(QStringLiteral("UnitsEvents"))->model();
    // Unit 3's events, oldest first.
    const auto unit3 = [&] {
        QStringList told;
        for (int r = log.rowCount() - 1; r >= 0; --r) {
            const QString line = log.index(r, 0).data().toString();
            if (line.contains(QStringLiteral("unit 3 ")))
                told << line.section(QStringLiteral(": "), -1);
        }
        return told;
    };
    bool wentOffline = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            wentOffline = wentOffline || !row(3)->online;
            const QStringList told = unit3();
            const qsizetype off = told.indexOf(QStringLiteral("offline"));
            return wentOffline && off >= 0 &&
                   told.indexOf(QStringLiteral("online"), off + 1) > off && row(3)->online;
        },
        25000))
        << unit3().join(QStringLiteral(", ")).toStdString();
    // The edited unit is marked; its row follows its own replies, and shows at once what its
    // read chain told before it was listed.
    ASSERT_TRUE(row(1)->preset && row(1)->preset->name && row(1)->thresholdCelsius);
    const auto marked = [&](int id) {
        return shownRow(id).data().toString().startsWith(QStringLiteral("\u25B6"));
    };
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(2));

    // A double-click on unit 2's row: the id list shows it and its group is read before any
    // edit can reach it.
    const std::size_t from = w->sent.size();
    const QModelIndex unit2 = shownRow(2);
    ASSERT_TRUE(unit2.isValid());
    QWidget* viewport = units().table()->viewport();
    const QPoint at = units().table()->visualRect(unit2).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitFor([&] { return (*w)->Session->link().DeviceId == 1 && w->ready(); }, 6000));
    EXPECT_EQ((*w)->cbb_deviceid->currentIndex(), 1);
    const auto firstTo = [&](int wireId, auto pred) {
        for (std::size_t i = from; i < w->sent.size(); ++i) {
            const auto& f = w->sent[i].bytes;
            if (f[protocol::kOffDeviceId] == wireId && pred(f))
                return static_cast<long long>(i);
        }
        return -1LL;
    };
    const long long groupRead = firstTo(1, [](const std::vector<std::uint8_t>& f) {
        return f[protocol::kOffKind] == protocol::kKindRead &&
               f[protocol::kOffCommand] == protocol::CmdGroup;
    });
    ASSERT_GE(groupRead, 0) << "unit 2's group was never read";
    const auto isWrite = [](const std::vector<std::uint8_t>& f) {
        return f[protocol::kOffKind] == protocol::kKindWrite;
    };
    EXPECT_EQ(firstTo(1, isWrite), -1) << "something was written to unit 2 while it opened";
    // The unit's own names are shown: dspsim's lively units end each with their id.
    EXPECT_TRUE((*w)->cbb_load2dev->itemText(0).trimmed().endsWith(QStringLiteral(" 2")))
        << (*w)->cbb_load2dev->itemText(0).toStdString();
    EXPECT_TRUE(row(1)->online) << "unit 1, no longer edited, is polled on";
    EXPECT_TRUE(marked(2));
    EXPECT_FALSE(marked(1));

    // An edit now goes to unit 2.
    apptest::ClickInto((*w)->btn_op_mute[0]);
    ASSERT_TRUE(WaitFor([&] { return firstTo(1, isWrite) >= 0; }, 3000));
    EXPECT_GT(firstTo(1, isWrite), groupRead);
}
