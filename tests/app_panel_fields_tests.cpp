#include "session_access.h"
// The panel's fields as a whole: every scale value readable in its field, values from the
// device held to their scales, a refresh under a focused field, focus that only switches
// windows.
#include "editor_fixture.h"

#include "model/block_map.h"
#include "model/scales.h"
#include "model/value_text.h"
#include "protocol/frame.h"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionFrame>

using apptest::Editing;

namespace {

// The text is readable whole: with the cursor at its end (where Enter's selection leaves
// it) the field still shows it from the first character.
bool ShowsWhole(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->end(false);
    edit->grab(); // lays the text out as painting does
    const int mid = edit->height() / 2;
    return edit->cursorPositionAt(QPoint(1, mid)) == 0 &&
           edit->cursorPositionAt(QPoint(edit->width() - 2, mid)) == text.size();
}

// The text fits the room inside the field's frame and margins, where the program's own
// texts stand from their first character (after a refresh, Undo, an arrow key), with a
// pixel left for the cursor at its end.
bool FitsWhole(QLineEdit* edit, const QString& text) {
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    frame.rect = edit->rect();
    frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit);
    constexpr int kInnerMargin = 2; // a line edit's own, on either side of its text
    const QMargins m = edit->textMargins();
    const int room = contents.width() - m.left() - m.right() - 2 * kInnerMargin - 1;
    return edit->fontMetrics().horizontalAdvance(text) <= room;
}

template <std::size_t N> QStringList Texts(const std::array<double, N>& scale) {
    QStringList texts;
    for (double v : scale) {
        texts << QString::fromStdString(model::GeneralText(v));
        texts << QString::fromStdString(model::FixedText(v));
    }
    return texts;
}

} // namespace

TEST_F(Editing, EveryScaleValueFitsItsField) {
    struct Case {
        QLineEdit* edit;
        QStringList texts;
    };
    const Case cases[] = {
        {w->edt_op3eq_freq[9], Texts(model::FreqScale)},
        {w->edt_op3eq_gain[0], Texts(model::GainScale)},
        {w->edt_op3eq_qval[4], Texts(model::QScale)},
        {w->edt_op3hpf_freq, Texts(model::FreqScale)},
        {w->edt_op3lpf_freq, Texts(model::FreqScale)},
    };
    for (const Case& c : cases) {
        ASSERT_LE(c.edit->width(), 60) << "the layout's sizes stay";
        for (const QString& t : c.texts) {
            EXPECT_TRUE(ShowsWhole(c.edit, t))
                << c.edit->objectName().toStdString() << " cuts " << t.toStdString();
            EXPECT_TRUE(FitsWhole(c.edit, t))
                << c.edit->objectName().toStdString() << " has no room for " << t.toStdString();
        }
    }
}

TEST_F(Editing, TextSetByTheProgramShowsFromItsFirstCharacter) {
    auto block = w->GroupImage.block(model::BandBlock(model::Main, 0));
    block[model::band::Freq] =
        static_cast<std::uint8_t>(model::FreqIndexOf(10000)); // the longest texts
    refill();
    QLineEdit* edit = w->edt_op3eq_freq[0];
    EXPECT_EQ(edit->cursorPosition(), 0);
    EXPECT_EQ(edit->text().left(2), QStringLiteral("10"));
    // Even a text too long for the field starts at its beginning when the program sets it.
    click(edit);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->cursorPosition(), 0);
}

TEST_F(Editing, IndicesFromTheDeviceAreHeldToTheirScales) {
    auto block = w->GroupImage.block(model::BandBlock(model::Low, 5));
    block[model::band::Freq] = 255;
    model::Set16(block, model::band::Gain, 65535);
    model::Set16(block, model::band::Q, 300);
    block[model::band::Type] = 9;
    auto filter = w->GroupImage.block(model::FilterBlock(model::Low));
    filter[model::filter::HpfFreq] = 250;
    filter[model::filter::HpfType] = 40;
    refill(model::Low);
    EXPECT_EQ(w->edt_op3eq_freq[5]->text(), QStringLiteral("21900.0"));
    EXPECT_EQ(w->edt_op3eq_gain[5]->text(), QStringLiteral("12.0"));
    EXPECT_EQ(w->edt_op3eq_qval[5]->text(),
              QString::fromStdString(model::GeneralText(model::QScale.back())));
    EXPECT_EQ(w->cbb_op3eq_type[5]->currentIndex(), -1);
    EXPECT_EQ(w->edt_op3hpf_freq->text(), QStringLiteral("21900.0"));
    EXPECT_EQ(w->cbb_op3hpf_type->currentIndex(), -1);

    // The wheel holds such a value to its bounds before it steps.
    click(w->edt_op3eq_gain[5]);
    EXPECT_TRUE(wheel(w->img_eqbackground, -120));
    EXPECT_EQ(model::Get16(block, model::band::Gain), 179);
    click(w->edt_op3eq_qval[5]);
    EXPECT_TRUE(wheel(w->img_eqbackground, 120));
    EXPECT_EQ(model::Get16(block, model::band::Q), 78);
}

