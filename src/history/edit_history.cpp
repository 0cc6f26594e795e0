/*
 * Keeps undo and redo stacks of steps, where a step holds the bytes of each changed block before
 * and after an edit. Recording compares two images and either extends the newest step or pushes a
 * new one. Undo and redo move a step from one stack to the other, then copy one side of it into
 * the caller's image and return the numbers of the blocks written.
 */
#include "history/edit_history.h"

#include <algorithm>
#include <utility>

namespace history {

namespace {

using BlockBytes = std::array<std::uint8_t, model::kBlockSize>;

BlockBytes bytesOf(const model::GroupImage& image, int block) {
    BlockBytes bytes{};
    const auto src = image.block(block);
    std::copy(src.begin(), src.end(), bytes.begin());
    return bytes;
}

std::vector<int> changedBlocks(const model::GroupImage& before, const model::GroupImage& after) {
    std::vector<int> blocks;
    for (int b = 0; b < model::kBlockCount; ++b) {
        const auto x = before.block(b);
        const auto y = after.block(b);
        if (!std::equal(x.begin(), x.end(), y.begin()))
            blocks.push_back(b);
    }
    return blocks;
}

// Writes one side of every change into the image; the block numbers come out ascending
// because a step keeps its changes in block order.
std::vector<int> apply(const Step& step, model::GroupImage& image, bool useBefore) {
    std::vector<int> written;
    written.reserve(step.changes.size());
    for (const BlockChange& c : step.changes) {
        const BlockBytes& bytes = useBefore ? c.before : c.after;
        std::copy(bytes.begin(), bytes.end(), image.block(c.block).begin());
        written.push_back(c.block);
    }
    return written;
}

// The static empty string lets the label be returned by reference even when the stack is empty.
const std::string& labelOf(const std::deque<Step>& steps) {
    static const std::string none;
    return steps.empty() ? none : steps.back().label;
}

} // namespace

void EditHistory::record(const model::GroupImage& before, const model::GroupImage& after,
                         std::string label, std::string mergeKey, std::int64_t nowMs) {
    const std::vector<int> blocks = changedBlocks(before, after);
    if (blocks.empty())
        return;

    // The undo count bars merging into a step recorded before the latest undo, even one brought
    // back by redo. A merge therefore happens only while redo_ is already empty, which is why this
    // path need not clear it. The window runs from the last merged edit, so a long run stays one
    // step while each gap is at most kMergeWindowMs.
    if (!mergeKey.empty() && !undo_.empty() && undo_.back().mergeKey == mergeKey &&
        undo_.back().undoCount == undoCount_ && nowMs - undo_.back().lastMs <= kMergeWindowMs) {
        // A run of edits that took itself back leaves nothing to undo.
        if (!mergeInto(undo_.back(), before, after, nowMs))
            undo_.pop_back();
        return;
    }

    Step step{std::move(label), std::move(mergeKey), nowMs, {}, undoCount_};
    step.changes.reserve(blocks.size());
    for (int b : blocks)
        step.changes.push_back({b, bytesOf(before, b), bytesOf(after, b)});
    // The undone steps were based on a state this edit replaces, so they can't be reapplied.
    redo_.clear();
    undo_.push_back(std::move(step));
    if (undo_.size() > kMaxSteps)
        undo_.pop_front();
}

// A block already in the step keeps its first `before` and takes the newest `after`: 10 to 12,
// then 12 to 15, becomes 10 to 15. The lower_bound insertion keeps the changes in block order.
bool EditHistory::mergeInto(Step& step, const model::GroupImage& before,
                            const model::GroupImage& after, std::int64_t nowMs) {
    auto& changes = step.changes;
    for (int b : changedBlocks(before, after)) {
        auto it = std::lower_bound(changes.begin(), changes.end(), b,
                                   [](const BlockChange& c, int block) { return c.block < block; });
        if (it != changes.end() && it->block == b)
            it->after = bytesOf(after, b);
        else
            changes.insert(it, {b, bytesOf(before, b), bytesOf(after, b)});
    }
    // A block that went 10 to 12 and back to 10 drops out here; false tells record() that no
    // change is left.
    std::erase_if(changes, [](const BlockChange& c) { return c.before == c.after; });
    step.lastMs = nowMs;
    return !changes.empty();
}

const std::string& EditHistory::undoLabel() const {
    return labelOf(undo_);
}

const std::string& EditHistory::redoLabel() const {
    return labelOf(redo_);
}

std::vector<int> EditHistory::undo(model::GroupImage& image) {
    if (undo_.empty())
        return {};
    ++undoCount_;
    // The step is moved first, so apply() must read it from its new stack.
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return apply(redo_.back(), image, true);
}

std::vector<int> EditHistory::redo(model::GroupImage& image) {
    if (redo_.empty())
        return {};
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    return apply(undo_.back(), image, false);
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
}

} // namespace history
