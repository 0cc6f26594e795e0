// The fit of file filters to the unit's bands and crossovers, against responses computed
// here from the cookbook formulas and from the graph's own evaluation.
#include "tuning/band_setting.h"
#include "tuning/filter_file.h"
#include "tuning/filter_writer.h"
#include "tuning/fit.h"
#include "tuning/fit_text.h"
#include "tuning/reference.h"

#include "graph/geometry.h"
#include "graph/response.h"
#include "model/block_map.h"
#include "model/defaults.h"
#include "model/scales.h"
#include "model/value_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

namespace {

using tuning::FileFilter;
using tuning::FilterFile;
using tuning::FilterKind;

FileFilter Pk(double fc, double gain, double q, int line = 0) {
    FileFilter f;
    f.line = line;
    f.kind = FilterKind::Peak;
    f.type = "PK";
    f.fc = fc;
    f.gainDb = gain;
    f.q = q;
    return f;
}

FileFilter Shelf(FilterKind kind, double fc, double gain, double q, std::optional<double> slope,
                 int line = 0) {
    FileFilter f = Pk(fc, gain, q, line);
    f.kind = kind;
    f.type = kind == FilterKind::LowShelf ? "LSC" : "HSC";
    f.slopeDb = slope;
    return f;
}

FileFilter Pass(FilterKind kind, double fc, double q = 0.7071, int line = 0) {
    FileFilter f = Pk(fc, 0, q, line);
    f.kind = kind;
    f.type = kind == FilterKind::LowPass ? "LPQ" : "HPQ";
    return f;
}

// The ten peaking filters a typical REW design gives.
FilterFile TenPeaks() {
    FilterFile file;
    const std::array<std::array<double, 3>, 10> f = {{{45, -6, 4},
                                                      {63, 3, 2},
                                                      {110, -8.5, 6.5},
                                                      {180, -3.2, 1.5},
                                                      {320, 2.4, 3},
                                                      {750, -4, 2.5},
                                                      {1600, 1.8, 1.2},
                                                      {3300, -2.5, 4.5},
                                                      {7200, 3, 0.9},
                                                      {12500, -5, 2}}};
    int line = 1;
    for (const auto& v : f)
        file.filters.push_back(Pk(v[0], v[1], v[2], line++));
    return file;
}

// Cookbook responses evaluated with complex arithmetic, independent of the fitter's own
// evaluation.
double CookbookDb(const FileFilter& f, double rate, double hz) {
    const tuning::Biquad q = tuning::ReferenceBiquad(f, rate);
    const std::complex<long double> z =
        std::polar(1.0L, -2 * std::numbers::pi_v<long double> * hz / rate);
    return static_cast<double>(20 * std::log10(std::abs((q.b0 + q.b1 * z + q.b2 * z * z) /
                                                        (q.a0 + q.a1 * z + q.a2 * z * z))));
}

// The unit's level from the graph's complex response of what the image holds.
double UnitDb(const model::GroupImage& image, int channel, double hz, bool crossovers) {
    std::complex<double> h = 1;
    for (int b = 0; b < model::kBandCount; ++b)
        h *= graph::SectionResponse(graph::DesignBand(model::ReadBand(image, channel, b)), hz);
    if (crossovers) {
        const auto f = image.block(model::FilterBlock(channel));
        h *= graph::CascadeResponse(
            graph::DesignHpf(f[model::filter::HpfFreq], f[model::filter::HpfType]), hz);
        h *= graph::CascadeResponse(
            graph::DesignLpf(f[model::filter::LpfFreq], f[model::filter::LpfType]), hz);
    }
    return 20 * std::log10(std::abs(h));
}

// Up to the top the design rate can draw; a filter at or above it is drawn at the unit's
// 96 kHz.
double Measured(const FilterFile& file, const model::GroupImage& image, int channel, double rate,
                bool crossovers = false) {
    double worst = 0;
    for (int x = tuning::kFitFirstColumn; x <= tuning::LastFitColumn(rate); ++x) {
        const double hz = graph::XToFreq(graph::DefaultGeometry(), x);
        double ref = 0;
        for (const FileFilter& f : file.filters)
            ref += CookbookDb(f, f.fc >= tuning::DrawableTopHz(rate) ? 96000 : rate, hz);
        const double unit = UnitDb(image, channel, hz, crossovers);
        worst = std::max(worst, std::abs(std::max(unit, -30.0) - std::max(ref, -30.0)));
    }
    return worst;
}

model::GroupImage Fresh() {
    model::GroupImage image;
    model::Init_value(image);
    return image;
}

} // namespace

