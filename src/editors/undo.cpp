// Undo and redo of the user's edits, and the summed response of the three outputs.
#include "app/main_window.h"

#include "history/edit_labels.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

void TForm1::CreateEditMenus() {
    QMenuBar* bar = menuBar();
    Edit1 = bar->addMenu(QStringLiteral("Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Undo1 = Edit1->addAction(QStringLiteral("Undo"));
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Redo1 = Edit1->addAction(QStringLiteral("Redo"));
    Redo1->setObjectName(QStringLiteral("Redo1"));
    Redo1->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(Undo1, &QAction::triggered, this, &TForm1::Undo1Click);
    connect(Redo1, &QAction::triggered, this, &TForm1::Redo1Click);

    View1 = bar->addMenu(QStringLiteral("View"));
    View1->setObjectName(QStringLiteral("View1"));
    Sumofoutputs1 = View1->addAction(QStringLiteral("Sum of outputs"));
    Sumofoutputs1->setObjectName(QStringLiteral("Sumofoutputs1"));
    Sumofoutputs1->setCheckable(true);
    Sumofoutputs1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(Sumofoutputs1, &QAction::triggered, this, &TForm1::Sumofoutputs1Click);
    UpdateUndoActions();
}

void TForm1::QueueEdit(int blockNumber) {
    Session->queueEdit(blockNumber);
    // A strip edit draws no curve of its own; the sum of the outputs follows it all the same.
    if (Sumofoutputs1->isChecked() && SumImage != GroupImage)
        DrawHLpfEQCurve(CurrentChannel);
    RecordEdit();
}

void TForm1::RecordEdit(const std::string& label) {
    if (RefreshDepth > 0 || GraphDragging || GroupImage == UndoBase)
        return;
    std::string text = label.empty() ? history::LabelOfChange(UndoBase, GroupImage) : label;
    std::string key = EditMergeable ? text : std::string();
    Undo.record(UndoBase, GroupImage, std::move(text), std::move(key), EditClock.elapsed());
    UndoBase = GroupImage;
    UpdateUndoActions();
}

void TForm1::ResetEditHistory() {
    Undo.clear();
    UndoBase = GroupImage;
    UpdateUndoActions();
}

void TForm1::UpdateUndoActions() {
    if (!Undo1)
        return;
    const auto show = [](QAction* a, const char* verb, bool can, const std::string& label) {
        a->setEnabled(can);
        QString text = QLatin1String(verb);
        if (can && !label.empty())
            text += QLatin1Char(' ') + QString::fromStdString(label);
        a->setText(text);
    };
    show(Undo1, "Undo", Undo.canUndo(), Undo.undoLabel());
    show(Redo1, "Redo", Undo.canRedo(), Undo.redoLabel());
}

void TForm1::Undo1Click() {
    StepHistory(true);
}

void TForm1::Redo1Click() {
    StepHistory(false);
}

// The blocks of one step go back into the image, the controls and the curve show it, and
// the blocks are queued for the device as any edit's are.
void TForm1::StepHistory(bool back) {
    // Inside a drag or a refresh the image is in the middle of a change.
    if (GraphDragging || RefreshDepth > 0)
        return;
    RecordEdit();
    const std::vector<int> blocks = back ? Undo.undo(GroupImage) : Undo.redo(GroupImage);
    if (!blocks.empty())
        ShowWrittenBlocks(blocks, CurrentChannel);
    UndoBase = GroupImage;
    UpdateUndoActions();
}

void TForm1::ShowWrittenBlocks(const std::vector<int>& blocks, int channel) {
    // The refresh runs the editors' handlers, which would queue what they show.
    const bool held = WritesHeld;
    WritesHeld = true;
    ShowImage(channel);
    WritesHeld = held;
    for (const int b : blocks)
        Session->queueEdit(b);
}

void TForm1::ApplyImageEdit(const model::GroupImage& edited, const std::string& label,
                            int channel) {
    if (GraphDragging || RefreshDepth > 0)
        return;
    RecordEdit();
    // Only the channels' blocks are the device's to write; the trailer stays as it is.
    std::vector<int> changed;
    for (int b = 0; b < model::kChannelBlockEnd; ++b) {
        const auto now = edited.block(b);
        const auto block = GroupImage.block(b);
        if (std::equal(now.begin(), now.end(), block.begin()))
            continue;
        std::copy(now.begin(), now.end(), block.begin());
        changed.push_back(b);
    }
    ShowWrittenBlocks(changed, channel);
    RecordEdit(label);
}

void TForm1::Sumofoutputs1Click() {
    DrawHLpfEQCurve(CurrentChannel);
}