TEST_F(Editing, ARefreshUnderAFocusedFieldMovesItToTheChannelShown) {
    refill(model::High);
    click(w->edt_op3eq_gain[2]);
    const int highBlock = model::BandBlock(model::High, 2);
    const int mainBlock = model::BandBlock(model::Main, 2);
    ASSERT_EQ(w->ActiveField.ActiveBlockNo, highBlock);

    // The device's group arrives: the panel shows Main.
    model::GroupImage device = w->GroupImage;
    std::vector<std::uint8_t> payload(device.bytes.begin(), device.bytes.end());
    apptest::Deliver(*w.form, apptest::Reply(protocol::CmdGroup, payload));
    ASSERT_EQ(w->CurrentChannel, model::Main);
    ASSERT_TRUE(w->edt_op3eq_gain[2]->hasFocus());
    EXPECT_EQ(w->ActiveField.ActiveBlockNo, mainBlock);
    EXPECT_EQ(w->ActiveField.ActiveFieldName, QStringLiteral("edt_eq_gain"));

    session::TestAccess::pending(*w->Session).clearAll();
    QTest::keyClick(w->edt_op3eq_gain[2], Qt::Key_Up);
    wheel(w->img_eqbackground, 120);
    typeInto(w->edt_op3eq_gain[2], QStringLiteral("3"));
    EXPECT_EQ(w->GroupImage.valueOf(mainBlock, model::band::Gain), 135);
    EXPECT_EQ(w->GroupImage.block(highBlock).size(), 8u);
    EXPECT_TRUE(std::equal(device.block(highBlock).begin(), device.block(highBlock).end(),
                           w->GroupImage.block(highBlock).begin()))
        << "High's band is left as the device has it";
    EXPECT_EQ(queued(), std::vector<int>{mainBlock});
}

TEST_F(Editing, SwitchingWindowsNeverCommitsAHalfTypedValue) {
    const int blockNo = model::BandBlock(model::Main, 7);
    QLineEdit* edit = w->edt_op3eq_freq[7];
    click(edit);
    const std::uint8_t before = w->GroupImage.byteOf(blockNo, model::band::Freq);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("5000"));

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QApplication::setActiveWindow(w.form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    ASSERT_TRUE(edit->hasFocus());

    EXPECT_EQ(edit->text(), QStringLiteral("5000"));
    EXPECT_EQ(w->GroupImage.byteOf(blockNo, model::band::Freq), before);
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(w->WheelOpen) << "coming back is no new activation, and leaving no exit";
    EXPECT_EQ(w->ActiveField.ActiveFieldName, QStringLiteral("edt_eq_freq"));
    QTest::keyClick(edit, Qt::Key_Return);
    const int index = model::FreqIndexOf(5000);
    EXPECT_EQ(edit->text(), QString::fromStdString(model::GeneralText(
                                model::FreqScale[static_cast<std::size_t>(index)])));
    EXPECT_EQ(w->GroupImage.byteOf(blockNo, model::band::Freq), index);
    EXPECT_EQ(queued(), std::vector<int>{blockNo});
}

TEST_F(Editing, KeysOfAFieldThatIsNotTheActiveOneChangeNothing) {
    // During a drag the graph keeps the record; a gain edit the focus reaches meanwhile is
    // not active, and Enter there restores it instead of writing into the dragged value.
    const graph::HandlePoint h = w->Responses.HandlePoints[0][1];
    QTest::mousePress(w->img_eqbackground, Qt::LeftButton, {}, QPoint(h.x, h.y));
    ASSERT_TRUE(w->GraphDragging);
    QLineEdit* gain = w->edt_op3eq_gain[4];
    gain->setFocus(Qt::TabFocusReason);
    gain->setText(QStringLiteral("9"));
    QTest::keyClick(gain, Qt::Key_Return);
    QTest::keyClick(gain, Qt::Key_Up);
    EXPECT_EQ(gain->text(), QStringLiteral("0"));
    EXPECT_TRUE(queued().empty());
    QTest::mouseRelease(w->img_eqbackground, Qt::LeftButton, {}, QPoint(h.x, h.y));
}
