// Filter text files through tq710ctl and dspsim: a REW file's filters fitted to a channel's
// bands and written as the blocks that change, a dry run that writes nothing, files refused
// before anything is sent, and a channel exported and imported again.
#include "ctl_process.h"

#include "device/device.h"
#include "model/block_map.h"
#include "model/defaults.h"
#include "model/filter_types.h"
#include "model/scales.h"
#include "tuning/filter_file.h"
#include "tuning/filter_writer.h"
#include "tuning/fit.h"
#include "tuning/fit_text.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

using ctltest::Bus;
using ctltest::Bytes;
using ctltest::Hex;
using ctltest::WriteFile;

namespace {

const QStringList kFactory = {QStringLiteral("--state"), QStringLiteral("factory")};

struct Peak {
    double fc;
    double gain;
    double q;
};

// The ten peaking filters a typical REW design gives.
constexpr Peak kTenPeaks[] = {{45, -6, 4},    {63, 3, 2},     {110, -8.5, 6.5}, {180, -3.2, 1.5},
                              {320, 2.4, 3},  {750, -4, 2.5}, {1600, 1.8, 1.2}, {3300, -2.5, 4.5},
                              {7200, 3, 0.9}, {12500, -5, 2}};

// As REW's "Export filter settings as text" writes them, after its heading.
std::string RewFile(std::span<const Peak> peaks) {
    std::string out = "Filter Settings file\n\nRoom EQ V5.20\nNotes:\n\nEqualiser: Generic\n";
    int n = 0;
    for (const Peak& p : peaks) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "Filter %2d: ON  PK       Fc %5g Hz  Gain %5.1f dB  Q %.3f\n", ++n, p.fc,
                      p.gain, p.q);
        out.append(line);
    }
    return out;
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

model::GroupImage Factory() {
    model::GroupImage g;
    model::Init_value(g);
    return g;
}

// The working group as dspsim last sent it.
std::optional<model::GroupImage> LastGroupReply(const Bus& bus) {
    const auto replies = apptest::SimReplies(bus.trace(), protocol::CmdGroup);
    if (replies.empty() || replies.back().size() != protocol::kFrameOverhead + model::kImageSize)
        return std::nullopt;
    model::GroupImage g;
    std::copy_n(replies.back().begin() + protocol::kOffPayload, g.bytes.size(), g.bytes.begin());
    return g;
}

bool IsRead(const Bytes& f, std::uint8_t command) {
    return f.size() == protocol::kFrameOverhead && f[protocol::kOffKind] == protocol::kKindRead &&
           f[protocol::kOffCommand] == command;
}

// The blocks of the block writes among the frames, by channel and slot.
std::vector<int> WrittenBlocks(const std::vector<Bytes>& frames) {
    std::vector<int> blocks;
    for (const Bytes& f : frames)
        if (f.size() == protocol::kFrameOverhead + protocol::kBlockPayload &&
            f[protocol::kOffKind] == protocol::kKindWrite && f[protocol::kOffCommand] <= 3)
            blocks.push_back(model::ChannelBase(f[protocol::kOffCommand]) +
                             f[protocol::kOffSubIndex]);
    return blocks;
}

std::vector<int> BandBlocks(int channel, int count) {
    std::vector<int> blocks;
    for (int b = 0; b < count; ++b)
        blocks.push_back(model::BandBlock(channel, b));
    return blocks;
}

bool SameBands(const model::GroupImage& a, int ca, const model::GroupImage& b, int cb) {
    for (int band = 0; band < model::kBandCount; ++band) {
        const auto x = a.block(model::BandBlock(ca, band));
        const auto y = b.block(model::BandBlock(cb, band));
        if (!std::equal(x.begin(), x.end(), y.begin()))
            return false;
    }
    return true;
}

// The fit as the command makes it, from the file's own text.
tuning::ChannelFit Fit(const std::string& text, int channel, double rate = 48000) {
    return tuning::FitChannel(tuning::ReadFilterText(text), channel, rate);
}

// The channel's largest error of a fit at 96 kHz, which compares 20 Hz - 20 kHz whole.
double LargestError(const QString& out) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\nThe channel's largest error, 20 Hz\u2013"
                                          "20 kHz, design rate 96 kHz: ([0-9.]+) dB; single "
                                          "bands may exceed it, as their errors partly cancel.\n"))
            .match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

} // namespace

