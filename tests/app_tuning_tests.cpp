/*
 * Drives the window's tuning commands through their menu actions and checks what they leave
 * behind: the image, the queued blocks, the messages, the menu state and the pixels of the graph.
 * The fixture writes input files to a temporary directory and sets the answers of the scripted
 * dialogs before it triggers an action, since the action asks its dialogs while it runs. Expected
 * images come from calling the fit functions on a copy of the window's image, so the tests judge
 * how the window applies a fit rather than the fit's numbers. The last two tests build the import
 * dialog alone, with a fit function of their own that records each call.
 */
#include "session_access.h"
// Tuning from measurements in the window: the "Tuning" menu, filter settings files imported
// into and exported from the channel shown, the import dialog, and a measurement drawn over
// the channel's curve with what the settings now make of it.
#include "editor_fixture.h"

#include "app/file_folders.h"
#include "app/fit_dialog.h"
#include "graph/geometry.h"
#include "graph/view/graph_view.h"
#include "model/block_map.h"
#include "model/scales.h"
#include "model/value_text.h"
#include "tuning/filter_file.h"
#include "tuning/filter_writer.h"
#include "tuning/fit.h"
#include "tuning/fit_text.h"
#include "tuning/measurement.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using apptest::Editing;
using apptest::Pixel;

namespace {

// Three peaking filters as REW exports them, with a preamp and a heading.
const char* const kThreePeaks = "Filter Settings file\n"
                                "\n"
                                "Preamp: -4.5 dB\n"
                                "Filter  1: ON  PK       Fc    110 Hz  Gain  -8.5 dB  Q 6.500\n"
                                "Filter  2: ON  PK       Fc   1200 Hz  Gain   3.0 dB  Q 1.200\n"
                                "Filter  3: ON  PK       Fc  16000 Hz  Gain  -6.0 dB  Q 2.000\n";

// The same level at every frequency: drawn as level 0 wherever it was measured.
const char* const kFlat = "* flat\n20 80\n1000 80\n20000 80\n";

// Adds files, scripted answers and picture comparisons to the base fixture, which supplies the
// window `w`. GoogleTest builds a new instance for each test, so window and directory start fresh;
// the remembered design rate is reset by hand because it outlives the window.
class Tuning : public Editing {
protected:
    // Each test starts as the first run does, at 48 kHz, and leaves no rate to the next.
    Tuning() { RememberDesignRate(0); }
    // A destructor also runs when an ASSERT has left the test body early, so the rate of a
    // half-finished test cannot become the one offered in the next. With 0 remembered, the dialog
    // offers 48 kHz for a file that names no rate.
    ~Tuning() override { RememberDesignRate(0); }

    // Deleted with its contents when the fixture goes. As each test has its own directory, names
    // such as room.txt and mid.txt can be used in several tests without meeting.
    QTemporaryDir dir;

