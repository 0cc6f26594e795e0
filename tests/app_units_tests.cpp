// The Units window's controller in the window, without a unit: what the id search found, a
// site file opened, renamed in place and saved, one with problems refused, the events
// exported, and a unit that cannot be addressed never opened or saved.
#include "units_support.h"
#include "window_fixture.h"

#include "app/units_controller.h"
#include "site/site_file.h"
#include "units/units_window.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The window's menu item, by its menu and its text without the mnemonics.
QAction* Item(QMainWindow& w, const QString& menu, const QString& text) {
    const auto plain = [](QString t) { return t.remove(QLatin1Char('&')); };
    for (QAction* m : w.menuBar()->actions()) {
        if (!m->menu() || plain(m->text()) != menu)
            continue;
        for (QAction* a : m->menu()->actions())
            if (plain(a->text()) == text)
                return a;
    }
    ADD_FAILURE() << menu.toStdString() << " > " << text.toStdString() << " is missing";
    return nullptr;
}

std::vector<std::pair<int, std::string>> IdsAndNames(units::UnitsWindow& w) {
    std::vector<std::pair<int, std::string>> r;
    for (const model::UnitStatus& s : w.units().statuses())
        r.emplace_back(s.id, s.name);
    return r;
}

class UnitsList : public testing::Test {
protected:
    apptest::OwnSettings settings;
    apptest::Window w;
    QTemporaryDir dir;
    units::UnitsWindow& units() { return w->UnitsView->window(); }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

} // namespace

TEST_F(UnitsList, ASiteOpensRenamesInPlaceAndSavesWithItsNotes) {
    site::Site s;
    s.buses = {{"stage", "/dev/ttyUSB0"}, {"balcony", "tcp://127.0.0.1:4001"}};
    s.units = {{"stage", 1, "Left main", "hung at 6 m", {}},
               {"stage", 2, "Right main", "", {}},
               {"balcony", 1, "Delay ring", "row K", {}}};
    ASSERT_FALSE(site::SaveSiteFile(path("venue.tq710site").toStdString(), s));

    w->Units1->trigger();
    w.dialogs->fileAnswers = {path("venue.tq710site")};
    Item(units(), QStringLiteral("Site"), QStringLiteral("Open…"))->trigger();
    EXPECT_EQ(w.dialogs->fileDialogsAsked.back(), QStringLiteral("dlgOpen_site"));
    ASSERT_EQ(IdsAndNames(units()), (std::vector<std::pair<int, std::string>>{
                                        {1, "Left main"}, {2, "Right main"}, {1, "Delay ring"}}));
    EXPECT_EQ(units().units().statuses()[2].bus, "tcp://127.0.0.1:4001");

    // Renamed in place; Save writes the same file, the notes and the buses kept.
    const QModelIndex name = units().units().index(1, units::UnitsModel::Name);
    ASSERT_TRUE(units().units().setData(name, QStringLiteral("Right fill")));
    Item(units(), QStringLiteral("Site"), QStringLiteral("Save"))->trigger();
    const site::SiteReading saved = site::ReadSiteFile(path("venue.tq710site").toStdString());
    ASSERT_TRUE(saved.site);
    site::Site expected = s;
    expected.units[1].name = "Right fill";
    EXPECT_EQ(*saved.site, expected);

    // A file with a problem is refused, naming it; the list stays.
    QFile bad(path("bad.tq710site"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"version": 1, "buses": [{"name": "a", "location": "/dev/ttyS0"}],
                  "units": [{"bus": "a", "id": 3}, {"bus": "a", "id": 3}]})");
    bad.close();
    w.dialogs->fileAnswers = {path("bad.tq710site")};
    Item(units(), QStringLiteral("Site"), QStringLiteral("Open…"))->trigger();
    ASSERT_FALSE(w.dialogs->messages.isEmpty());
    EXPECT_TRUE(w.dialogs->messages.back().contains(QStringLiteral("units[1].id")))
        << w.dialogs->messages.back().toStdString();
    EXPECT_EQ(units().units().statuses().size(), 3u);
    EXPECT_EQ(w->UnitsView->sitePath(), path("venue.tq710site"));

    // Save As: another file of the same site, now the one saved to.
    w.dialogs->fileAnswers = {path("copy.tq710site")};
    Item(units(), QStringLiteral("Site"), QStringLiteral("Save As…"))->trigger();
    const site::SiteReading copy = site::ReadSiteFile(path("copy.tq710site").toStdString());
    ASSERT_TRUE(copy.site);
    EXPECT_EQ(*copy.site, expected);
    EXPECT_EQ(w->UnitsView->sitePath(), path("copy.tq710site"));
    EXPECT_TRUE(Item(units(), QStringLiteral("Site"), QStringLiteral("Open This Site at Start"))
                    ->isCheckable());
}

