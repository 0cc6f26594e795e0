// The Units window by itself: its table's texts and sorting, what one unit's change repaints,
// the edited unit's mark, the footer, the health events, the id and name fields, and opening
// and removing units from the keyboard and the mouse, after sorting; the copy's actions and its
// dialog, which only tells what the user chose.
#include "units/copy_dialog.h"
#include "units/health_log.h"
#include "units/state_icons.h"
#include "units/units_model.h"
#include "units/units_window.h"

#include "site/site_file.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using model::HealthEvent;
using model::UnitState;
using model::UnitStatus;
using units::UnitsModel;

// Changing one of the two limits alone stops the build, before any test runs.
static_assert(units::kMaxNameLength == site::kMaxUnitNameLength,
              "the window takes no longer name than a site file keeps");

namespace {

using namespace std::chrono;

// 2027-01-02 23:41:07 on this machine's clock.
system_clock::time_point LocalTime(int hour, int minute, int second, int day = 2) {
    // A QDateTime made from a date and a time alone is in local time. The table shows local times
    // too, so the expected texts hold in whatever time zone the tests run.
    const QDateTime t(QDate(2027, 1, day), QTime(hour, minute, second));
    return system_clock::time_point{milliseconds{t.toMSecsSinceEpoch()}};
}

// The sensor's entries are 2 degrees apart from 70 down.
model::SensorTemperatureValue Degrees(int celsius) {
    // The division drops a remainder, so odd degrees come out one warmer: 41 gives entry 14, which
    // is 42.
    return {(70 - celsius) / 2};
}

UnitStatus Answered(int id, std::string bus, std::string name, int celsius, int attenuationDb,
                    std::optional<model::CurrentPreset> preset, system_clock::time_point seen) {
    UnitStatus s;
    s.id = id;
    s.bus = std::move(bus);
    s.name = std::move(name);
    s.online = true;
    s.temperature = Degrees(celsius);
    // With a threshold of 60 a unit is hot from 55 up, so 58 is hot and 50 is not.
    s.thresholdCelsius = 60;
    s.attenuationDb = attenuationDb;
    s.preset = std::move(preset);
    s.lastSeen = seen;
    // StateOf reads the fields set above, so it comes last.
    s.state = model::StateOf(s);
    return s;
}

const std::string kSerial = "/dev/ttyUSB0";
const std::string kGateway = "tcp://gw:4001";

// Six units, each state at least once, every column ordered otherwise than the list and than
// its text would sort: ids and attenuations of more digits, presets past 9, one unit seen
// last before midnight.
std::vector<UnitStatus> SixUnits() {
    // This unit answered once and was then lost, so it keeps its temperature, preset and time.
    // Unit 3 below is offline as well but has none of these, which lets the sorting tests tell the
    // two apart.
    UnitStatus offlineSeen = Answered(250, kGateway, "zeta", 50, 0, model::CurrentPreset{4, "Show"},
                                      LocalTime(23, 59, 59, 1));
    offlineSeen = model::UnansweredStatus(offlineSeen);
    // The order matters to the tests that address source rows by number: row 0 is id 7, row 1 is
    // id 100, row 2 is id 25. The states in this order are online, hot, limiting, offline,
    // limiting, offline.
    return {
        Answered(7, kSerial, "beta", 30, 0, model::CurrentPreset{2, "Talk"}, LocalTime(0, 0, 30)),
        Answered(100, kSerial, "Alpha", 58, 0, model::CurrentPreset{10, "Band"},
                 LocalTime(0, 0, 10)),
        Answered(25, kGateway, "gamma", 40, 12, model::CurrentPreset{1, "Bar 2"},
                 LocalTime(0, 0, 20)),
        model::UnseenStatus({3, kSerial, "Delta"}),
        Answered(9, kGateway, "epsilon", 34, 3, model::CurrentPreset{20, std::nullopt},
                 LocalTime(0, 0, 5)),
        offlineSeen,
    };
}

// A cell without data comes back as an empty string, so an empty expectation does not tell the two
// apart.
QString Cell(const QAbstractItemModel& m, int row, int column, int role = Qt::DisplayRole) {
    return m.data(m.index(row, column), role).toString();
}

// The ids of the rows as the proxy shows them.
std::vector<int> IdsShown(const units::UnitsWindow& w) {
    std::vector<int> ids;
    const QSortFilterProxyModel& p = *w.proxy();
    // The sort role gives the bare number. The shown text of the edited unit has a mark before its
    // id and would not convert.
    for (int row = 0; row < p.rowCount(); ++row)
        ids.push_back(p.data(p.index(row, UnitsModel::Id), UnitsModel::SortRole).toInt());
    return ids;
}

TEST(UnitsModel, CellTexts) {
    UnitStatus cool = Answered(12, kSerial, "Left main", 42, 0, model::CurrentPreset{3, "Bar 2"},
                               LocalTime(23, 41, 7));
    UnitStatus hotUnknownThreshold = cool;
    // The state is left as online, which is also what StateOf gives without a threshold, however
    // warm the unit is.
    hotUnknownThreshold.temperature = model::SensorTemperatureValue{0};
    hotUnknownThreshold.thresholdCelsius.reset();
    hotUnknownThreshold.preset = model::CurrentPreset{5, std::nullopt};
    UnitStatus limitingCold = cool;
    limitingCold.temperature = model::SensorTemperatureValue{30};
    limitingCold.attenuationDb = 5;
    // The name is held as Latin-1 bytes, where 0xE9 is é. Read as UTF-8 it would not come out as
    // "Café".
    limitingCold.preset = model::CurrentPreset{20, std::string("Caf\xe9")};
    // The attenuation of 5 was set after the copy, so the state copied from the cool unit has to
    // be worked out again.
    limitingCold.state = model::StateOf(limitingCold);
    UnitStatus namedEmpty = cool;
    // An empty name is a name that was read and is blank, unlike nullopt in the unit above. Both
    // must show the number alone, with no space after it.
    namedEmpty.preset = model::CurrentPreset{7, std::string()};
    struct Case {
        const char* what;
        UnitStatus status;
        // One text for each column, in the order of the model's columns. A null pointer ends the
        // row's check there, and entries left out of the list are null as well.
        std::array<const char*, UnitsModel::ColumnCount> cells;
    };
    const Case cases[] = {
        {"answered",
         cool,
         {"online", "12", "Left main", "3 Bar 2", "42 °C / 60 °C", "0 dB", "/dev/ttyUSB0",
          "23:41:07"}},
        {"not heard yet",
         model::UnseenStatus({4, kGateway, ""}),
         {"offline", "4", "", "", "- / -", "-", "tcp://gw:4001", "never"}},
        {"hottest entry, threshold not known, preset name not read",
         hotUnknownThreshold,
         {"online", "12", "Left main", "5", ">=70 °C / -", "0 dB", "/dev/ttyUSB0", "23:41:07"}},
        {"limiting, coldest entry, Latin-1 preset name",
         limitingCold,
         {"limiting", "12", "Left main", "20 Café", "<=10 °C / 60 °C", "5 dB", "/dev/ttyUSB0",
          "23:41:07"}},
        {"an empty slot name", namedEmpty, {"online", "12", "Left main", "7", nullptr}},
        {"offline, what it told last kept",
         model::UnansweredStatus(cool),
         {"offline", "12", "Left main", "3 Bar 2", "42 °C / 60 °C", "0 dB", "/dev/ttyUSB0",
          "23:41:07"}},
    };
    // A fresh model for each case keeps one case's row from showing up in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitsModel m;
        m.setUnits({c.status});
        for (int column = 0; column < UnitsModel::ColumnCount && c.cells[std::size_t(column)];
             ++column)
            EXPECT_EQ(Cell(m, 0, column), QString::fromUtf8(c.cells[std::size_t(column)]))
                << "column " << column;
    }
}