// The design on the image, measured independently: typed values miss the file by about
// 1 dB, the fit comes within 0.66 dB, and the fitter's own figure is the one measured.
TEST(Fit, TenPeaksComeCloserThanTypedValues) {
    const FilterFile file = TenPeaks();
    const tuning::ChannelFit typedFit = tuning::TypedValues(file, model::Mid, 48000);
    model::GroupImage typed = Fresh();
    tuning::ApplyFit(typedFit, typed);
    EXPECT_NEAR(Measured(file, typed, model::Mid, 48000), 1.04, 0.01);

    const tuning::ChannelFit fit = tuning::FitChannel(file, model::Mid, 48000);
    ASSERT_TRUE(fit.fits());
    ASSERT_EQ(fit.bands.size(), 10U);
    model::GroupImage fitted = Fresh();
    tuning::ApplyFit(fit, fitted);
    const double fitError = Measured(file, fitted, model::Mid, 48000);
    EXPECT_LE(fitError, 0.66);
    EXPECT_NEAR(fit.largestErrorDb, fitError, 1e-6);
    EXPECT_NEAR(tuning::ChannelError(file, fitted, model::Mid, 48000), fitError, 1e-6);
    // Bands in frequency order; none flagged, though 110 Hz at Q 6.5 is near the unit's
    // narrowest band.
    for (std::size_t i = 0; i < fit.bands.size(); ++i) {
        EXPECT_EQ(fit.bands[i].band, static_cast<int>(i));
        EXPECT_EQ(fit.bands[i].source.line, static_cast<int>(i) + 1);
        EXPECT_TRUE(fit.bands[i].flag.empty()) << fit.bands[i].flag;
    }
}

// The design rate changes the reference near the top, and the fit follows each.
TEST(Fit, EachDesignRateIsFittedAgainstItsOwnReference) {
    const FilterFile file = TenPeaks();
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        EXPECT_TRUE(tuning::IsDesignRate(rate));
        const tuning::ChannelFit fit = tuning::FitChannel(file, model::High, rate);
        model::GroupImage image = Fresh();
        tuning::ApplyFit(fit, image);
        EXPECT_NEAR(Measured(file, image, model::High, rate), fit.largestErrorDb, 1e-6);
        EXPECT_LE(fit.largestErrorDb, 0.7);
    }
    EXPECT_FALSE(tuning::IsDesignRate(32000));
}

// A Q beyond the unit's narrowest band is flagged, and the band does what it can.
TEST(Fit, AQBeyondTheUnitsReachIsFlagged) {
    FilterFile file;
    file.filters = {Pk(200, -10, 20, 3), Pk(1000, -3, 4, 4)};
    const tuning::ChannelFit fit = tuning::FitChannel(file, model::Main);
    ASSERT_EQ(fit.bands.size(), 2U);
    EXPECT_NE(fit.bands[0].flag.find("Q 20.00"), std::string::npos) << fit.bands[0].flag;
    EXPECT_EQ(fit.bands[0].setting.qIndex, model::kQIndexMax);
    EXPECT_TRUE(fit.bands[1].flag.empty()) << fit.bands[1].flag;
    EXPECT_NEAR(tuning::EffectiveQ(fit.bands[0].setting), fit.bands[0].effectiveQ, 1e-12);
    EXPECT_NEAR(fit.bands[0].effectiveQ, 7.9, 0.1);
}

// Shelves, given by Q or by slope, land on one of the unit's shelves of their side within
// 1 dB or are flagged; each band's error is the one measured for it alone.
TEST(Fit, ShelvesComeWithinADecibelOrAreFlagged) {
    FilterFile file;
    file.filters = {Shelf(FilterKind::LowShelf, 80, 5, 0.7071, std::nullopt, 1),
                    Shelf(FilterKind::HighShelf, 6000, -4, 0.7071, 12.0, 2),
                    Shelf(FilterKind::LowShelf, 300, -3, 0.5, 6.0, 3),
                    Shelf(FilterKind::HighShelf, 2000, 6, 2.0, std::nullopt, 4)};
    const tuning::ChannelFit fit = tuning::FitChannel(file, model::Low);
    ASSERT_TRUE(fit.fits());
    ASSERT_EQ(fit.bands.size(), 4U);
    for (const auto& b : fit.bands) {
        SCOPED_TRACE(b.source.line);
        const bool low = b.source.kind == FilterKind::LowShelf;
        EXPECT_TRUE(low ? (b.setting.type == model::BandLs6 || b.setting.type == model::BandLs12)
                        : (b.setting.type == model::BandHs6 || b.setting.type == model::BandHs12));
        EXPECT_TRUE(b.errorDb <= 1.0 || !b.flag.empty()) << b.errorDb;
        FilterFile alone;
        alone.filters = {b.source};
        model::GroupImage image = Fresh();
        for (int other = 0; other < model::kBandCount; ++other)
            model::Set16(image.block(model::BandBlock(model::Low, other)), model::band::Gain,
                         model::kGainIndexZero);
        model::WriteBand(image, model::Low, 0, b.setting);
        EXPECT_NEAR(Measured(alone, image, model::Low, 48000), b.errorDb, 1e-6);
    }
    model::GroupImage image = Fresh();
    tuning::ApplyFit(fit, image);
    EXPECT_NEAR(Measured(file, image, model::Low, 48000), fit.largestErrorDb, 1e-6);
}