// Ten peaks into the High output of a factory unit: the table, the ten band blocks and
// nothing else, and the unit holds the fitted bands.
TEST(Filters, ImportFitsTenPeaksAndWritesTheirBands) {
    const std::string text = RewFile(kTenPeaks);
    for (const char* rate : {"48000", "96k"}) {
        SCOPED_TRACE(rate);
        const tuning::ChannelFit fit =
            Fit(text, model::High, std::string_view(rate) == "96k" ? 96000 : 48000);
        ASSERT_TRUE(fit.fits());
        model::GroupImage want = Factory();
        tuning::ApplyFit(fit, want);

        const Bus bus(kFactory);
        const QString path = bus.file(QStringLiteral("high.txt"));
        ASSERT_TRUE(WriteFile(path, text));
        const auto r = bus.ctl({QStringLiteral("import-filters"), QStringLiteral("high"), path,
                                QStringLiteral("--rate"), QString::fromLatin1(rate)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), tuning::FitTableText(fit) +
                                           "10 blocks written into the high channel of id 1 on " +
                                           bus.port().toStdString() + "\n");
        const std::vector<Bytes> frames = bus.received();
        ASSERT_EQ(frames.size(), 13u);
        EXPECT_TRUE(IsRead(frames[0], protocol::CmdVersion));
        EXPECT_TRUE(IsRead(frames[1], protocol::CmdGroup));
        EXPECT_EQ(WrittenBlocks(frames), BandBlocks(model::High, 10));
        EXPECT_TRUE(IsRead(frames[12], protocol::CmdGroup)) << "read back";
        const auto held = LastGroupReply(bus);
        ASSERT_TRUE(held);
        EXPECT_EQ(Hex(held->bytes), Hex(want.bytes));
        // Band k is a peak within a sixth of an octave of the file's filter k.
        for (int b = 0; b < model::kBandCount; ++b) {
            SCOPED_TRACE(b);
            const auto block = held->block(model::BandBlock(model::High, b));
            EXPECT_EQ(block[model::band::Type], model::BandPeq);
            EXPECT_NEAR(std::log2(model::FreqScale[block[model::band::Freq]] / kTenPeaks[b].fc), 0,
                        1.0 / 6);
        }
    }
}

// Bands the factory unit holds flat stay as they are: three filters are three blocks, and
// the same file again is none.
TEST(Filters, ImportWritesOnlyTheBlocksThatChange) {
    const Bus bus(kFactory);
    const QString path = bus.file(QStringLiteral("three.txt"));
    ASSERT_TRUE(WriteFile(path, RewFile(std::span(kTenPeaks).first(3))));
    const auto first = bus.ctl({QStringLiteral("import-filters"), QStringLiteral("mid"), path});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.endsWith(
        QStringLiteral("\n3 blocks written into the mid channel of id 1 on %1\n").arg(bus.port())))
        << first.out.toStdString();
    EXPECT_EQ(WrittenBlocks(bus.received()), BandBlocks(model::Mid, 3));

    const std::size_t before = bus.received().size();
    const auto again = bus.ctl({QStringLiteral("import-filters"), QStringLiteral("MID"), path});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.endsWith(
        QStringLiteral("\nthe mid channel of id 1 on %1 holds these settings already; nothing "
                       "was written\n")
            .arg(bus.port())))
        << again.out.toStdString();
    const std::vector<Bytes> all = bus.received();
    ASSERT_EQ(all.size(), before + 2) << "the identification and the group read only";
    EXPECT_TRUE(IsRead(all[before + 1], protocol::CmdGroup));
}

TEST(Filters, DryRunReadsTheGroupAndWritesNothing) {
    const Bus bus(kFactory);
    const std::string text = RewFile(kTenPeaks);
    const QString path = bus.file(QStringLiteral("eq.txt"));
    ASSERT_TRUE(WriteFile(path, text));
    const auto r = bus.ctl({QStringLiteral("import-filters"), QStringLiteral("low"), path,
                            QStringLiteral("--dry-run")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), tuning::FitTableText(Fit(text, model::Low)) +
                                       "dry run: 10 blocks of the low channel of id 1 on " +
                                       bus.port().toStdString() +
                                       " would be written; nothing was sent\n");
    const std::vector<Bytes> frames = bus.received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(IsRead(frames[0], protocol::CmdVersion));
    EXPECT_TRUE(IsRead(frames[1], protocol::CmdGroup));
}

