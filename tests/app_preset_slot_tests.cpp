// The device's preset slots without a device: the names reply, the name box, and what a
// load and a save put on the wire. The link counts as open without a port, so frames reach
// the recorder only.
#include "editor_fixture.h"
#include "session_access.h"
#include "window_fixture.h"

#include "model/block_map.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using apptest::Choose;
using apptest::Deliver;
using apptest::Hex;
using apptest::Reply;
using apptest::ShowActive;
using apptest::TypeInto;
using apptest::WaitFor;
using apptest::Window;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tests that wait for a timer build their window with this. Load's recall test takes a copy and
// sets the pump interval itself.
const Timing kFast = Timing{}.scaled(0.2);

// Fills a whole name field first and then lays the text over its start, so "Lumen1" with fill 0
// becomes six letters and 14 zeros. The copy checks no bounds: a text longer than kNameSize would
// write past the end.
Bytes NameBytes(std::string_view text, std::uint8_t fill) {
    Bytes b(model::kNameSize, fill);
    std::copy(text.begin(), text.end(), b.begin());
    return b;
}
// What a save stores and writes: the text, then blanks up to 20 bytes.
Bytes Padded(std::string_view text) {
    return NameBytes(text, ' ');
}

// A names reply's payload: group n's bytes at 20(n - 1), zeros where none are given.
Bytes NamesPayload(const std::vector<std::pair<int, Bytes>>& groups) {
    // Groups count from 1, so group 3 starts at byte 40. A group number of 0, or one past the last
    // name, would write outside the buffer.
    Bytes p(protocol::kNamesPayload, 0);
    for (const auto& [g, bytes] : groups)
        std::copy(bytes.begin(), bytes.end(), p.begin() + (g - 1) * model::kNameSize);
    return p;
}

// Returns a copy of the raw bytes kept for a group, not the text shown in the lists. A test can
// therefore tell zero fill from blank fill.
Bytes Stored(const TForm1& w, int group) {
    const auto n = w.PresetNames.name(group);
    return {n.begin(), n.end()};
}

std::string Blanks(std::size_t n) {
    // The parentheses matter: with braces the two values would be taken as a list of characters,
    // not as a count and a fill.
    return std::string(n, ' ');
}

// The link counts as open, the writes are released as after the first read-back; the pump
// and the watchdog rest until a test starts them.
// The link counts as open, and the unit's device-wide data as read by its read chain.
void PretendConnected(Window& w) {
    apptest::OpenWithoutPort(*w.form);
    w->Session->storeUnitData(0, model::SystemData{});
    // A save is refused while this flag is set, as RefusedWhileItCannotGoOut checks.
    w->WritesHeld = false;
}

// Searches from the newest frame back and gives null if none carries the command, which is what
// the WaitFor conditions test. The result points at the recorder's own entry, not at a copy, so
// callers use it at once.
const std::vector<std::uint8_t>* LastWith(const Window& w, int command) {
    for (auto it = w.sent.rbegin(); it != w.sent.rend(); ++it)
        if (it->bytes[protocol::kOffCommand] == command)
            return &it->bytes;
    return nullptr;
}

// ---- the names reply ------------------------------------------------------------------

struct ShownName {
    int group;
    Bytes bytes;
    std::string item; // text of load list item group - 1
};