// Low- and high-passes set the channel's crossovers: the slope from how many the file has,
// type and frequency from the fit; levels under the graph's floor count as the floor.
TEST(Fit, PassFiltersSetTheCrossovers) {
    FilterFile file;
    file.filters = {Pass(FilterKind::HighPass, 80, 0.7071, 1),
                    Pass(FilterKind::LowPass, 2000, 0.7071, 2),
                    Pass(FilterKind::LowPass, 2000, 0.7071, 3), Pk(500, -3, 2, 4)};
    const tuning::ChannelFit fit = tuning::FitChannel(file, model::Mid);
    ASSERT_TRUE(fit.fits());
    ASSERT_TRUE(fit.hpf && fit.lpf);
    EXPECT_EQ(model::SlopeOf(fit.hpf->setting.type), model::Slope12);
    EXPECT_EQ(model::SlopeOf(fit.lpf->setting.type), model::Slope24);
    // Two Butterworth sections are a Linkwitz-Riley crossover.
    EXPECT_EQ(model::FamilyOf(fit.lpf->setting.type), model::FamilyLinkwitzRiley);
    EXPECT_LE(fit.lpf->errorDb, 1.0);
    EXPECT_TRUE(fit.lpf->flag.empty());
    model::GroupImage image = Fresh();
    tuning::ApplyFit(fit, image);
    EXPECT_NEAR(Measured(file, image, model::Mid, 48000, true), fit.largestErrorDb, 1e-6);
    EXPECT_EQ(model::ReadLpf(image, model::Mid), fit.lpf->setting);
    EXPECT_EQ(model::ReadHpf(image, model::Mid), fit.hpf->setting);
}

// What does not fit a channel is refused, saying what would.
TEST(Fit, WhatTheChannelCannotHoldIsRefused) {
    FilterFile many = TenPeaks();
    many.filters.push_back(Pk(15000, 2, 1, 11));
    many.filters.push_back(Shelf(FilterKind::LowShelf, 50, 3, 0.7071, std::nullopt, 12));
    const tuning::ChannelFit fit = tuning::FitChannel(many, model::Main);
    ASSERT_EQ(fit.refusals.size(), 1U);
    EXPECT_NE(fit.refusals[0].find("12 peaking and shelving filters"), std::string::npos);
    EXPECT_NE(fit.refusals[0].find("10 bands"), std::string::npos);
    EXPECT_TRUE(fit.bands.empty());

    FilterFile three;
    for (int i = 0; i < 3; ++i)
        three.filters.push_back(Pass(FilterKind::LowPass, 1000, 0.7071, i + 1));
    const tuning::ChannelFit x = tuning::FitChannel(three, model::Mid);
    ASSERT_EQ(x.refusals.size(), 1U);
    EXPECT_NE(x.refusals[0].find("36 dB per octave"), std::string::npos) << x.refusals[0];
    EXPECT_NE(x.refusals[0].find("1, 2 or 4"), std::string::npos);
}

// A crossover the unit cannot match, or a filter near the design rate's Nyquist frequency,
// must not bend a band away from its own filter: each band comes within 0.3 dB of its
// filter, keeps its frequency and gain, and any band further than 1 dB from its own filter
// is flagged.
TEST(Fit, ABandKeepsItsShapeBesideCrossoversAndTheTopOfTheDesignRate) {
    FilterFile crossed;
    crossed.filters = {Pk(400, -3, 2, 1), Pass(FilterKind::HighPass, 80, 0.7071, 2),
                       Pass(FilterKind::LowPass, 2500, 0.7071, 3)};
    FilterFile tenCrossed = TenPeaks();
    tenCrossed.filters[3] = Pk(200, -3, 2, 4);
    tenCrossed.filters.push_back(Pass(FilterKind::HighPass, 40, 0.7071, 11));
    tenCrossed.filters.push_back(Pass(FilterKind::HighPass, 60, 0.7071, 12));
    tenCrossed.filters.push_back(Pass(FilterKind::LowPass, 18000, 0.7071, 13));
    FilterFile top = crossed;
    top.filters.push_back(Pk(21900, 3, 0.7071, 4));
    struct Case {
        const char* name;
        const FilterFile& file;
        double rate;
        int line;       // of the band looked at
        double errorDb; // its own error at most: 1 dB where the bands share the work
    };
    const std::array<Case, 6> cases = {
        {{"PK 400 + HP 80 + LP 2500", crossed, 48000, 1, 0.3},
         {"PK 400 + HP 80 + LP 2500", crossed, 44100, 1, 0.3},
         {"PK 400 + HP 80 + LP 2500", crossed, 96000, 1, 0.3},
         {"ten peaks + HP 40, 60 + LP 18000", tenCrossed, 48000, 4, 1.0},
         {"PK 400 + PK 21900 + crossovers", top, 48000, 4, 0.3},
         {"PK 400 + PK 21900 + crossovers", top, 48000, 1, 0.3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(c.rate)));
        const tuning::ChannelFit fit = tuning::FitChannel(c.file, model::Mid, c.rate);
        ASSERT_TRUE(fit.fits());
        const auto band = std::find_if(fit.bands.begin(), fit.bands.end(),
                                       [&](const auto& b) { return b.source.line == c.line; });
        ASSERT_NE(band, fit.bands.end());
        EXPECT_LE(band->errorDb, c.errorDb) << tuning::FitTableText(fit);
        EXPECT_LE(std::abs(std::log2(band->setting.freqHz() / band->source.fc)), 1.0 / 6)
            << tuning::FitTableText(fit);
        EXPECT_NEAR(band->setting.gainDb(), band->source.gainDb, 0.5) << tuning::FitTableText(fit);
        for (const auto& b : fit.bands)
            EXPECT_TRUE(b.errorDb <= 1.0 || !b.flag.empty()) << "line " << b.source.line << "\n"
                                                             << tuning::FitTableText(fit);
    }
}

