/*
 * Sends mouse events to the graph label and checks the drag through the group image, the edits'
 * texts, the queue of changed blocks and the active-field and wheel state. A press near a handle
 * grabs its band and focuses the frequency edit without changing a value. Moves then write that
 * band's frequency and gain indices and queue its block, and the release hands focus and wheel to
 * the band's Q edit. The remaining tests end a drag by other means or disturb it midway. Tests
 * that judge the queue after earlier edits clear it first.
 */
#include "session_access.h"
// Dragging a band's handle on the graph, and what the release leaves active.
#include "editor_fixture.h"

#include "graph/geometry.h"
#include "model/block_map.h"
#include "model/scales.h"
#include "model/value_text.h"

#include <QLabel>
#include <QMouseEvent>

using apptest::Editing;

namespace {

class Drag : public Editing {
protected:
    QLabel* graph() { return w->img_eqbackground; }
    // Returns a copy, so a point taken before a drag keeps the old position; call again after a
    // move or refill() to see the new one.
    graph::HandlePoint handle(int band, int channel = 0) {
        return w->Responses
            .HandlePoints[static_cast<std::size_t>(channel)][static_cast<std::size_t>(band)];
    }
    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(graph(), button, {}, at);
    }
    // A move as the grabbing widget gets it, with the buttons still held.
    void move(QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
        // A move names no button of its own; the held buttons go in the separate state argument,
        // which is how a test can show a button that came up unseen. sendEvent delivers before it
        // returns, so checks may follow directly.
        QMouseEvent e(QEvent::MouseMove, at, graph()->mapToGlobal(at), Qt::NoButton, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(graph(), &e);
    }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(graph(), button, {}, at);
    }
    // The block refers to the image's own bytes: tests write through it, then call refill() so
    // that the panel and handles follow.
    model::ParamBlock band(int b, int channel = 0) {
        return w->GroupImage.block(model::BandBlock(channel, b));
    }
    int gainIndex(int b, int channel = 0) {
        return model::Get16(band(b, channel), model::band::Gain);
    }
};

QString General(double v) {
    return QString::fromStdString(model::GeneralText(v));
}

} // namespace

TEST_F(Drag, TheFirstMoveTakesTheValuesUnderThePointer) {
    const graph::HandlePoint h = handle(2);
    ASSERT_EQ(h.y, 86);
    const int freq = band(2)[model::band::Freq];
    // Pressed five pixels below the handle, so a drag that kept this offset would give a different
    // gain from one that reads the pointer's position.
    press({h.x, 91});
    EXPECT_TRUE(w->GraphDragging);
    EXPECT_FALSE(w->WheelOpen);
    EXPECT_EQ(w->ActiveField.ActiveBand, 2);
    EXPECT_EQ(w->ActiveField.ActiveControl, w->edt_op3eq_freq[2]);
    EXPECT_TRUE(w->edt_op3eq_freq[2]->hasFocus());
    EXPECT_TRUE(queued().empty()) << "a press alone changes nothing";

    move({h.x, 92});
    EXPECT_EQ(band(2)[model::band::Freq], freq);
    // The pointer is now six pixels below the handle but moved only one since the press; -1.2
    // belongs to the full six, so the value comes from where the pointer is.
    EXPECT_EQ(model::GainScale[static_cast<std::size_t>(gainIndex(2))], -1.2);
    EXPECT_EQ(w->edt_op3eq_gain[2]->text(), QStringLiteral("-1.2"));
    EXPECT_EQ(queued(), std::vector<int>{model::BandBlock(model::Main, 2)});
    EXPECT_EQ(handle(2).y, graph::GainToY(w->Geometry, -1.2)) << "the handle sits on the scale";
    // A move that changes neither index does nothing.
    session::TestAccess::pending(*w->Session).clearAll();
    move({h.x, 92});
    EXPECT_TRUE(queued().empty());
}

TEST_F(Drag, OutsideTheImageTheBandIsPinnedToTheBounds) {
    const graph::HandlePoint h = handle(5);
    press({h.x, h.y});
    move({900, -40});
    EXPECT_EQ(band(5)[model::band::Freq], model::kFreqIndexMax);
    EXPECT_EQ(gainIndex(5), model::kGainIndexMax);
    // An edit writes the short form, "21900", where a refill writes "21900.0".
    EXPECT_EQ(w->edt_op3eq_freq[5]->text(), QStringLiteral("21900"));
    EXPECT_EQ(w->edt_op3eq_gain[5]->text(), QStringLiteral("12"));
    move({-50, 400});
    EXPECT_EQ(band(5)[model::band::Freq], 0);
    EXPECT_EQ(gainIndex(5), 0);
    EXPECT_EQ(w->edt_op3eq_gain[5]->text(), QStringLiteral("-24"));
    release({-50, 400});
}

