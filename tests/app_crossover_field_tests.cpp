/*
 * These tests work the crossover fields as a user would, by typed text, arrow keys, wheel, type
 * list and focus, and then compare three things: the field's text, the byte in GroupImage and the
 * blocks queued. Where a test needs a starting value, it writes the bytes into the image first and
 * calls refill afterwards, so that the panel takes them up before any input. Every frequency byte
 * is an index into model::FreqScale, running from 0 to 243 here.
 */
#include "session_access.h"
// The high-pass and low-pass fields of the panel.
#include "editor_fixture.h"

#include "model/block_map.h"
#include "model/param_map.h"
#include "model/scales.h"
#include "model/value_text.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

using apptest::Editing;

TEST_F(Editing, CrossoverTypedFrequenciesEndOnTheScale) {
    struct Case {
        bool lowPass;
        int before;
        const char* typed;
        const char* shown;
        int index;
    };
    // Each bound is tried from inside the scale and from the bound itself: 25000 ends on index 243
    // from 200 and from 243, but only the first is a change. 1015 lands on the step shown as 1000,
    // index 136. Empty text restores the old value.
    const Case cases[] = {
        {false, 50, "10", "19.7", 0},       {false, 0, "10", "19.7", 0},
        {true, 200, "25000", "21900", 243}, {true, 243, "25000", "21900", 243},
        {false, 50, "", nullptr, 50},       {true, 100, "1015", "1000", 136},
    };
    const int blockNo = model::FilterBlock(model::Mid);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.lowPass ? " low-pass" : " high-pass"));
        const int offset = c.lowPass ? model::filter::LpfFreq : model::filter::HpfFreq;
        w->GroupImage.setByte(blockNo, offset, static_cast<std::uint8_t>(c.before));
        refill(model::Mid);
        // All cases share one window, so blocks queued by the case before would otherwise be
        // counted here.
        session::TestAccess::pending(*w->Session).clearAll();
        QLineEdit* edit = c.lowPass ? w->edt_op3lpf_freq : w->edt_op3hpf_freq;
        typeInto(edit, QString::fromLatin1(c.typed));
        // A null shown means the entry is rejected, and the text expected is that of the starting
        // step.
        const QString shown = c.shown ? QString::fromLatin1(c.shown)
                                      : QString::fromStdString(model::GeneralText(
                                            model::FreqScale[static_cast<std::size_t>(c.before)]));
        EXPECT_EQ(edit->text(), shown);
        EXPECT_EQ(w->GroupImage.byteOf(blockNo, offset), c.index);
        EXPECT_EQ(queued(), c.index == c.before ? std::vector<int>{} : std::vector<int>{blockNo});
        EXPECT_TRUE(edit->selectedText().isEmpty()) << "Enter leaves the text unselected";
    }
}

TEST_F(Editing, CrossoverArrowsAndWheelStepTheirOwnFilter) {
    const int blockNo = model::FilterBlock(model::High);
    // The block is a view into the image, so later reads see what the controls have stored.
    auto block = w->GroupImage.block(blockNo);
    // Each filter starts at the bound its first key pushes against: Up at 243, Down at 0.
    block[model::filter::HpfFreq] = 243;
    block[model::filter::LpfFreq] = 0;
    refill(model::High);
    click(w->edt_op3hpf_freq);
    QTest::keyClick(w->edt_op3hpf_freq, Qt::Key_Up);
    click(w->edt_op3lpf_freq);
    QTest::keyClick(w->edt_op3lpf_freq, Qt::Key_Down);
    EXPECT_TRUE(queued().empty()) << "nothing moves at the bounds";

    // The low-pass still has the focus, so this goes from 0 to 1.
    QTest::keyClick(w->edt_op3lpf_freq, Qt::Key_Up);
    EXPECT_EQ(block[model::filter::LpfFreq], 1);
    EXPECT_EQ(w->edt_op3lpf_freq->text(),
              QString::fromStdString(model::GeneralText(model::FreqScale[1])));
    EXPECT_EQ(w->WheelMax, 243);
    // One notch is 120; turned over the graph, it steps the field clicked last, from 1 to 2.
    EXPECT_TRUE(wheel(w->img_eqbackground, 120));
    EXPECT_EQ(block[model::filter::LpfFreq], 2);
    EXPECT_EQ(block[model::filter::HpfFreq], 243);
    EXPECT_EQ(w->edt_op3lpf_freq->text(),
              QString::fromStdString(model::GeneralText(model::FreqScale[2])));
    // Two steps in the same block leave a single entry.
    EXPECT_EQ(queued(), std::vector<int>{blockNo});
    // The high-pass may sit above the low-pass; nothing checks their order.
    EXPECT_GT(block[model::filter::HpfFreq], block[model::filter::LpfFreq]);
}

TEST_F(Editing, CrossoverTypeListStoresTheByteAfterTheFrequency) {
    const int blockNo = model::FilterBlock(model::Mid);
    auto block = w->GroupImage.block(blockNo);
    // The low-pass bytes hold distinct values so that a store at the wrong offset shows.
    block[model::filter::LpfFreq] = 201;
    block[model::filter::LpfType] = 10;
    refill(model::Mid);
    click(w->edt_op3hpf_freq);
    QComboBox* list = w->cbb_op3hpf_type;
    click(list);
    list->view()->setCurrentIndex(list->model()->index(7, 0)); // "24db-LR"
    // Setting the index only moves the highlight; Return makes the choice.
    QTest::keyClick(list->view(), Qt::Key_Return);
    EXPECT_EQ(block[model::filter::HpfType], 7);
    EXPECT_EQ(block[model::filter::LpfFreq], 201);
    EXPECT_EQ(block[model::filter::LpfType], 10);
    EXPECT_EQ(queued(), std::vector<int>{blockNo});
    // The list leaves the active field alone: it is still the high-pass frequency.
    EXPECT_EQ(w->ActiveField.ActiveControl, w->edt_op3hpf_freq);
    const model::ChannelField hpfFreq{&model::Param(model::Place::Filter, "hpf.freq"), model::Mid};
    EXPECT_EQ(w->ActiveField.ActiveValue.field(), hpfFreq);
}

TEST_F(Editing, CrossoverFocusNeitherHidesThePopupsNorSelects) {
    click(w->btn_op_gain[0]);
    ASSERT_TRUE(w->grpbx_gain->isVisible());
    // (Tab selects the text by the platform's own rule; the field itself selects nothing.)
    w->edt_op3hpf_freq->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(w->grpbx_gain->isVisible());
    EXPECT_TRUE(w->edt_op3hpf_freq->selectedText().isEmpty());
    // Focus without a click is enough to make the field the active one.
    EXPECT_EQ(w->ActiveField.ActiveFieldName, QStringLiteral("edt_hpf_freq"));
    EXPECT_EQ(w->ActiveField.ActiveBlockNo, model::FilterBlock(model::Main));
    // A click into it hides them and selects the text.
    click(w->edt_op3hpf_freq);
    EXPECT_FALSE(w->grpbx_gain->isVisible());
    EXPECT_EQ(w->edt_op3hpf_freq->selectedText(), w->edt_op3hpf_freq->text());
}