// The error leaves out what a 44.1 or 48 kHz design cannot draw near its Nyquist frequency,
// and the report says so; at 96 kHz the whole range counts.
TEST(Fit, TheTopThatADesignRateCannotDrawIsLeftOutAndSaid) {
    FilterFile file;
    file.filters = {Pk(1000, -3, 2, 1), Pass(FilterKind::LowPass, 18000, 0.7071, 2)};
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        const tuning::ChannelFit fit = tuning::FitChannel(file, model::Mid, rate);
        const std::string text = tuning::FitTableText(fit);
        const int last = tuning::LastFitColumn(rate);
        const double topHz = graph::XToFreq(graph::DefaultGeometry(), last);
        if (rate == 96000) {
            EXPECT_EQ(last, tuning::kFitLastColumn);
            EXPECT_EQ(text.find("cannot draw"), std::string::npos) << text;
        } else {
            EXPECT_LE(topHz, 0.75 * rate / 2);
            EXPECT_GT(graph::XToFreq(graph::DefaultGeometry(), last + 1), 0.75 * rate / 2);
            EXPECT_NE(text.find("cannot draw"), std::string::npos) << text;
            EXPECT_NE(text.find(model::GeneralText(rate / 2000) + " kHz"), std::string::npos)
                << text;
        }
        // The low-pass at 18 kHz is not bent by the top a design rate squeezes.
        ASSERT_TRUE(fit.lpf);
        EXPECT_LE(fit.lpf->errorDb, 1.0) << text;
        EXPECT_TRUE(fit.lpf->flag.empty()) << text;
    }
}

// A peaking band that the unit cannot bring within 1 dB of its filter (wider than its widest
// band) is flagged with its error.
TEST(Fit, APeakingBandMoreThanADecibelOffIsFlagged) {
    FilterFile file;
    file.filters = {Pk(5000, 12, 0.15, 1)};
    const tuning::ChannelFit fit = tuning::FitChannel(file, model::Main);
    ASSERT_EQ(fit.bands.size(), 1U);
    ASSERT_GT(fit.bands[0].errorDb, 1.0);
    char error[32];
    std::snprintf(error, sizeof error, "%.2f dB", fit.bands[0].errorDb);
    EXPECT_NE(fit.bands[0].flag.find(error), std::string::npos) << fit.bands[0].flag;
}

// All ten bands are set: those the file does not use go flat and keep the rest of their
// bytes; crossovers the file does not name and other channels are left alone.
TEST(Fit, TheImportSetsAllTenBands) {
    model::GroupImage image = Fresh();
    for (int b = 0; b < model::kBandCount; ++b)
        model::Set16(image.block(model::BandBlock(model::High, b)), model::band::Gain, 100);
    const model::GroupImage before = image;
    FilterFile file;
    file.filters = {Pk(1000, -3, 2, 1)};
    tuning::ApplyFit(tuning::FitChannel(file, model::High), image);
    for (int b = 1; b < model::kBandCount; ++b) {
        const auto now = image.block(model::BandBlock(model::High, b));
        const auto was = before.block(model::BandBlock(model::High, b));
        EXPECT_EQ(model::Get16(now, model::band::Gain), model::kGainIndexZero);
        EXPECT_EQ(now[model::band::Freq], was[model::band::Freq]);
        EXPECT_EQ(model::Get16(now, model::band::Q), model::Get16(was, model::band::Q));
    }
    for (int n = 0; n < model::kBlockCount; ++n) {
        if (n >= model::BandBlock(model::High, 0) && n <= model::BandBlock(model::High, 9))
            continue;
        EXPECT_TRUE(
            std::equal(image.block(n).begin(), image.block(n).end(), before.block(n).begin()))
            << "block " << n;
    }
}

// The effective Q is the cookbook Q whose section is the unit's, at the unit's rate.
TEST(Fit, TheEffectiveQMakesTheUnitsBandFromTheCookbook) {
    for (const int qi : {0, 20, 42, 78}) {
        for (const int fi : {10, 120, 230}) {
            const model::Band s{model::BandPeq, fi, 90, qi};
            const FileFilter f = Pk(model::FreqScale[static_cast<std::size_t>(fi)],
                                    model::GainScale[90], tuning::EffectiveQ(s));
            const graph::BiquadSection unit = graph::DesignBand(s);
            for (const double hz : {30.0, 300.0, 3000.0, 15000.0}) {
                EXPECT_NEAR(CookbookDb(f, 96000, hz),
                            20 * std::log10(std::abs(graph::SectionResponse(unit, hz))), 1e-3)
                    << "qi " << qi << " fi " << fi << " at " << hz;
            }
        }
    }
}