TEST_F(Drag, HitTestOrderDistanceAndButtons) {
    // Band 1 five pixels right of band 0: the overlap belongs to band 0.
    band(1)[model::band::Freq] = band(0)[model::band::Freq];
    refill();
    // Raises band 1's frequency index one step at a time, recomputing the handles after each,
    // until it stands at least five pixels right. The assertion below then demands exactly five,
    // because the cases count on it.
    while (handle(1).x < handle(0).x + 5)
        ++band(1)[model::band::Freq], refill();
    ASSERT_EQ(handle(1).x, handle(0).x + 5);
    const graph::HandlePoint h0 = handle(0);

    struct Case {
        QPoint at;
        Qt::MouseButton button;
        int grabbed; // -1: nothing
    };
    // At +3 band 1 is nearer (2 pixels against 3), yet band 0 wins by order. At +12 band 0 is out
    // of reach and band 1, 7 away, is taken. Nine pixels still grab and ten do not, sideways or up
    // and down.
    const Case cases[] = {
        {{h0.x + 3, h0.y}, Qt::LeftButton, 0}, {{h0.x + 12, h0.y}, Qt::LeftButton, 1},
        {{h0.x - 9, h0.y}, Qt::LeftButton, 0}, {{h0.x - 10, h0.y}, Qt::LeftButton, -1},
        {{h0.x, h0.y + 9}, Qt::LeftButton, 0}, {{h0.x, h0.y - 10}, Qt::LeftButton, -1},
        {{h0.x, h0.y}, Qt::RightButton, 0},    {{h0.x, h0.y}, Qt::MiddleButton, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x() - h0.x) + "," + std::to_string(c.at.y() - h0.y));
        // No case grabs band 7, so it survives only if the press took nothing. It is set anew each
        // round because the previous press and release may have changed the record.
        w->ActiveField.ActiveBand = 7;
        press(c.at, c.button);
        EXPECT_EQ(w->GraphDragging, c.grabbed >= 0);
        EXPECT_EQ(w->ActiveField.ActiveBand, c.grabbed >= 0 ? c.grabbed : 7);
        release(c.at, c.button);
        EXPECT_FALSE(w->GraphDragging);
    }
}

TEST_F(Drag, TheReleaseLeavesTheBandsQOnTheWheel) {
    auto q = [&] { return model::Get16(band(4), model::band::Q); };
    // One below the top index of 78: the first notch up reaches the bound and the second has to
    // stay there.
    model::Set16(band(4), model::band::Q, 77);
    refill();
    const graph::HandlePoint h = handle(4);
    press({h.x, h.y});
    move({h.x + 30, h.y - 20});
    release({h.x + 30, h.y - 20});
    EXPECT_FALSE(w->GraphDragging);
    EXPECT_TRUE(w->edt_op3eq_qval[4]->hasFocus());
    EXPECT_EQ(w->ActiveField.ActiveFieldName, QStringLiteral("edt_eq_qval"));
    EXPECT_EQ(w->ActiveField.ActiveControl, w->edt_op3eq_qval[4]);
    EXPECT_TRUE(w->WheelOpen);
    EXPECT_EQ(w->WheelMin, 0);
    EXPECT_EQ(w->WheelMax, 78);
    EXPECT_EQ(w->edt_op3eq_qval[4]->selectedText(), w->edt_op3eq_qval[4]->text());

    // Drops what the drag queued, so the list checked below comes from the wheel alone.
    session::TestAccess::pending(*w->Session).clearAll();
    EXPECT_TRUE(wheel(graph(), 120));
    EXPECT_EQ(q(), 78);
    EXPECT_EQ(w->edt_op3eq_qval[4]->text(), General(model::QScale[78]));
    EXPECT_TRUE(wheel(graph(), 120));
    EXPECT_EQ(q(), 78);
    EXPECT_EQ(queued(), std::vector<int>{model::BandBlock(model::Main, 4)});
    EXPECT_TRUE(wheel(graph(), -120));
    EXPECT_EQ(q(), 77);

    // A release without a grab makes the Q of the band last active the wheel's field.
    press({700, 240});
    EXPECT_FALSE(w->WheelOpen) << "the press leaves the field: its exit closes the wheel";
    release({700, 240});
    EXPECT_TRUE(w->edt_op3eq_qval[4]->hasFocus());
    EXPECT_TRUE(w->WheelOpen);
}

