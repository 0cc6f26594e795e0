// Channel selection, the panel texts and the drawn curve.
#include "session_access.h"
#include "window_fixture.h"

#include "graph/geometry.h"
#include "graph/view/graph_view.h"
#include "model/scales.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using apptest::Pixel;
using apptest::Window;

namespace {

constexpr QRgb kMainCurve = 0xFF2E79FF; // RGB(46, 121, 255)

// Indexed by channel number: Main, High, Mid, Low.
const std::array<QRgb, 4> kCurveColours = {kMainCurve, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00};

// In channel order, so output buttons sit one place later than in btn_op_eq.
std::array<QPushButton*, 4> ChannelButtons(TForm1& w) {
    return {w.btn_in0_eq, w.btn_op_eq[0], w.btn_op_eq[1], w.btn_op_eq[2]};
}

// Counts exact matches; a pixel blended with its surroundings is left out.
int CountColour(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += Pixel(img, x, y) == colour;
    return n;
}

TEST(FactoryCurve, FlatLineOnRow86WithHandlesAtTheirColumns) {
    Window w;
    const QImage& img = w->GraphPicture;
    // The columns and rows used below are only meaningful at this size, so a different picture
    // ends the test.
    ASSERT_EQ(img.size(), QSize(720, 250));
    // The last segment leaves out its end pixel, so the line ends at column 712.
    for (int x = 42; x <= 712; ++x) {
        // ASSERT stops at the first wrong column; a shifted line would otherwise report up to 671
        // failures.
        ASSERT_EQ(Pixel(img, x, 86), kMainCurve) << "column " << x;
    }
    // Away from the handles the rows beside the line are background.
    for (int x : {350, 500, 700}) {
        EXPECT_EQ(Pixel(img, x, 85), Pixel(w->GraphBackground, x, 85));
        EXPECT_EQ(Pixel(img, x, 87), Pixel(w->GraphBackground, x, 87));
    }
    EXPECT_NE(Pixel(img, 41, 86), kMainCurve) << "the curve starts at column 42";

    // Handle columns in band order, 24 or 25 pixels apart.
    const int centres[] = {99, 124, 148, 172, 196, 221, 245, 269, 293, 318};
    for (int b = 0; b < 10; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(w->Responses.HandlePoints[0][static_cast<std::size_t>(b)].x, centres[b]);
        EXPECT_EQ(w->Responses.HandlePoints[0][static_cast<std::size_t>(b)].y, 86);
        // Something of the handle is drawn inside its 20 x 20 box ...
        int drawn = 0;
        // The box is half open, rows 76 to 95 and as many columns. Row 86 is skipped because the
        // curve alone would make it differ from the background.
        for (int y = 76; y < 96; ++y)
            for (int x = centres[b] - 10; x < centres[b] + 10; ++x)
                drawn += y != 86 && Pixel(img, x, y) != Pixel(w->GraphBackground, x, y);
        EXPECT_GT(drawn, 10);
        // ... in this band's colour, so the handles are in band order.
        const QRgb colour = graph::BandHandleColour(b).rgb() | 0xFF000000u;
        // Pixels are compared with their alpha byte, which is why the colour above is made opaque.
        int ring = 0;
        for (int y = 76; y < 96; ++y)
            for (int x = centres[b] - 10; x < centres[b] + 10; ++x)
                ring += Pixel(img, x, y) == colour;
        EXPECT_GT(ring, 10);
    }
    // ... and nothing in the gaps between neighbouring boxes, off the curve's row.
    for (int b = 0; b + 1 < 10; ++b) {
        // For the first pair, at 99 and 124, the gap is columns 109 to 113. The rows reach two
        // beyond the box on either side.
        for (int x = centres[b] + 10; x < centres[b + 1] - 10; ++x) {
            for (int y = 74; y < 98; ++y) {
                if (y != 86) {
                    EXPECT_EQ(Pixel(img, x, y), Pixel(w->GraphBackground, x, y))
                        << "x " << x << " y " << y;
                }
            }
        }
    }
    // What the window shows is what was drawn.
    EXPECT_EQ(w->img_eqbackground->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              img.convertToFormat(QImage::Format_RGB32));
}

// Distinct values for every channel, so that a panel filled from the wrong blocks shows;
// gains near 0 dB and filters at the ends keep the curve inside the picture.
void SetDistinctValues(model::GroupImage& image) {
    for (int ch = 0; ch < 4; ++ch) {
        for (int n = 0; n < 10; ++n) {
            auto block = image.block(model::BandBlock(ch, n));
            // Each channel gets a range of its own: Main uses 60 to 69, High 80 to 89, and Low
            // ends at 129.
            block[model::band::Freq] = static_cast<std::uint8_t>(60 + 20 * ch + n);
            block[model::band::Type] = static_cast<std::uint8_t>((ch + n) % 5);
            // The indices run from 116 to 122, which is -0.8 to 0.4 dB.
            model::Set16(block, model::band::Gain, static_cast<unsigned>(116 + ch + n % 4));
            model::Set16(block, model::band::Q, static_cast<unsigned>(10 + 5 * ch + n));
        }
        const int filter = model::FilterBlock(ch);
        image.setByte(filter, model::filter::HpfFreq, static_cast<std::uint8_t>(3 + ch));
        image.setByte(filter, model::filter::HpfType, static_cast<std::uint8_t>(3 + ch));
        image.setByte(filter, model::filter::LpfFreq, static_cast<std::uint8_t>(236 + ch));
        // The low-pass types run downwards from 8 while the high-pass types rise from 3, so
        // swapping the two filters shows up in every channel.
        image.setByte(filter, model::filter::LpfType, static_cast<std::uint8_t>(8 - ch));
    }
}

// The form a refill gives to frequency and gain, always with one decimal and never with an
// exponent.
QString Fixed(double v) {
    return QString::number(v, 'f', 1);
}

TEST(ChannelSelection, EveryChannelFillsThePanelFromItsBlocks) {
    Window w;
    SetDistinctValues(w->GroupImage);
    w->WritesHeld = false; // selecting is no edit: nothing may be queued either way
    const char* captions[] = {"Current : MAIN ", "Current : High", "Current : Mid ",
                              "Current : Low "};
    const std::array<QPushButton*, 4> buttons = ChannelButtons(*w.form);
    // High after Main, and so on, then back to Main: each selection replaces the last.
    for (int ch : {1, 2, 3, 0, 2}) {
        SCOPED_TRACE(ch);
        // Shown again before each selection, as the previous one has hidden it.
        w->grpbx_gain->show();
        buttons[static_cast<std::size_t>(ch)]->click();
        EXPECT_EQ(w->CurrentChannel, ch);
        EXPECT_EQ(w->lbl_cur_ch->text(), QLatin1String(captions[ch]));
        EXPECT_TRUE(w->grpbx_gain->isHidden());
        for (int n = 0; n < 10; ++n) {
            const auto at = static_cast<std::size_t>(n);
            // These repeat the formulas of SetDistinctValues and must change with them. For Mid
            // and band 9 they give frequency 109, gain 119 and Q 29.
            const auto freq = static_cast<std::size_t>(60 + 20 * ch + n);
            const auto gain = static_cast<std::size_t>(116 + ch + n % 4);
            const auto q = static_cast<std::size_t>(10 + 5 * ch + n);
            EXPECT_EQ(w->edt_op3eq_freq[at]->text(), Fixed(model::FreqScale[freq]));
            EXPECT_EQ(w->edt_op3eq_gain[at]->text(), Fixed(model::GainScale[gain]));
            // Q has no fixed number of decimals, so the text is read back and must give exactly
            // the table's value.
            EXPECT_EQ(w->edt_op3eq_qval[at]->text().toDouble(), model::QScale[q]);
            EXPECT_EQ(w->cbb_op3eq_type[at]->currentIndex(), (ch + n) % 5);
        }
        EXPECT_EQ(w->edt_op3hpf_freq->text(),
                  Fixed(model::FreqScale[static_cast<std::size_t>(3 + ch)]));
        EXPECT_EQ(w->cbb_op3hpf_type->currentIndex(), 3 + ch);
        EXPECT_EQ(w->edt_op3lpf_freq->text(),
                  Fixed(model::FreqScale[static_cast<std::size_t>(236 + ch)]));
        EXPECT_EQ(w->cbb_op3lpf_type->currentIndex(), 8 - ch);

        // Exactly one button is yellow; the previous channel's must have gone back to normal.
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(ButtonColour(buttons[static_cast<std::size_t>(b)]),
                      QColor::fromRgb(b == ch ? kClYellow : kBtnNormal))
                << "button " << b;
        // The graph shows this channel's curve, in its colour only.
        for (int c = 0; c < 4; ++c) {
            // The curve spans 671 columns, so the bound of 300 is loose on purpose and leaves room
            // for its shape.
            const int n = CountColour(w->GraphPicture, kCurveColours[static_cast<std::size_t>(c)]);
            if (c == ch)
                EXPECT_GT(n, 300);
            else
                EXPECT_EQ(n, 0) << "colour of channel " << c;
        }
        // Writes are not held here, so an empty queue shows that filling the controls does not
        // pass for editing.
        EXPECT_FALSE(w->Session->pending().any());
    }
}

TEST(ChannelSelection, TextForms) {
    Window w;
    struct Case {
        int freqIndex;
        int gainIndex;
        int qIndex;
        const char* freq;
        const char* gain;
        const char* q;
    };
    // One decimal for frequency and gain, the shortest form for Q.
    const int f1000 = model::FreqIndexOf(1000);
    // Covers both ends of each scale and a value in between; gain index 120 must read 0.0, with no
    // sign.
    const Case cases[] = {
        {0, 120, 42, "19.7", "0.0", "4.072"},
        {f1000, 0, 0, "1000.0", "-24.0", "0.267"},
        {243, 180, 78, "21900.0", "12.0", "92.302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        auto block = w->GroupImage.block(model::BandBlock(model::High, 4));
        block[model::band::Freq] = static_cast<std::uint8_t>(c.freqIndex);
        model::Set16(block, model::band::Gain, static_cast<unsigned>(c.gainIndex));
        model::Set16(block, model::band::Q, static_cast<unsigned>(c.qIndex));
        // From the second case on, High is already selected, so the test also needs a repeated
        // click to refill the panel.
        w->btn_op_eq[0]->click();
        EXPECT_EQ(w->edt_op3eq_freq[4]->text(), QLatin1String(c.freq));
        EXPECT_EQ(w->edt_op3eq_gain[4]->text(), QLatin1String(c.gain));
        EXPECT_EQ(w->edt_op3eq_qval[4]->text(), QLatin1String(c.q));
    }
}

TEST(ChannelSelection, CodesOutsideTheListsLeaveNoSelection) {
    Window w;
    // Types go from 0 to 4, so 5 is the first code outside the list.
    w->GroupImage.setByte(model::BandBlock(model::Mid, 2), model::band::Type, 5);
    w->GroupImage.setByte(model::FilterBlock(model::Mid), model::filter::HpfType, 12);
    w->GroupImage.setByte(model::FilterBlock(model::Mid), model::filter::LpfType, 200);
    // Indices beyond the scales show the end of the scale, never memory behind it.
    w->GroupImage.setByte(model::BandBlock(model::Mid, 3), model::band::Freq, 250);
    model::Set16(w->GroupImage.block(model::BandBlock(model::Mid, 3)), model::band::Gain, 999);
    model::Set16(w->GroupImage.block(model::BandBlock(model::Mid, 3)), model::band::Q, 500);
    w->btn_op_eq[1]->click();
    // An index of -1 is how a combo box says that nothing is selected.
    EXPECT_EQ(w->cbb_op3eq_type[2]->currentIndex(), -1);
    EXPECT_EQ(w->cbb_op3hpf_type->currentIndex(), -1);
    EXPECT_EQ(w->cbb_op3lpf_type->currentIndex(), -1);
    // The neighbouring band still shows its own code, so an unknown one affects just its own list.
    EXPECT_EQ(w->cbb_op3eq_type[1]->currentIndex(), 0);
    // The stored 250, 999 and 500 are shown as the entries at 243, 180 and 78, the tops of the
    // three scales.
    EXPECT_EQ(w->edt_op3eq_freq[3]->text(), QStringLiteral("21900.0"));
    EXPECT_EQ(w->edt_op3eq_gain[3]->text(), QStringLiteral("12.0"));
    EXPECT_EQ(w->edt_op3eq_qval[3]->text(), QStringLiteral("92.302"));
}

TEST(ChannelSelection, SettingListsFromCodeRunsNoChangeHandling) {
    Window w;
    int activated = 0;
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so a refill
    // must leave the counter at 0.
    for (QComboBox* list : w->rzgrpbx6->findChildren<QComboBox*>())
        QObject::connect(list, &QComboBox::activated, [&] { ++activated; });
    w->GroupImage.setByte(model::BandBlock(model::Low, 0), model::band::Type, 3);
    w->btn_op_eq[2]->click();
    // Shows that the list was really set; without this, a count of 0 would prove nothing.
    EXPECT_EQ(w->cbb_op3eq_type[0]->currentIndex(), 3);
    EXPECT_EQ(activated, 0);
}

TEST(CurveOperations, RecomputeRedrawsAndQueuesUnlessHeld) {
    Window w;
    // The Mid channel has to be the selected one, since its curve and its button are examined
    // below.
    w->btn_op_eq[1]->click(); // Mid shown
    struct Case {
        bool held;
        bool queued;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.held);
        session::TestAccess::pending(*w->Session).clearAll();
        w->WritesHeld = c.held;
        const int block = model::BandBlock(model::Mid, 3);
        // Index 170 is 50 steps of 0.2 above zero, so +10 dB.
        model::Set16(w->GroupImage.block(block), model::band::Gain, 170); // a clear peak
        w->EQ_CalParamtr_DrawCurve_Setflg(3, model::Mid, block, w->GroupImage.block(block));
        EXPECT_EQ(w->Session->pending().test(block), c.queued);
        EXPECT_EQ(ButtonColour(w->btn_op_eq[1]), QColor::fromRgb(kClYellow));
        // The peak lifts the curve well above the 0 dB row.
        const int hx = w->Responses.HandlePoints[2][3].x;
        EXPECT_LT(w->Responses.HandlePoints[2][3].y, 60);
        EXPECT_LT(graph::GainToY(w->Geometry, w->Responses.totalAt(2, hx)), 70);
        EXPECT_GT(CountColour(w->GraphPicture, 0xFFFF00FF), 300);

        // Cleared again so that the filter block's flag comes from the filter call alone.
        session::TestAccess::pending(*w->Session).clearAll();
        w->HLPF_CalParamtr_DrawCurve_Setflg(1, 100, 0, model::Mid, model::FilterBlock(model::Mid));
        EXPECT_EQ(w->Session->pending().test(model::FilterBlock(model::Mid)), c.queued);
        // A low-pass far down pulls the top end of the curve below the frame.
        EXPECT_GT(graph::GainToY(w->Geometry, w->Responses.totalAt(2, 700)), 200);
    }
}

} // namespace