TEST(FitText, TheTableShowsTheFileTheFieldsAndTheErrors) {
    FilterFile file;
    file.filters = {Pk(110, -8.5, 6.5, 3), Pass(FilterKind::HighPass, 40, 0.7071, 4)};
    file.preampDb = -6.2;
    const tuning::ChannelFit fit = tuning::FitChannel(file, model::Low);
    const std::string text = tuning::FitTableText(fit);
    for (const std::string& part :
         {std::string("Band 1"), std::string("PK 110 Hz -8.5 dB Q 6.5"), std::string("High-pass"),
          tuning::LargestErrorText(fit), std::string("Preamp -6.2 dB in the file: not applied")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    const auto rows = tuning::FitRows(fit);
    ASSERT_EQ(rows.size(), 2U);
    const auto& s = fit.bands[0].setting;
    EXPECT_EQ(rows[0].set, "PEQ " + model::FixedText(model::FreqScale[s.freqIndex]) + " Hz " +
                               model::FixedText(model::GainScale[s.gainIndex]) + " dB Q " +
                               model::GeneralText(model::QScale[s.qIndex]));
}

// The table reads alike whatever the process locale: the window runs in the user's, whose
// decimal point may be a comma.
TEST(FitText, TheTableIgnoresTheProcessLocale) {
    FilterFile file;
    file.filters = {Pk(110, -8.5, 6.5, 1), Pass(FilterKind::HighPass, 40, 0.7071, 2)};
    const tuning::ChannelFit fit = tuning::FitChannel(file, model::Low);
    const std::string inC = tuning::FitTableText(fit);
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "de_DE") == nullptr)
        GTEST_SKIP() << "no German locale";
    const std::string inGerman = tuning::FitTableText(fit);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(inGerman, inC);
}

