/*
 * Plays scripts of edits, undos, redos and clears against EditHistory and compares images, then
 * checks the texts that name an edit. A script runs on a factory image, a snapshot is taken after
 * every op, and the expected way back is given as indexes into those snapshots. The image belongs
 * to the test: record gets it before and after an edit, while undo and redo write into it and
 * return the blocks they changed. Times are plain numbers passed to record, so the merge window is
 * tested without waiting.
 */
#include "history/edit_history.h"
#include "history/edit_labels.h"
#include "model/block_map.h"
#include "model/defaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using history::EditHistory;

namespace {

struct Write {
    int block;
    int offset;
    std::uint8_t value;
};

// One step of a sequence: an edit (one or more byte writes recorded as one edit), an undo,
// a redo or a clear.
struct Op {
    enum Kind { Edit, Undo, Redo, Clear } kind = Edit;
    std::vector<Write> writes;
    std::string label;
    // Edits under the same key merge into one step when they follow closely; an empty key keeps an
    // edit a step of its own.
    std::string key;
    std::int64_t ms = 0;
};

Op edit(std::vector<Write> writes, std::string label, std::string key, std::int64_t ms) {
    return {Op::Edit, std::move(writes), std::move(label), std::move(key), ms};
}
Op undo() {
    return {Op::Undo, {}, {}, {}, 0};
}
Op redo() {
    return {Op::Redo, {}, {}, {}, 0};
}
Op clear() {
    return {Op::Clear, {}, {}, {}, 0};
}

// Init_value fills in the defaults the cases count on: the low byte of Mid band 3 gain is 120 and
// High's mute is 0, so writing 120 or 0 there must record nothing.
model::GroupImage factory() {
    model::GroupImage img;
    model::Init_value(img);
    return img;
}

// Walks the blocks in ascending number and compares their full bytes. The order matters: the
// result is compared as a vector with what undo and redo return, so those must list their blocks
// ascending too.
std::vector<int> differingBlocks(const model::GroupImage& a, const model::GroupImage& b) {
    std::vector<int> blocks;
    for (int n = 0; n < model::kBlockCount; ++n) {
        const auto x = a.block(n);
        const auto y = b.block(n);
        if (!std::equal(x.begin(), x.end(), y.begin()))
            blocks.push_back(n);
    }
    return blocks;
}

const int kMidGain3 = model::BandBlock(model::Mid, 2);
const int kMidBand5 = model::BandBlock(model::Mid, 4);
const int kHighStrip = model::StripBlock(model::High);
const int kMainFilter = model::FilterBlock(model::Main);

// Writes on band 3 of Mid (gain low byte), High's mute, Main's high-pass frequency.
Write gain3(std::uint8_t v) {
    return {kMidGain3, model::band::Gain, v};
}
Write mute(std::uint8_t v) {
    return {kHighStrip, model::strip::Mute, v};
}
Write hpf(std::uint8_t v) {
    return {kMainFilter, model::filter::HpfFreq, v};
}

// A script with what must be left of it. Example: edits at 0, 1000 and 2001 ms under one key leave
// the steps {2, 0}: the first undo takes back just the third edit and gives snapshot 2, the second
// takes back the merged pair and gives snapshot 0.
struct SequenceCase {
    const char* name;
    std::vector<Op> ops;
    // Image after op i is snapshot i + 1 (snapshot 0: before the first op). Each successive
    // undo from the end of the sequence must give back these snapshots, under these labels,
    // until nothing is left to undo.
    std::vector<int> undoesTo;
    // Runs in step with undoesTo, newest step first; the check loop indexes both with the same i,
    // so the two lists must be equally long.
    std::vector<std::string> labels;
    // Steps still waiting to be redone when the script ends; a case that leaves it out expects 0.
    std::size_t redoDepth = 0;
};

const std::string kGain = "Mid band 3 gain";
const std::string kMute = "High mute";
const std::string kHpf = "Main high-pass frequency";
const std::string kDrag = "Mid band 5";

// Built at start-up from the strings and block numbers above, so these must stay defined before it
// in this file. The merge window runs from the last merged edit, not the first: 0, 600 and 1600 ms
// become one step although the ends lie 1600 ms apart. A run that comes back to its starting bytes
// leaves no step, and the step below can merge again: frequency 30 at 0 ms and 31 at 300 ms end as
// one step.
const std::vector<SequenceCase> kSequences = {
    {"one edit is one step", {edit({gain3(130)}, kGain, kGain, 0)}, {0}, {kGain}},
    {"an edit that changes nothing records nothing",
     {edit({gain3(120)}, kGain, kGain, 0), edit({mute(0)}, kMute, "", 10)},
     {},
     {}},
    {"same key within a second merges, the window follows the last edit",
     {edit({gain3(121)}, kGain, kGain, 0), edit({gain3(122)}, kGain, kGain, 600),
      edit({gain3(123)}, kGain, kGain, 1600)},
     {0},
     {kGain}},
    {"exactly one second still merges, a millisecond more does not",
     {edit({gain3(121)}, kGain, kGain, 0), edit({gain3(122)}, kGain, kGain, 1000),
      edit({gain3(123)}, kGain, kGain, 2001)},
     {2, 0},
     {kGain, kGain}},
    {"another key starts a step",
     {edit({gain3(121)}, kGain, kGain, 0), edit({hpf(30)}, kHpf, kHpf, 100),
      edit({gain3(122)}, kGain, kGain, 200)},
     {2, 1, 0},
     {kGain, kHpf, kGain}},
    {"an empty key never merges",
     {edit({mute(1)}, kMute, "", 0), edit({mute(0)}, kMute, "", 100)},
     {1, 0},
     {kMute, kMute}},
    {"no merge into a step recorded before an undo",
     {edit({gain3(121)}, kGain, kGain, 0), edit({hpf(30)}, kHpf, kHpf, 100), undo(),
      edit({gain3(122)}, kGain, kGain, 200)},
     {3, 0},
     {kGain, kGain}},
    {"no merge into a redone step",
     {edit({gain3(121)}, kGain, kGain, 0), undo(), redo(), edit({gain3(122)}, kGain, kGain, 100)},
     {3, 0},
     {kGain, kGain}},
    {"a new edit drops what could be redone",
     {edit({gain3(121)}, kGain, kGain, 0), edit({hpf(30)}, kHpf, kHpf, 100), undo(), undo(),
      edit({mute(1)}, kMute, kMute, 200)},
     {4},
     {kMute}},
    {"undone steps wait to be redone",
     {edit({gain3(121)}, kGain, kGain, 0), edit({hpf(30)}, kHpf, kHpf, 100),
      edit({mute(1)}, kMute, kMute, 200), undo(), undo()},
     {0},
     {kGain},
     2},
    {"a merged run back at its start disappears",
     {edit({hpf(30)}, kHpf, kHpf, 0), edit({gain3(121)}, kGain, kGain, 100),
      edit({gain3(120)}, kGain, kGain, 200)},
     {0},
     {kHpf}},
    {"the step below a vanished one takes its own key again",
     {edit({hpf(30)}, kHpf, kHpf, 0), edit({gain3(121)}, kGain, kGain, 100),
      edit({gain3(120)}, kGain, kGain, 200), edit({hpf(31)}, kHpf, kHpf, 300)},
     {0},
     {kHpf}},
    {"one edit changing two blocks is one step",
     {edit({{kMidBand5, model::band::Freq, 90}, {kMidGain3, model::band::Q, 20}}, kDrag, kDrag, 0)},
     {0},
     {kDrag}},
    {"a block new to a merging step joins it, one back at its start leaves it",
     {edit({{kMidBand5, model::band::Freq, 90}}, kDrag, kDrag, 0),
      edit({{kMidGain3, model::band::Q, 20}}, kDrag, kDrag, 100),
      edit({{kMidBand5, model::band::Freq, 40}}, kDrag, kDrag, 200)},
     {0},
     {kDrag}},
    {"clear forgets both ways and ends merging",
     {edit({gain3(121)}, kGain, kGain, 0), edit({hpf(30)}, kHpf, kHpf, 100), undo(), clear(),
      edit({gain3(122)}, kGain, kGain, 200)},
     {4},
     {kGain}},
};

} // namespace

