// Start-up state of the main window: what is in view, the lists, timers, pictures, waits.
#include "session_access.h"
#include "window_fixture.h"

#include "app/rz_button.h"
#include "app/warning_window.h"
#include "graph/geometry.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

using apptest::Window;

namespace {

// The window really has to be shown here, because isVisible() on a child is true only once its
// ancestors are visible. The direct children of the form are then checked from both sides: the
// four named groups must lie wholly inside the view, and the rest must be hidden or outside it.
TEST(StartUp, CaptionAndOnlyTheFourMainGroupsInView) {
    Window w;
    w->show();
    ASSERT_TRUE(apptest::WaitFor([&] { return w->isVisible(); }));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("TQ710-PRM V3.7.7 U"));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the window must not be resizable";

    // The part of the designed form that the window shows.
    const QRect view(QPoint(0, 0), w->form->size());
    // Both loops below use this list: the first demands that each name is in view, the second
    // skips those names. A group newly placed in the view must be added here, or the second loop
    // reports it as a helper control.
    const QStringList inView = {"grp1", "grp2", "rzgrpbx5", "grp3"};
    for (const QString& name : inView) {
        SCOPED_TRACE(name.toStdString());
        // Only direct children will do, because geometry() is relative to the parent and view is
        // in the form's own coordinates.
        auto* g = w->form->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(g->isVisible());
        EXPECT_TRUE(view.contains(g->geometry())) << "group cut off by the window";
    }
    // The menu bar sits above the client area, so the graph group starts below it.
    EXPECT_GE(w->form->y(), w->menuBar()->geometry().bottom());

    // A helper control need not be hidden; lying beyond the client area is enough. One shared
    // pixel makes intersects() true, so a control that sticks partly into the view fails.
    for (QWidget* child : w->form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (inView.contains(child->objectName()))
            continue;
        SCOPED_TRACE(child->objectName().toStdString());
        EXPECT_TRUE(child->isHidden() || !view.intersects(child->geometry()))
            << "a helper control is in view";
    }
}

// The window is not shown in this test, so the state is read with isHidden(), the widget's own
// flag, and not with isVisible(), which would also depend on the window.
TEST(StartUp, DesignedGroupRectangles) {
    Window w;
    struct Case {
        const char* name;
        QRect rect;
        bool hidden;
    };
    // Each rectangle is x, y, width, height relative to the widget's parent, so rows with
    // different parents cannot be compared. For grp1 and grp2, both directly on the form, they
    // can: grp1 covers rows 2 to 96 and grp2 starts at 98. By contrast rzgrpbx2 at (4, 9) is
    // measured inside another group.
    const Case cases[] = {
        {"grp1", {7, 2, 600, 95}, false},
        {"rzgrpbx2", {4, 9, 131, 81}, false},
        {"rzgrpbx3", {137, 9, 72, 81}, false},
        {"rzgrpbx4", {216, 9, 80, 81}, false},
        {"rzgrpbx1", {299, 9, 290, 81}, false},
        {"grp2", {7, 98, 600, 132}, false},
        {"rzgrpbx5", {7, 232, 727, 445}, false},
        {"rzgrpbx6", {3, 8, 720, 169}, false},
        {"grp4", {547, 24, 166, 115}, false},
        {"pnl1", {3, 184, 720, 256}, false},
        {"img_eqbackground", {0, 3, 720, 250}, false},
        {"grp3", {611, 2, 122, 228}, false},
        {"rzgrpbx9", {2, 160, 118, 65}, false},
        {"rzgrpbx_data_tx_bar", {5, 709, 364, 84}, true},
        {"rzgrpbx_searchID", {392, 712, 305, 65}, true},
        {"rzgrpbx_sch_result", {806, 603, 727, 158}, true},
        {"grpbx_limit", {848, 96, 217, 132}, true},
        {"grpbx_gain", {848, 232, 217, 65}, true},
        {"grpbx_delay", {848, 304, 217, 65}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This search goes through all levels, unlike the one in the first test, because most of
        // the groups in the table are nested.
        auto* g = w->findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->geometry(), c.rect);
        EXPECT_EQ(g->isHidden(), c.hidden);
    }
}

