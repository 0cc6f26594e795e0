#pragma once

#include "model/group_image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Undo and redo of the user's edits of the group image. An edit is kept as the blocks it
// changed, before and after, so undoing it writes back whole blocks: exactly what the
// device is sent, one block write each.
namespace history {

struct BlockChange {
    int block = 0;
    std::array<std::uint8_t, model::kBlockSize> before{};
    std::array<std::uint8_t, model::kBlockSize> after{};
};

// One undoable step; its changes are held in ascending block order.
struct Step {
    std::string label;
    std::string mergeKey;
    std::int64_t lastMs = 0;
    std::vector<BlockChange> changes;
    std::uint64_t undoCount = 0; // the history's undo count when the step last grew
};

class EditHistory {
public:
    static constexpr std::size_t kMaxSteps = 1000;
    // A wheel turn or a drag arrives as many small edits; those on the same key that follow
    // each other this closely are one step.
    static constexpr std::int64_t kMergeWindowMs = 1000;

    // One accepted edit: the image before and after it. Blocks that differ become the step;
    // an edit that changed nothing records nothing. A new step drops what could be redone.
    // When mergeKey is not empty, equals the key of the newest step, nothing was undone
    // since that step last grew (so a redone step takes no more), and nowMs - its lastMs
    // <= kMergeWindowMs, the edit merges into that step: label and 'before' stay, 'after'
    // and lastMs move on, blocks new to the step join it, blocks back at their 'before'
    // leave it, and a step left with no block disappears. Beyond kMaxSteps the oldest
    // step goes.
    void record(const model::GroupImage& before, const model::GroupImage& after, std::string label,
                std::string mergeKey, std::int64_t nowMs);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Label of the step undo or redo would take back; empty when there is none.
    const std::string& undoLabel() const;
    const std::string& redoLabel() const;

    // Puts the newest step's blocks back into the image (undo: 'before', redo: 'after') and
    // returns the block numbers written, ascending, for the caller to queue for the device.
    // Nothing to undo or redo: the image stays and the list is empty.
    std::vector<int> undo(model::GroupImage& image);
    std::vector<int> redo(model::GroupImage& image);

    void clear();
    std::size_t undoDepth() const { return undo_.size(); }
    std::size_t redoDepth() const { return redo_.size(); }

private:
    bool mergeInto(Step& step, const model::GroupImage& before, const model::GroupImage& after,
                   std::int64_t nowMs);

    std::deque<Step> undo_; // newest at the back
    std::deque<Step> redo_; // next to redo at the back
    // Counts undos: a step that grew before the latest undo takes no more edits.
    std::uint64_t undoCount_ = 0;
};

} // namespace history