TEST_F(Drag, TheFrequencyEditSkipsOnlyTheExitTheReleaseCauses) {
    const graph::HandlePoint h = handle(3);
    press({h.x, h.y});
    move({h.x + 40, h.y});
    const int dragged = band(3)[model::band::Freq];
    release({h.x + 40, h.y});
    ASSERT_TRUE(w->edt_op3eq_qval[3]->hasFocus());

    // Its next exit validates again: typed text never stays unchecked.
    click(w->edt_op3eq_freq[3]);
    w->edt_op3eq_freq[3]->setText(QStringLiteral("30000"));
    click(w->edt_op3eq_gain[3]);
    EXPECT_EQ(w->edt_op3eq_freq[3]->text(), QStringLiteral("21900"));
    EXPECT_EQ(band(3)[model::band::Freq], model::kFreqIndexMax);
    // Had the drag itself ended at the top index, the check above would prove nothing about the
    // typed text.
    EXPECT_NE(dragged, model::kFreqIndexMax);
    // A marker left set would let a later exit go by unchecked.
    EXPECT_EQ(w->SkipExitOnce, nullptr);
}

TEST_F(Drag, FocusChangesMidDragNeverRedirectTheDrag) {
    const int filter = model::FilterBlock(model::Main);
    // Copied byte by byte, since the block refers to the live image and would show a stray write
    // on both sides of the comparison.
    const auto filterBefore = std::vector<std::uint8_t>(w->GroupImage.block(filter).begin(),
                                                        w->GroupImage.block(filter).end());
    const graph::HandlePoint h = handle(6);
    press({h.x, h.y});
    // Tab through the panel, into the crossover edit whose focus handling runs even now.
    QTest::keyClick(w->edt_op3eq_freq[6], Qt::Key_Tab);
    w->edt_op3lpf_freq->setFocus(Qt::TabFocusReason);
    // The active field has really left band 6 here, so the next move can only find its band if the
    // drag remembers it apart from this record.
    ASSERT_EQ(w->ActiveField.ActiveFieldName, QStringLiteral("edt_lpf_freq"));
    move({h.x - 60, h.y + 30});
    EXPECT_TRUE(
        std::equal(filterBefore.begin(), filterBefore.end(), w->GroupImage.block(filter).begin()))
        << "the drag writes its band, never the crossover block";
    EXPECT_NE(band(6)[model::band::Freq], model::FreqIndexOf(1000));
    // Exactly one entry shows both that the drag went on after the focus changes and that it
    // queued no other block.
    EXPECT_EQ(queued(), std::vector<int>{model::BandBlock(model::Main, 6)});
    EXPECT_EQ(w->edt_op3eq_gain[6]->text(),
              General(model::GainScale[static_cast<std::size_t>(gainIndex(6))]));
    release({h.x - 60, h.y + 30});
    EXPECT_EQ(w->ActiveField.ActiveControl, w->edt_op3eq_qval[6]);
}

TEST_F(Drag, ALostReleaseEndsTheDrag) {
    const graph::HandlePoint h = handle(1);
    press({h.x, h.y});
    ASSERT_TRUE(w->GraphDragging);
    move({h.x + 20, h.y}, Qt::NoButton); // the button came up where nobody saw it
    EXPECT_FALSE(w->GraphDragging);
    EXPECT_EQ(w->ActiveField.ActiveFieldName, QStringLiteral("edt_eq_qval"));
    const int freq = band(1)[model::band::Freq];
    // Sent with the left button held, so it is the ended drag, not the button state, that keeps
    // the band still.
    move({h.x + 80, h.y});
    EXPECT_EQ(band(1)[model::band::Freq], freq) << "moves after the end edit nothing";

    // Another window taking the activation ends a drag too.
    press({handle(8).x, handle(8).y});
    ASSERT_TRUE(w->GraphDragging);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(w->GraphDragging);
}

TEST_F(Drag, AChannelShownAnewEndsTheDrag) {
    const graph::HandlePoint h = handle(0);
    press({h.x, h.y});
    w->btn_op0_eqClick(w->btn_op_eq[1]); // selected from the keyboard while the mouse is down
    EXPECT_FALSE(w->GraphDragging);
    // Taken after the switch, so only the move is judged; covering the whole image catches a write
    // to either channel.
    const auto mid =
        std::vector<std::uint8_t>(w->GroupImage.bytes.begin(), w->GroupImage.bytes.end());
    move({h.x + 50, h.y + 50});
    EXPECT_TRUE(std::equal(mid.begin(), mid.end(), w->GroupImage.bytes.begin()));
}