struct RefusedFile {
    const char* name;
    std::optional<std::string> contents; // nullopt: no such file
    std::vector<QString> said;           // standard error, line by line; %1 the path
    QStringList options = {};            // after the file
};

void PrintTo(const RefusedFile& c, std::ostream* os) {
    *os << c.name;
}

const RefusedFile kRefusedFiles[] = {
    {"Missing",
     std::nullopt,
     {QStringLiteral("tq710ctl: %1: cannot read it (No such file or directory)")}},
    {"BadLines",
     "Filter  1: ON  PK       Fc   100 Hz  Gain  -3.0 dB  Q 2.000\n"
     "Filter  2: ON  PK       Fc  wide Hz  Gain  -3.0 dB  Q 2.000\n"
     "Filter  3: ON  PK       Fc   400 Hz  Gain  -3.0 dB  Q 2.000\n"
     "Filter  4: ON  PK       Fc   800 Hz  Gain +30.0 dB  Q 2.000\n",
     {QStringLiteral("%1:2: "), QStringLiteral("%1:4: "),
      QStringLiteral("tq710ctl: %1: 2 lines cannot be used; nothing was sent")}},
    {"NothingOn",
     "Filter  1: OFF None\nFilter  2: OFF PK       Fc   100 Hz  Gain  -3.0 dB  Q 2.000\n",
     {QStringLiteral("tq710ctl: %1: no filter in it is on; nothing was sent")}},
    {"NoText",
     std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xFE", 18),
     {QStringLiteral("tq710ctl: %1: the file is not a text file; nothing was sent")}},
    {"TwoApoChannels",
     "Channel: L\nFilter: ON PK Fc 100 Hz Gain -3 dB Q 2\n"
     "Channel: R\nFilter: ON PK Fc 200 Hz Gain -3 dB Q 2\n",
     {QStringLiteral("tq710ctl: %1 has sections for the channels L, R; choose one with "
                     "--apo-channel; nothing was sent")}},
    {"NoSuchApoChannel",
     "Channel: L\nFilter: ON PK Fc 100 Hz Gain -3 dB Q 2\n"
     "Channel: R\nFilter: ON PK Fc 200 Hz Gain -3 dB Q 2\n",
     {QStringLiteral("tq710ctl: %1: no section for channel SUB; the file's channels are L, R; "
                     "nothing was sent")},
     {QStringLiteral("--apo-channel"), QStringLiteral("SUB")}},
    {"BrokenInTheChannelTaken",
     "Channel: L\nFilter: ON PK Fc 100 Hz Gain -3 dB Q 2\n"
     "Channel: R\nFilter: ON PK Fc 1,2 kHz Gain -3 dB Q 2\n",
     {QStringLiteral("%1:4: expected a number, got \"1,2\""),
      QStringLiteral("tq710ctl: %1: 1 line cannot be used; nothing was sent")},
     {QStringLiteral("--apo-channel"), QStringLiteral("r")}},
};

class ImportRefuses : public testing::TestWithParam<RefusedFile> {};