    // Writes the bytes unchanged, without the Text flag, so CR LF endings and UTF-16 reach the
    // reader as given. An existing file of that name is replaced. The QFile closes when the
    // function returns, so the data is on disk before the caller uses the path. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void showChannel(int channel) { refill(channel); }
    // Replaces the scripted answers rather than adding to them, so nothing left by an earlier
    // import is taken. A rate of 0 cancels the fit dialog. For a file with several channel
    // sections the caller sets `sectionAnswers` before calling this.
    void importFile(const QString& path, double rate = tuning::kDefaultDesignRate) {
        w.dialogs->fileAnswers = {path};
        w.dialogs->fitAnswers = {rate};
        w->ImportFilters1->trigger();
    }
    // The file is called measured.txt on each call, which is why the expected messages begin with
    // that name; a second load overwrites the first one's file.
    void loadMeasurement(const QByteArray& bytes) {
        w.dialogs->fileAnswers = {file(QStringLiteral("measured.txt"), bytes)};
        w->LoadMeasurement1->trigger();
    }
    // The picture of today's graph: the channel's curve and handles only.
    QImage withoutMeasurement() {
        // Drawn from the window's own background, handles, responses and geometry as they are at
        // the moment of the call, so a difference from GraphPicture can only come from what a
        // measurement adds. Call it after the edit or channel change being checked, not before.
        QImage expected;
        graph::DrawHLpfEQCurve(expected, w->GraphBackground, w->HandleBitmaps, w->Responses,
                               w->Geometry, w->CurrentChannel);
        return expected;
    }
    // Counts exact matches only, so a pixel blended with its surroundings does not count. Pixel()
    // sets the alpha to opaque on each value, which makes the comparison independent of the alpha
    // the image stores.
    int count(QRgb colour) {
        int n = 0;
        const QImage& img = w->GraphPicture;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += Pixel(img, x, y) == colour;
        return n;
    }
    // The image the import of the file at that rate makes of the image now.
    model::GroupImage fitted(const char* text, int channel, double rate) {
        // Works on a copy, so the window is not touched. The copy is of the image at the time of
        // the call: a test that needs the blocks an import will change has to call this before the
        // import.
        model::GroupImage img = w->GroupImage;
        tuning::ApplyFit(tuning::FitChannel(tuning::ReadFilterText(text), channel, rate), img);
        return img;
    }
    // Blocks that differ between two images.
    static std::vector<int> Differ(const model::GroupImage& a, const model::GroupImage& b) {
        // The block numbers come out in ascending order, so the result can be compared directly
        // with a written list and with the queue.
        std::vector<int> blocks;
        for (int n = 0; n < model::kBlockCount; ++n)
            if (!std::ranges::equal(a.block(n), b.block(n)))
                blocks.push_back(n);
        return blocks;
    }
};

// ---- the menu ---------------------------------------------------------------------------

TEST_F(Tuning, TheMenuIsLastAndNamesTheChannelShown) {
    EXPECT_EQ(w->menuBar()->actions().back(), w->Tuning1->menuAction());
    EXPECT_EQ(w->Tuning1->title(), QStringLiteral("&Tuning"));
    EXPECT_EQ(w->LoadMeasurement1->text(), QStringLiteral("Load measurement\u2026"));
    EXPECT_EQ(w->ClearMeasurement1->text(), QStringLiteral("Clear measurement"));
    EXPECT_FALSE(w->ClearMeasurement1->isEnabled()) << "nothing is loaded";
    EXPECT_EQ(w->ImportFilters1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    EXPECT_EQ(w->ExportFilters1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    EXPECT_EQ(w->LoadMeasurement1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+M")));

    const std::vector<std::pair<int, const char*>> channels = {
        {model::High, "High"}, {model::Mid, "Mid"}, {model::Low, "Low"}, {model::Main, "Main"}};
    for (const auto& [channel, name] : channels) {
        SCOPED_TRACE(name);
        // Main has a button of its own. The output buttons are in an array that starts at 0 while
        // the output channels start at 1, hence the minus one.
        click(channel == model::Main ? w->btn_in0_eq
                                     : w->btn_op_eq[static_cast<std::size_t>(channel - 1)]);
        EXPECT_EQ(w->ImportFilters1->text(),
                  QStringLiteral("Import filters into %1\u2026").arg(QLatin1String(name)));
        EXPECT_EQ(w->ExportFilters1->text(),
                  QStringLiteral("Export filters of %1\u2026").arg(QLatin1String(name)));
    }
}

// The shortcuts reach the menu from a band field with typing in it, which keeps its text.
TEST_F(Tuning, TheShortcutsWorkInABandField) {
    // Each key is paired with the name of the dialog its command opens. The names tell opening
    // from saving and filters from measurements, so a shortcut bound to the wrong command is seen.
    const std::vector<std::pair<Qt::Key, const char*>> keys = {{Qt::Key_I, "dlgOpen_filters"},
                                                               {Qt::Key_E, "dlgSave_filters"},
                                                               {Qt::Key_M, "dlgOpen_measurement"}};
    QLineEdit* field = w->edt_op3eq_gain[2];
    for (const auto& [key, dialog] : keys) {
        SCOPED_TRACE(dialog);
        click(field);
        // Moves the caret behind the existing text, so the digit is appended and the field holds
        // typing that has not been committed when the shortcut arrives.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("1"));
        const QString typed = field->text();
        // Emptied for each shortcut, so the comparison below shows that the key opened exactly one
        // dialog, and the right one.
        w.dialogs->fileDialogsAsked.clear();
        QTest::keyClick(field, key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(w.dialogs->fileDialogsAsked, QStringList{QLatin1String(dialog)});
        EXPECT_EQ(field->text(), typed);
        QTest::keyClick(field, Qt::Key_Escape);
    }
    // Escape ended each edit above. An empty queue shows that neither the shortcuts nor leaving
    // the field turned the typed digits into a band value to send.
    EXPECT_TRUE(queued().empty());
}

// ---- import -----------------------------------------------------------------------------

TEST_F(Tuning, AnImportIsOneStepThatQueuesOnlyTheBlocksItChanged) {
    showChannel(model::High);
    const QString path = file(QStringLiteral("room.txt"), kThreePeaks);
    const model::GroupImage before = w->GroupImage;
    // Taken before any import, while the window still holds the starting image. The blocks in
    // which it differs from `before` are later the exact queue expected after the import and again
    // after the undo.
    const model::GroupImage expected = fitted(kThreePeaks, model::High, 48000);
    const std::vector<int> changed = Differ(before, expected);
    ASSERT_EQ(changed,
              (std::vector<int>{model::BandBlock(model::High, 0), model::BandBlock(model::High, 1),
                                model::BandBlock(model::High, 2)}))
        << "three bands fitted, the seven flat ones already were";

    // Cancelled: nothing changes.
    w.dialogs->fileAnswers = {path};
    // The file dialog is still answered here; the 0 cancels only the fit dialog that follows. The
    // fit is therefore computed and shown, and then has to be dropped without a trace in the
    // image, the queue or the history.
    w.dialogs->fitAnswers = {0};
    w->ImportFilters1->trigger();
    EXPECT_EQ(w->GroupImage, before);
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(w->Undo1->isEnabled());

    importFile(path);
    // Two, because the cancelled dialog was recorded as well; back() is the one that was accepted.
    ASSERT_EQ(w.dialogs->fitsAsked.size(), 2u);
    const ScriptedDialogs::FitAsked& asked = w.dialogs->fitsAsked.back();
    EXPECT_EQ(asked.title, QStringLiteral("Import filters into High"));
    EXPECT_TRUE(asked.note.contains(QStringLiteral("No unit is connected")))
        << asked.note.toStdString();
    EXPECT_EQ(asked.rates, (QList<double>{44100, 48000, 96000}));
    EXPECT_EQ(asked.rate, 48000);
    // `shown` gets one preview for each fit the dialog made. The rate answered is the one the
    // dialog started at, 48 kHz, so there was no second fit.
    ASSERT_EQ(asked.shown.size(), 1);
    const FitPreview& shown = asked.shown.front();
    ASSERT_EQ(shown.rows.size(), 3);
    EXPECT_EQ(shown.rows[0][0], QStringLiteral("Band 1"));
    EXPECT_EQ(shown.rows[0][1], QStringLiteral("PK 110 Hz -8.5 dB Q 6.5"));
    EXPECT_TRUE(shown.largestError.startsWith(
        QStringLiteral("The channel's largest error, 20 Hz\u201318 kHz, design rate 48 kHz: ")))
        << shown.largestError.toStdString();
    EXPECT_TRUE(shown.leftOut.startsWith(QStringLiteral("Left out above 18 kHz: a 48 kHz design")))
        << shown.leftOut.toStdString();
    EXPECT_EQ(shown.preamp, QStringLiteral("Preamp -4.5 dB in the file: not applied."));
    EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join(u'\n').toStdString();

    EXPECT_EQ(w->GroupImage, expected);
    EXPECT_EQ(queued(), changed);
    EXPECT_EQ(w->Undo1->text(), QStringLiteral("Undo High filter import"));
    // The panel and the graph show the bands imported.
    EXPECT_EQ(w->CurrentChannel, model::High);
    // The fields are compared with the scale text of the stored indices and not with the numbers
    // in the file, since a band can hold only values that are on the scales.
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        const auto block = expected.block(model::BandBlock(model::High, b));
        EXPECT_EQ(w->edt_op3eq_freq[static_cast<std::size_t>(b)]->text().toStdString(),
                  model::FixedText(model::FreqScale[block[model::band::Freq]]));
        EXPECT_EQ(w->edt_op3eq_gain[static_cast<std::size_t>(b)]->text().toStdString(),
                  model::FixedText(model::GainScale[model::Get16(block, model::band::Gain)]));
    }
    // The expected picture is computed from the expected image into new arrays. Had the window
    // kept responses from before the import, borrowing its own arrays would hide that; this way
    // the pictures would differ.
    auto fresh = std::make_unique<graph::ResponseArrays>();
    graph::ComputeChannel(*fresh, w->Geometry, expected, model::High);
    QImage drawn;
    graph::DrawHLpfEQCurve(drawn, w->GraphBackground, w->HandleBitmaps, *fresh, w->Geometry,
                           model::High);
    EXPECT_EQ(w->GraphPicture, drawn);

    // One undo takes the whole import back, and queues the same blocks again.
    session::TestAccess::pending(*w->Session).clearAll();
    w->Undo1->trigger();
    EXPECT_EQ(w->GroupImage, before);
    EXPECT_EQ(queued(), changed);
    // Undo is disabled after a single step, which proves that the three bands were recorded as one
    // entry and not as one entry per band.
    EXPECT_FALSE(w->Undo1->isEnabled());
    w->Redo1->trigger();
    EXPECT_EQ(w->GroupImage, expected);
}

// The list of rates fits the file again; the import takes the fit at the rate chosen.
TEST_F(Tuning, TheDesignRateChosenIsTheOneFitted) {
    const QString path = file(QStringLiteral("room.txt"), kThreePeaks);
    const model::GroupImage at48 = fitted(kThreePeaks, model::Main, 48000);
    const model::GroupImage at96 = fitted(kThreePeaks, model::Main, 96000);
    ASSERT_NE(at48, at96) << "the 16 kHz filter is another at 96 kHz";
    importFile(path, 96000);
    ASSERT_EQ(w.dialogs->fitsAsked.size(), 1u);
    const auto& shown = w.dialogs->fitsAsked[0].shown;
    // The dialog fits once as it opens, at 48 kHz, and again when the answer moves it to 96 kHz.
    // The previews are in that order, and row 2 is the 16 kHz filter in both.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_NE(shown[0].rows[2][2], shown[1].rows[2][2]) << "the band set differs";
    EXPECT_EQ(w->GroupImage, at96);
}

// The dialog shows a band beside a crossover the unit cannot follow near its filter, a band
// more than 1 dB off with its flag, and what a 48 kHz design leaves out.
TEST_F(Tuning, TheDialogFlagsBandsFarFromTheirFiltersAndKeepsTheOthers) {
    // The rows of the dialog do not follow the order of the file: the low-pass is the file's third
    // filter but is checked in the fourth row, after the peaking bands.
    const QString path =
        file(QStringLiteral("crossed.txt"), "Filter 1: ON PK Fc 400 Hz Gain -3.0 dB Q 2.000\n"
                                            "Filter 2: ON HP Fc 80 Hz\n"
                                            "Filter 3: ON LP Fc 2500 Hz\n"
                                            "Filter 4: ON PK Fc 5000 Hz Gain 12.0 dB Q 0.150\n");
    importFile(path);
    ASSERT_EQ(w.dialogs->fitsAsked.size(), 1u);
    ASSERT_EQ(w.dialogs->fitsAsked[0].shown.size(), 1);
    const FitPreview& shown = w.dialogs->fitsAsked[0].shown[0];
    ASSERT_EQ(shown.rows.size(), 4);
    // Band 1 shares the work with band 2 where they overlap, but stays within 1 dB of its
    // filter; the low-pass's error is not made up by either.
    EXPECT_LE(shown.rows[0][4].section(u' ', 0, 0).toDouble(), 1.0)
        << shown.rows[0][4].toStdString();
    EXPECT_EQ(shown.rows[0][5], QString());
    EXPECT_TRUE(shown.rows[1][5].startsWith(QStringLiteral("the unit's bands come no closer than")))
        << shown.rows[1][5].toStdString();
    // Column 0 names the band or crossover, column 4 holds the error as a number followed by its
    // unit, and column 5 holds the flag, which is empty for a row that needs no remark.
    EXPECT_EQ(shown.rows[3][0], QStringLiteral("Low-pass"));
    EXPECT_FALSE(shown.rows[3][5].isEmpty()) << "the low-pass keeps its own error";
    EXPECT_FALSE(shown.leftOut.isEmpty());
}

// The dialog starts at the rate the file's note names, else at the one the last import was
// taken at; a cancelled import changes neither.
TEST_F(Tuning, TheDialogStartsAtTheRateNamedOrLastTaken) {
    const QString plain = file(QStringLiteral("room.txt"), kThreePeaks);
    QByteArray noted = kThreePeaks;
    noted.replace("Filter Settings file\n", "Filter Settings file\nNotes: designed at 44.1 kHz\n");
    const QString named = file(QStringLiteral("named.txt"), noted);
    struct Step {
        const char* what;
        QString path;
        double answer; // 0: Cancel
        double offered;
    };
    // The steps share one window and build on each other, so their order matters. Taking 96 kHz
    // makes it the next offer; cancelling leaves that offer alone; taking 44.1 kHz replaces it,
    // and the following cancel leaves 44.1 kHz in place.
    const Step steps[] = {
        {"the first time", plain, 96000, 48000},
        {"the rate taken last", plain, 0, 96000},
        {"not the one cancelled", plain, 44100, 96000},
        {"again", plain, 0, 44100},
        {"the file's own", named, 0, 44100},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        w.dialogs->fitsAsked.clear();
        importFile(step.path, step.answer);
        ASSERT_EQ(w.dialogs->fitsAsked.size(), 1u);
        EXPECT_EQ(w.dialogs->fitsAsked[0].rate, step.offered);
    }
    // A file naming 96 kHz over a remembered 44.1 kHz.
    w.dialogs->fitsAsked.clear();
    // Changes the rate in the note that was put in above. The text must match that note exactly,
    // as a replace that finds nothing leaves the file naming 44.1 kHz.
    noted.replace("44.1 kHz", "96 kHz");
    importFile(file(QStringLiteral("named96.txt"), noted), 0);
    ASSERT_EQ(w.dialogs->fitsAsked.size(), 1u);
    EXPECT_EQ(w.dialogs->fitsAsked[0].rate, 96000);
}

// The channel's bands exported, changed and imported again at the rate the export names come
// back as they were: every band in its own place, the written file whole to its last line.
TEST_F(Tuning, AnExportImportedAgainIsTheBandsItWasMadeOf) {
    showChannel(model::Mid);
    // The bands put low and high indices side by side: frequency 0 and 243, gain 0 and 180, Q 0
    // and 78. They also mix peaking bands with shelves and include one at the zero gain index, so
    // a band that is skipped, moved or merged on the way back shows up.
    const std::array<model::Band, model::kBandCount> bands = {{
        {model::BandPeq, 243, 135, 42},  // 21900 Hz +3 dB
        {model::BandHs12, 202, 135, 42}, // 5993 Hz
        {model::BandPeq, 136, 180, 0},   // Q index 0 at +12 dB
        {model::BandLs6, 80, 100, 42},   // 198 Hz
        {model::BandPeq, 150, 105, 78},  // Q 92.302
        {model::BandPeq, 50, model::kGainIndexZero, 10},
        {model::BandHs6, 0, 180, 42},
        {model::BandLs6, 243, 0, 42},
        {model::BandPeq, 0, 0, 78},
        {model::BandLs12, 100, 121, 42},
    }};
    for (int b = 0; b < model::kBandCount; ++b)
        model::WriteBand(w->GroupImage, model::Mid, b, bands[static_cast<std::size_t>(b)]);
    // WriteBand changes the image directly, without an edit in the window, so the panel has to be
    // filled again before the menu action runs. The same holds for the second round of writes
    // below.
    refill(model::Mid);
    const model::GroupImage made = w->GroupImage;

    const QString path = dir.filePath(QStringLiteral("mid.txt"));
    w.dialogs->fileAnswers = {path};
    w->ExportFilters1->trigger();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_TRUE(written.endsWith("\n"));
    EXPECT_EQ(written.count('\n'), 14) << "a heading, a blank, a note, the equaliser, ten bands";

    // Gives the ten bands one setting that occurs nowhere in the list above. A band the import
    // failed to write would keep 10, 20, 30 and be caught, where an untouched image would match by
    // itself.
    for (int b = 0; b < model::kBandCount; ++b)
        model::WriteBand(w->GroupImage, model::Mid, b, {model::BandPeq, 10, 20, 30});
    refill(model::Mid);
    w.dialogs->fileAnswers = {path};
    // The answer equals the rate the export names. At half of 96 kHz, 48000 Hz, the bands at 21900
    // Hz lie well inside the range of the design.
    w.dialogs->fitAnswers = {96000};
    w->ImportFilters1->trigger();
    EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join('\n').toStdString();
    ASSERT_EQ(w.dialogs->fitsAsked.size(), 1u);
    EXPECT_EQ(w.dialogs->fitsAsked[0].rate, 96000) << "the rate the export names";
    for (int b = 0; b < model::kBandCount; ++b) {
        SCOPED_TRACE(b + 1);
        const model::Band want = model::ReadBand(made, model::Mid, b);
        const model::Band got = model::ReadBand(w->GroupImage, model::Mid, b);
        // The gain index has to match for all ten bands. At the zero gain index the rest is not
        // compared, because a flat band is the same filter whatever its type, frequency and Q.
        EXPECT_EQ(got.gainIndex, want.gainIndex);
        if (want.gainIndex == model::kGainIndexZero)
            continue;
        EXPECT_EQ(got.type, want.type);
        EXPECT_EQ(got.freqIndex, want.freqIndex);
        // Q is compared for peaking bands only; for the shelves type, frequency and gain decide.
        if (want.type == model::BandPeq) {
            EXPECT_EQ(got.qIndex, want.qIndex);
        }
    }
}

// A shelf of 43800 Hz is a filter at 96 kHz only: the dialog starts there, a lower rate says
// why it refuses the file, and taking it changes nothing.
TEST_F(Tuning, ARateThatRefusesTheFileSaysWhy) {
    const QString path =
        file(QStringLiteral("high.txt"), "Filter 4: ON LSC Fc 43800 Hz Gain 4 dB Q 0.5\n");
    const model::GroupImage before = w->GroupImage;
    importFile(path, 48000);
    ASSERT_EQ(w.dialogs->fitsAsked.size(), 1u);
    const ScriptedDialogs::FitAsked& asked = w.dialogs->fitsAsked[0];
    // A rate can be used only if Fc lies below half of it. Half of 48 kHz is 24000 Hz, below the
    // file's 43800 Hz, while half of 96 kHz is 48000 Hz, above it, so the usual starting rate
    // gives way here.
    EXPECT_EQ(asked.rate, 96000) << "48 kHz, the first rate, refuses it";
    // First the fit at 96 kHz, where the dialog opened, then the refusal at 48 kHz, which the
    // scripted answer switched to. The refused preview has no rows and carries the reason in the
    // text that otherwise gives the largest error.
    ASSERT_EQ(asked.shown.size(), 2);
    EXPECT_EQ(asked.shown[0].rows.size(), 1);
    EXPECT_TRUE(asked.shown[1].rows.isEmpty());
    EXPECT_TRUE(asked.shown[1].largestError.contains(
        QStringLiteral("line 1: Fc 43800 Hz is not below 24000 Hz, half the design rate")))
        << asked.shown[1].largestError.toStdString();
    ASSERT_EQ(w.dialogs->messages.size(), 1);
    EXPECT_TRUE(w.dialogs->messages[0].startsWith(QStringLiteral("The file's filters do not fit")));
    EXPECT_EQ(w->GroupImage, before);
    EXPECT_TRUE(queued().empty());
}

// What cannot be imported is said, and the image, the queue and the history stay.
TEST_F(Tuning, FilesThatCannotBeImportedAreSaid) {
    // Eleven peaking filters at 100 to 1100 Hz, one more than the ten bands of a channel. Each
    // line can be read, so the file fails only when it is fitted.
    QByteArray eleven;
    for (int n = 1; n <= 11; ++n)
        eleven += QStringLiteral("Filter %1: ON PK Fc %2 Hz Gain -3 dB Q 2\n")
                      .arg(n)
                      .arg(100 * n)
                      .toLatin1();
    struct Case {
        const char* what;
        QString path;
        QString said;
    };
    // Each case stops at a later stage than the one before: opening, size, reading, fitting. The
    // big file is one byte over the limit, the smallest size that must be refused. Only the start
    // of each message is given, as the rest depends on details checked elsewhere.
    const std::vector<Case> cases = {
        {"unreadable", dir.filePath(QStringLiteral("none.txt")),
         QStringLiteral("File could not be opened.")},
        {"beyond 1 MiB",
         file(QStringLiteral("big.txt"),
              QByteArray(static_cast<qsizetype>(tuning::kFilterFileMaxBytes) + 1, ' ')),
         QStringLiteral("big.txt is larger than 1 MiB")},
        {"no filter", file(QStringLiteral("junk.txt"), "Filter 1: ON XX Fc 100 Hz\n"),
         QStringLiteral("junk.txt holds no filter to import.\nLine 1: ")},
        {"eleven bands", file(QStringLiteral("eleven.txt"), eleven),
         QStringLiteral("The file's filters do not fit Main:\nthe file has 11 peaking")},
    };
    const model::GroupImage before = w->GroupImage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.dialogs->messages.clear();
        importFile(c.path);
        ASSERT_EQ(w.dialogs->messages.size(), 1);
        EXPECT_TRUE(w.dialogs->messages[0].startsWith(c.said))
            << w.dialogs->messages[0].toStdString();
        // The refusal comes before the fit dialog, so the rate importFile scripted is not used.
        // The next call overwrites it.
        EXPECT_TRUE(w.dialogs->fitsAsked.empty());
        EXPECT_EQ(w->GroupImage, before);
        EXPECT_TRUE(queued().empty());
        EXPECT_FALSE(w->Undo1->isEnabled());
    }
}

// A file is taken whole or not at all, as tq710ctl takes it: a line that cannot be used
// refuses the file, named with its line, and nothing changes. An Fc in kHz is read.
TEST_F(Tuning, AFileWithALineThatCannotBeUsedIsRefusedWhole) {
    const QString path =
        file(QStringLiteral("mixed.txt"), "Filter 1: ON PK Fc 500 Hz Gain -4 dB Q 3\n"
                                          "Filter 2: ON PK Fc 900 Hz Gain -4 dB BW 60\n"
                                          "Filter 3: ON PK Fc 2000 Hz Gain 2 dB Q 1\n"
                                          "Filter 4: ON PK Fc 3000 Hz Gain 2 dB Q 0\n");
    const model::GroupImage before = w->GroupImage;
    importFile(path);
    EXPECT_EQ(w.dialogs->messages, QStringList{QStringLiteral(
                                       "mixed.txt: 2 lines cannot be used; nothing was imported.\n"
                                       "Line 2: bandwidth is not supported; give Q\n"
                                       "Line 4: Q 0 is out of range (0.001 to 100)")});
    EXPECT_TRUE(w.dialogs->fitsAsked.empty());
    EXPECT_EQ(w->GroupImage, before);
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(w->Undo1->isEnabled());

    w.dialogs->messages.clear();
    // The same three filters with their frequencies in Hz. The second file writes 1.2 kHz with a
    // space and 2.5kHz without, and leaves the third in Hz, so the unit has to be read line by
    // line; equal images prove 1200 and 2500 were understood.
    const char* const inHz = "Filter 1: ON PK Fc 1200 Hz Gain -4 dB Q 3\n"
                             "Filter 2: ON PK Fc 2500 Hz Gain 2 dB Q 1\n"
                             "Filter 3: ON PK Fc 300 Hz Gain 1 dB Q 2\n";
    const model::GroupImage expected = fitted(inHz, model::Main, 48000);
    importFile(file(QStringLiteral("khz.txt"), "Filter 1: ON PK Fc 1.2 kHz Gain -4 dB Q 3\n"
                                               "Filter 2: ON PK Fc 2.5kHz Gain 2 dB Q 1\n"
                                               "Filter 3: ON PK Fc 300 Hz Gain 1 dB Q 2\n"));
    EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join(u'\n').toStdString();
    ASSERT_EQ(w.dialogs->fitsAsked.size(), 1u);
    EXPECT_EQ(w.dialogs->fitsAsked[0].shown[0].rows.size(), 3);
    EXPECT_EQ(w->GroupImage, expected);
    EXPECT_EQ(queued().size(), 3u);
}

// Of an Equalizer APO file with sections for two channels the user chooses one in the
// dialog; what is not applied is named there.
TEST_F(Tuning, AnApoFileImportsTheChannelChosenAndNamesWhatIsNotApplied) {
    const char* const apo = "Preamp: -2 dB\n"
                            "Channel: L\n"
                            "Filter: ON PK Fc 100 Hz Gain -4 dB Q 2\n"
                            "Filter: ON PK Fc 1000 Hz Gain 2 dB Q 1\n"
                            "Channel: R\n"
                            "Filter: ON PK Fc 150 Hz Gain -6 dB Q 3\n"
                            "Delay: 1.5 ms\n"
                            "Filter: ON PK Fc 1500 Hz Gain 1 dB Q 1\n";
    const QString path = file(QStringLiteral("config.txt"), apo);
    // Reads the text with the section named, which `fitted` cannot do: without a name the first
    // section, L, is taken. The last check of this import relies on that to show that the choice
    // of channel mattered.
    const model::GroupImage right = [&] {
        model::GroupImage img = w->GroupImage;
        tuning::ApplyFit(tuning::FitChannel(tuning::ReadFilterText(apo, "R"), model::Main, 48000),
                         img);
        return img;
    }();
    // An index into the sections in file order: 0 is L, where the dialog starts, and 1 is R.
    // Moving from one to the other makes the dialog fit twice, so `shown` holds L first and R
    // second.
    w.dialogs->sectionAnswers = {1};
    importFile(path);
    EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join(u'\n').toStdString();
    ASSERT_EQ(w.dialogs->fitsAsked.size(), 1u);
    const ScriptedDialogs::FitAsked& asked = w.dialogs->fitsAsked[0];
    EXPECT_EQ(asked.sections, (QStringList{QStringLiteral("L"), QStringLiteral("R")}));
    EXPECT_EQ(asked.section, 0);
    ASSERT_EQ(asked.shown.size(), 2);
    EXPECT_EQ(asked.shown[0].rows[0][1], QStringLiteral("PK 100 Hz -4 dB Q 2"));
    EXPECT_EQ(asked.shown[0].notApplied,
              QStringLiteral("Not applied:\nLine 5: the section of channel R is not applied "
                             "(channel L is taken)"));
    EXPECT_EQ(asked.shown[1].rows[0][1], QStringLiteral("PK 150 Hz -6 dB Q 3"));
    EXPECT_EQ(asked.shown[1].notApplied,
              QStringLiteral("Not applied:\nLine 2: the section of channel L is not applied "
                             "(channel R is taken)\nLine 7: Delay: is not applied"));
    EXPECT_EQ(w->GroupImage, right);
    EXPECT_NE(right, fitted(apo, model::Main, 48000)) << "the channels differ";

    // A section with a line that cannot be used is said so in the dialog, and refused when
    // taken; the other channel's section does not stop the file.
    w.dialogs->fitsAsked.clear();
    const model::GroupImage before = w->GroupImage;
    const QString broken =
        file(QStringLiteral("broken.txt"), "Channel: L\nFilter: ON PK Fc 100 Hz Gain -4 dB BW 1\n"
                                           "Channel: R\nFilter: ON PK Fc 150 Hz Gain -6 dB Q 3\n");
    // Keeps the dialog on L, the section with the unusable line. The reason appears in the dialog
    // while the choice is still open, and again as a message once that section is accepted.
    w.dialogs->sectionAnswers = {0};
    importFile(broken);
    ASSERT_EQ(w.dialogs->fitsAsked.size(), 1u);
    EXPECT_TRUE(w.dialogs->fitsAsked[0].shown[0].notApplied.startsWith(
        QStringLiteral("broken.txt holds no filter to import.\nLine 2: bandwidth")))
        << w.dialogs->fitsAsked[0].shown[0].notApplied.toStdString();
    ASSERT_EQ(w.dialogs->messages.size(), 1);
    EXPECT_TRUE(
        w.dialogs->messages[0].startsWith(QStringLiteral("broken.txt holds no filter to import.")));
    EXPECT_EQ(w->GroupImage, before);
    w.dialogs->messages.clear();
    w.dialogs->sectionAnswers = {1};
    importFile(broken);
    EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join(u'\n').toStdString();
    EXPECT_NE(w->GroupImage, before);
}

// UTF-16 is read as its text; bytes that are no text are called so.
TEST_F(Tuning, Utf16FilesAreReadAndBinaryOnesAreCalledNoText) {
    // Builds little-endian UTF-16: the byte order mark FF FE, then each character followed by a
    // zero byte, so "F" becomes 46 00. This is right for ASCII only. The length is passed for the
    // mark because it is raw bytes and not text.
    const auto utf16 = [](const char* ascii) {
        QByteArray out("\xFF\xFE", 2);
        for (const char* c = ascii; *c; ++c) {
            out.append(*c);
            out.append('\0');
        }
        return out;
    };
    importFile(file(QStringLiteral("rew16.txt"), utf16(kThreePeaks)));
    EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join(u'\n').toStdString();
    EXPECT_EQ(w->GroupImage, fitted(kThreePeaks, model::Main, 48000));

    // A fixed sequence, so each run tests the same bytes. 7919 is odd, so 256 steps in a row give
    // 256 different low bytes; 300 of them hold each byte value at least once, zero and the
    // control characters included.
    QByteArray binary;
    for (int i = 0; i < 300; ++i)
        binary.append(static_cast<char>((i * 7919) & 0xFF));
    const QString bin = file(QStringLiteral("random.bin"), binary);
    w.dialogs->messages.clear();
    importFile(bin);
    // The same file goes through the measurement command, so the list compared below holds one
    // message from each of the two readers.
    w.dialogs->fileAnswers = {bin};
    w->LoadMeasurement1->trigger();
    EXPECT_EQ(w.dialogs->messages, (QStringList{QStringLiteral("random.bin is not a text file."),
                                                QStringLiteral("random.bin is not a text file.")}));
    EXPECT_FALSE(w->LoadedMeasurement);

    // A measurement of REW's in UTF-16 with decimal commas draws as the same with points.
    w.dialogs->messages.clear();
    loadMeasurement("* pts\n20.5 70.25\n300 80.5\n1000 75\n20000 60.75\n");
    ASSERT_TRUE(w->LoadedMeasurement);
    // Kept aside because clearing empties LoadedMeasurement, and the second load then fills it
    // anew. Without the clear, a second load that failed could leave the first one's levels to be
    // compared with themselves.
    const graph::Curve points = w->LoadedMeasurement->levels;
    w->ClearMeasurement1->trigger();
    // Here the comma is the decimal sign and the semicolon parts the columns, so "20,5;70,25" is
    // 20.5 and 70.25. The third column and the CR LF endings are not in the first file and must
    // not alter the levels.
    loadMeasurement(utf16("* commas\r\n20,5;70,25;0,00\r\n300;80,5;1,5\r\n1000;75;0\r\n"
                          "20000;60,75;-3,25\r\n"));
    EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join(u'\n').toStdString();
    ASSERT_TRUE(w->LoadedMeasurement);
    for (std::size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(k);
        // Columns of the graph without a level hold NaN, which is not equal even to itself, so
        // they are matched with isnan and the others by value.
        if (std::isnan(points[k]))
            EXPECT_TRUE(std::isnan(w->LoadedMeasurement->levels[k]));
        else
            EXPECT_DOUBLE_EQ(w->LoadedMeasurement->levels[k], points[k]);
    }

    // Written both ways, the file is refused at the line that differs.
    w->ClearMeasurement1->trigger();
    loadMeasurement("20,5 70,25\n300 80\n1000.5 75\n20000 60\n");
    EXPECT_EQ(w.dialogs->messages,
              QStringList{QStringLiteral("measured.txt was not loaded.\nLine 3: a decimal point, "
                                         "but line 1 has a decimal comma: the file's numbers "
                                         "cannot be read one way")});
    EXPECT_FALSE(w->LoadedMeasurement);
}

// ---- export -----------------------------------------------------------------------------

TEST_F(Tuning, ExportWritesTheChannelShownOrSaysWhyNot) {
    showChannel(model::Mid);
    typeInto(w->edt_op3eq_gain[3], QStringLiteral("-6"));
    const std::string expected = tuning::WriteFilterText(w->GroupImage, model::Mid);
    // Makes sure the edit set Mid apart from High. If the two texts were equal, an export of the
    // wrong channel would pass the comparison below.
    ASSERT_NE(expected, tuning::WriteFilterText(w->GroupImage, model::High));

    const QString path = dir.filePath(QStringLiteral("mid.txt"));
    w.dialogs->fileAnswers = {path};
    w->ExportFilters1->trigger();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), expected);
    EXPECT_TRUE(w.dialogs->messages.isEmpty());

    // The parent folders do not exist, so the file cannot be created. No message had been shown up
    // to here, so the list must hold this one alone.
    w.dialogs->fileAnswers = {dir.filePath(QStringLiteral("no/such/folder/mid.txt"))};
    w->ExportFilters1->trigger();
    EXPECT_EQ(w.dialogs->messages, QStringList{QStringLiteral("File could not be saved.")});
}

// ---- measurements -----------------------------------------------------------------------

// A flat measurement of Main, loaded after one band was raised: measured and predicted lie
// on level 0 at first, and the prediction moves with every edit and drag step by what the
// channel's response moved since the load. Other channels show no measurement, and without
// one the picture is today's.
TEST_F(Tuning, AMeasurementIsDrawnForItsChannelAndFollowsTheEdits) {
    typeInto(w->edt_op3eq_gain[4], QStringLiteral("6"));
    EXPECT_EQ(w->GraphPicture, withoutMeasurement());
    const graph::Geometry& g = w->Geometry;
    // The column of the raised band's handle, where its gain shows most clearly. `atLoad` is the
    // channel's response there just before the load, the reference from which the prediction is
    // later measured.
    const int x = w->Responses.HandlePoints[0][4].x;
    const double atLoad = w->Responses.totalAt(0, x);
    ASSERT_GT(atLoad, 5);

    loadMeasurement(kFlat);
    EXPECT_TRUE(w.dialogs->messages.isEmpty());
    EXPECT_TRUE(w->ClearMeasurement1->isEnabled());
    const int row0 = graph::GainToY(g, 0);
    // The measurement is drawn over the prediction, which equals it so far: the user sees
    // the orange curve just loaded.
    EXPECT_EQ(Pixel(w->GraphPicture, 300, row0), graph::kMeasuredCurve);
    // None at all, because measured and predicted run through the same pixels until the first edit
    // and the measured curve is drawn last.
    EXPECT_EQ(count(graph::kPredictedCurve), 0);
    EXPECT_GT(count(graph::kMeasuredCurve), 500);
    // Measured from 20 Hz to 20 kHz only: the columns outside show the channel's curve.
    EXPECT_NE(Pixel(w->GraphPicture, g.firstColumn(), row0), graph::kMeasuredCurve);

    // The measurement stays on level 0 while the prediction lies at the response now minus the
    // response at the load. After the edit from 6 to -6 dB that is about -12 dB. More than three
    // rows must part the curves, so that neither pixel check can hit the other curve.
    const auto expectRows = [&] {
        const double now = w->Responses.totalAt(0, x);
        const int predicted = graph::GainToY(g, now - atLoad);
        ASSERT_GT(std::abs(predicted - row0), 3);
        EXPECT_EQ(Pixel(w->GraphPicture, x, row0), graph::kMeasuredCurve);
        EXPECT_EQ(Pixel(w->GraphPicture, x, predicted), graph::kPredictedCurve);
    };
    typeInto(w->edt_op3eq_gain[4], QStringLiteral("-6"));
    expectRows();

    QLabel* graph = w->img_eqbackground;
    // Read again after the edit to -6 dB, which moved the handle; a press at the earlier position
    // would miss it.
    const graph::HandlePoint h = w->Responses.HandlePoints[0][4];
    QTest::mousePress(graph, Qt::LeftButton, {}, {h.x, h.y});
    const QPoint to(h.x, h.y - 40);
    // Built by hand so that the move carries the held left button: a move has no button of its
    // own, hence NoButton, and LeftButton is the state. sendEvent delivers it at once, so the drag
    // can be checked on the next line, before the release.
    QMouseEvent move(QEvent::MouseMove, to, graph->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(graph, &move);
    ASSERT_TRUE(w->GraphDragging);
    expectRows();
    QTest::mouseRelease(graph, Qt::LeftButton, {}, to);

    // Switching channels hides the measurement but does not drop it: it is drawn again as soon as
    // Main is back.
    showChannel(model::High);
    EXPECT_EQ(w->GraphPicture, withoutMeasurement());
    showChannel(model::Main);
    EXPECT_GT(count(graph::kMeasuredCurve), 0);

    w->ClearMeasurement1->trigger();
    EXPECT_EQ(w->GraphPicture, withoutMeasurement());
    EXPECT_FALSE(w->ClearMeasurement1->isEnabled());
    EXPECT_EQ(count(graph::kPredictedCurve), 0);
}

// Runs refused and accepted files through the same load. The menu item, the stored measurement and
// the picture must agree in each case: all three show a measurement, or none does.
TEST_F(Tuning, MeasurementsThatCannotBeShownAreSaid) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString said;
        bool loaded;
    };
    // The first file starts at 1000 Hz and so misses the range from 200 Hz. The last is the only
    // one loaded: its bad row is left out and named, and the two points that remain cover 20 Hz to
    // 20 kHz.
    const std::vector<Case> cases = {
        {"short of 200 Hz", "1000 80\n5000 82\n",
         QStringLiteral("measured.txt was not loaded: a measurement must cover 200 Hz to 2 kHz."),
         false},
        {"no numbers", "level\nmore level\n",
         QStringLiteral("measured.txt was not loaded.\n"
                        "the file has fewer than two points\nLine 1: "),
         false},
        {"beyond 1 MiB", QByteArray(static_cast<qsizetype>(tuning::kMeasurementMaxBytes) + 1, '*'),
         QStringLiteral("measured.txt is larger than 1 MiB"), false},
        {"a bad row", "20 80\nabc\n20000 80\n",
         QStringLiteral("Lines of measured.txt that were left out:\nLine 2: "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what an earlier case may have loaded, so that the state checked below comes from
        // this case's file alone.
        w->ClearMeasurement1->trigger();
        w.dialogs->messages.clear();
        loadMeasurement(c.bytes);
        ASSERT_EQ(w.dialogs->messages.size(), 1);
        EXPECT_TRUE(w.dialogs->messages[0].startsWith(c.said))
            << w.dialogs->messages[0].toStdString();
        EXPECT_EQ(w->LoadedMeasurement.has_value(), c.loaded);
        EXPECT_EQ(w->ClearMeasurement1->isEnabled(), c.loaded);
        EXPECT_EQ(w->GraphPicture == withoutMeasurement(), !c.loaded);
    }
}

// ---- the import dialog ------------------------------------------------------------------

TEST(FitDialog, ShowsTheFitAtTheRateChosenAndFitsAgainOnAChange) {
    QList<double> asked;
    FitDialogSetup setup;
    setup.title = QStringLiteral("Import filters into Low");
    setup.rates = {44100, 48000, 96000};
    setup.rate = 48000;
    // Answers with values made from the rate, so each label and cell shows which fit it came from.
    // The second row has two cells where the first has six, to see how the dialog treats a short
    // row.
    setup.fitAt = [&](double rate, int) {
        asked << rate;
        FitPreview p;
        const QString hz = QString::number(rate);
        p.rows = {{QStringLiteral("Band 1"), hz, QStringLiteral("set"), QStringLiteral("1.00"),
                   QStringLiteral("0.10 dB"), QString()},
                  {QStringLiteral("Low-pass"), hz}};
        p.largestError = QStringLiteral("Largest error: %1 dB").arg(rate / 1000);
        // 48 kHz gives 48000 * 0.375 / 1000 = 18 kHz. At 96 kHz the text stays empty, and the
        // dialog has to hide its label.
        if (rate < 96000)
            p.leftOut = QStringLiteral("Left out above %1 kHz").arg(rate * 0.375 / 1000);
        return p;
    };
    FitDialog d(setup);
    EXPECT_EQ(d.windowTitle(), setup.title);
    // isHidden tells whether the label itself was hidden. isVisible would be false for each label
    // here, since the dialog has not been shown yet.
    EXPECT_TRUE(d.lbl_note->isHidden()) << "connected: no note";
    EXPECT_TRUE(d.lbl_preamp->isHidden());
    QStringList items;
    for (int i = 0; i < d.cbb_rate->count(); ++i)
        items << d.cbb_rate->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("44.1 kHz"), QStringLiteral("48 kHz"),
                                  QStringLiteral("96 kHz")}));
    EXPECT_EQ(d.rate(), 48000);
    // Building the dialog makes exactly one fit, at the starting rate; filling the list of rates
    // must not cause others.
    EXPECT_EQ(asked, QList<double>{48000});
    ASSERT_EQ(d.tbl_fit->rowCount(), 2);
    EXPECT_EQ(d.tbl_fit->item(0, 0)->text(), QStringLiteral("Band 1"));
    EXPECT_EQ(d.tbl_fit->item(0, 4)->text(), QStringLiteral("0.10 dB"));
    EXPECT_EQ(d.tbl_fit->item(1, 5)->text(), QString()) << "short rows are filled up";
    EXPECT_EQ(d.lbl_error->text(), QStringLiteral("Largest error: 48 dB"));
    EXPECT_FALSE(d.lbl_leftOut->isHidden());
    EXPECT_EQ(d.lbl_leftOut->text(), QStringLiteral("Left out above 18 kHz"));

    // Shown, the note takes the width the other columns leave, at every rate.
    d.show();
    QHeaderView* header = d.tbl_fit->horizontalHeader();
    // Pending events are handled first, so that layout and column widths have settled. The last
    // column then has to end exactly at the right edge of the view, with neither a gap nor a
    // scroll.
    const auto fillsTheWidth = [&] {
        QCoreApplication::processEvents();
        const int last = d.tbl_fit->columnCount() - 1;
        return header->sectionPosition(last) + header->sectionSize(last) ==
               header->viewport()->width();
    };
    EXPECT_TRUE(fillsTheWidth());
    apptest::Choose(d.cbb_rate, 2);
    EXPECT_TRUE(fillsTheWidth()) << "after the rate changed";
    EXPECT_EQ(d.rate(), 96000);
    EXPECT_EQ(asked.back(), 96000);
    EXPECT_EQ(d.tbl_fit->item(0, 1)->text(), QStringLiteral("96000"));
    EXPECT_EQ(d.lbl_error->text(), QStringLiteral("Largest error: 96 dB"));
    EXPECT_TRUE(d.lbl_leftOut->isHidden()) << "96 kHz draws the whole range";

    EXPECT_TRUE(d.cbb_section->isHidden()) << "no sections: no choice";
    EXPECT_TRUE(d.lbl_notApplied->isHidden());

    setup.note = QStringLiteral("No unit is connected");
    FitDialog offline(setup);
    EXPECT_FALSE(offline.lbl_note->isHidden());
    EXPECT_EQ(offline.lbl_note->text(), setup.note);
}