// The channel's error is told apart from a frequency and from the bands' own: the range the
// design rate lets the fit compare, the rate, and why a band's error may be the larger.
TEST(FitText, TheLargestErrorNamesWhatItCovers) {
    FilterFile file;
    file.filters = {Pk(63, 3, 2, 1), Pk(110, -8.5, 6.5, 2), Pk(750, -4, 2.5, 3)};
    const struct {
        double rate;
        const char* covers;
    } cases[] = {{44100, "20 Hz\u201316.5 kHz, design rate 44.1 kHz"},
                 {48000, "20 Hz\u201318 kHz, design rate 48 kHz"},
                 {96000, "20 Hz\u201320 kHz, design rate 96 kHz"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const tuning::ChannelFit fit = tuning::FitChannel(file, model::Low, c.rate);
        ASSERT_TRUE(fit.fits());
        const std::string text = tuning::LargestErrorText(fit);
        const std::string head = std::string("The channel's largest error, ") + c.covers + ": ";
        const std::string tail = " dB; single bands may exceed it, as their errors partly cancel.";
        ASSERT_EQ(text.substr(0, head.size()), head) << text;
        ASSERT_GT(text.size(), head.size() + tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        const std::string db = text.substr(head.size(), text.size() - head.size() - tail.size());
        EXPECT_NEAR(std::stod(db), fit.largestErrorDb, 0.005) << db;
        EXPECT_EQ(db.size() - db.find('.'), 3U) << "two decimals: " << db;
        EXPECT_NE(tuning::FitTableText(fit).find("\n" + text + "\n"), std::string::npos);
    }
}

// An exported channel read back is the unit's own response: each band written as the cookbook
// filter it is, so a fit of the export at the unit's rate lands where it started and a
// reference of it at 96 kHz is the unit's curve.
TEST(FilterWriter, AnExportReadBackIsTheUnitsOwnResponse) {
    model::GroupImage image = Fresh();
    const std::array<model::Band, 6> bands = {{{model::BandPeq, 30, 90, 39},
                                               {model::BandLs6, 60, 140, 42},
                                               {model::BandLs12, 90, 100, 42},
                                               {model::BandPeq, 140, 130, 12},
                                               {model::BandHs6, 200, 110, 42},
                                               {model::BandHs12, 215, 135, 42}}};
    for (int b = 0; b < model::kBandCount; ++b)
        model::Set16(image.block(model::BandBlock(model::Mid, b)), model::band::Gain,
                     model::kGainIndexZero);
    for (std::size_t b = 0; b < bands.size(); ++b)
        model::WriteBand(image, model::Mid, static_cast<int>(b), bands[b]);
    const std::string text = tuning::WriteFilterText(image, model::Mid);
    const FilterFile file = tuning::ReadFilterText(text);
    EXPECT_TRUE(file.problems.empty()) << text;
    ASSERT_EQ(file.filters.size(), bands.size()) << text;
    // Flat bands go out OFF, numbered as the bands.
    EXPECT_NE(text.find("Filter 10: OFF"), std::string::npos) << text;
    EXPECT_LT(Measured(file, image, model::Mid, 96000), 0.01) << text;
    const tuning::ChannelFit fit = tuning::FitChannel(file, model::Mid, 96000);
    EXPECT_LT(fit.largestErrorDb, 0.01);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        EXPECT_EQ(fit.bands[b].setting.type, bands[b].type) << b;
        EXPECT_EQ(fit.bands[b].setting.gainIndex, bands[b].gainIndex) << b;
    }
}

// A band's stored Q index may lie beyond the 78 the Q field reaches (a file, another tool):
// the curve draws it with the curve's Q of that index, held at 179, and the export and the
// fit's evaluation must take the same band, or the exported filter is not the drawn one.
TEST(FilterWriter, AQIndexBeyondTheFieldIsExportedAndEvaluatedAsDrawn) {
    const graph::Geometry& g = graph::DefaultGeometry();
    for (const int qi : {78, 79, 120, 179, 250}) {
        SCOPED_TRACE("Q index " + std::to_string(qi));
        model::GroupImage image = Fresh();
        for (int b = 0; b < model::kBandCount; ++b)
            model::Set16(image.block(model::BandBlock(model::Mid, b)), model::band::Gain,
                         model::kGainIndexZero);
        model::WriteBand(image, model::Mid, 4, {model::BandPeq, 120, 150, qi});
        const auto drawn = std::make_unique<graph::ResponseArrays>();
        graph::ComputeChannel(*drawn, g, image, model::Mid);

        const FilterFile file = tuning::ReadFilterText(tuning::WriteFilterText(image, model::Mid));
        ASSERT_EQ(file.filters.size(), 1U);
        double worst = 0;
        for (int x = tuning::kFitFirstColumn; x <= tuning::kFitLastColumn; ++x) {
            // The graph's level unit is 40 ln(m) / ln(101); in dB that is 20 log10(m).
            const double level = drawn->BandCurves[model::Mid][4][static_cast<std::size_t>(x - 41)];
            const double drawnDb = 20 * std::log10(std::exp(level * std::log(101.0) / 40));
            const double exportedDb = CookbookDb(file.filters[0], 96000, graph::XToFreq(g, x));
            worst = std::max(worst, std::abs(drawnDb - exportedDb));
        }
        EXPECT_LT(worst, 0.01);
        EXPECT_LT(tuning::ChannelError(file, image, model::Mid, 96000), 0.01);
    }
}

// ---- an export read back --------------------------------------------------------------

namespace {

model::Band Peq(int fi, int gi, int qi) {
    return {model::BandPeq, fi, gi, qi};
}
model::Band ShelfBand(model::BandType type, int fi, int gi) {
    return {type, fi, gi, 42};
}

// Bands of every type over the unit's whole range, ten a channel, each in a band of its own
// number; some are flat, so that the file's numbering is not its order of filters.
std::vector<std::array<model::Band, model::kBandCount>> ChannelsToExport() {
    std::vector<model::Band> bands = {
        Peq(120, 180, 0),                     // Q index 0 at +12 dB: Q 0.0371
        ShelfBand(model::BandHs12, 202, 135), // 5993 Hz
        ShelfBand(model::BandLs6, 80, 100),   // 198 Hz
        Peq(150, 130, 78),                    // the field's Q 92.302
        Peq(243, 135, 42),                    // 21900 Hz +3 dB
        Peq(243, 60, 0),                      // the widest band there is: Q 0.0085
        Peq(0, 0, 78),                        // 19.7 Hz -24 dB
        Peq(100, 121, 179),                   // the curve's last Q index
        ShelfBand(model::BandLs6, 243, 0),    // a shelf of 43800 Hz
        ShelfBand(model::BandHs6, 0, 180),    // a shelf of 8.95 Hz
        ShelfBand(model::BandLs12, 0, 119),
        ShelfBand(model::BandHs12, 243, 121),
    };
    // A sweep of every type, frequency, gain and Q index, steps prime to each other.
    const std::array<model::BandType, 5> types = {model::BandPeq, model::BandLs6, model::BandLs12,
                                                  model::BandHs6, model::BandHs12};
    for (int n = 0; n < 240; ++n) {
        const model::BandType type = types[static_cast<std::size_t>(n % 5)];
        int gi = (n * 23) % (model::kGainIndexMax + 1);
        if (gi == model::kGainIndexZero)
            gi = model::kGainIndexZero - 1;
        bands.push_back({type, (n * 37) % (model::kFreqIndexMax + 1), gi,
                         type == model::BandPeq ? (n * 13) % (model::kCurveQIndexMax + 1) : 42});
    }
    std::vector<std::array<model::Band, model::kBandCount>> channels;
    std::size_t next = 0;
    for (int c = 0; next < bands.size(); ++c) {
        std::array<model::Band, model::kBandCount> ch{};
        for (int b = 0; b < model::kBandCount; ++b) {
            // One band in four of every other channel is flat and written OFF.
            if (c % 2 == 1 && (b + c) % 4 == 0)
                ch[static_cast<std::size_t>(b)] = {model::BandPeq, 50, model::kGainIndexZero, 10};
            else if (next < bands.size())
                ch[static_cast<std::size_t>(b)] = bands[next++];
            else
                ch[static_cast<std::size_t>(b)] = {model::BandPeq, 60, model::kGainIndexZero, 20};
        }
        channels.push_back(ch);
    }
    return channels;
}

std::string BandCode(const model::Band& s) {
    return "type " + std::to_string(s.type) + " freq " + std::to_string(s.freqIndex) + " gain " +
           std::to_string(s.gainIndex) + " q " + std::to_string(s.qIndex);
}

} // namespace

// What the export writes, read at the rate it names, is the settings it was made of, band
// by band in its own band, whatever the order of the bands' frequencies.
TEST(RoundTrip, AnExportImportedAtTheUnitsRateGivesBackEveryBand) {
    for (const auto& channel : ChannelsToExport()) {
        model::GroupImage image = Fresh();
        for (int b = 0; b < model::kBandCount; ++b)
            model::WriteBand(image, model::Low, b, channel[static_cast<std::size_t>(b)]);
        const std::string text = tuning::WriteFilterText(image, model::Low);
        ASSERT_TRUE(text.ends_with("\n"));
        const FilterFile file = tuning::ReadFilterText(text);
        ASSERT_TRUE(file.problems.empty()) << file.problems[0].why << "\n" << text;
        const tuning::ChannelFit fit = tuning::FitChannel(file, model::Low, 96000);
        ASSERT_TRUE(fit.fits()) << fit.refusals[0] << "\n" << text;
        EXPECT_LT(fit.largestErrorDb, 0.01) << text;
        // Onto another channel's bands: nothing of the image is left to stand in.
        model::GroupImage back = Fresh();
        for (int b = 0; b < model::kBandCount; ++b)
            model::WriteBand(back, model::Low, b, {model::BandHs6, 7, 3, 42});
        tuning::ApplyFit(fit, back);
        for (int b = 0; b < model::kBandCount; ++b) {
            const model::Band want = channel[static_cast<std::size_t>(b)];
            const model::Band got = model::ReadBand(back, model::Low, b);
            if (want.gainIndex == model::kGainIndexZero) {
                EXPECT_EQ(got.gainIndex, model::kGainIndexZero) << "band " << b + 1;
                continue;
            }
            model::Band expected = want;
            if (want.type != model::BandPeq)
                expected.qIndex = 42; // a shelf keeps the band's own, unused
            EXPECT_EQ(BandCode(got), BandCode(expected)) << "band " << b + 1 << "\n" << text;
        }
    }
}

// The window runs in the user's locale, whose decimal point may be a comma: the file is
// written with points all the same.
TEST(RoundTrip, TheExportWritesPointsInEveryLocale) {
    model::GroupImage image = Fresh();
    model::WriteBand(image, model::Main, 0, Peq(120, 93, 30));
    model::WriteBand(image, model::Main, 1, ShelfBand(model::BandHs12, 202, 135));
    const std::string inC = tuning::WriteFilterText(image, model::Main);
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "de_DE") == nullptr)
        GTEST_SKIP() << "no German locale";
    const std::string inGerman = tuning::WriteFilterText(image, model::Main);
    const tuning::FilterFile file = tuning::ReadFilterText(inGerman);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(inGerman, inC);
    EXPECT_TRUE(file.problems.empty()) << inGerman;
    EXPECT_EQ(file.filters.size(), 2U);
}