TEST(NamesReply, FillsTheLoadListAndStoresAllTwenty) {
    Window w;
    apptest::OpenWithoutPort(*w.form);
    // One bad byte costs the whole name: 0x01, 0x80 and 255 each leave the item with its label
    // alone. 0x7F is still shown, and zeros turn into blanks, so "Lumen1" is followed by 14 of
    // them. The stored bytes are compared separately, because they must not go through this
    // conversion.
    const ShownName shown[] = {
        {1, NameBytes("Lumen1", 0), "Usr0:Lumen1" + Blanks(14)},
        {2, Bytes(model::kNameSize, 255), "Usr1:"},
        {3, NameBytes("Twenty characters!!!", 0), "Usr2:Twenty characters!!!"},
        {4, NameBytes("Tab\x01", ' '), "Usr3:"},
        {5, NameBytes("Del\x7f", 0), "Pre4:Del\x7f" + Blanks(16)},
        {6, NameBytes("High\x80", ' '), "Pre5:"},
        {8, NameBytes("", 0), "Pre7:" + Blanks(20)},
    };
    std::vector<std::pair<int, Bytes>> groups;
    for (const ShownName& s : shown)
        groups.emplace_back(s.group, s.bytes);
    // Groups 9 and 20 lie beyond the slots the lists show. Their names must reach the store
    // without turning up in either list.
    groups.emplace_back(9, NameBytes("Ninth", ' '));
    groups.emplace_back(20, NameBytes("Twentieth", 0));

    Deliver(*w.form, Reply(protocol::CmdPresetNames, NamesPayload(groups)));

    for (const ShownName& s : shown) {
        SCOPED_TRACE(s.group);
        EXPECT_EQ(w->cbb_load2dev->itemText(s.group - 1).toStdString(), s.item);
        EXPECT_EQ(Stored(*w.form, s.group), s.bytes) << "kept as received";
    }
    EXPECT_EQ(Stored(*w.form, 9), NameBytes("Ninth", ' '));
    EXPECT_EQ(Stored(*w.form, 20), NameBytes("Twentieth", 0));
    // The reply must neither lengthen a list nor let a name from a group without a slot slip into
    // one. Both lists are searched in full, since a wrong offset could put such a name in any
    // item.
    for (QComboBox* list : {w->cbb_load2dev, w->cbb_save2dev}) {
        EXPECT_EQ(list->count(), model::kShownSlotCount);
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_FALSE(list->itemText(i).contains(QStringLiteral("Ninth")));
            EXPECT_FALSE(list->itemText(i).contains(QStringLiteral("Twentieth")));
        }
    }
    EXPECT_EQ(w->cbb_save2dev->itemText(5), QStringLiteral("Pre5:")) << "design texts stay";
    EXPECT_EQ(w->Session->receiveBuffered(), 0u);
    // The read chain goes on with the system data.
    ASSERT_EQ(w.sent.size(), 1u);
    EXPECT_EQ(Hex(w.sent[0].bytes), "A5 A5 A5 00 A2 00 22 00 00 00 80 AA");

    // A reply one byte short changes nothing and ends the chain.
    Deliver(*w.form, Reply(protocol::CmdPresetNames,
                           Bytes(protocol::kNamesPayload - 1, static_cast<std::uint8_t>('X'))));
    // The short payload is all X, so an X here or in the store would show that part of it had been
    // taken.
    EXPECT_EQ(w->cbb_load2dev->itemText(0).toStdString(), "Usr0:Lumen1" + Blanks(14));
    EXPECT_EQ(Stored(*w.form, 1), NameBytes("Lumen1", 0));
    EXPECT_EQ(w.sent.size(), 1u);
}

// ---- the name box -----------------------------------------------------------------------

const QString kTwenty = QStringLiteral("Twenty characters!!!");

// Each test gets a new window, shown and active for the key events, with the link counted as open.
// The pump is not started here, so a save stays visible in pending().
class NameBox : public testing::Test {
protected:
    Window w{kFast};
    QLineEdit* box = nullptr;

    void SetUp() override {
        // A fatal failure here leaves SetUp before box is set. gtest then skips the test body, so
        // no test uses the null pointer.
        ASSERT_TRUE(ShowActive(w.form.get()));
        PretendConnected(w);
        box = w->edt_save2dev;
    }
    // Names of 20 bytes as the device keeps them: zero-filled, invalid, all characters used.
    void deliverNames() {
        // A slot is its group less one, so the tests find "Lumen1" at slot 0, the invalid name at
        // slot 1 and the name of 20 characters at slot 2.
        Deliver(*w.form, Reply(protocol::CmdPresetNames,
                               NamesPayload({{1, NameBytes("Lumen1", 0)},
                                             {2, Bytes(model::kNameSize, 255)},
                                             {3, NameBytes(kTwenty.toStdString(), ' ')}})));
    }
    // The slot chosen in the save list by the user, even if it was selected already.
    void takeOver(int slot) {
        // Goes by way of another slot: takeOver(0) passes through 1 and takeOver(2) through 0. The
        // second choice is thus a change of selection in either case.
        Choose(w->cbb_save2dev, slot == 0 ? 1 : 0);
        Choose(w->cbb_save2dev, slot);
    }
};