// The file is checked whole before the port is opened; each bad line is named, as a
// compiler names it.
TEST_P(ImportRefuses, AFileBeforeAnythingIsSent) {
    const RefusedFile& c = GetParam();
    const Bus bus(kFactory);
    const QString path = bus.file(QStringLiteral("eq.txt"));
    if (c.contents) {
        ASSERT_TRUE(WriteFile(path, *c.contents));
    }
    const auto r = bus.ctl(
        QStringList{QStringLiteral("import-filters"), QStringLiteral("main"), path} + c.options);
    EXPECT_EQ(r.exitCode, 1);
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(c.said.size())) << r.err.toStdString();
    for (std::size_t i = 0; i < c.said.size(); ++i)
        EXPECT_TRUE(lines[static_cast<qsizetype>(i)].startsWith(c.said[i].arg(path)))
            << lines[static_cast<qsizetype>(i)].toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(bus.received().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ImportRefuses, testing::ValuesIn(kRefusedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Files the window takes the command takes alike: an Fc in kHz, UTF-16, and the section
// of one channel of an Equalizer APO file, with what is not applied named after the fit.
TEST(Filters, ImportReadsKilohertzUtf16AndOneApoChannel) {
    const Bus bus(kFactory);
    const std::string inHz = "Filter 1: ON PK Fc 1200 Hz Gain -4 dB Q 3\n"
                             "Filter 2: ON PK Fc 2500 Hz Gain 2 dB Q 1\n";
    const std::string inKhz = "Filter 1: ON PK Fc 1.2 kHz Gain -4 dB Q 3\n"
                              "Filter 2: ON PK Fc 2.5kHz Gain 2 dB Q 1\n";
    std::string utf16be = "\xFE\xFF";
    for (char c : inKhz) {
        utf16be.push_back('\0');
        utf16be.push_back(c);
    }
    const std::string apo = "Channel: L\n"
                            "Filter: ON PK Fc 100 Hz Gain -4 dB Q 2\n"
                            "Channel: R\n"
                            "Filter: ON PK Fc 1.2 kHz Gain -4 dB Q 3\n"
                            "Include: more.txt\n"
                            "Filter: ON PK Fc 2500 Hz Gain 2 dB Q 1\n";
    const std::string table = tuning::FitTableText(Fit(inHz, model::High));
    const std::string dryRun = "dry run: 2 blocks of the high channel of id 1 on " +
                               bus.port().toStdString() + " would be written; nothing was sent\n";
    struct Case {
        const char* what;
        std::string bytes;
        QStringList options;
        std::string notApplied; // %1 the path
    };
    const Case cases[] = {
        {"kHz", inKhz, {}, ""},
        {"UTF-16", utf16be, {}, ""},
        {"APO channel R",
         apo,
         {QStringLiteral("--apo-channel"), QStringLiteral("R")},
         "%1:1: the section of channel L is not applied (channel R is taken)\n"
         "%1:5: Include: is not applied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = bus.file(QStringLiteral("eq.txt"));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        const auto r = bus.ctl(QStringList{QStringLiteral("import-filters"), QStringLiteral("high"),
                                           path, QStringLiteral("--dry-run")} +
                               c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.out.toStdString(), table +
                                           QString::fromStdString(c.notApplied)
                                               .replace(QStringLiteral("%1"), path)
                                               .toStdString() +
                                           dryRun);
    }
}

// What the unit holds, exported, lands on the same settings when it is imported again.
TEST(Filters, ExportThenImportGivesBackTheSameBands) {
    const Bus bus(kFactory);
    const QString peaks = bus.file(QStringLiteral("peaks.txt"));
    ASSERT_TRUE(WriteFile(peaks, RewFile(kTenPeaks)));
    ASSERT_EQ(bus.ctl({QStringLiteral("import-filters"), QStringLiteral("low"), peaks}).exitCode,
              0);
    const auto tuned = LastGroupReply(bus);
    ASSERT_TRUE(tuned);

    const QString exported = bus.file(QStringLiteral("low.txt"));
    const std::size_t before = bus.received().size();
    const auto ex = bus.ctl({QStringLiteral("export-filters"), QStringLiteral("low"), exported});
    ASSERT_EQ(ex.exitCode, 0) << ex.err.toStdString();
    EXPECT_EQ(ex.out, QStringLiteral("filters of the low channel of id 1 on %1 saved to %2\n")
                          .arg(bus.port(), exported));
    EXPECT_EQ(ReadFile(exported), tuning::WriteFilterText(*tuned, model::Low));
    const std::vector<Bytes> frames = bus.received();
    ASSERT_EQ(frames.size(), before + 2);
    EXPECT_TRUE(IsRead(frames[before + 1], protocol::CmdGroup));

    // Into the Mid output, whose bands are the factory's until then. The file holds what the
    // unit makes of its bands at its own rate, which the fit is then asked to design at.
    const auto im = bus.ctl({QStringLiteral("import-filters"), QStringLiteral("mid"), exported,
                             QStringLiteral("--rate"), QStringLiteral("96000")});
    ASSERT_EQ(im.exitCode, 0) << im.err.toStdString();
    EXPECT_GE(LargestError(im.out), 0) << im.out.toStdString();
    EXPECT_LT(LargestError(im.out), 0.01) << im.out.toStdString();
    const auto both = LastGroupReply(bus);
    ASSERT_TRUE(both);
    EXPECT_TRUE(SameBands(*both, model::Mid, *tuned, model::Low));
}

TEST(Filters, ExportWithoutAFileWritesToStandardOutput) {
    const Bus bus; // the demonstration unit
    const auto r = bus.ctl({QStringLiteral("export-filters"), QStringLiteral("high")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              tuning::WriteFilterText(device::MakeDemoDevice(1).working, model::High));
    EXPECT_FALSE(r.out.isEmpty());
    EXPECT_EQ(bus.received().size(), 2u);

    // A target that cannot be written ends it before the first request.
    const auto bad = bus.ctl({QStringLiteral("export-filters"), QStringLiteral("high"),
                              QStringLiteral("/no/such/dir/high.txt")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.endsWith(QStringLiteral("; nothing was read\n"))) << bad.err.toStdString();
    EXPECT_EQ(bus.received().size(), 2u);
}

// Bands at the ends of what the unit holds, in no order of frequency, exported and imported
// again at the unit's rate: the unit holds them already, and nothing is written.
TEST(Filters, AnExportImportedAtTheUnitsRateChangesNothing) {
    const Bus bus(kFactory);
    QStringList set = {QStringLiteral("set")};
    for (const char* a :
         {"low.eq1.freq=21900", "low.eq1.gain=3",    "low.eq2.type=HS12",  "low.eq2.freq=5993",
          "low.eq2.gain=3",     "low.eq3.freq=1000", "low.eq3.gain=12",    "low.eq3.q=0.267",
          "low.eq4.type=LS6",   "low.eq4.freq=198",  "low.eq4.gain=-6",    "low.eq5.freq=400",
          "low.eq5.gain=-3",    "low.eq5.q=92.302",  "low.eq7.freq=19.7",  "low.eq7.gain=-24",
          "low.eq8.type=HS6",   "low.eq8.freq=19.7", "low.eq8.gain=12",    "low.eq9.type=LS6",
          "low.eq9.freq=21900", "low.eq9.gain=-24",  "low.eq10.type=LS12", "low.eq10.gain=0.2"})
        set << QLatin1String(a);
    const auto s = bus.ctl(set);
    ASSERT_EQ(s.exitCode, 0) << s.err.toStdString();
    const auto tuned = LastGroupReply(bus);
    ASSERT_TRUE(tuned);

    const QString exported = bus.file(QStringLiteral("low.txt"));
    ASSERT_EQ(bus.ctl({QStringLiteral("export-filters"), QStringLiteral("low"), exported}).exitCode,
              0);
    const std::size_t before = bus.received().size();
    // Without --rate, at the rate the export's note names.
    const auto im = bus.ctl({QStringLiteral("import-filters"), QStringLiteral("low"), exported});
    ASSERT_EQ(im.exitCode, 0) << im.err.toStdString() << ReadFile(exported);
    EXPECT_TRUE(im.out.endsWith(
        QStringLiteral("the low channel of id 1 on %1 holds these settings already; nothing "
                       "was written\n")
            .arg(bus.port())))
        << im.out.toStdString() << ReadFile(exported);
    const std::vector<Bytes> frames = bus.received();
    EXPECT_TRUE(WrittenBlocks({frames.begin() + static_cast<std::ptrdiff_t>(before), frames.end()})
                    .empty());

    // Into the Mid output, whose bands are the factory's until then.
    ASSERT_EQ(bus.ctl({QStringLiteral("import-filters"), QStringLiteral("mid"), exported,
                       QStringLiteral("--rate"), QStringLiteral("96000")})
                  .exitCode,
              0);
    const auto both = LastGroupReply(bus);
    ASSERT_TRUE(both);
    EXPECT_TRUE(SameBands(*both, model::Mid, *tuned, model::Low));
}