// Position in these lists carries the meaning, so the test fixes the count, both ends and the
// starting selection, then samples items in between to catch a wrong step or a swapped entry.
TEST(StartUp, ListItemsAndSelections) {
    Window w;
    struct Case {
        const char* name;
        int count;
        const char* first;
        const char* last;
        int selected;
    };
    // The count and the two ends give the step of the numeric lists: 31 temperatures from 70 down
    // to 10 are 2 apart, so item 5 is 60, and 21 limiter thresholds from -20 to 0 dB are 1 dB
    // apart, so item 19 is -1.0dB. The last temperature index is 30, which is why the sender tests
    // use 31 as a threshold beyond the list.
    const Case cases[] = {
        {"cbb_deviceid", 250, "1", "250", 0},
        {"cbb_load2dev", 8, "Usr0:", "Pre7:", 0},
        {"cbb_save2dev", 8, "Usr0:", "Pre7:", 0},
        {"cbb_TemperatureThr", 31, "70'", "10'", 0},
        {"cbb_op3hpf_type", 12, "12db-Bworth", "48db-Bessel", 0},
        {"cbb_op3lpf_type", 12, "12db-Bworth", "48db-Bessel", 0},
        {"cbb_op3eq_type_00", 5, "PEQ", "HS12", 0},
        {"cbb_op3eq_type_09", 5, "PEQ", "HS12", 0},
        {"cbb_lim_thr", 21, "-20.0dB", "0dB", 0},
        {"cbb_lim_att", 6, "0.5ms", "50ms", 0},
        {"cbb_lim_rel", 8, "300ms", "3000ms", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = w->findChild<QComboBox*>(QLatin1String(c.name));
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isEditable());
        ASSERT_EQ(list->count(), c.count);
        EXPECT_EQ(list->itemText(0), QLatin1String(c.first));
        EXPECT_EQ(list->itemText(c.count - 1), QLatin1String(c.last));
        EXPECT_EQ(list->currentIndex(), c.selected);
    }
    // Item i of the id list stands for device i + 1.
    EXPECT_EQ(w->cbb_deviceid->itemText(41), QStringLiteral("42"));
    EXPECT_EQ(w->cbb_TemperatureThr->itemText(5), QStringLiteral("60'"));
    EXPECT_EQ(w->cbb_lim_thr->itemText(19), QStringLiteral("-1.0dB"));
    EXPECT_EQ(w->cbb_op3hpf_type->itemText(7), QStringLiteral("24db-LR"));
    EXPECT_EQ(w->cbb_op3eq_type[3]->itemText(2), QStringLiteral("LS12"));
}