// Typing is filtered key by key: a refused character is skipped and those after it still count, so
// A, e acute, section sign, B leaves "AB". A paste is treated differently, as the next test shows.
TEST_F(NameBox, TypingTakesPrintableAsciiUpToNineteen) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"), QStringLiteral("ABCDEFGHIJKLMNOPQRS")},
        {QStringLiteral(" a Z~!0"), QStringLiteral(" a Z~!0")},
        {QStringLiteral("A\u00e9\u00a7B"), QStringLiteral("AB")},
    };
    for (const auto& [typed, kept] : cases) {
        SCOPED_TRACE(typed.toStdString());
        // Empties the box between cases. With false as the last argument no save follows; the Save
        // tests leave it out and do get a save from the same helper. The check of pending() after
        // the loop depends on this.
        TypeInto(box, QString(), false);
        // Characters beyond ASCII come as the keyboard layout reports them: no key code.
        for (QChar c : typed) {
            if (c.unicode() < 128)
                QTest::keyClick(box, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        EXPECT_EQ(box->text(), kept);
    }
    EXPECT_FALSE(w->Session->pending().any()) << "typing alone saves nothing";
}

// A paste is taken whole or not at all. Nine letters after ten make 19 and are kept, while ten
// after ten would make 20 and leave the box with its first ten. Nothing is cut to fit and no bad
// character is filtered out.
TEST_F(NameBox, APasteIsHeldToWhatTypingMayEnter) {
    deliverNames();
    // The zero fill of the stored name reaches the box as blanks, 6 + 14 = 20 characters. That is
    // one more than typing may produce, so a name taken from a slot can be longer than the limit
    // on input.
    const QString lumen = QStringLiteral("Lumen1") + QString(14, QLatin1Char(' '));
    struct Case {
        const char* name;
        int slot;       // >= 0: the box holds that slot's name, chosen from the list
        QString before; // else the box holds this
        int from;       // the selection the paste replaces; -1: all of the text
        int length;
        QString pasted;
        QString after;
    };
    // The cases on a chosen name start from a box that already holds 20 characters. Replacing all
    // of them with "Lumen 7" is accepted, but "XY" over the last one would make 21 and is refused,
    // which must bring back the replaced character too.
    const Case cases[] = {
        {"into the empty box", -1, {}, 0, 0, QStringLiteral("Lumen 7"), QStringLiteral("Lumen 7")},
        {"up to 19", -1, QStringLiteral("ABCDEFGHIJ"), 10, 0, QStringLiteral("KLMNOPQRS"),
         QStringLiteral("ABCDEFGHIJKLMNOPQRS")},
        {"making 20", -1, QStringLiteral("ABCDEFGHIJ"), 10, 0, QStringLiteral("KLMNOPQRST"),
         QStringLiteral("ABCDEFGHIJ")},
        {"25 at once", -1, {}, 0, 0, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"), {}},
        {"a control character", -1, QStringLiteral("ABC"), 3, 0, QStringLiteral("X\x01Y"),
         QStringLiteral("ABC")},
        {"a tab", -1, QStringLiteral("ABC"), 3, 0, QStringLiteral("X\tY"), QStringLiteral("ABC")},
        {"beyond ASCII", -1, QStringLiteral("ABC"), 3, 0, QStringLiteral("\u00e9"),
         QStringLiteral("ABC")},
        {"a new name over the chosen one",
         0,
         {},
         -1,
         0,
         QStringLiteral("Lumen 7"),
         QStringLiteral("Lumen 7")},
        {"a control character over the chosen name", 0, {}, -1, 0, QStringLiteral("X\x01Y"), lumen},
        {"two over the last of 20", 2, {}, 19, 1, QStringLiteral("XY"), kTwenty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.slot >= 0) {
            // The name has to come in as a user's choice, because a selection made from code
            // leaves the box as it is.
            takeOver(c.slot);
        } else {
            box->setText(c.before);
        }
        box->setFocus();
        if (c.from < 0)
            box->selectAll();
        else
            box->setSelection(c.from, c.length);
        QApplication::clipboard()->setText(c.pasted);
        // Sends the text through the box's own paste key, with the selection set above as the part
        // to be replaced.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text().toStdString(), c.after.toStdString());
    }
}

TEST_F(NameBox, ChoosingASlotTakesOverItsName) {
    const QString& twenty = kTwenty;
    deliverNames();
    // Slot 1 comes after slot 2 on purpose: its invalid name has to empty a box that still holds
    // 20 characters. In a box that was empty before, the check would tell nothing.
    const std::pair<int, QString> chosen[] = {
        {2, twenty},
        {1, QString()},
        {0, QStringLiteral("Lumen1") + QString(14, QLatin1Char(' '))},
    };
    for (const auto& [slot, text] : chosen) {
        SCOPED_TRACE(slot);
        Choose(w->cbb_save2dev, slot);
        EXPECT_EQ(box->text(), text);
    }
    box->setText(QStringLiteral("Mine"));
    // In Qt, setCurrentIndex emits currentIndexChanged but not activated, which is kept for the
    // user's choices.
    w->cbb_save2dev->setCurrentIndex(2);
    EXPECT_EQ(box->text(), QStringLiteral("Mine")) << "a selection from code leaves the box";

    // A device's name of 20 characters is kept whole, and typing cannot lengthen it.
    takeOver(2);
    ASSERT_EQ(box->text(), twenty);
    box->setFocus();
    // Moves the cursor to the end without selecting. With a selection the key would replace text
    // instead of trying to add a 21st character.
    box->end(false);
    QTest::keyClick(box, Qt::Key_X);
    EXPECT_EQ(box->text(), twenty);
    QTest::keyClick(box, Qt::Key_Return);
    // Return saves. Slot 2 is group 3, and a name of 20 characters fills the field, so Padded adds
    // no blanks and nothing may be cut to the 19 that typing allows.
    EXPECT_EQ(Stored(*w.form, 3), Padded(twenty.toStdString()));
    EXPECT_EQ(w->cbb_load2dev->itemText(2), QStringLiteral("Usr2:") + twenty);
    // With the pump at rest the name write is only queued, so its bit can still be seen here.
    EXPECT_TRUE(w->Session->pending().test(model::kPresetNameUnit));
}

// ---- save -----------------------------------------------------------------------------

// The name write as sent: index the group, sub-index 0, 20 bytes of payload.
void ExpectNameWrite(const std::vector<std::uint8_t>& f, int group, const Bytes& name) {
    // An assertion in a helper leaves only the helper. It has to come first, because the checks
    // below index into the frame and would read past the end of a shorter one.
    ASSERT_EQ(f.size(), protocol::kFrameOverhead + protocol::kNamePayload);
    EXPECT_EQ(f[protocol::kOffKind], protocol::kKindWrite);
    EXPECT_EQ(f[protocol::kOffIndex], group);
    EXPECT_EQ(f[protocol::kOffSubIndex], 0);
    EXPECT_EQ(protocol::DeclaredLength(f), protocol::kNamePayload);
    // The last two bytes close the frame and are not part of the name.
    EXPECT_EQ(Bytes(f.begin() + protocol::kOffPayload, f.end() - 2), name);
}

// Follows one save from the keys to the wire. The trimmed text must agree in the frame, the box
// and the load list, and the saved slot becomes the current group and the load list's selection.
TEST(Save, TheNameWriteCarriesTheTrimmedName) {
    struct Case {
        QString typed;
        int slot;
        std::string name; // what the box and the load list show after the save
    };
    // An empty name is a valid save and goes out as 20 blanks. " Ab " loses its blanks at both
    // ends and is then filled up again, to "Ab" and 18 blanks, on the wire only.
    const Case cases[] = {
        {QStringLiteral("Lumen6"), 5, "Lumen6"},
        {QString(), 5, ""},
        {QStringLiteral(" Ab "), 2, "Ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Window w(kFast);
        ASSERT_TRUE(ShowActive(w.form.get()));
        PretendConnected(w);
        // PretendConnected leaves the pump at rest. Without this start the name would stay queued
        // and the wait below would run out.
        session::TestAccess::timer(*w->Session, "tmr_pulseframe")->start();
        Choose(w->cbb_save2dev, c.slot);
        // The only trigger of the save in this test: the button is never clicked.
        TypeInto(w->edt_save2dev, c.typed);
        ASSERT_TRUE(WaitFor([&] { return LastWith(w, protocol::CmdPresetName) != nullptr; }));
        ExpectNameWrite(*LastWith(w, protocol::CmdPresetName), c.slot + 1, Padded(c.name));
        EXPECT_EQ(w->SystemData().bytes[model::SystemData::kCurrentGroup], c.slot + 1);
        EXPECT_EQ(w->edt_save2dev->text().toStdString(), c.name);
        const std::string label(model::SlotLabels[static_cast<std::size_t>(c.slot)]);
        EXPECT_EQ(w->cbb_load2dev->itemText(c.slot).toStdString(), label + ":" + c.name);
        EXPECT_EQ(w->cbb_load2dev->currentIndex(), c.slot);
    }
}

TEST(Save, PendingBlocksGoOutBeforeTheNameWrite) {
    Window w(kFast);
    PretendConnected(w);
    // Queued from the highest block down, so a pump that sent in order of arrival would give Low,
    // Mid, Main and fail the comparison.
    for (int block : {57, 40, 2})
        w->Session->queueEdit(block);
    w->edt_save2dev->setText(QStringLiteral("Order"));
    // Clicked before the pump starts, so all three blocks and the name are waiting when the first
    // tick comes.
    w->btn_save2dev->click();
    session::TestAccess::timer(*w->Session, "tmr_pulseframe")->start();
    ASSERT_TRUE(WaitFor([&] { return LastWith(w, protocol::CmdPresetName) != nullptr; }));
    // Main block 2, Mid block 40, Low block 57, one per tick, then the name (the meters
    // follow it).
    std::vector<int> sent = w.commands();
    // The min keeps resize from growing the list: with fewer than four frames it would add zeros
    // that look like commands.
    sent.resize(std::min<std::size_t>(sent.size(), 4));
    EXPECT_EQ(sent, (std::vector<int>{protocol::CmdMainBlock, protocol::CmdMidBlock,
                                      protocol::CmdLowBlock, protocol::CmdPresetName}));
}

// What is queued after Save waits until the name is out; what was queued before goes out as
// it was when Save was pressed, and an edit of it after the save follows the name.
TEST(Save, EditsAfterASaveWaitForItsNameWrite) {
    Window w(kFast);
    PretendConnected(w);
    // The gain byte marks the version of the block: 11 is its state when Save is pressed, 22 the
    // edit made afterwards.
    w->GroupImage.setByte(2, model::band::Gain, 11);
    w->Session->queueEdit(2);
    w->edt_save2dev->setText(QStringLiteral("Order"));
    w->btn_save2dev->click();
    w->GroupImage.setByte(2, model::band::Gain, 22); // the same block, edited again
    w->Session->queueEdit(2);
    w->Session->queueEdit(40);
    session::TestAccess::timer(*w->Session, "tmr_pulseframe")->start();
    // Block 40 is the last write expected, so the whole sequence has been recorded once it
    // appears.
    ASSERT_TRUE(WaitFor([&] { return LastWith(w, protocol::CmdMidBlock) != nullptr; }));
    std::vector<std::pair<int, int>> order; // command and the gain byte of block writes
    for (const auto& f : w.sent) {
        const int command = f.bytes[protocol::kOffCommand];
        if (command == protocol::CmdMeter)
            continue;
        order.emplace_back(command, command == protocol::CmdMainBlock
                                        ? f.bytes[protocol::kOffPayload + model::band::Gain]
                                        : -1);
    }
    // A pump that read the image only at the moment of sending would put 22 into both writes of
    // block 2. The 11 shows that the save kept the block as it was.
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{protocol::CmdMainBlock, 11},
                                                       {protocol::CmdPresetName, -1},
                                                       {protocol::CmdMainBlock, 22},
                                                       {protocol::CmdMidBlock, -1}}));
}

