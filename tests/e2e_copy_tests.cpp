// Copy to units… and Check against reference in the Units window, against dspsim with several
// units, one of them never on the bus: what is refused before anything is sent, the dry run's
// differences, a copy of one section read back in every target and seen in one of them once
// it is opened, Cancel in the middle of a copy, a file copied to the edited unit among
// others, and a unit checked against the reference its site keeps.
#include "editor_fixture.h"
#include "sim_process.h"
#include "units_support.h"
#include "window_fixture.h"

#include "app/units_controller.h"
#include "model/copy_plan.h"
#include "model/param_map.h"
#include "presets/preset_file.h"
#include "protocol/frame.h"
#include "protocol/reply_frame.h"
#include "site/site_file.h"
#include "units/copy_dialog.h"
#include "units/units_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using apptest::WaitFor;

const Timing kFast = Timing{}.scaled(0.2);

bool Muted(const QPushButton* mute) {
    return ButtonColour(mute) == QColor::fromRgb(kClRed);
}

class CopyToUnits : public testing::Test {
protected:
    apptest::OwnSettings settings;
    QTemporaryDir dir;
    // Four units; unit 4 is off the bus from the start to long after the test.
    apptest::Sim sim{{QStringLiteral("--baud"), QStringLiteral("0"), QStringLiteral("--ids"),
                      QStringLiteral("1-4"), QStringLiteral("--off-bus"),
                      QStringLiteral("4:0:3600000")}};
    std::optional<apptest::Window> w;

    void SetUp() override {
        ASSERT_FALSE(sim.path().isEmpty());
        w.emplace(sim.path(), QString(), kFast);
        ASSERT_TRUE(apptest::ShowActive(w->form.get()));
        (*w)->btn_connect->click();
        ASSERT_TRUE(WaitFor([&] { return w->ready(); }, 6000));
        (*w)->Units1->trigger();
        ASSERT_TRUE(units().isVisible());
        auto* field = units().findChild<QLineEdit*>(QStringLiteral("UnitsAddId"));
        auto* button = units().findChild<QPushButton*>(QStringLiteral("UnitsAddButton"));
        ASSERT_TRUE(field && button);
        for (int id : {1, 2, 3, 4}) {
            field->setText(QString::number(id));
            button->click();
        }
    }

    units::UnitsWindow& units() { return (*w)->UnitsView->window(); }
    units::CopyDialog* dialog() { return units().findChild<units::CopyDialog*>(); }
    QPushButton* button(const char* name) {
        return dialog()->findChild<QPushButton*>(QLatin1String(name));
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QModelIndex shownRow(int id) { return apptest::ShownRow(units(), id); }
    // The rows of these units selected with the mouse, the first clicked, the others added
    // with Ctrl.
    void select(std::initializer_list<int> ids) {
        QWidget* viewport = units().table()->viewport();
        bool first = true;
        for (int id : ids) {
            const QModelIndex row = shownRow(id);
            ASSERT_TRUE(row.isValid()) << id;
            QTest::mouseClick(viewport, Qt::LeftButton,
                              first ? Qt::NoModifier : Qt::ControlModifier,
                              units().table()->visualRect(row).center());
            first = false;
        }
        ASSERT_EQ(units().selectedUnits().size(), ids.size());
    }
    // The dialog opened from the Units menu's item.
    void openDialog() {
        QAction* copy = units().copyAction();
        ASSERT_TRUE(copy->isEnabled());
        copy->trigger();
        ASSERT_NE(dialog(), nullptr);
        ASSERT_TRUE(dialog()->isVisible());
    }
    // A run of the dialog to its end.
    bool ended(int ms = 30000) {
        return WaitFor([&] { return !dialog()->running(); }, ms);
    }
    // The cell of unit `id`'s row: 1 its step or result, 2 its differences.
    QString cell(int id, int column) {
        QTableWidget* t = dialog()->table();
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0)->data(Qt::UserRole).toInt() == id)
                return t->item(r, column)->text();
        return QStringLiteral("(no row)");
    }
    // Writes sent to wire id `wireId` from frame `from` on.
    int writesTo(int wireId, std::size_t from = 0) { return framesTo(wireId, from, true); }
    int framesTo(int wireId, std::size_t from = 0, bool writesOnly = false) {
        int n = 0;
        for (std::size_t i = from; i < w->sent.size(); ++i) {
            const auto& f = w->sent[i].bytes;
            n += f[protocol::kOffDeviceId] == wireId &&
                 (!writesOnly || f[protocol::kOffKind] == protocol::kKindWrite);
        }
        return n;
    }
    // High's mute clicked in the main window, and out to the edited unit.
    void toggleHighMute() {
        const bool before = Muted((*w)->btn_op_mute[0]);
        apptest::ClickInto((*w)->btn_op_mute[0]);
        ASSERT_NE(Muted((*w)->btn_op_mute[0]), before);
        ASSERT_TRUE(WaitFor([&] { return !(*w)->Session->workOutstanding(); }, 3000));
    }
    // A one-group file of the test's folder holding `group`.
    void writeFile(const char* name, const model::GroupImage& group) {
        const std::vector<std::uint8_t> frame =
            protocol::BuildReplyFrame(0, 0, protocol::CmdGroup, 0, group.bytes);
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QByteArray::fromStdString(presets::WriteOneGroupFile(presets::RecordOfFrame(frame))));
    }
    // The Units window's Site menu item of this text, mnemonics left out.
    QAction* siteItem(const QString& text) {
        const auto plain = [](QString t) { return t.remove(QLatin1Char('&')); };
        for (QAction* m : units().menuBar()->actions())
            if (m->menu() && plain(m->text()) == QStringLiteral("Site"))
                for (QAction* a : m->menu()->actions())
                    if (plain(a->text()) == text)
                        return a;
        ADD_FAILURE() << "Site > " << text.toStdString() << " is missing";
        return nullptr;
    }
    void choose(const char* section) {
        auto* box = dialog()->findChild<QCheckBox*>(QStringLiteral("CopySection_") +
                                                    QLatin1String(section));
        ASSERT_NE(box, nullptr);
        box->click();
    }
};

} // namespace