// The captions are compared exactly, including leading and trailing spaces and line breaks, so
// trimming a string in the form fails here.
TEST(StartUp, CaptionsOfControls) {
    Window w;
    const std::pair<const char*, const char*> cases[] = {
        {"btn_connect", "Connect"},
        {"btn_broadcase", "Broadcast\nMode"},
        {"lbl4", "COM :     "},
        {"lbl6", "Set device id :"},
        {"edt22", "1"},
        {"lbl1", "Load\xEF\xBC\x9A "},
        {"lbl9", " Main "},
        {"lbl26", " High "},
        {"lbl7", " Mid   "},
        {"lbl8", " Low "},
        {"btn_in0_eq", "Main EQ"},
        {"btn_in0_delay", "Main delay"},
        {"btn_op1_eq", "EQ/HPF/LPF"},
        {"btn_op2_lim", "Limiter"},
        {"btn_op2_bassp", "recoup"},
        {"lbl_cur_ch", "Current : MAIN "}, // the first refresh selected Main
        {"lbl10", "EQ1"},
        {"lbl19", "EQ10"},
        {"lbl30", "Qval"},
        {"btn41", "search device id"},
        {"btn_load_20grp2pc", "load all-group to DV"},
        {"lbl413", "Please wait,The data is being transmitted.............. "},
        {"btn_searchid", "\xE5\x8F\x96\xE6\xB6\x88"},
        {"btn_s_close", "Close"},
        {"albl1", "-60 dB"},
        {"albl2", "0 ms"},
        {"lbl_attenuation", "0 dB"},
        {"edt2", "0"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        QObject* o = w->findChild<QObject*>(QLatin1String(name));
        ASSERT_NE(o, nullptr);
        // Reading the "text" property lets one table cover labels, edits and buttons without a
        // cast for each. The expected text goes through fromUtf8 because some entries are written
        // as UTF-8 byte escapes, which a Latin-1 conversion would split into separate characters.
        EXPECT_EQ(o->property("text").toString(), QString::fromUtf8(text));
    }
    EXPECT_EQ(w->rztrckbr_ingain->maximum(), 300);
    EXPECT_EQ(w->rztrckbr_gain->maximum(), 325);
    EXPECT_EQ(w->rztrckbr_delay->maximum(), 1440);
    EXPECT_TRUE(w->HistoryListBox->isHidden());
    EXPECT_TRUE(w->lbl3->isHidden());
}

// WritesHeld is true from the start, and while it is, an edit reaches GroupImage but not the
// session's pending set. Without this rule, start-up values could be queued for a device whose own
// settings have not been read yet.
TEST(StartUp, WritesHeldAndNothingQueued) {
    Window w;
    EXPECT_TRUE(w->WritesHeld);
    EXPECT_FALSE(w->Session->pending().any());
    EXPECT_EQ(w->CurrentChannel, 0);
    EXPECT_FALSE(w->Session->link().LinkOpen);
    // An edit before any read-back changes the model but is never queued.
    w->Lowmidbridge1Click();
    // The stored 1 proves that the click took effect; otherwise the empty queue checked next could
    // simply mean that the edit was ignored.
    EXPECT_EQ(w->GroupImage.byteOf(0, model::strip::Bridge), 1);
    EXPECT_FALSE(w->Session->pending().any());
}

// Only the boot and port list timers run at start. The test must not process events for long
// before the check, since tmr_boot fires once and is inactive afterwards.
TEST(StartUp, TimersWithIntervalsAndStartStates) {
    Window w;
    struct Case {
        const char* name;
        int interval;
        bool active;
    };
    // The watchdog tests tick by hand and rely on two of these intervals: 350 ms for
    // tmr_pulseframe over 250 ms for tmr_disconnect is 1.4 watchdog ticks per pump tick, which
    // they round up to 2. If either interval changes, that ratio has to be checked again.
    const Case cases[] = {
        {"tmr_boot", 100, true},
        {"tmr_close_seach", 3000, false},
        {"tmr_reflashcomport", 2000, true},
        {"tmr_hidreconnect", 500, false},
        {"tmr_disconnect", 250, false},
        {"tmr_prgrsbr", 200, false},
        {"tmr_pulseframe", 350, false},
        {"tmr_apply20grp", 980, false},
        {"tmr_send20grp", 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* t = w->findChild<QTimer*>(QLatin1String(c.name));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->interval(), c.interval);
        EXPECT_EQ(t->isActive(), c.active);
    }
}

// One factor must reach both the session's timers (350 ms becomes 35) and the window's own (100 ms
// becomes 10); if it missed one side, tests with scaled time would run the two out of step.
TEST(StartUp, ScaledTimingReachesTheTimers) {
    Window w(Timing{}.scaled(0.1));
    EXPECT_EQ(session::TestAccess::timer(*w->Session, "tmr_pulseframe")->interval(), 35);
    EXPECT_EQ(w->tmr_boot->interval(), 10);
    EXPECT_EQ(Timing{}.scaled(0.001).pacing.linkCloseDelay, 1) << "never below 1 ms";
}

// The groups are disabled and the result box shown by hand first. At start-up the box is already
// hidden, so without this the wait would end at once and the checks after it would prove nothing.
TEST(StartUp, BootSearchThenTheResultBoxClosesItself) {
    Window w(Timing{}.scaled(0.01));
    w->grp1->setEnabled(false);
    w->grp2->setEnabled(false);
    w->rzgrpbx5->setEnabled(false);
    w->rzgrpbx_sch_result->show();
    // At a scale of 0.01 the boot timer takes 1 ms instead of 100, and tmr_close_seach 30 ms
    // instead of 3000, so the wait stays short. The show() above clears the box's own hidden flag
    // even though the window itself is not shown.
    ASSERT_TRUE(apptest::WaitFor([&] { return w->rzgrpbx_sch_result->isHidden(); }));
    EXPECT_FALSE(w->tmr_boot->isActive()) << "the boot timer fires once";
    EXPECT_FALSE(w->tmr_close_seach->isActive());
    EXPECT_TRUE(w->grp1->isEnabled());
    EXPECT_TRUE(w->grp2->isEnabled());
    EXPECT_TRUE(w->rzgrpbx5->isEnabled());
}

TEST(StartUp, MenuAndFileDialogSettings) {
    Window w;
    EXPECT_EQ(w->BridgeConfig1->title(), QStringLiteral("Bridge Config"));
    const QList<QAction*> items = w->BridgeConfig1->actions();
    // Stops the test on a wrong count, because the loop below indexes items 0 to 3 without a
    // further check.
    ASSERT_EQ(items.size(), 4);
    const char* texts[] = {"No BTL", "Low-mid BTL", "high-mid BTL", "Low-mid BTL high=low"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->text(), QLatin1String(texts[i]));
        EXPECT_EQ(items[i]->isChecked(), i == 0) << "factory bridge mode is No BTL";
    }

    EXPECT_EQ(w->dlgSave_onegrp2pc.defaultFileName, QStringLiteral("data_flie"));
    // In a Qt filter the last parentheses hold the pattern and the text before them is the
    // caption. The save caption has parentheses of its own while the open caption does not, so the
    // two strings differ on purpose of the comparison.
    EXPECT_EQ(w->dlgSave_onegrp2pc.qtFilter(), QStringLiteral("(*.datdsp) (*.datdsp)"));
    EXPECT_TRUE(w->dlgSave_onegrp2pc.confirmOverwrite);
    EXPECT_EQ(w->dlgOpen_onegrp.qtFilter(), QStringLiteral("*.datdsp (*.datdsp)"));
    EXPECT_EQ(w->dlgOpen_20grp.defaultSuffix, QStringLiteral("datgrp"));
    EXPECT_EQ(w->dlgSave_20grp.defaultFileName, QStringLiteral("grp_data1"));
    EXPECT_TRUE(w->dlgSave_20grp.confirmOverwrite) << "both save dialogs ask before replacing";
    EXPECT_EQ(w->dlgSave_20grp.kind, FileDialogSetup::Save);
    EXPECT_EQ(w->dlgOpen_20grp.kind, FileDialogSetup::Open);
}