TEST(UnitsModel, EachStateHasItsIconAndItsWord) {
    UnitsModel m;
    m.setUnits(SixUnits());
    for (int row = 0; row < m.rowCount(); ++row) {
        SCOPED_TRACE(row);
        const UnitState state = m.statuses()[std::size_t(row)].state;
        const QVariant icon = m.data(m.index(row, UnitsModel::State), Qt::DecorationRole);
        ASSERT_TRUE(icon.canConvert<QIcon>());
        // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and their pixels
        // compared.
        EXPECT_EQ(icon.value<QIcon>().pixmap(16, 16).toImage(),
                  units::StateIcon(state).pixmap(16, 16).toImage());
        EXPECT_EQ(m.data(m.index(row, UnitsModel::State), Qt::ForegroundRole).value<QColor>(),
                  units::StateColor(state));
    }
    // The icons differ in shape, not only in colour: their alpha masks differ.
    std::vector<QImage> masks;
    // Alpha8 keeps only how opaque each pixel is, so two icons that differ in colour alone would
    // give equal masks.
    for (UnitState s : {UnitState::Offline, UnitState::Hot, UnitState::Limiting, UnitState::Online})
        masks.push_back(
            units::StateIcon(s).pixmap(16, 16).toImage().convertToFormat(QImage::Format_Alpha8));
    // Starting b after a compares each pair once and no mask with itself: four masks make six
    // pairs.
    for (std::size_t a = 0; a < masks.size(); ++a)
        for (std::size_t b = a + 1; b < masks.size(); ++b)
            EXPECT_NE(masks[a], masks[b]) << a << " and " << b << " have the same shape";
}