TEST_F(CopyToUnits, DryRunNamesTheDifferenceAndACopyOfOneSectionIsReadBackInEveryTarget) {
    // The edited unit among the targets of its own group, and sources that cannot be: each
    // refused with its reason, nothing sent to any target.
    const std::size_t start = w->sent.size();
    ASSERT_NO_FATAL_FAILURE(select({1, 2}));
    ASSERT_NO_FATAL_FAILURE(openDialog());
    button("CopyDryRun")->click();
    ASSERT_FALSE(w->dialogs->messages.isEmpty());
    EXPECT_TRUE(w->dialogs->messages.back().startsWith(
        QStringLiteral("Unit 1 is the source: it cannot be a target too.")))
        << w->dialogs->messages.back().toStdString();
    {
        QFile damaged(path("damaged.datdsp"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("A5A5 this is no group\r\n");
    }
    std::vector<std::string> twenty(20, std::string(presets::kRecordChars, 'A'));
    {
        QFile all(path("all.datdsp"));
        ASSERT_TRUE(all.open(QIODevice::WriteOnly));
        all.write(QByteArray::fromStdString(presets::WriteAllGroupsFile(twenty)));
    }
    w->dialogs->fileAnswers = {path("damaged.datdsp"), path("all.datdsp")};
    button("CopyChooseFile")->click();
    EXPECT_EQ(w->dialogs->messages.back(),
              QStringLiteral("damaged.datdsp cannot be the source: the file is damaged: it holds "
                             "no group record."));
    button("CopyChooseFile")->click();
    EXPECT_TRUE(w->dialogs->messages.back().startsWith(
        QStringLiteral("all.datdsp cannot be the source: it holds twenty stored groups")))
        << w->dialogs->messages.back().toStdString();
    button("CopyDryRun")->click();
    EXPECT_EQ(w->dialogs->messages.back(),
              QStringLiteral("Choose the one-group file to copy from first."));
    units().table()->clearSelection();
    button("CopyDryRun")->click();
    EXPECT_EQ(w->dialogs->messages.back(),
              QStringLiteral("Select the units to copy to in the Units window first."));
    for (int wire : {0, 1, 2, 3})
        EXPECT_EQ(writesTo(wire, start), 0) << "written to wire id " << wire;

    // High muted on unit 1; High's strip is what is copied.
    ASSERT_NO_FATAL_FAILURE(toggleHighMute());
    dialog()->findChild<QRadioButton*>(QStringLiteral("CopyFromEdited"))->click();
    ASSERT_NO_FATAL_FAILURE(choose("high.strip"));
    ASSERT_NO_FATAL_FAILURE(select({2, 3, 4}));
    const std::size_t dry = w->sent.size();
    button("CopyDryRun")->click();
    ASSERT_TRUE(dialog()->running());
    ASSERT_TRUE(ended());
    for (int id : {2, 3}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(cell(id, 1),
                  QStringLiteral("1 field differs · would write high.gain/delay/polarity/mute"));
        EXPECT_EQ(cell(id, 2), QStringLiteral("high.mute off → on"));
    }
    EXPECT_TRUE(cell(4, 1).startsWith(QStringLiteral("offline"))) << cell(4, 1).toStdString();
    EXPECT_EQ(writesTo(1, dry) + writesTo(2, dry), 0) << "a dry run wrote";
    EXPECT_TRUE(dialog()->report().contains(QStringLiteral("A dry run: nothing was written.")));

    button("CopyRun")->click();
    // An edit made while the copy runs waits for its end and is not lost.
    ASSERT_TRUE(dialog()->running());
    const std::size_t edit = w->sent.size();
    apptest::ClickInto((*w)->btn_op_mute[1]);
    ASSERT_TRUE(Muted((*w)->btn_op_mute[1]));
    ASSERT_TRUE(ended());
    ASSERT_TRUE(WaitFor([&] { return writesTo(0, edit) > 0; }, 3000)) << "the edit was lost";
    EXPECT_EQ(cell(2, 1), QStringLiteral("verified"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("verified"));
    EXPECT_TRUE(cell(4, 1).startsWith(QStringLiteral("offline"))) << cell(4, 1).toStdString();
    EXPECT_EQ(cell(2, 2), QString()) << "nothing should differ after the copy";
    const QString report = dialog()->report();
    for (const char* line :
         {"Copy of high.strip from unit 1 to units 2, 3, 4.", "Unit 2: verified",
          "Unit 3: verified", "Unit 4: offline",
          "Nothing was stored into a preset slot: only the working groups changed."})
        EXPECT_TRUE(report.contains(QString::fromUtf8(line))) << line << "\n"
                                                              << report.toStdString();
    QApplication::clipboard()->clear();
    button("CopyReportToClipboard")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), report);

    // Unit 2 opened in the main window shows High muted, as read from it.
    const QModelIndex unit2 = shownRow(2);
    units().table()->setCurrentIndex(unit2);
    QTest::keyClick(units().table(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return (*w)->Session->link().DeviceId == 1 && w->ready(); }, 6000));
    EXPECT_TRUE(Muted((*w)->btn_op_mute[0]));
    EXPECT_FALSE(Muted((*w)->btn_op_mute[1])) << "Mid's strip was not copied";
}