// A save refused for a reason, and the same save once the reason is gone.
TEST(Save, RefusedWhileItCannotGoOut) {
    struct Case {
        const char* name;
        std::function<void(Window&)> hold;
        std::function<void(Window&)> release;
    };
    // Makes the device report a current group. Group 12 has no slot and so leaves the lists
    // without a selection, while group 3 selects slot 2.
    const auto group = [](Window& w, int current) {
        Bytes system(protocol::kSystemDataPayload, 0);
        system[model::SystemData::kCurrentGroup] = static_cast<std::uint8_t>(current);
        Deliver(*w.form, Reply(protocol::CmdSystemData, system));
    };
    const Case cases[] = {
        {"link closed", [](Window& w) { w->Session->closeLink(); },
         [](Window& w) { apptest::OpenWithoutPort(*w.form); }},
        {"writes held until the first read-back", [](Window& w) { w->WritesHeld = true; },
         [](Window& w) { Deliver(*w.form, Reply(protocol::CmdGroup, Bytes(640, 0))); }},
        {"a preset load awaits its group",
         [](Window& w) {
             // The group request leaves only after a wait, so the case goes on once it has been
             // recorded. The release then answers for group 1, the one asked for.
             w->btn_load2dev->click();
             ASSERT_TRUE(WaitFor([&] { return LastWith(w, protocol::CmdGroup) != nullptr; }));
         },
         [](Window& w) { Deliver(*w.form, Reply(protocol::CmdGroup, Bytes(640, 0), 1)); }},
        {"no slot: the current group is 12", [&](Window& w) { group(w, 12); },
         [&](Window& w) { group(w, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(kFast);
        PretendConnected(w);
        c.hold(w);
        // Read after the hold, because a hold may itself move the current group, as the reply with
        // 12 does. Only a change made by the refused save counts.
        const auto current = w->SystemData().bytes[model::SystemData::kCurrentGroup];
        const QStringList items = [&] {
            QStringList l;
            for (int i = 0; i < w->cbb_load2dev->count(); ++i)
                l << w->cbb_load2dev->itemText(i);
            return l;
        }();
        // The leading blank tells the two outcomes apart: a save that is taken trims the box to
        // "Ab", a refused one leaves " Ab".
        w->edt_save2dev->setText(QStringLiteral(" Ab"));
        w->btn_save2dev->click();
        EXPECT_FALSE(w->Session->pending().test(model::kPresetNameUnit));
        EXPECT_EQ(w->SystemData().bytes[model::SystemData::kCurrentGroup], current);
        for (int g = 1; g <= model::kShownSlotCount; ++g)
            EXPECT_EQ(Stored(*w.form, g), Bytes(model::kNameSize, 0)) << g;
        EXPECT_EQ(w->edt_save2dev->text(), QStringLiteral(" Ab"));
        for (int i = 0; i < items.size(); ++i)
            EXPECT_EQ(w->cbb_load2dev->itemText(i), items[i]);

        c.release(w);
        w->btn_save2dev->click();
        // Checked straight after the click, with no wait in between, so a pump started by a group
        // reply gets no tick to send the name first.
        EXPECT_TRUE(w->Session->pending().test(model::kPresetNameUnit));
        EXPECT_EQ(w->edt_save2dev->text(), QStringLiteral("Ab"));
    }
}

// ---- load -----------------------------------------------------------------------------

TEST(Load, RecallsTheSlotWithThePumpResting) {
    Timing t = kFast;
    t.pacing.pump = 5; // a pump left running would send during the wait before the request
    Window w(t);
    PretendConnected(w);
    session::TestAccess::timer(*w->Session, "tmr_pulseframe")->start();
    session::TestAccess::timer(*w->Session, "tmr_disconnect")->start();
    w->cbb_load2dev->setCurrentIndex(3); // "Usr3:"
    // Counts the frames before the click, so that the first one after it can be checked as the
    // request itself.
    const std::size_t from = w.sent.size();
    w->btn_load2dev->click();

    ASSERT_TRUE(WaitFor([&] { return w.sent.size() > from; }));
    // Exactly one frame: a tick of the pump during the wait would have added another.
    ASSERT_EQ(w.sent.size(), from + 1);
    EXPECT_EQ(Hex(w.sent.back().bytes), "A5 A5 A5 00 A2 04 28 00 00 00 8E AA");
    // List index 3 is group 4. It becomes the current group when the request goes out, before the
    // device has answered.
    EXPECT_EQ(w->SystemData().bytes[model::SystemData::kCurrentGroup], 4);
    EXPECT_FALSE(w->Session->pumpRunning());
    EXPECT_TRUE(w->Session->watchdogRunning()) << "the reply is awaited under the watchdog";
    EXPECT_FALSE(w->rzgrpbx_data_tx_bar->isHidden());
    EXPECT_TRUE(w->Session->busy());

    // The answer carries the index asked for. It restarts the pump, hides the transfer bar and
    // ends the busy state.
    Deliver(*w.form, Reply(protocol::CmdGroup, Bytes(640, 0), 4));
    EXPECT_TRUE(w->Session->pumpRunning());
    EXPECT_TRUE(w->Session->watchdogRunning());
    EXPECT_TRUE(w->rzgrpbx_data_tx_bar->isHidden());
    EXPECT_FALSE(w->Session->busy());
}

TEST(Load, DoesNothingWhenItCannot) {
    struct Case {
        const char* name;
        std::function<void(Window&)> prepare;
    };
    const Case cases[] = {
        {"link closed", [](Window& w) { w->Session->closeLink(); }},
        {"no slot: the current group is 9",
         [](Window& w) {
             Bytes system(protocol::kSystemDataPayload, 0);
             system[model::SystemData::kCurrentGroup] = 9;
             Deliver(*w.form, Reply(protocol::CmdSystemData, system));
             // Group 9 has no slot, so both lists must be without a selection; otherwise the click
             // below would have something to load.
             ASSERT_EQ(w->cbb_load2dev->currentIndex(), -1);
             ASSERT_EQ(w->cbb_save2dev->currentIndex(), -1);
         }},
        {"another load runs", [](Window& w) { w->btn_load2dev->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(kFast);
        PretendConnected(w);
        c.prepare(w);
        // Busy is true already in the case where another load runs and must stay so. The refused
        // click may neither set nor clear it.
        const bool busy = w->Session->busy();
        const auto current = w->SystemData().bytes[model::SystemData::kCurrentGroup];
        session::TestAccess::timer(*w->Session, "tmr_pulseframe")->start();
        const std::size_t from = w.sent.size();
        // Choosing slot 2 here would give the case without a slot a valid one, so it is left at
        // -1. In the others a load that got through would show up as current group 3.
        if (w->cbb_load2dev->currentIndex() >= 0)
            w->cbb_load2dev->setCurrentIndex(2);
        w->btn_load2dev->click();
        EXPECT_EQ(w.sent.size(), from);
        EXPECT_EQ(w->SystemData().bytes[model::SystemData::kCurrentGroup], current);
        EXPECT_EQ(w->Session->busy(), busy);
        // A load that is accepted stops the pump, so finding it still running shows that the click
        // was turned away early.
        EXPECT_TRUE(w->Session->pumpRunning()) << "the pump was left alone";
    }
}

TEST(Load, AReplyThatNeverComesEndsInTheWarning) {
    Window w(kFast);
    PretendConnected(w);
    // Puts the window into its connected look first, because the test ends by checking that the
    // button reads "Connect".
    w->ShowLinkState(true);
    // The watchdog is what ends the wait. It rests after PretendConnected, so without this start
    // the warning would not come.
    session::TestAccess::timer(*w->Session, "tmr_disconnect")->start();
    w->btn_load2dev->click();
    ASSERT_TRUE(WaitFor([&] { return LastWith(w, protocol::CmdGroup) != nullptr; }));
    ASSERT_EQ(LastWith(w, protocol::CmdGroup)->at(protocol::kOffIndex), 1);
    ASSERT_TRUE(WaitFor([&] { return w.warningShown(); }));
    EXPECT_FALSE(w->Session->link().LinkOpen);
    EXPECT_EQ(w->btn_connect->text(), QStringLiteral("Connect"));
    // A load given up must also clear the busy state, since a further load is refused while it is
    // set.
    EXPECT_FALSE(w->Session->busy());
    w->Form4->hide();
}

} // namespace
