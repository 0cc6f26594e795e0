/*
 * Builds a device whose first four slots hold ready-made settings. threeWay lays a full crossover
 * setting over the defaults, and the other three presets start from it and overwrite only what
 * differs, so a change there reaches them too. The small setters turn Hz, dB and ms into the
 * stored codes. MakeDemoDevice puts the results over the factory state and copies slot 1 into the
 * working group.
 */
#include "device/device.h"

#include "model/block_map.h"
#include "model/channel_values.h"
#include "model/defaults.h"
#include "model/field_values.h"
#include "model/filter_types.h"
#include "model/strip_scale.h"

namespace device {

namespace {

using namespace model;

// The code is looked up for Main whichever channel it goes to, so one frequency has one code on
// both sides of a crossover.
int freq(double hz) {
    return NearestCode(Coding::Freq, Main, hz);
}

void setFilter(GroupImage& g, int channel, double hpfHz, CrossoverType hpfType, double lpfHz,
               CrossoverType lpfType) {
    WriteHpf(g, channel, {freq(hpfHz), hpfType});
    WriteLpf(g, channel, {freq(lpfHz), lpfType});
}

void setStrip(GroupImage& g, int channel, double gainDb, double delayMs) {
    // Read first and written back whole, so the strip's other fields, recoup among them, keep
    // their values.
    Strip s = ReadStrip(g, channel);
    s.gain = StripGainPosition(gainDb, StripGainMax(channel));
    s.delay = StripDelayPosition(delayMs);
    WriteStrip(g, channel, s);
}

void setBand(GroupImage& g, int channel, int band, double hz, BandType type, double db, double q) {
    WriteBand(g, channel, band,
              {type, freq(hz), NearestCode(Coding::Gain, channel, db),
               NearestCode(Coding::Q, channel, q)});
}

void setLimiter(GroupImage& g, int channel, int thresholdDb) {
    Limiter l = ReadLimiter(g, channel);
    l.threshold = NearestCode(Coding::LimiterThreshold, channel, thresholdDb);
    WriteLimiter(g, channel, l);
}

// The common three-way split: Low below 300 Hz, Mid to 2.5 kHz, High above, all
// Linkwitz-Riley 24 dB so the acoustic sum stays flat; the horn gets a little delay and
// less gain, as a compression driver is usually the most sensitive way.
GroupImage threeWay() {
    GroupImage g;
    Init_value(g);
    setStrip(g, Main, 0.0, 0.0);
    setFilter(g, Main, 30.0, Butterworth12, 20100.0, Butterworth12);
    setBand(g, Main, 0, 60.0, BandLs12, 2.0, 0.707);
    setBand(g, Main, 1, 250.0, BandPeq, -1.6, 1.414);

    setStrip(g, High, -3.0, 0.3);
    // The 2500 Hz here must match Mid's low-pass, as Mid's 300 Hz must match Low's: move both
    // sides of a split together.
    setFilter(g, High, 2500.0, LinkwitzRiley24, 20100.0, Butterworth12);
    setLimiter(g, High, -6);
    setBand(g, High, 0, 3500.0, BandPeq, -2.0, 2.0);
    setBand(g, High, 1, 10000.0, BandHs6, 1.6, 0.707);

    setStrip(g, Mid, -1.0, 0.0);
    setFilter(g, Mid, 300.0, LinkwitzRiley24, 2500.0, LinkwitzRiley24);
    setLimiter(g, Mid, -4);
    setBand(g, Mid, 0, 800.0, BandPeq, -1.4, 1.4);

    setStrip(g, Low, 0.0, 0.0);
    setFilter(g, Low, 35.0, Butterworth24, 300.0, LinkwitzRiley24);
    setLimiter(g, Low, -3);
    setBand(g, Low, 0, 55.0, BandPeq, 3.0, 2.0);
    return g;
}

GroupImage speech() {
    GroupImage g = threeWay();
    // Both filters are written at once, so the unchanged 300 Hz low-pass is given again; only the
    // high-pass moves, from 35 to 80 Hz.
    setFilter(g, Low, 80.0, Butterworth24, 300.0, LinkwitzRiley24);
    setBand(g, Main, 0, 120.0, BandLs12, -4.0, 0.707);
    setBand(g, Mid, 1, 2000.0, BandPeq, 2.4, 1.0);
    return g;
}

GroupImage background() {
    GroupImage g = threeWay();
    setStrip(g, Main, -10.0, 0.0);
    setLimiter(g, High, -12);
    setLimiter(g, Mid, -10);
    setLimiter(g, Low, -10);
    return g;
}

GroupImage club() {
    GroupImage g = threeWay();
    setBand(g, Low, 0, 50.0, BandPeq, 6.0, 1.4);
    setBand(g, High, 1, 12000.0, BandHs12, 3.0, 0.707);
    Strip low = ReadStrip(g, Low);
    low.recoup = 1;
    WriteStrip(g, Low, low);
    return g;
}

} // namespace

Device MakeDemoDevice(int userId) {
    Device dev = MakeFactoryDevice(userId);
    dev.storedGroup(1) = threeWay();
    dev.storedGroup(2) = speech();
    dev.storedGroup(3) = background();
    dev.storedGroup(4) = club();
    dev.names.setName(1, "Live Music");
    dev.names.setName(2, "Speech");
    dev.names.setName(3, "Background");
    dev.names.setName(4, "Club Night");
    // A copy, so later edits leave slot 1 alone until a save. The current group byte must name the
    // same slot.
    dev.working = dev.storedGroup(1);
    dev.system.bytes[SystemData::kCurrentGroup] = 1;
    return dev;
}

} // namespace device