// family() returns the family that was asked for, not the one the system substitutes, so these
// checks hold on machines without Arial or MS Sans Serif.
TEST(StartUp, ButtonFontsAndFocus) {
    Window w;
    // The window's button class is switched to Arial; standard buttons keep the form's font.
    EXPECT_EQ(w->btn_connect->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(w->btn_op_eq[0]->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(w->btn_op_eq[0]->font().pixelSize(), 16);
    EXPECT_EQ(w->btn_in0_eq->font().pixelSize(), 13);
    EXPECT_EQ(w->btn46->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(w->btn41->font().family(), QStringLiteral("MS Sans Serif"));
    // The search is recursive and the warning window is a child of this one, so its OK button is
    // covered too.
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
    }
    EXPECT_EQ(ButtonColour(w->btn_connect), QColor(Qt::red));
    // The light grey buttons light up in light yellow under the pointer.
    for (QPushButton* b : {w->btn_op_mute[0], w->btn_op_pol[2], w->btn_in0_eq, w->btn_op2_bassp,
                           w->btn_broadcase, w->btn_s_close}) {
        SCOPED_TRACE(b->objectName().toStdString());
        auto* rz = qobject_cast<RzButton*>(b);
        ASSERT_NE(rz, nullptr);
        EXPECT_EQ(rz->hotTrackColour(), QColor::fromRgb(kBtnHot));
        // Main is the shown channel, so its button is highlighted instead; mute and bass
        // compensation show as off, in the button face, from the start-up refresh on.
        const bool offSwitch = b == w->btn_op_mute[0] || b == w->btn_op2_bassp;
        // Of the six buttons, the mute and bass compensation buttons expect ButtonFace(),
        // btn_in0_eq expects kClYellow, and the other three expect kBtnNormal.
        EXPECT_EQ(ButtonColour(b),
                  offSwitch ? ButtonFace()
                            : QColor::fromRgb(b == w->btn_in0_eq ? kClYellow : kBtnNormal));
    }
    EXPECT_EQ(qobject_cast<RzButton*>(w->btn41), nullptr);
    EXPECT_EQ(ButtonColour(w->btn_op_mute[1]), ButtonFace());
}

// A QImage that failed to load has size 0 x 0, so the size checks also prove that each picture was
// loaded. The inequality checks catch one picture being used for two states.
TEST(StartUp, PicturesAndSizes) {
    Window w;
    ASSERT_EQ(w->HandleBitmaps.size(), 10u);
    for (const QImage& h : w->HandleBitmaps)
        EXPECT_EQ(h.size(), QSize(20, 20));
    EXPECT_EQ(w->ConnectedPicture.size(), QSize(25, 25));
    EXPECT_EQ(w->DisconnectedPicture.size(), QSize(25, 25));
    EXPECT_NE(w->ConnectedPicture, w->DisconnectedPicture);
    for (const QImage& b : w->BridgePictures)
        EXPECT_EQ(b.size(), QSize(30, 27));
    EXPECT_NE(w->BridgePictures[1], w->BridgePictures[2]);
    EXPECT_EQ(w->GraphBackground.size(), QSize(720, 250));
    // Both sides are converted to one format because QImage's comparison also takes the format
    // into account, and the trip through a pixmap may change it.
    EXPECT_EQ(w->img_connectstate->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              w->DisconnectedPicture.convertToFormat(QImage::Format_ARGB32));
}

// The form is built directly so that StartOptions can be passed in. Ports found on the machine may
// come ahead of the extra ones, so positions are counted from the end of the list.
TEST(StartUp, PortListAndPortNumbers) {
    StartOptions options;
    options.extraPorts = {QStringLiteral("COM12"), QStringLiteral("/dev/pts/7")};
    TForm1 w(std::make_unique<ScriptedDialogs>(), Timing{}, options);
    const int n = w.cbb_comport->count();
    ASSERT_GE(n, 2);
    EXPECT_EQ(w.cbb_comport->itemText(n - 2), QStringLiteral("COM12"));
    EXPECT_EQ(w.cbb_comport->itemText(n - 1), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(w.cbb_comport->currentIndex(), n - 1) << "the last port is selected";
    // PortNumbers runs parallel to the combo box, one entry per item; the size is asserted first
    // because the vector is indexed without a bounds check. COM12 gives 12, while /dev/pts/7 gives
    // 0 although it ends in a digit.
    ASSERT_EQ(w.Link.PortNumbers.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(w.Link.PortNumbers[static_cast<std::size_t>(n - 2)], 12);
    EXPECT_EQ(w.Link.PortNumbers[static_cast<std::size_t>(n - 1)], 0) << "no COM number";
}

TEST(WarningWindow, TextsSizeAndOk) {
    Window w;
    // The main window made it hidden at start and owns it.
    ASSERT_NE(w->Form4, nullptr);
    TForm4& warn = *w->Form4;
    EXPECT_EQ(warn.parent(), w.form.get());
    EXPECT_TRUE(warn.isHidden());
    EXPECT_EQ(warn.windowTitle(), QStringLiteral("Warnning"));
    EXPECT_EQ(warn.size(), QSize(305, 106));
    EXPECT_EQ(warn.lbl1->text(), QStringLiteral("Connection has been disconnedted!!"));
    EXPECT_EQ(warn.lbl1->font().pixelSize(), 16);
    EXPECT_EQ(warn.lbl1->pos(), QPoint(24, 16));
    EXPECT_EQ(warn.btn1->text(), QStringLiteral("OK"));
    EXPECT_FALSE(warn.isModal()) << "the main window stays usable";
    warn.showCentred();
    ASSERT_TRUE(apptest::WaitFor([&] { return warn.isVisible(); }));
    warn.btn1->click();
    // The window is still read after OK, so closing it must only hide it; deleting it on close
    // would leave warn dangling.
    EXPECT_TRUE(apptest::WaitFor([&] { return !warn.isVisible(); }));
}

TEST(Delay, ZeroProcessesPendingEventsOnce) {
    Window w;
    int ran = 0;
    // A queued call is only posted, so ran stays 0 until Delay lets the event loop work. This
    // shows that a delay of 0 still processes what is pending instead of returning at once.
    QMetaObject::invokeMethod(
        w.form.get(), [&] { ++ran; }, Qt::QueuedConnection);
    w->Delay(0);
    EXPECT_EQ(ran, 1);
}

TEST(Delay, WaitsAtLeastTheTimeWhileTimersRun) {
    Window w;
    bool timerRan = false;
    QTimer::singleShot(5, w.form.get(), [&] { timerRan = true; });
    QElapsedTimer t;
    t.start();
    // The 5 ms timer falls due well inside the 40 ms, so a Delay that merely slept would pass the
    // time check but leave timerRan false.
    w->Delay(40);
    EXPECT_GE(t.elapsed(), 40);
    EXPECT_TRUE(timerRan);
}

// Open and save dialogs draw on the same list of file answers, in the order of the calls. Requests
// are recorded even when no answer is left, hence three questions for two answers and three file
// dialogs for two entries.
TEST(Dialogs, ScriptedAnswersInOrder) {
    ScriptedDialogs d;
    d.yesNoAnswers = {true, false};
    d.fileAnswers = {QStringLiteral("/tmp/x.datdsp"), QString()};
    FileDialogSetup settings;
    settings.name = QStringLiteral("dlgOpen_onegrp");
    EXPECT_TRUE(d.yesNo(nullptr, QStringLiteral("q1")));
    EXPECT_FALSE(d.yesNo(nullptr, QStringLiteral("q2")));
    EXPECT_FALSE(d.yesNo(nullptr, QStringLiteral("q3"))) << "an empty script answers No";
    EXPECT_EQ(d.openFile(nullptr, settings), QStringLiteral("/tmp/x.datdsp"));
    // This call uses up the second entry, an empty name, which comes back as nullopt like a
    // cancelled dialog. The next openFile finds the list used up and gives the same result.
    EXPECT_EQ(d.saveFile(nullptr, settings), std::nullopt);
    EXPECT_EQ(d.openFile(nullptr, settings), std::nullopt);
    d.message(nullptr, QStringLiteral("No port or in use."));
    EXPECT_EQ(d.questions, (QStringList{"q1", "q2", "q3"}));
    EXPECT_EQ(d.messages, QStringList{"No port or in use."});
    EXPECT_EQ(d.fileDialogsAsked.size(), 3);
}

} // namespace