// Rows that are equal in the sorted column are expected by ascending id. Units 7, 100 and 250 all
// have 0 dB and come in that order, and the three units on the serial bus come as 3, 7, 100
// although the list holds them as 7, 100, 3.
TEST(UnitsWindow, SortsEachColumnAsItReads) {
    units::UnitsWindow w;
    w.units().setUnits(SixUnits());
    // Each case sorts the same window again, so an order left over from the column before would
    // show as a wrong list. For the temperatures the degrees behind the ids are 30, 34, 40, 50 and
    // 58, then the unit without one. In the last column 250 leads because its 23:59:59 belongs to
    // the day before the others.
    const std::pair<int, std::vector<int>> columns[] = {
        {UnitsModel::State, {3, 250, 100, 9, 25, 7}},       // worst first
        {UnitsModel::Id, {3, 7, 9, 25, 100, 250}},          // as numbers
        {UnitsModel::Name, {100, 7, 3, 9, 25, 250}},        // whatever the case
        {UnitsModel::Preset, {25, 7, 250, 100, 9, 3}},      // by number, none last
        {UnitsModel::Temperature, {7, 9, 25, 250, 100, 3}}, // not known last
        {UnitsModel::Attenuation, {7, 100, 250, 9, 25, 3}}, // 3 dB before 12 dB
        {UnitsModel::Bus, {3, 7, 100, 9, 25, 250}},
        {UnitsModel::LastSeen, {250, 9, 100, 25, 7, 3}}, // by time, across midnight; never last
    };
    for (const auto& [column, ids] : columns) {
        SCOPED_TRACE(column);
        // As a click on the header sorts.
        w.table()->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        EXPECT_EQ(IdsShown(w), ids);
    }
    // Descending turns the order round completely, so id 250 leads; as text "9" would have come
    // first.
    w.table()->horizontalHeader()->setSortIndicator(UnitsModel::Id, Qt::DescendingOrder);
    EXPECT_EQ(IdsShown(w), (std::vector<int>{250, 100, 25, 9, 7, 3}));
}

TEST(UnitsModel, AUnitsChangeRepaintsItsRowOnly) {
    UnitsModel m;
    m.setUnits(SixUnits());
    // The spies are made after setUnits, so filling the model does not count towards the signals
    // expected below.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    // A fresh list supplies the copy, and the model finds its row by bus and id. At 56 against 60
    // the unit becomes hot, and hot wins over its 12 dB of attenuation.
    UnitStatus hotter = SixUnits()[2];
    hotter.temperature = Degrees(56);
    hotter.state = model::StateOf(hotter);
    m.setStatus(hotter);
    ASSERT_EQ(changed.count(), 1);
    // The first two arguments of dataChanged are the corners of the changed area. The full width
    // of one row is expected, since a new state can alter the icon and colour as well as the
    // temperature.
    const auto topLeft = changed[0][0].value<QModelIndex>();
    const auto bottomRight = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(topLeft.row(), 2);
    EXPECT_EQ(bottomRight.row(), 2);
    EXPECT_EQ(topLeft.column(), 0);
    EXPECT_EQ(bottomRight.column(), UnitsModel::ColumnCount - 1);
    EXPECT_EQ(Cell(m, 2, UnitsModel::State), QStringLiteral("hot"));
    // The same status again changes nothing.
    m.setStatus(hotter);
    // Still one: a poll that brings the same values must not cause a repaint.
    EXPECT_EQ(changed.count(), 1);
    // A reset would make the views drop their selection and any open editor, so a change of status
    // must do without it.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(m.rowCount(), 6);
}

TEST(UnitsModel, AddsAndRemovesUnitsByBusAndId) {
    UnitsModel m;
    m.setUnits(SixUnits());
    // The same id on another bus is another unit.
    EXPECT_TRUE(m.add({7, kGateway, "other"}));
    EXPECT_FALSE(m.add({7, kSerial, "again"}));
    ASSERT_EQ(m.rowCount(), 7);
    EXPECT_EQ(Cell(m, 6, UnitsModel::State), QStringLiteral("offline"));
    EXPECT_EQ(Cell(m, 0, UnitsModel::Name), QStringLiteral("beta"));
    UnitStatus answered = Answered(7, kGateway, "other", 40, 0, std::nullopt, LocalTime(1, 2, 3));
    // Both units have id 7, so this shows that the status reaches the one on the gateway, at row
    // 6, and not the one at row 0.
    m.setStatus(answered);
    EXPECT_EQ(m.statuses()[6], answered);
    EXPECT_TRUE(m.remove(QString::fromStdString(kSerial), 7));
    EXPECT_FALSE(m.remove(QString::fromStdString(kSerial), 7));
    // Removing row 0 moved the later rows up by one, from 6 to 5. A row number kept from before a
    // removal is therefore stale; look it up again with rowOf.
    EXPECT_EQ(m.rowOf(QString::fromStdString(kGateway), 7), 5);
    // The online unit is the one just answered on the gateway, as the serial one was the only
    // other. Offline are ids 3 and 250.
    EXPECT_EQ(m.count(UnitState::Online), 1);
    EXPECT_EQ(m.count(UnitState::Offline), 2);

    std::vector<UnitStatus> twice = SixUnits();
    twice.push_back(model::UnseenStatus({7, kSerial, "again"}));
    // Of two units with the same bus and id in a list the first is kept, so the name stays "beta"
    // and the count six.
    m.setUnits(twice);
    EXPECT_EQ(m.rowCount(), 6);
    EXPECT_EQ(Cell(m, 0, UnitsModel::Name), QStringLiteral("beta"));
}