TEST_F(UnitsList, TheSearchListsEveryIdFoundAndOneBeyondTheLastAsNotAddressable) {
    session::PortHits hits;
    hits.location = QStringLiteral("/dev/pts/77");
    hits.ids.set(0);
    hits.ids.set(4);
    hits.ids.set(250); // shown as id 251
    w->UnitsView->searchFound({hits});
    const auto listed = IdsAndNames(units());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].first, 1);
    EXPECT_EQ(listed[1].first, 5);
    EXPECT_EQ(listed[2].first, 251);
    EXPECT_NE(listed[2].second.find("cannot be addressed"), std::string::npos);
    // Found again: listed once.
    w->UnitsView->searchFound({hits});
    EXPECT_EQ(units().units().statuses().size(), 3u);

    // Opening it is refused with the reason; a site saved leaves it out.
    emit units().openRequested(QStringLiteral("/dev/pts/77"), 251);
    ASSERT_FALSE(w.dialogs->messages.isEmpty());
    EXPECT_TRUE(w.dialogs->messages.back().contains(QStringLiteral("1 to 250")));
    ASSERT_TRUE(w->UnitsView->saveSite(path("found.tq710site")));
    const site::SiteReading saved = site::ReadSiteFile(path("found.tq710site").toStdString());
    ASSERT_TRUE(saved.site);
    ASSERT_EQ(saved.site->units.size(), 2u);
    EXPECT_EQ(saved.site->buses.size(), 1u);
    EXPECT_EQ(saved.site->buses[0].location, "/dev/pts/77");

    // Not connected, a unit opened is chosen in the id list for the next Connect.
    emit units().openRequested(QStringLiteral("/dev/pts/77"), 5);
    EXPECT_EQ(w->cbb_deviceid->currentIndex(), 4);
}

TEST_F(UnitsList, TheEventsAreExportedAsTheLogWritesThem) {
    model::UnitStatus s = model::UnseenStatus({7, "/dev/ttyUSB0", "Sub, \"left\""});
    units().healthLog().add(s, {model::HealthEvent::Offline},
                            std::chrono::system_clock::time_point{std::chrono::seconds(1)});
    w.dialogs->fileAnswers = {path("events.csv")};
    Item(units(), QStringLiteral("Events"), QStringLiteral("Export CSV…"))->trigger();
    QFile f(path("events.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), units().healthLog().csv());
    EXPECT_NE(units().healthLog().csv().find("\"Sub, \"\"left\"\"\""), std::string::npos);
}

// The program's run remembers the window, shown or not, with its place and size; the next run
// shows it there again. A test's window, never restored, leaves the settings alone.
TEST(UnitsWindowPlace, ShownPlaceAndSizeAreRememberedAcrossRuns) {
    const apptest::OwnSettings own;
    QSettings settings(QStringLiteral("tq710prm"), QStringLiteral("tq710prm"));
    QRect placed;
    {
        apptest::Window first;
        first->UnitsView->restore();
        EXPECT_FALSE(first->UnitsView->shown()) << "not shown the first time";
        first->Units1->trigger();
        units::UnitsWindow& u = first->UnitsView->window();
        u.setGeometry(120, 140, 640, 420);
        placed = u.geometry();
        first->UnitsView->windowClosing();
        EXPECT_FALSE(u.isVisible()) << "it goes with the main window";
    }
    {
        apptest::Window next;
        next->UnitsView->restore();
        ASSERT_TRUE(next->UnitsView->shown());
        EXPECT_EQ(next->UnitsView->window().size(), placed.size());
        next->UnitsView->window().hide();
        next->UnitsView->windowClosing();
    }
    {
        apptest::Window last;
        last->UnitsView->restore();
        EXPECT_FALSE(last->UnitsView->shown()) << "closed before the main window: not shown";
    }
    {
        apptest::Window test;
        test->Units1->trigger();
        test->UnitsView->windowClosing();
    }
    EXPECT_FALSE(settings.value(QStringLiteral("units/shown")).toBool())
        << "a window that was not restored wrote the settings";
}

// Asked for in the Site menu, the last site opens again at the next start; a site since gone
// is passed over without a word.
TEST(UnitsWindowPlace, TheLastSiteOpensAgainAtStartWhenAskedFor) {
    const apptest::OwnSettings own;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("venue.tq710site"));
    site::Site s;
    s.buses = {{"stage", "/dev/ttyUSB0"}};
    s.units = {{"stage", 4, "Sub", "", {}}};
    ASSERT_FALSE(site::SaveSiteFile(path.toStdString(), s));
    {
        apptest::Window first;
        first.dialogs->fileAnswers = {path};
        Item(first->UnitsView->window(), QStringLiteral("Site"), QStringLiteral("Open…"))
            ->trigger();
        Item(first->UnitsView->window(), QStringLiteral("Site"),
             QStringLiteral("Open This Site at Start"))
            ->setChecked(true);
    }
    {
        apptest::Window next;
        next->UnitsView->restore();
        EXPECT_EQ(next->UnitsView->sitePath(), path);
        EXPECT_EQ(IdsAndNames(next->UnitsView->window()),
                  (std::vector<std::pair<int, std::string>>{{4, "Sub"}}));
    }
    QFile::remove(path);
    {
        apptest::Window gone;
        gone->UnitsView->restore();
        EXPECT_TRUE(gone->UnitsView->sitePath().isEmpty());
        EXPECT_TRUE(gone.dialogs->messages.isEmpty());
    }
}