// Each sequence is played on the factory image; then every step is undone (each giving back
// its snapshot byte for byte and naming the blocks it wrote) and redone again up to the
// image the sequence ended with.
TEST(EditHistory, Sequences) {
    for (const SequenceCase& c : kSequences) {
        SCOPED_TRACE(c.name);
        EditHistory h;
        model::GroupImage image = factory();
        std::vector<model::GroupImage> snapshots = {image};
        for (const Op& op : c.ops) {
            switch (op.kind) {
            case Op::Edit: {
                const model::GroupImage before = image;
                for (const Write& w : op.writes)
                    image.setByte(w.block, w.offset, w.value);
                // Called once after the last write of the op, which is what makes several writes,
                // even in two blocks, a single edit.
                h.record(before, image, op.label, op.key, op.ms);
                break;
            }
            case Op::Undo:
                h.undo(image);
                break;
            case Op::Redo:
                h.redo(image);
                break;
            case Op::Clear:
                h.clear();
                break;
            }
            // Runs after undo, redo and clear as well, so these take up an index too. In edit,
            // edit, undo, edit the image after the undo is snapshot 3, and undoing the last edit
            // must lead back to it, not to snapshot 2.
            snapshots.push_back(image);
        }
        const model::GroupImage end = image;
        ASSERT_EQ(h.undoDepth(), c.undoesTo.size());
        EXPECT_EQ(h.redoDepth(), c.redoDepth);

        for (std::size_t i = 0; i < c.undoesTo.size(); ++i) {
            SCOPED_TRACE("undo " + std::to_string(i + 1));
            ASSERT_TRUE(h.canUndo());
            EXPECT_EQ(h.undoLabel(), c.labels[i]);
            const model::GroupImage before = image;
            const std::vector<int> written = h.undo(image);
            EXPECT_TRUE(image == snapshots[static_cast<std::size_t>(c.undoesTo[i])]);
            EXPECT_EQ(written, differingBlocks(before, image));
            EXPECT_EQ(h.redoLabel(), c.labels[i]);
        }
        EXPECT_FALSE(h.canUndo());
        EXPECT_EQ(h.undoLabel(), "");
        EXPECT_TRUE(h.undo(image).empty());

        // Counts down with the test before the decrement because i is unsigned. The first redo
        // reverses the last undo: for undoesTo {2, 0} it runs with i = 1 and must give snapshot 2,
        // then i = 0 must give the end image.
        for (std::size_t i = c.undoesTo.size(); i-- > 0;) {
            const model::GroupImage before = image;
            const std::vector<int> written = h.redo(image);
            const model::GroupImage& want =
                i == 0 ? end : snapshots[static_cast<std::size_t>(c.undoesTo[i - 1])];
            EXPECT_TRUE(image == want) << "redo " << c.undoesTo.size() - i;
            EXPECT_EQ(written, differingBlocks(before, image));
        }
        EXPECT_EQ(h.redoDepth(), c.redoDepth);
        // What was waiting to be redone before the replay still is.
        for (std::size_t i = 0; i < c.redoDepth; ++i)
            EXPECT_FALSE(h.redo(image).empty());
        EXPECT_FALSE(h.canRedo());
        EXPECT_EQ(h.redoLabel(), "");
    }
}