TEST(UnitsModel, TheEditedUnitsRowIsBoldAndMarked) {
    UnitsModel m;
    m.setUnits(SixUnits());
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // The font role is asked for each cell by itself, so a row is bold only if every one of its
    // columns says so.
    const auto bold = [&](int row, int column) {
        return m.data(m.index(row, column), Qt::FontRole).value<QFont>().bold();
    };
    // The edited unit is named by bus and id, not by row, so the mark does not depend on where the
    // unit stands in the list.
    m.setEdited(std::pair{QString::fromStdString(kGateway), 25});
    EXPECT_EQ(Cell(m, 2, UnitsModel::Id), QStringLiteral("▶ 25"));
    for (int column = 0; column < UnitsModel::ColumnCount; ++column)
        EXPECT_TRUE(bold(2, column)) << column;
    EXPECT_FALSE(bold(0, UnitsModel::Id));
    EXPECT_EQ(Cell(m, 0, UnitsModel::Id), QStringLiteral("7"));
    // No row was marked before, so only the newly marked row is repainted.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);

    m.setEdited(std::pair{QString::fromStdString(kSerial), 7});
    EXPECT_EQ(Cell(m, 2, UnitsModel::Id), QStringLiteral("25"));
    EXPECT_FALSE(bold(2, UnitsModel::Name));
    EXPECT_EQ(Cell(m, 0, UnitsModel::Id), QStringLiteral("▶ 7"));
    EXPECT_EQ(changed.count(), 3); // the row unmarked and the row marked
    // The mark does not change how the ids sort.
    EXPECT_EQ(m.data(m.index(0, UnitsModel::Id), UnitsModel::SortRole).toInt(), 7);
    m.setEdited(std::nullopt);
    // Clearing the mark must restore the plain id, as no other unit takes the mark over.
    EXPECT_EQ(Cell(m, 0, UnitsModel::Id), QStringLiteral("7"));
}

// The limit counts characters, not UTF-16 units. The symbol in the third case takes two units, so
// its 40 characters make a QString of size 80 and must still fit; a check on size() would refuse
// them.
TEST(UnitsModel, NamesLongerThanASiteKeepsAreRefused) {
    struct Case {
        const char* what;
        QString name;
        bool fits;
    };
    const Case cases[] = {
        {"40 letters", QString(40, QLatin1Char('x')), true},
        {"41 letters", QString(41, QLatin1Char('x')), false},
        {"40 characters past UTF-16",
         QString::fromUcs4(std::u32string(40, U'\U0001F50A').data(), 40), true},
        {"empty", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitsModel m;
        m.setUnits(SixUnits());
        QSignalSpy edited(&m, &UnitsModel::nameEdited);
        EXPECT_EQ(m.setData(m.index(1, UnitsModel::Name), c.name), c.fits);
        // A refused name leaves the old one, "Alpha", in place and sends no nameEdited, so nobody
        // hears of a name that was not kept.
        EXPECT_EQ(Cell(m, 1, UnitsModel::Name), c.fits ? c.name : QStringLiteral("Alpha"));
        ASSERT_EQ(edited.count(), c.fits ? 1 : 0);
        if (c.fits) {
            // The signal names the unit by bus and id, so a listener needs no row.
            EXPECT_EQ(edited[0], (QList<QVariant>{QString::fromStdString(kSerial), 100, c.name}));
        }
    }
    // Only the name is edited.
    UnitsModel m;
    m.setUnits(SixUnits());
    EXPECT_FALSE(m.setData(m.index(1, UnitsModel::Bus), QStringLiteral("x")));
    // The flag keeps a view from opening an editor, and setData refuses on its own as well, for
    // callers that write without asking for the flags.
    EXPECT_FALSE(m.flags(m.index(1, UnitsModel::Bus)).testFlag(Qt::ItemIsEditable));
}

TEST(HealthLog, NewestFirstCappedAndClearable) {
    // A cap of four lines lets a handful of events run past it.
    units::HealthLog log(nullptr, 4);
    // The units' own last seen time is left at its default, because a line takes its time from the
    // call to add.
    const UnitStatus left = Answered(12, kSerial, "Left main", 42, 0, std::nullopt, {});
    const UnitStatus sub = Answered(3, kGateway, "", 42, 0, std::nullopt, {});
    // Events of one call are added in the order given, and each goes on top. Hot therefore ends up
    // above Online although both have the same time.
    log.add(left, {HealthEvent::Online, HealthEvent::Hot}, LocalTime(23, 41, 7));
    log.add(sub, {}, LocalTime(23, 41, 8)); // nothing happened
    log.add(sub, {HealthEvent::Offline}, LocalTime(23, 41, 9));
    const auto lines = [&] {
        QStringList l;
        for (int row = 0; row < log.rowCount(); ++row)
            l << Cell(log, row, 0);
        return l;
    };
    // A unit without a name is told by id and bus alone, without empty quotes.
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("23:41:09  unit 3 on tcp://gw:4001: offline"),
                                    QStringLiteral("23:41:07  unit 12 \"Left main\" on "
                                                   "/dev/ttyUSB0: hot"),
                                    QStringLiteral("23:41:07  unit 12 \"Left main\" on "
                                                   "/dev/ttyUSB0: online")}));
    // Past the cap the oldest go.
    log.add(left, {HealthEvent::Cool, HealthEvent::Preset}, LocalTime(23, 42, 0));
    // Three lines and two new ones make five, one over the cap, so the oldest line, unit 12 going
    // online, is gone.
    EXPECT_EQ(
        lines(),
        (QStringList{QStringLiteral("23:42:00  unit 12 \"Left main\" on /dev/ttyUSB0: preset"),
                     QStringLiteral("23:42:00  unit 12 \"Left main\" on /dev/ttyUSB0: cool"),
                     QStringLiteral("23:41:09  unit 3 on tcp://gw:4001: offline"),
                     QStringLiteral("23:41:07  unit 12 \"Left main\" on /dev/ttyUSB0: hot")}));
    // A file keeps them oldest first.
    const std::vector<model::HealthLogEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 4u);
    // The order is the reverse of the rows. Hot is the oldest entry left, since Online was
    // dropped, and the last one added comes at the end.
    EXPECT_EQ(entries.front().event, HealthEvent::Hot);
    EXPECT_EQ(entries.back().event, HealthEvent::Preset);
    EXPECT_EQ(log.csv(), model::HealthLogCsv(entries));
    log.clear();
    EXPECT_EQ(log.rowCount(), 0);
    // Clearing leaves a file with the header only, not an empty one.
    EXPECT_EQ(log.csv(), "time,bus,id,name,event\r\n");
}