// Every band the unit can hold is written as a filter no other band is written as, so the
// import finds it again; a filter written by hand is fitted.
TEST(RoundTrip, EveryBandIsWrittenAsAFilterOfItsOwn) {
    std::size_t tried = 0;
    const auto check = [&](const model::Band& s) {
        ++tried;
        const std::optional<FileFilter> f = tuning::CookbookFilter(s);
        ASSERT_TRUE(f) << BandCode(s);
        const std::optional<model::Band> back = tuning::BandWrittenAs(*f);
        ASSERT_TRUE(back) << BandCode(s) << " Fc " << f->fc << " Q " << f->q;
        model::Band expected = s;
        if (s.type != model::BandPeq)
            expected.qIndex = 42;
        ASSERT_EQ(BandCode(*back), BandCode(expected)) << " Fc " << f->fc << " Q " << f->q;
    };
    // A peaking band's written frequency and Q do not depend on its gain.
    for (int fi = 0; fi <= model::kFreqIndexMax; ++fi)
        for (int qi = 0; qi <= model::kCurveQIndexMax; ++qi)
            check(Peq(fi, 140, qi));
    for (int gi = 0; gi <= model::kGainIndexMax; ++gi)
        if (gi != model::kGainIndexZero)
            check(Peq(121, gi, 30));
    for (const model::BandType type :
         {model::BandLs6, model::BandLs12, model::BandHs6, model::BandHs12})
        for (int fi = 0; fi <= model::kFreqIndexMax; ++fi)
            for (int gi = 0; gi <= model::kGainIndexMax; gi += (gi % 5 == 0 ? 1 : 4))
                if (gi != model::kGainIndexZero)
                    check(ShelfBand(type, fi, gi));
    EXPECT_GT(tried, 50000U);

    // Written by hand: no band is written so.
    EXPECT_FALSE(tuning::BandWrittenAs(Pk(1000, -3, 2)));
    EXPECT_FALSE(tuning::BandWrittenAs(Pk(1000, -3.1, 2.6873)));
    EXPECT_FALSE(tuning::BandWrittenAs(Shelf(FilterKind::LowShelf, 80, 4, 0.7071, std::nullopt)));
}

