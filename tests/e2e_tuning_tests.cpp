// A filter settings file imported into the real window connected to dspsim: the blocks the
// import changed go out, each once, and nothing else; the unit then holds what the program
// shows, and one undo takes the whole import back on the unit too.
#include "editor_fixture.h"
#include "traced_link.h"
#include "window_fixture.h"

#include "model/block_map.h"
#include "protocol/frame.h"
#include "tuning/filter_file.h"
#include "tuning/fit.h"

#include <QAction>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using apptest::BlockOf;
using apptest::IsBlockWrite;
using apptest::WaitFor;
using apptest::Window;

namespace {

const Timing kFast = Timing{}.scaled(0.2);

const char* const kRoom = "Filter  1: ON  HP       Fc     80 Hz\n"
                          "Filter  2: ON  PK       Fc    110 Hz  Gain  -8.5 dB  Q 6.500\n"
                          "Filter  3: ON  PK       Fc   1200 Hz  Gain   3.0 dB  Q 1.200\n";

std::vector<int> Differ(const model::GroupImage& a, const model::GroupImage& b) {
    std::vector<int> blocks;
    for (int n = 0; n < model::kBlockCount; ++n)
        if (!std::ranges::equal(a.block(n), b.block(n)))
            blocks.push_back(n);
    return blocks;
}

class TuningLink : public apptest::TracedLink {
protected:
    void start() {
        ASSERT_NO_FATAL_FAILURE(openWindow(kFast));
        ASSERT_NO_FATAL_FAILURE(connectShown());
    }
    // Block writes sent from that frame on, once the queue has run dry.
    std::vector<std::vector<std::uint8_t>> writesFrom(std::size_t from) {
        EXPECT_TRUE(WaitFor([&] { return !(*w)->Session->pending().any(); },
                            40 * model::kWriteUnitCount * kFast.pacing.pump));
        std::vector<std::vector<std::uint8_t>> writes;
        for (std::size_t i = from; i < w->sent.size(); ++i)
            if (IsBlockWrite(w->sent[i].bytes))
                writes.push_back(w->sent[i].bytes);
        return writes;
    }
    // The unit's working group, as it reports it now.
    model::GroupImage unitImage() {
        const auto replies = [&] { return apptest::SimReplies(simTrace(), protocol::CmdGroup); };
        const std::size_t before = replies().size();
        // The window takes the reply too: it is awaited there as well, or a loaded machine
        // would let the next step run before the window has made the group its own.
        int taken = 0;
        QObject context;
        QObject::connect((*w)->Session, &session::DeviceSession::groupArrived, &context,
                         [&taken](const model::GroupImage&) { ++taken; });
        (*w)->Send_Readcmd_tomcu(0, protocol::CmdGroup, 0);
        EXPECT_TRUE(WaitFor([&] { return replies().size() > before && taken > 0; }, 3000));
        model::GroupImage img;
        const auto all = replies();
        if (all.empty() || all.back().size() < protocol::kOffPayload + model::kImageSize)
            return img;
        std::copy_n(all.back().begin() + protocol::kOffPayload, model::kImageSize,
                    img.bytes.begin());
        return img;
    }
};

} // namespace

TEST_F(TuningLink, AnImportSendsTheBlocksItChangedAndOneUndoTakesItBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    TForm1& f = *w->form;
    const model::GroupImage before = f.GroupImage;
    model::GroupImage expected = before;
    tuning::ApplyFit(tuning::FitChannel(tuning::ReadFilterText(kRoom), model::High), expected);
    const std::vector<int> changed = Differ(before, expected);
    ASSERT_EQ(changed.size(), 3u) << "the high-pass and two bands";

    const QString path = dir.filePath(QStringLiteral("room.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kRoom);
    }
    // Each changed block once, lowest first, with the image's bytes; no other block.
    const auto expectWrites = [&](std::size_t from, const model::GroupImage& img) {
        std::vector<int> written;
        for (const auto& frame : writesFrom(from)) {
            written.push_back(BlockOf(frame));
            EXPECT_EQ(apptest::Hex(std::span(frame).subspan(protocol::kOffPayload, 8)),
                      apptest::Hex(img.block(BlockOf(frame))));
        }
        EXPECT_EQ(written, changed);
    };
    const auto import = [&] {
        apptest::ClickInto(f.btn_op_eq[0]); // High
        ASSERT_EQ(f.CurrentChannel, model::High);
        w->dialogs->fileAnswers = {path};
        w->dialogs->fitAnswers = {tuning::kDefaultDesignRate};
        const std::size_t from = w->sent.size();
        f.ImportFilters1->trigger();
        ASSERT_EQ(f.GroupImage, expected);
        expectWrites(from, expected);
    };
    ASSERT_NO_FATAL_FAILURE(import());
    ASSERT_EQ(w->dialogs->fitsAsked.size(), 1u);
    EXPECT_TRUE(w->dialogs->fitsAsked[0].note.isEmpty()) << "connected: the unit follows";

    const std::size_t undoFrom = w->sent.size();
    f.Undo1->trigger();
    EXPECT_EQ(f.GroupImage, before);
    expectWrites(undoFrom, before);
    // The read-back makes the unit's group the program's, Main shown and nothing to undo.
    EXPECT_EQ(unitImage(), before);

    ASSERT_NO_FATAL_FAILURE(import());
    EXPECT_EQ(unitImage(), expected);
}