// Sections of several channels are offered; choosing one fits it and shows what it leaves.
TEST(FitDialog, OffersTheFilesChannelSectionsAndFitsTheOneChosen) {
    QList<std::pair<double, int>> asked;
    FitDialogSetup setup;
    setup.rates = {44100, 48000, 96000};
    setup.rate = 48000;
    setup.sections = {QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("SUB")};
    // Reads `setup.sections` by reference at each call, so `setup` has to outlive the dialog.
    // Section 0 leaves nothing out, which gives both a hidden and a visible state of the label to
    // check.
    setup.fitAt = [&](double rate, int section) {
        asked << std::pair{rate, section};
        FitPreview p;
        p.rows = {{QStringLiteral("Band 1"), setup.sections[section]}};
        if (section > 0)
            p.notApplied = QStringLiteral("Not applied:\nLine 2: the section of channel L");
        return p;
    };
    FitDialog d(setup);
    // Shown before the checks because isVisible is true only when the window itself is on display.
    d.show();
    EXPECT_TRUE(d.cbb_section->isVisible());
    EXPECT_EQ(d.cbb_section->count(), 3);
    EXPECT_EQ(d.section(), 0);
    EXPECT_FALSE(d.lbl_notApplied->isVisible());
    apptest::Choose(d.cbb_section, 2);
    EXPECT_EQ(d.section(), 2);
    EXPECT_EQ(d.tbl_fit->item(0, 1)->text(), QStringLiteral("SUB"));
    EXPECT_TRUE(d.lbl_notApplied->isVisible());
    EXPECT_EQ(d.lbl_notApplied->text(),
              QStringLiteral("Not applied:\nLine 2: the section of channel L"));
    // A new rate must keep the section that was chosen: the last call recorded is 96000 with
    // section 2, not with section 0.
    apptest::Choose(d.cbb_rate, 2);
    // The keys step through R on their way to SUB.
    EXPECT_EQ(asked,
              (QList<std::pair<double, int>>{{48000, 0}, {48000, 1}, {48000, 2}, {96000, 2}}));
}

} // namespace