// The window shown and active, filled with the six units.
class ShownWindow : public ::testing::Test {
protected:
    // Runs before each test, and each test gets a window of its own, so sorting, selection and log
    // lines do not carry over.
    void SetUp() override {
        w.units().setUnits(SixUnits());
        w.show();
        w.activateWindow();
        // Focus and shortcuts work only in an active window, and the system may take a while to
        // activate it. If that fails, the assertion keeps the test's body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // The fields are found by object name. Renaming a widget makes this return null, and the tests
    // use the result without a check.
    QLineEdit* idField() const { return w.findChild<QLineEdit*>(QStringLiteral("UnitsAddId")); }
    QPushButton* addButton() const {
        return w.findChild<QPushButton*>(QStringLiteral("UnitsAddButton"));
    }
    QRect rowRect(int row) const {
        // The row is the one shown, counted after sorting, and the rectangle is in the viewport's
        // coordinates. Clicks at its centre must therefore go to the table's viewport, not to the
        // table. Ask again after sorting or removing, as the rectangle is worked out from the
        // current layout.
        return w.table()->visualRect(w.proxy()->index(row, UnitsModel::Bus));
    }
    units::UnitsWindow w;
};

TEST_F(ShownWindow, TheTableHasTheFocus) {
    // Nothing was clicked yet, so the arrows, Enter and Delete work on the table as soon as the
    // window opens.
    EXPECT_EQ(QApplication::focusWidget(), w.table());
    EXPECT_EQ(w.objectName(), QStringLiteral("UnitsWindow"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Units"));
    EXPECT_TRUE(w.isWindow());
}

// The menu's item of that caption, "Site" → "Open…".
QAction* MenuItem(const QMainWindow& w, const QString& menu, const QString& item) {
    // Captions are compared without their '&', which only marks the key to press, so moving that
    // key does not break a lookup. An entry of the menu bar that has no menu is skipped, and null
    // tells that no caption matched.
    for (QAction* m : w.menuBar()->actions())
        if (m->menu() && m->text().remove(QLatin1Char('&')) == menu)
            for (QAction* a : m->menu()->actions())
                if (a->text().remove(QLatin1Char('&')) == item)
                    return a;
    return nullptr;
}

TEST_F(ShownWindow, MenuItemsAskTheController) {
    using Request = void (units::UnitsWindow::*)();
    const std::tuple<const char*, const char*, Request> items[] = {
        {"Site", "Open…", &units::UnitsWindow::siteOpenRequested},
        {"Site", "Save", &units::UnitsWindow::siteSaveRequested},
        {"Site", "Save As…", &units::UnitsWindow::siteSaveAsRequested},
        {"Events", "Export CSV…", &units::UnitsWindow::csvExportRequested},
    };
    for (const auto& [menu, item, request] : items) {
        SCOPED_TRACE(item);
        QAction* action = MenuItem(w, QString::fromUtf8(menu), QString::fromUtf8(item));
        ASSERT_NE(action, nullptr);
        // The spy is made inside the loop, so each item has to send its own signal once.
        QSignalSpy asked(&w, request);
        action->trigger();
        EXPECT_EQ(asked.count(), 1);
    }

    // Remove and Open unit act on the selection, and only while there is one.
    QAction* remove = MenuItem(w, QStringLiteral("Units"), QStringLiteral("Remove"));
    QAction* open = MenuItem(w, QStringLiteral("Units"), QStringLiteral("Open unit"));
    ASSERT_TRUE(remove && open);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(open->isEnabled());
    w.table()->horizontalHeader()->setSortIndicator(UnitsModel::Id, Qt::AscendingOrder);
    // Sorted by id the rows are 3, 7, 9, 25. Row 3 of the unsorted list is id 3, so an action that
    // took the shown row for a source row would name the wrong unit.
    w.table()->selectRow(3); // id 25
    EXPECT_TRUE(remove->isEnabled());
    QSignalSpy opened(&w, &units::UnitsWindow::openRequested);
    QSignalSpy removed(&w, &units::UnitsWindow::removeRequested);
    open->trigger();
    remove->trigger();
    const QList<QVariant> unit25{QString::fromStdString(kGateway), 25};
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0], unit25);
    ASSERT_EQ(removed.count(), 1);
    // The second request still names id 25: opening a unit must not lose the selection that Remove
    // acts on.
    EXPECT_EQ(removed[0], unit25);

    QAction* add = MenuItem(w, QStringLiteral("Units"), QStringLiteral("Add…"));
    ASSERT_NE(add, nullptr);
    // Add… sends no unit by itself; it puts the cursor where an id can be typed.
    add->trigger();
    EXPECT_EQ(QApplication::focusWidget(), idField());

    // The log gets a line first, otherwise an empty log would pass even if Clear did nothing.
    w.healthLog().add(SixUnits()[0], {HealthEvent::Hot}, LocalTime(1, 0, 0));
    QAction* clear = MenuItem(w, QStringLiteral("Events"), QStringLiteral("Clear"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    EXPECT_EQ(w.healthLog().rowCount(), 0);
}

TEST_F(ShownWindow, TheFooterCountsTheUnitsInEachState) {
    // Each label is found by its state's word, and the texts are joined here in a fixed order, so
    // the result does not depend on how the footer lays them out.
    const auto footer = [&] {
        QStringList parts;
        for (const char* state : {"online", "hot", "limiting", "offline"})
            parts << w.findChild<QLabel*>(QStringLiteral("UnitsCount_") + QLatin1String(state))
                         ->text();
        return parts.join(QStringLiteral(" · "));
    };
    // Online is 7, hot is 100, limiting are 9 and 25, offline are 3 and 250. Each step below
    // changes the model in another way, by status, removal, addition or reset, and the footer has
    // to follow each of them.
    EXPECT_EQ(footer(), QStringLiteral("1 online · 1 hot · 2 limiting · 2 offline"));
    // Unit 7 moves from online to offline, so one count falls as the other rises: 1 and 2 become 0
    // and 3.
    w.units().setStatus(model::UnansweredStatus(SixUnits()[0]));
    EXPECT_EQ(footer(), QStringLiteral("0 online · 1 hot · 2 limiting · 3 offline"));
    w.units().remove(QString::fromStdString(kSerial), 3);
    EXPECT_EQ(footer(), QStringLiteral("0 online · 1 hot · 2 limiting · 2 offline"));
    w.units().add({77, kSerial, ""});
    // A unit just added has not been heard, so it counts as offline.
    EXPECT_EQ(footer(), QStringLiteral("0 online · 1 hot · 2 limiting · 3 offline"));
    w.units().setUnits({});
    // After the list is emptied the labels show zeros and not the last counts.
    EXPECT_EQ(footer(), QStringLiteral("0 online · 0 hot · 0 limiting · 0 offline"));
}

TEST_F(ShownWindow, TheIdFieldRefusesWhatIsNoIdWhereItIsTyped) {
    QSignalSpy added(&w, &units::UnitsWindow::unitAddRequested);
    // Keys are judged one at a time against the text so far, with ids from 1 to 250. Of "251" the
    // 2 and the 5 go in, and the 1 is refused because 251 is too high, which leaves "25". Of "-5"
    // only the minus is refused.
    const std::pair<const char*, const char*> typed[] = {
        {"0", ""}, {"251", "25"}, {"abc", ""}, {"1a", "1"}, {"-5", "5"}, {"2500", "250"},
    };
    for (const auto& [keys, shown] : typed) {
        SCOPED_TRACE(keys);
        idField()->clear();
        QTest::keyClicks(idField(), QLatin1String(keys));
        EXPECT_EQ(idField()->text(), QLatin1String(shown));
    }
    idField()->clear();
    EXPECT_FALSE(addButton()->isEnabled());
    // With an empty field Enter must add nothing, just as the button is disabled.
    QTest::keyClick(idField(), Qt::Key_Return);
    EXPECT_EQ(added.count(), 0);
    QTest::keyClicks(idField(), QStringLiteral("250"));
    ASSERT_TRUE(addButton()->isEnabled());
    QTest::mouseClick(addButton(), Qt::LeftButton);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].toInt(), 250);
    // The field is emptied after adding, so the next id is typed into a blank field. Otherwise the
    // 1 below would be refused after "250".
    EXPECT_TRUE(idField()->text().isEmpty());
    QTest::keyClicks(idField(), QStringLiteral("1"));
    QTest::keyClick(idField(), Qt::Key_Return);
    ASSERT_EQ(added.count(), 2);
    EXPECT_EQ(added[1][0].toInt(), 1);
}

TEST_F(ShownWindow, DoubleClickAndEnterOpenTheUnitOfTheRowShown) {
    QSignalSpy opened(&w, &units::UnitsWindow::openRequested);
    // Descending order puts the shown rows out of step with the source's rows, so a row number
    // passed on without mapping opens the wrong unit.
    w.table()->horizontalHeader()->setSortIndicator(UnitsModel::Id, Qt::DescendingOrder);
    // Row 0 shows id 250, the last of the source's rows; row 2 shows id 25.
    // A double-click is a click and a second press that the system tells as a double-click.
    QTest::mouseClick(w.table()->viewport(), Qt::LeftButton, {}, rowRect(0).center());
    QTest::mouseDClick(w.table()->viewport(), Qt::LeftButton, {}, rowRect(0).center());
    // Exactly one request: neither the single click before nor the second press may open the unit
    // a further time.
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0], (QList<QVariant>{QString::fromStdString(kGateway), 250}));

    // The current cell is in the Name column, which can be edited. Enter must still open the unit
    // and not start an edit.
    w.table()->setCurrentIndex(w.proxy()->index(2, UnitsModel::Name));
    QTest::keyClick(w.table(), Qt::Key_Return);
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[1], (QList<QVariant>{QString::fromStdString(kGateway), 25}));
    // Qt tells the keypad's Enter apart from Return as a key of its own, so it needs its own
    // check.
    QTest::keyClick(w.table(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(opened.count(), 3);
    EXPECT_EQ(opened[2], opened[1]);
}

TEST_F(ShownWindow, DeleteAsksToRemoveTheSelectedUnits) {
    QSignalSpy removed(&w, &units::UnitsWindow::removeRequested);
    w.table()->horizontalHeader()->setSortIndicator(UnitsModel::Name, Qt::AscendingOrder);
    // Alpha (100) and Delta (3), rows 0 and 2 by name.
    QTest::mouseClick(w.table()->viewport(), Qt::LeftButton, {}, rowRect(0).center());
    // Control adds the row to the selection; a plain click would drop the first one. Row 1 between
    // them, "beta", must stay unselected.
    QTest::mouseClick(w.table()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      rowRect(2).center());
    QTest::keyClick(w.table(), Qt::Key_Delete);
    // One request for each unit, in the order of the rows shown, each with its own bus and id.
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[0], (QList<QVariant>{QString::fromStdString(kSerial), 100}));
    EXPECT_EQ(removed[1], (QList<QVariant>{QString::fromStdString(kSerial), 3}));
    // The controller removes them; the window does not by itself.
    EXPECT_EQ(w.units().rowCount(), 6);
}

