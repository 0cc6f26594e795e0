#include "graph/summed_response.h"
#include "model/block_map.h"
#include "model/defaults.h"
#include "model/filter_types.h"
#include "model/scales.h"
#include "model/strip_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace graph;

namespace {

using Image = model::GroupImage;

std::size_t at(int column) {
    return static_cast<std::size_t>(column - 41);
}

double db(std::complex<double> v) {
    return 20 * std::log10(std::abs(v));
}

Image factory() {
    Image img;
    model::Init_value(img);
    return img;
}

void setBand(Image& img, int channel, int band, int freq, int type, int gain, int q) {
    auto b = img.block(model::BandBlock(channel, band));
    b[model::band::Freq] = static_cast<std::uint8_t>(freq);
    b[model::band::Type] = static_cast<std::uint8_t>(type);
    model::Set16(b, model::band::Gain, static_cast<unsigned>(gain));
    model::Set16(b, model::band::Q, static_cast<unsigned>(q));
}

void setCrossovers(Image& img, int channel, int hpf, int hpfType, int lpf, int lpfType) {
    auto f = img.block(model::FilterBlock(channel));
    f[model::filter::HpfFreq] = static_cast<std::uint8_t>(hpf);
    f[model::filter::HpfType] = static_cast<std::uint8_t>(hpfType);
    f[model::filter::LpfFreq] = static_cast<std::uint8_t>(lpf);
    f[model::filter::LpfType] = static_cast<std::uint8_t>(lpfType);
}

void setStrip(Image& img, int channel, bool muted, bool inverted, int gainPos, int delayPos) {
    const int s = model::StripBlock(channel);
    img.setByte(s, model::strip::Mute, muted ? 1 : 0);
    img.setByte(s, model::strip::Polarity, inverted ? 1 : 0);
    img.setValue(s, model::strip::Gain, static_cast<unsigned>(gainPos));
    img.setValue(s, model::strip::Delay, static_cast<unsigned>(delayPos));
}

void mute(Image& img, int channel) {
    img.setByte(model::StripBlock(channel), model::strip::Mute, 1);
}

// A three-way setting: a shaped Main and three different outputs, all sounding.
Image threeWay() {
    Image img = factory();
    setCrossovers(img, model::Main, 40, model::Butterworth12, 235, model::Bessel12);
    setBand(img, model::Main, 3, 110, model::BandPeq, 150, 20);
    setCrossovers(img, model::High, 150, model::LinkwitzRiley24, 240, model::Butterworth12);
    setBand(img, model::High, 0, 200, model::BandHs12, 100, 0);
    setStrip(img, model::High, false, true, 280, 30);
    setCrossovers(img, model::Mid, 90, model::LinkwitzRiley24, 150, model::LinkwitzRiley24);
    setBand(img, model::Mid, 5, 120, model::BandPeq, 90, 40);
    setStrip(img, model::Mid, false, false, 300, 12);
    setCrossovers(img, model::Low, 20, model::Butterworth18, 90, model::LinkwitzRiley48);
    setBand(img, model::Low, 9, 60, model::BandLs6, 170, 0);
    setStrip(img, model::Low, false, false, 310, 0);
    return img;
}

const std::vector<double> kProbeHz = {25, 120, 480, 1000, 2500, 7000, 15000};

} // namespace