// Cancel while the first target applies its group: it is left not verified, the next one
// not started, and the report says so. Cancel during its block writes: half-written.
TEST_F(CopyToUnits, CancelInTheMiddleTellsWhichTargetsAreLeftHow) {
    ASSERT_NO_FATAL_FAILURE(toggleHighMute());
    ASSERT_NO_FATAL_FAILURE(select({2, 3}));
    ASSERT_NO_FATAL_FAILURE(openDialog());
    dialog()->findChild<QCheckBox*>(QStringLiteral("CopyOneAtATime"))->click();
    button("CopyRun")->click();
    ASSERT_TRUE(WaitFor([&] { return cell(2, 1) == QStringLiteral("applying"); }, 10000))
        << cell(2, 1).toStdString();
    EXPECT_FALSE(button("CopyRun")->isEnabled());
    button("CopyCancel")->click();
    ASSERT_TRUE(ended());
    // Its one-group write went out whole; what it holds was never read back.
    EXPECT_EQ(cell(2, 1), QStringLiteral("not verified: the copy ended before it was read back"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("not started"));
    EXPECT_EQ(writesTo(2), 0);
    EXPECT_TRUE(dialog()->report().contains(QStringLiteral("Cancelled before its end.")))
        << dialog()->report().toStdString();
    // The window goes on as before: an edit reaches the edited unit.
    const std::size_t after = w->sent.size();
    ASSERT_NO_FATAL_FAILURE(toggleHighMute());
    EXPECT_GT(writesTo(0, after), 0);

    // Every band of High's equaliser changed in a file: ten blocks a target, one a pump tick.
    // Cancel once the first target's writes have begun: it is left half-written.
    model::GroupImage group = (*w)->GroupImage;
    for (const model::ChannelField& f : model::FieldsOf(model::High))
        if (model::FieldName(f).ends_with(".gain") && f.band >= 0)
            model::WriteCode(group, f, model::ReadCode(group, f) + 4);
    ASSERT_NO_FATAL_FAILURE(writeFile("bands.datdsp", group));
    w->dialogs->fileAnswers = {path("bands.datdsp")};
    button("CopyChooseFile")->click();
    ASSERT_NO_FATAL_FAILURE(choose("high.eq"));
    button("CopyRun")->click();
    ASSERT_TRUE(WaitFor([&] { return cell(2, 1) == QStringLiteral("writing"); }, 10000))
        << cell(2, 1).toStdString();
    button("CopyCancel")->click();
    ASSERT_TRUE(ended());
    EXPECT_EQ(cell(2, 1), QStringLiteral("half-written"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("not started"));
    const int written = writesTo(1, after);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 10) << "the copy went on after Cancel";
}

// Cancel while the copy still waits behind the main window's save of all twenty groups: the
// copy, once its turn comes, ends at once with no target touched, and the save, which is none
// of the copy's, goes on whole; so does the next one.
TEST_F(CopyToUnits, CancelWhileTheCopyWaitsForItsTurnEndsItAloneAtOnce) {
    ASSERT_NO_FATAL_FAILURE(toggleHighMute());
    ASSERT_NO_FATAL_FAILURE(writeFile("muted.datdsp", (*w)->GroupImage));
    ASSERT_NO_FATAL_FAILURE(toggleHighMute());
    ASSERT_NO_FATAL_FAILURE(select({2, 3}));
    ASSERT_NO_FATAL_FAILURE(openDialog());
    w->dialogs->fileAnswers = {path("muted.datdsp")};
    button("CopyChooseFile")->click();
    ASSERT_NO_FATAL_FAILURE(choose("high.strip"));
    // The twenty groups of unit 1 saved to a file from the main window, whole.
    const auto saveAll = [&](const char* name) {
        w->dialogs->fileAnswers = {path(name)};
        (*w)->btn_save_20grp2pc->click();
        return (*w)->Session->running() == session::Operation::AllGroupsSave;
    };
    const auto savedWhole = [&](const char* name) {
        if (!WaitFor([&] { return QFile::exists(path(name)); }, 20000))
            return false;
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) &&
               presets::ReadAllGroupsFile(f.readAll().toStdString()).status ==
                   presets::ReadStatus::Good;
    };

    const std::size_t from = w->sent.size();
    ASSERT_TRUE(saveAll("all.datgrp"));
    button("CopyRun")->click();
    ASSERT_TRUE(dialog()->running());
    EXPECT_EQ(cell(2, 1), QStringLiteral("waiting"));
    ASSERT_TRUE(button("CopyCancel")->isEnabled());
    button("CopyCancel")->click();
    // Still the save's turn: the copy has not begun.
    ASSERT_EQ((*w)->Session->running(), session::Operation::AllGroupsSave);
    EXPECT_TRUE(savedWhole("all.datgrp")) << "the copy's Cancel cut the save short";
    ASSERT_TRUE(ended());
    EXPECT_EQ(cell(2, 1), QStringLiteral("not started"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("not started"));
    EXPECT_EQ(framesTo(1, from) + framesTo(2, from), 0) << "the copy went on after Cancel";
    EXPECT_TRUE(dialog()->report().contains(QStringLiteral("Cancelled before its end.")))
        << dialog()->report().toStdString();

    // The copy's Cancel is over with the copy.
    ASSERT_TRUE(WaitFor([&] { return !(*w)->Session->busy(); }, 3000));
    ASSERT_TRUE(saveAll("again.datgrp"));
    EXPECT_TRUE(savedWhole("again.datgrp")) << "a Cancel of the copy ended a later save";
}

// A one-group file copied to the edited unit and another: the main window shows what the
// edited unit holds now, read from it again.
TEST_F(CopyToUnits, AFileCopiedToTheEditedUnitIsShownReadAgain) {
    // The file: unit 1's group with High muted; then unit 1 unmuted again.
    ASSERT_NO_FATAL_FAILURE(toggleHighMute());
    ASSERT_NO_FATAL_FAILURE(writeFile("muted.datdsp", (*w)->GroupImage));
    ASSERT_NO_FATAL_FAILURE(toggleHighMute());
    ASSERT_FALSE(Muted((*w)->btn_op_mute[0]));

    ASSERT_NO_FATAL_FAILURE(select({1, 3}));
    ASSERT_NO_FATAL_FAILURE(openDialog());
    w->dialogs->fileAnswers = {path("muted.datdsp")};
    button("CopyChooseFile")->click();
    ASSERT_TRUE(dialog()->findChild<QRadioButton*>(QStringLiteral("CopyFromFile"))->isChecked());
    ASSERT_NO_FATAL_FAILURE(choose("high.strip"));
    button("CopyRun")->click();
    ASSERT_TRUE(ended());
    EXPECT_EQ(cell(1, 1), QStringLiteral("verified"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("verified"));
    ASSERT_TRUE(WaitFor([&] { return Muted((*w)->btn_op_mute[0]) && w->ready(); }, 6000))
        << "the edited unit's view was not read again";
}

// The edited unit's group kept as its reference, then changed: the check names the change,
// and the units without a reference are said to have none. The references saved with the
// site are the ones checked against once the site is opened again.
TEST_F(CopyToUnits, ACheckAgainstTheReferenceNamesWhatDrifted) {
    QAction* reference = units().referenceAction();
    ASSERT_TRUE(reference->isEnabled());
    reference->trigger();
    EXPECT_EQ(w->dialogs->messages.back(),
              QStringLiteral("Unit 1's working group is its reference now. Save the site to "
                             "keep it."));
    ASSERT_NO_FATAL_FAILURE(toggleHighMute());
    units().table()->clearSelection();
    ASSERT_TRUE(units().checkAction()->isEnabled());
    units().checkAction()->trigger();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(button("CopyRun")->isVisible());
    const std::size_t from = w->sent.size();
    button("CopyDryRun")->click();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(cell(1, 1).startsWith(QStringLiteral("1 field differs")))
        << cell(1, 1).toStdString();
    EXPECT_EQ(cell(1, 2), QStringLiteral("high.mute on → off"));
    for (int id : {2, 3, 4})
        EXPECT_EQ(cell(id, 1), QStringLiteral("no reference")) << id;
    for (int wire : {0, 1, 2, 3})
        EXPECT_EQ(writesTo(wire, from), 0) << "a check wrote to wire id " << wire;
    EXPECT_TRUE(dialog()->report().contains(QStringLiteral("Unit 2: no reference")));

    dialog()->close();

    // Unit 2 opened and its group made its reference too; then the site saved.
    units().table()->setCurrentIndex(shownRow(2));
    QTest::keyClick(units().table(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return (*w)->Session->link().DeviceId == 1 && w->ready(); }, 6000));
    const model::GroupImage unit2 = (*w)->GroupImage;
    reference->trigger();
    EXPECT_EQ(w->dialogs->messages.back(),
              QStringLiteral("Unit 2's working group is its reference now. Save the site to "
                             "keep it."));
    const QString site = path("venue.tq710site");
    w->dialogs->fileAnswers = {site};
    siteItem(QStringLiteral("Save"))->trigger();
    const site::SiteReading saved = site::ReadSiteFile(site.toStdString());
    ASSERT_TRUE(saved.site) << "the site was not saved";
    std::map<int, std::string> references;
    for (const site::Unit& u : saved.site->units)
        references[u.id] = u.reference;
    ASSERT_TRUE(presets::IsRecord(references[1])) << "unit 1's reference was not saved";
    ASSERT_TRUE(presets::IsRecord(references[2])) << "unit 2's reference was not saved";
    EXPECT_EQ(presets::RecordGroup(references[2]), unit2.bytes);
    EXPECT_EQ(references[3], std::string());

    // Opened again, the site's references are what the check goes by: unit 1 has drifted,
    // unit 2 has not.
    const qsizetype told = w->dialogs->messages.size();
    w->dialogs->fileAnswers = {site};
    siteItem(QStringLiteral("Open…"))->trigger();
    ASSERT_EQ(w->dialogs->messages.size(), told) << w->dialogs->messages.back().toStdString();
    ASSERT_EQ(units().units().statuses().size(), 4u);
    units().table()->clearSelection();
    units().checkAction()->trigger();
    const std::size_t again = w->sent.size();
    button("CopyDryRun")->click();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(cell(1, 1).startsWith(QStringLiteral("1 field differs")))
        << cell(1, 1).toStdString();
    EXPECT_EQ(cell(1, 2), QStringLiteral("high.mute on → off"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("matches its reference"));
    EXPECT_EQ(cell(2, 2), QString());
    for (int id : {3, 4})
        EXPECT_EQ(cell(id, 1), QStringLiteral("no reference")) << id;
    for (int wire : {0, 1, 2, 3})
        EXPECT_EQ(writesTo(wire, again), 0) << "a check wrote to wire id " << wire;
}