TEST_F(ShownWindow, ANameTypedInPlaceStopsAtFortyCharacters) {
    QSignalSpy edited(&w.units(), &UnitsModel::nameEdited);
    QSignalSpy opened(&w, &units::UnitsWindow::openRequested);
    w.table()->horizontalHeader()->setSortIndicator(UnitsModel::Id, Qt::AscendingOrder);
    const QModelIndex name = w.proxy()->index(1, UnitsModel::Name); // id 7, "beta"
    w.table()->setCurrentIndex(name);
    QTest::keyClick(w.table(), Qt::Key_F2);
    // Qt makes the editor of a cell a child of the table's viewport, and it exists only while the
    // edit lasts, so it is looked up after F2.
    auto* editor = w.table()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // With all of "beta" selected the first key replaces it. Without this the old letters could
    // stay and count towards the forty.
    editor->selectAll();
    QTest::keyClicks(editor, QString(45, QLatin1Char('n')));
    // The last five keys have no effect: the editor itself stops at the limit, so the model never
    // gets a name that it would refuse.
    EXPECT_EQ(editor->text(), QString(40, QLatin1Char('n')));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate may hand over the text only after the key event has returned, so the test lets
    // events run for up to a second until the signal arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return edited.count() == 1; }, 1000));
    EXPECT_EQ(edited[0],
              (QList<QVariant>{QString::fromStdString(kSerial), 7, QString(40, QLatin1Char('n'))}));
    // The shown row 1 is row 0 of the model, so the edit went through the sorting to the right
    // unit.
    EXPECT_EQ(w.units().statuses()[0].name, std::string(40, 'n'));
    // The Enter that ended the edit opened nothing.
    EXPECT_EQ(opened.count(), 0);
}

} // namespace