// With one output sounding, the sum is that output through Main: in the graph's unit Main's
// level curve plus the output's own, whatever the output's gain (it is the loudest, so
// factor 1), polarity and delay.
TEST(SummedResponse, OneSoundingOutputIsMainPlusItsOwnCurve) {
    struct Case {
        const char* name;
        int output;
        Image image;
    };
    Image flatMain = threeWay();
    setCrossovers(flatMain, model::Main, 0, model::Butterworth12, 240, model::Butterworth12);
    setBand(flatMain, model::Main, 3, 110, model::BandPeq, model::kGainIndexZero, 20);
    const std::vector<Case> cases = {
        {"High, Main at factory settings", model::High, flatMain},
        {"High", model::High, threeWay()},
        {"Mid", model::Mid, threeWay()},
        {"Low", model::Low, threeWay()},
    };
    auto r = std::make_unique<ResponseArrays>();
    const Geometry& g = DefaultGeometry();
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        for (int other : {model::High, model::Mid, model::Low})
            if (other != c.output)
                mute(c.image, other);
        ComputeChannel(*r, g, c.image, model::Main);
        ComputeChannel(*r, g, c.image, c.output);
        Curve sum{};
        ASSERT_TRUE(SummedResponse(g, c.image, sum));
        for (int x = g.firstColumn(); x <= g.lastColumn(); ++x)
            ASSERT_NEAR(sum[at(x)], r->totalAt(model::Main, x) + r->totalAt(c.output, x), 1e-9)
                << "column " << x;
    }
}