// A file numbered Filter 1 to Filter 10 keeps its numbers as the bands, at any rate; numbers
// beyond ten keep their order; a file without numbers goes by frequency.
TEST(RoundTrip, TheFilesNumbersAreTheBandOrder) {
    struct Case {
        const char* what;
        std::vector<int> numbers; // of the filters at 4000, 100, 1000 Hz
        std::vector<int> bands;   // the bands they go to
    };
    const Case cases[] = {
        {"numbered, with gaps", {9, 2, 5}, {8, 1, 4}},
        {"numbered beyond ten", {12, 3, 30}, {1, 0, 2}},
        {"not numbered", {0, 0, 0}, {2, 0, 1}},
        {"a number given twice", {4, 4, 1}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "Filter Settings file\n";
        const std::array<double, 3> hz = {4000, 100, 1000};
        for (std::size_t i = 0; i < hz.size(); ++i) {
            text.append(c.numbers[i] > 0 ? "Filter " + std::to_string(c.numbers[i]) : "Filter");
            text.append(": ON PK Fc " + std::to_string(static_cast<int>(hz[i])) +
                        " Hz Gain -3 dB Q 2\n");
        }
        const FilterFile file = tuning::ReadFilterText(text);
        ASSERT_EQ(file.filters.size(), 3U);
        const tuning::ChannelFit fit = tuning::FitChannel(file, model::Mid, 48000);
        ASSERT_EQ(fit.bands.size(), 3U);
        for (const tuning::BandFit& b : fit.bands) {
            const auto i =
                static_cast<std::size_t>(std::find(hz.begin(), hz.end(), b.source.fc) - hz.begin());
            ASSERT_LT(i, hz.size());
            EXPECT_EQ(b.band, c.bands[i]) << b.source.fc << " Hz";
        }
        model::GroupImage image = Fresh();
        tuning::ApplyFit(fit, image);
        for (std::size_t i = 0; i < hz.size(); ++i)
            EXPECT_EQ(model::ReadBand(image, model::Mid, c.bands[i]).gainIndex,
                      model::GainIndexOf(-3))
                << hz[i] << " Hz";
    }

    // A low- or high-pass is a crossover and takes no band's number.
    const FilterFile passes = tuning::ReadFilterText("Filter 1: ON HP Fc 80 Hz\n"
                                                     "Filter 2: ON PK Fc 4000 Hz Gain 2 dB Q 1\n"
                                                     "Filter 3: ON LP Fc 9000 Hz\n"
                                                     "Filter 5: ON PK Fc 100 Hz Gain 2 dB Q 1\n");
    const tuning::ChannelFit fit = tuning::FitChannel(passes, model::Mid, 48000);
    ASSERT_EQ(fit.bands.size(), 2U);
    EXPECT_EQ(fit.bands[0].source.fc, 4000);
    EXPECT_EQ(fit.bands[0].band, 0);
    EXPECT_EQ(fit.bands[1].band, 2);
    // A pass and a band of one number: the bands in their order from band 1.
    const tuning::ChannelFit twice =
        tuning::FitChannel(tuning::ReadFilterText("Filter 2: ON HP Fc 80 Hz\n"
                                                  "Filter 2: ON PK Fc 4000 Hz Gain 2 dB Q 1\n"
                                                  "Filter 3: ON PK Fc 100 Hz Gain 2 dB Q 1\n"),
                           model::Mid, 48000);
    ASSERT_EQ(twice.bands.size(), 2U);
    EXPECT_EQ(twice.bands[0].band, 0);
    EXPECT_EQ(twice.bands[1].band, 1);
}

// A filter at or above half the design rate is no cookbook filter of that rate: an export's
// shelf of 43800 Hz is read at 96 kHz and refused at 48 kHz, naming its line.
TEST(RoundTrip, AFilterAboveHalfTheRateIsRefusedAtThatRate) {
    model::GroupImage image = Fresh();
    model::WriteBand(image, model::High, 3, ShelfBand(model::BandLs6, 243, 140));
    const FilterFile file = tuning::ReadFilterText(tuning::WriteFilterText(image, model::High));
    ASSERT_EQ(file.filters.size(), 1U);
    EXPECT_GT(file.filters[0].fc, 24000);
    EXPECT_TRUE(tuning::FitChannel(file, model::High, 96000).fits());
    for (const double rate : {44100.0, 48000.0}) {
        const tuning::ChannelFit fit = tuning::FitChannel(file, model::High, rate);
        ASSERT_EQ(fit.refusals.size(), 1U) << rate;
        EXPECT_NE(fit.refusals[0].find("line " + std::to_string(file.filters[0].line) + ": Fc "),
                  std::string::npos)
            << fit.refusals[0];
        EXPECT_NE(fit.refusals[0].find("half the design rate"), std::string::npos);
    }
}

TEST(RoundTrip, TheExportNamesItsRate) {
    EXPECT_EQ(tuning::NamedDesignRate(tuning::WriteFilterText(Fresh(), model::Main)), 96000);
    EXPECT_EQ(tuning::NamedDesignRate("Filter Settings file\r\nNotes: made at 44.1 kHz \r\n"),
              44100);
    EXPECT_EQ(tuning::NamedDesignRate("Notes: at 48 kHz\n"), 48000);
    EXPECT_FALSE(tuning::NamedDesignRate("Notes: at 22 kHz\n"));
    EXPECT_FALSE(tuning::NamedDesignRate("Filter 1: ON PK Fc 96 Hz Gain 1 dB Q 2 at 96 kHz\n"));
    EXPECT_FALSE(tuning::NamedDesignRate("Filter Settings file\n"));
}