// A thousand steps are kept; the next one pushes the oldest out.
TEST(EditHistory, KeepsTheNewestThousandSteps) {
    EditHistory h;
    model::GroupImage image = factory();
    const int block = model::StripBlock(model::Low);
    for (int i = 1; i <= 1001; ++i) {
        const model::GroupImage before = image;
        // setValue and not setByte: the delay runs to 1001, more than one byte holds.
        image.setValue(block, model::strip::Delay, static_cast<unsigned>(i));
        // The edits lie 10 ms apart, well inside the merge window, so it is the empty key that
        // keeps them separate steps.
        h.record(before, image, "Low delay " + std::to_string(i), "", 10 * i);
    }
    EXPECT_EQ(h.undoDepth(), EditHistory::kMaxSteps);
    EXPECT_EQ(h.undoLabel(), "Low delay 1001");
    while (h.canUndo())
        h.undo(image);
    // The step that set the delay to 1 was pushed out, so undoing the step to 2 is as far back as
    // it goes.
    EXPECT_EQ(image.valueOf(block, model::strip::Delay), 1) << "the first edit can no longer go";
    EXPECT_EQ(h.redoDepth(), EditHistory::kMaxSteps);
    EXPECT_EQ(h.redoLabel(), "Low delay 2");
}

// Gives EditLabel a channel, a field and a band index from 0, and expects an empty text where the
// channel has no such field or a number is out of range. The band enters the text for band fields;
// strip, filter and limiter cases pass 0.
TEST(EditLabels, ChannelsAndFields) {
    struct Case {
        int channel;
        const model::ParamField* field; // none: the drag of the band's point
        int band;
        std::string label;
    };
    using model::Param;
    using model::Place;
    const std::vector<Case> cases = {
        {model::Mid, &Param(Place::Band, "gain"), 2, "Mid band 3 gain"},
        {model::Main, &Param(Place::Band, "freq"), 0, "Main band 1 frequency"},
        {model::Low, &Param(Place::Band, "type"), 9, "Low band 10 type"},
        {model::High, &Param(Place::Band, "q"), 6, "High band 7 Q"},
        {model::Mid, nullptr, 4, "Mid band 5"},
        {model::Main, &Param(Place::Filter, "hpf.freq"), 0, "Main high-pass frequency"},
        {model::High, &Param(Place::Filter, "hpf.type"), 0, "High high-pass type"},
        {model::Mid, &Param(Place::Filter, "lpf.freq"), 0, "Mid low-pass frequency"},
        {model::Low, &Param(Place::Filter, "lpf.type"), 0, "Low low-pass type"},
        {model::High, &Param(Place::Strip, "mute"), 0, "High mute"},
        {model::Low, &Param(Place::Strip, "polarity"), 0, "Low polarity"},
        {model::Main, &Param(Place::Strip, "polarity"), 0, "Main polarity"},
        {model::Low, &Param(Place::Strip, "gain"), 0, "Low gain"},
        {model::Main, &Param(Place::Strip, "gain"), 0, "Main input gain"},
        {model::High, &Param(Place::Strip, "delay"), 0, "High delay"},
        {model::Main, &Param(Place::Strip, "bridge"), 0, "Main bridge mode"},
        {model::Low, &Param(Place::Strip, "recoup"), 0, "Low bass compensation"},
        {model::Mid, &Param(Place::Limiter, "limiter.threshold"), 0, "Mid limiter threshold"},
        {model::High, &Param(Place::Limiter, "limiter.attack"), 0, "High limiter attack"},
        {model::Low, &Param(Place::Limiter, "limiter.release"), 0, "Low limiter release"},
        // Fields a channel does not have, and numbers that are no channel or band.
        {model::Main, &Param(Place::Strip, "mute"), 0, ""},
        {model::Main, &Param(Place::Limiter, "limiter.threshold"), 0, ""},
        {model::Mid, &Param(Place::Strip, "recoup"), 0, ""},
        {model::High, &Param(Place::Strip, "bridge"), 0, ""},
        {4, &Param(Place::Strip, "gain"), 0, ""},
        {-1, &Param(Place::Strip, "delay"), 0, ""},
        {model::Mid, &Param(Place::Band, "gain"), 10, ""},
        {model::Mid, nullptr, -1, ""},
    };
    for (const Case& c : cases) {
        // A null field picks PointLabel, which needs just channel and band; the message below has
        // to make the same distinction before it reads the key.
        const std::string label = c.field ? history::EditLabel(c.channel, *c.field, c.band)
                                          : history::PointLabel(c.channel, c.band);
        EXPECT_EQ(label, c.label) << "channel " << c.channel << " field "
                                  << (c.field ? c.field->key : "point") << " band " << c.band;
    }
}