// Two outputs with the same filters (the third muted): their gains relative to the louder
// one and their polarities decide the sum, at every frequency alike.
TEST(SummedResponse, TwoIdenticalOutputsAddByGainAndPolarity) {
    struct Case {
        const char* name;
        int gainHigh, gainMid; // positions; 300 is 0 dB, 5 positions a dB
        bool midInverted;
        double factor; // |sum| over High alone
    };
    const double sixDown = std::pow(10.0, -6.0 / 20);
    const std::vector<Case> cases = {
        {"equal", 300, 300, false, 2},
        {"equal and both low", 200, 200, false, 2},
        {"equal at the top of the scale", 325, 325, false, 2},
        {"Mid 6 dB down", 300, 270, false, 1 + sixDown},
        {"Mid 6 dB down, inverted", 300, 270, true, 1 - sixDown},
        {"opposite polarity", 250, 250, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img = threeWay();
        for (int band = 0; band < model::kBandCount; ++band) {
            const auto from = img.block(model::BandBlock(model::High, band));
            std::copy(from.begin(), from.end(),
                      img.block(model::BandBlock(model::Mid, band)).begin());
        }
        const auto filter = img.block(model::FilterBlock(model::High));
        std::copy(filter.begin(), filter.end(), img.block(model::FilterBlock(model::Mid)).begin());
        setStrip(img, model::High, false, false, c.gainHigh, 40);
        setStrip(img, model::Mid, false, c.midInverted, c.gainMid, 40);
        mute(img, model::Low);
        Image highAlone = img;
        mute(highAlone, model::Mid);

        for (double hz : kProbeHz) {
            const std::complex<double> sum = SummedAt(img, hz);
            const std::complex<double> one = SummedAt(highAlone, hz);
            if (c.factor == 0)
                EXPECT_LT(db(sum) - db(one), -100) << hz << " Hz";
            else
                EXPECT_NEAR(db(sum) - db(one), 20 * std::log10(c.factor), 1e-9) << hz << " Hz";
        }
    }
    // The plain case in absolute terms: both at 0 dB with flat filters make +6.02 dB.
    Image flat = factory();
    setStrip(flat, model::High, false, false, 300, 0);
    setStrip(flat, model::Mid, false, false, 300, 0);
    mute(flat, model::Low);
    EXPECT_NEAR(db(SummedAt(flat, 1000)), 20 * std::log10(2.0), 1e-6);
}

// A delay turns the phase by -2 pi f tau: two equal outputs whose delays differ by 48
// positions (0.4992 ms, the nearest the scale comes to 0.5 ms) cancel where that is half a
// period, 1001.6 Hz, are still deep at 1 kHz and back in step at twice the frequency.
TEST(SummedResponse, DelayDifferenceNotchesHalfAPeriod) {
    Image img = factory();
    setStrip(img, model::High, false, false, 300, 10);
    setStrip(img, model::Mid, false, false, 300, 58);
    mute(img, model::Low);
    const double tau = model::StripDelayMs(48) / 1000;
    ASSERT_DOUBLE_EQ(tau, 0.4992e-3);
    const double f0 = 1 / (2 * tau);
    EXPECT_LT(db(SummedAt(img, f0)), -100);
    EXPECT_LT(db(SummedAt(img, 1000)), -40);
    EXPECT_NEAR(db(SummedAt(img, 2 * f0)), 20 * std::log10(2.0), 1e-6);

    // The notch is the lowest point of the drawn curve around 1 kHz.
    const Geometry& g = DefaultGeometry();
    Curve sum{};
    ASSERT_TRUE(SummedResponse(g, img, sum));
    const int notch = FreqToX(g, f0);
    const double deepest = std::min(sum[at(notch)], sum[at(notch + 1)]);
    for (int x = notch - 40; x <= notch + 40; ++x) {
        if (x == notch || x == notch + 1)
            continue;
        EXPECT_GT(sum[at(x)], deepest) << x;
    }

    // The direction of the turn: a delayed output lags.
    Image lone = img;
    mute(lone, model::Mid);
    Image delayed = lone;
    setStrip(delayed, model::High, false, false, 300, 10 + 48);
    const double turn = std::arg(SummedAt(delayed, 100) / SummedAt(lone, 100));
    EXPECT_NEAR(turn, -2 * std::numbers::pi * 100 * tau, 1e-9);
}

// Changes that must leave the sum as it is: all of the Main strip, anything of a muted
// output, the limiters, the bass compensation, and positions beyond a scale's end against
// that end.
TEST(SummedResponse, WhatTheSumIgnores) {
    using Change = std::function<void(Image&)>;
    struct Case {
        const char* name;
        Change a;
        Change b;
    };
    const Change none = [](Image&) {};
    const int lowStrip = model::StripBlock(model::Low);
    const std::vector<Case> cases = {
        {"Main input gain", none, [](Image& i) { setStrip(i, model::Main, false, false, 150, 0); }},
        {"Main polarity and delay", none,
         [](Image& i) { setStrip(i, model::Main, false, true, 0, 700); }},
        {"a muted output's settings", [](Image& i) { mute(i, model::Mid); },
         [](Image& i) {
             setStrip(i, model::Mid, true, true, 325, 1000);
             setCrossovers(i, model::Mid, 10, model::Bessel48, 50, model::Bessel48);
             setBand(i, model::Mid, 2, 100, model::BandPeq, 0, 10);
         }},
        {"limiter", none,
         [](Image& i) {
             i.setByte(model::LimiterBlock(model::High), model::limiter::Threshold, 3);
         }},
        {"bass compensation", none,
         [lowStrip](Image& i) { i.setByte(lowStrip, model::strip::Recoup, 1); }},
        {"gain past the top",
         [lowStrip](Image& i) { i.setValue(lowStrip, model::strip::Gain, 325); },
         [lowStrip](Image& i) { i.setValue(lowStrip, model::strip::Gain, 65535); }},
        {"delay past the end",
         [lowStrip](Image& i) { i.setValue(lowStrip, model::strip::Delay, 1440); },
         [lowStrip](Image& i) { i.setValue(lowStrip, model::strip::Delay, 9999); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image a = threeWay();
        Image b = threeWay();
        c.a(a);
        c.b(b);
        ASSERT_FALSE(a == b);
        for (double hz : kProbeHz)
            EXPECT_EQ(SummedAt(a, hz), SummedAt(b, hz)) << hz << " Hz";
    }
}

// The curve is the level of SummedAt at each column's frequency, in every geometry.
TEST(SummedResponse, CurveIsTheLevelOfTheSumAtEachColumn) {
    const Image img = threeWay();
    for (const Geometry& g : {DefaultGeometry(), Geometry::Make(500, 200)}) {
        SCOPED_TRACE(g.W);
        Curve sum{};
        ASSERT_TRUE(SummedResponse(g, img, sum));
        for (int x = g.firstColumn(); x <= g.lastColumn(); ++x) {
            const double m = std::abs(SummedAt(img, XToFreq(g, x)));
            ASSERT_NEAR(sum[at(x)], 40 * std::log(m) / std::log(101.0), 1e-9) << x;
        }
    }
}

TEST(SummedResponse, AllOutputsMutedIsNothingToDraw) {
    Image img = threeWay();
    for (int c : {model::High, model::Mid, model::Low})
        mute(img, c);
    Curve out;
    out.fill(7);
    EXPECT_FALSE(SummedResponse(DefaultGeometry(), img, out));
    for (double v : out)
        ASSERT_EQ(v, 7);
    EXPECT_EQ(SummedAt(img, 1000), std::complex<double>(0, 0));
    // Any stored byte but 0 is a mute, as the refresh shows it.
    img.setByte(model::StripBlock(model::Mid), model::strip::Mute, 2);
    EXPECT_FALSE(SummedResponse(DefaultGeometry(), img, out));
    img.setByte(model::StripBlock(model::Mid), model::strip::Mute, 0);
    EXPECT_TRUE(SummedResponse(DefaultGeometry(), img, out));
}

// A polarity byte other than 0 inverts, as the refresh shows it.
TEST(SummedResponse, AnyPolarityButZeroInverts) {
    Image one = threeWay();
    Image two = threeWay();
    one.setByte(model::StripBlock(model::Mid), model::strip::Polarity, 1);
    two.setByte(model::StripBlock(model::Mid), model::strip::Polarity, 2);
    for (double hz : kProbeHz)
        EXPECT_EQ(SummedAt(two, hz), SummedAt(one, hz)) << hz << " Hz";
}

// The speakers of each bridge mode: a bridged pair is one speaker at twice the voltage
// through the settings of the output it takes its signal from. With every output at the
// same gain, the loudest speaker (a bridged one) contributes at factor 1, the others at 1/2.
TEST(SummedResponse, TheBridgeModeDecidesTheSpeakers) {
    const auto base = [] {
        Image img = threeWay();
        for (int c : {model::High, model::Mid, model::Low})
            img.setValue(model::StripBlock(c), model::strip::Gain, 300); // 0 dB each
        return img;
    };
    const auto only = [&](int channel) {
        Image img = base();
        for (int c : {model::High, model::Mid, model::Low})
            if (c != channel)
                mute(img, c);
        return img;
    };
    struct Case {
        int mode;
        double high, mid, low; // weights of each output's own sum
    };
    const Case cases[] = {
        {0, 1, 1, 1},   {1, 0.5, 0, 1}, // High; Low at +6.02 dB
        {2, 1, 0, 0.5},                 // High at +6.02 dB; Low
        {3, 0, 0, 1.5},                 // Low at +6.02 dB, and the High amplifier with Low's signal
        {7, 1, 1, 1},                   // no mode of the four: no bridge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Image img = base();
        img.setByte(model::StripBlock(model::Main), model::strip::Bridge,
                    static_cast<std::uint8_t>(c.mode));
        for (double hz : kProbeHz) {
            const std::complex<double> expected = c.high * SummedAt(only(model::High), hz) +
                                                  c.mid * SummedAt(only(model::Mid), hz) +
                                                  c.low * SummedAt(only(model::Low), hz);
            EXPECT_NEAR(std::abs(SummedAt(img, hz) - expected), 0, 1e-9 * std::abs(expected))
                << hz << " Hz";
        }
    }
    // A bridged pair takes its speaker's mute from the output whose signal it carries.
    Image bridged = base();
    bridged.setByte(model::StripBlock(model::Main), model::strip::Bridge, 3);
    mute(bridged, model::Low);
    EXPECT_EQ(SummedAt(bridged, 1000), std::complex<double>(0, 0));
}