// Copy to units… needs an open link and a selected unit besides the edited one, its usual
// source; a check needs a link and units listed, a reference the edited unit.
TEST_F(ShownWindow, CopyAndCheckNeedALinkAndTargets) {
    QAction* copy = MenuItem(w, QStringLiteral("Units"), QStringLiteral("Copy to units…"));
    QAction* check =
        MenuItem(w, QStringLiteral("Units"), QStringLiteral("Check against reference"));
    QAction* reference =
        MenuItem(w, QStringLiteral("Units"), QStringLiteral("Set reference from unit"));
    ASSERT_TRUE(copy && check && reference);
    EXPECT_TRUE(w.table()->actions().contains(copy)) << "not on the table's context menu";
    w.table()->horizontalHeader()->setSortIndicator(UnitsModel::Id, Qt::AscendingOrder);
    // Unit 7 is made the edited unit before any link is open, so that at first the link is the
    // only thing missing for the check and the reference.
    w.units().setEdited(std::make_pair(QString::fromStdString(kSerial), 7));
    w.table()->selectRow(1); // id 7, the edited unit
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(reference->isEnabled());
    w.setLinkOpen(true);
    EXPECT_FALSE(copy->isEnabled()) << "the edited unit alone is no target";
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(reference->isEnabled());
    // This adds row 2, id 9, and keeps row 1 selected. The edited unit among the selected ones
    // does not block the copy, as long as there is another.
    w.table()->selectionModel()->select(w.proxy()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(copy->isEnabled());
    QSignalSpy asked(&w, &units::UnitsWindow::copyRequested);
    // The keys go to the window and not to the action, so the test also fails if the shortcut is
    // missing or taken twice.
    QTest::keySequence(&w, copy->shortcut());
    EXPECT_EQ(asked.count(), 1) << "no key reaches it";
    // The selection is unchanged, so losing the link alone must disable the copy.
    w.setLinkOpen(false);
    EXPECT_FALSE(copy->isEnabled());
}

// The dialog asks for what the user ticked: the whole group unless sections are, the bridge
// mode never unless it is; while a run goes only Cancel acts; the report goes to the
// clipboard as shown.
TEST(CopyDialog, TellsWhatTheUserChoseAndCopiesItsReport) {
    units::CopyDialog d;
    d.setEditedUnit(QStringLiteral("unit 1"));
    d.show();
    // A box is found by its section's name, with the group before the point where it has one, and
    // null means there is no such box.
    const auto box = [&](const char* section) {
        return d.findChild<QCheckBox*>(QStringLiteral("CopySection_") + QLatin1String(section));
    };
    const auto button = [&](const char* name) {
        return d.findChild<QPushButton*>(QLatin1String(name));
    };
    // The boxes clicked below are used without a check, so the test stops here if one is missing.
    ASSERT_TRUE(box("high.eq") && box("bridge") && box("low.limiter") && box("main.strip"));
    EXPECT_EQ(box("main.limiter"), nullptr) << "the input has no limiter";
    for (QCheckBox* b : d.findChildren<QCheckBox*>())
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    // With nothing ticked the choice is the whole group, not an empty list of sections.
    EXPECT_TRUE(d.choice().scope.whole);
    EXPECT_FALSE(d.choice().fromFile);

    QSignalSpy dry(&d, &units::CopyDialog::dryRunRequested);
    QSignalSpy copy(&d, &units::CopyDialog::copyRequested);
    // Ticking a section is enough to turn the choice from whole to sections; no other button has
    // to be pressed for it.
    box("high.eq")->click();
    box("bridge")->click();
    d.findChild<QCheckBox*>(QStringLiteral("CopyOneAtATime"))->click();
    button("CopyDryRun")->click();
    ASSERT_EQ(dry.count(), 1);
    // The choice travels inside the signal, so what is checked is what a listener gets and not the
    // dialog's state afterwards.
    const auto chosen = dry[0][0].value<units::CopyChoice>();
    EXPECT_FALSE(chosen.scope.whole);
    EXPECT_EQ(chosen.scope.sections,
              (std::vector<model::Section>{{model::SectionKind::Eq, model::High},
                                           {model::SectionKind::Bridge, model::Main}}));
    EXPECT_TRUE(chosen.oneAtATime);
    // Going back to the whole group wins over the sections ticked before.
    d.findChild<QRadioButton*>(QStringLiteral("CopyWhole"))->click();
    button("CopyRun")->click();
    ASSERT_EQ(copy.count(), 1);
    EXPECT_TRUE(copy[0][0].value<units::CopyChoice>().scope.whole);

    // No edited unit (broadcast mode, say): a file is the only source.
    d.setEditedUnit({});
    // The source switches to the file by itself when the edited unit goes, and its button is
    // disabled, so a choice can't name a unit that is not there.
    EXPECT_TRUE(d.choice().fromFile);
    EXPECT_FALSE(d.findChild<QRadioButton*>(QStringLiteral("CopyFromEdited"))->isEnabled());

    // Two rows, one of them without a name, so that the update below has to find its row among
    // several.
    d.setRows({{2, QStringLiteral("FOH right"), QStringLiteral("waiting"), {}},
               {3, {}, QStringLiteral("waiting"), {}}});
    // While a run goes both ways to start another are disabled and Cancel has to answer.
    d.setRunning(true);
    EXPECT_FALSE(button("CopyDryRun")->isEnabled());
    EXPECT_FALSE(button("CopyRun")->isEnabled());
    QSignalSpy cancel(&d, &units::CopyDialog::cancelRequested);
    button("CopyCancel")->click();
    EXPECT_EQ(cancel.count(), 1);
    // The row is found by its unit's id, 3, and changed in place. The count stays at two, and the
    // differences are joined with "; " in one cell.
    d.updateRow({3, {}, QStringLiteral("differs"), {QStringLiteral("a → b"), QStringLiteral("c")}});
    ASSERT_EQ(d.table()->rowCount(), 2);
    EXPECT_EQ(d.table()->item(0, 0)->text(), QStringLiteral("2 FOH right"));
    EXPECT_EQ(d.table()->item(1, 1)->text(), QStringLiteral("differs"));
    EXPECT_EQ(d.table()->item(1, 2)->text(), QStringLiteral("a → b; c"));
    d.setRunning(false);
    d.setReport(QStringLiteral("Unit 2: verified\nUnit 3: differs"));
    // The clipboard is shared with the whole desktop, so it is emptied first; the text found
    // afterwards can then only come from the button.
    QApplication::clipboard()->clear();
    button("CopyReportToClipboard")->click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Unit 2: verified\nUnit 3: differs"));
}