TEST(EditLabels, WhatAnEditChangedNamesItself) {
    struct Case {
        int block;
        int offset;
        // A mask, not the new byte: it is XORed onto the default, so a mask other than 0 changes
        // the byte whatever the default is.
        std::uint8_t value;
        std::string label;
    };
    using namespace model;
    // One byte changed against the defaults.
    const std::vector<Case> cases = {
        {BandBlock(Mid, 2), band::Gain, 7, "Mid band 3 gain"},
        {BandBlock(Mid, 2), band::Gain + 1, 1, "Mid band 3 gain"},
        {BandBlock(Main, 0), band::Freq, 99, "Main band 1 frequency"},
        {BandBlock(Low, 9), band::Q + 1, 1, "Low band 10 Q"},
        {BandBlock(High, 4), band::Type, 3, "High band 5 type"},
        {FilterBlock(Mid), filter::LpfType, 4, "Mid low-pass type"},
        {FilterBlock(Main), filter::HpfFreq, 40, "Main high-pass frequency"},
        {StripBlock(High), strip::Mute, 1, "High mute"},
        {StripBlock(Main), strip::Gain, 10, "Main input gain"},
        {StripBlock(Low), strip::Delay + 1, 2, "Low delay"},
        {StripBlock(Low), strip::Recoup, 1, "Low bass compensation"},
        {StripBlock(Main), strip::Bridge, 2, "Main bridge mode"},
        {LimiterBlock(Mid), limiter::Release, 5, "Mid limiter release"},
        {BandBlock(Mid, 2), band::Spare, 9, ""}, // carried bytes are nobody's field
        {kChannelBlockEnd, 0, 1, ""},            // the trailer
    };
    GroupImage before;
    model::Init_value(before);
    for (const Case& c : cases) {
        GroupImage after = before;
        // Offsets such as Gain + 1 hit the second byte of a field, which must lead to the same
        // name as the first.
        after.setByte(c.block, c.offset,
                      static_cast<std::uint8_t>(before.byteOf(c.block, c.offset) ^ c.value));
        EXPECT_EQ(history::LabelOfChange(before, after), c.label) << c.block << "/" << c.offset;
    }
    EXPECT_EQ(history::LabelOfChange(before, before), "");

    // A drag moves frequency and gain of a band at once; the first changed block names
    // a change of several blocks.
    GroupImage dragged = before;
    // Two fields of one band differ now, so neither names the change and the text falls back to
    // the band's point.
    dragged.setByte(BandBlock(Mid, 4), band::Freq, 3);
    dragged.setByte(BandBlock(Mid, 4), band::Gain, 9);
    EXPECT_EQ(history::LabelOfChange(before, dragged), "Mid band 5");
    // The band changes stay in place. Main's strip lies before Mid's band 5 in block order, so it
    // takes over the name.
    dragged.setByte(StripBlock(Main), strip::Polarity, 1);
    EXPECT_EQ(history::LabelOfChange(before, dragged), "Main polarity");
}
