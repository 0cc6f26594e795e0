// The device's preset slots: the names reply, recalling a slot and saving into one.
#include "app/main_window.h"

#include "presets/name_text.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

#include <functional>
#include <utility>

namespace {

// Typed names are at most 19 characters; a device's name chosen from the list may fill
// all 20 bytes.
constexpr int kTypedNameLength = 19;

bool NameChar(char16_t c) {
    return c >= 32 && c <= 126;
}

// A paste is held to what typing may enter: printable characters, at most 19. The name of
// the chosen slot, as taken over from the device, stands as it is: it may fill 20 and hold
// characters that cannot be typed. An edit is refused only when the text before it passed,
// so the taken-over name must pass too.
class NameValidator : public QValidator {
public:
    NameValidator(std::function<QString()> deviceName, QObject* parent)
        : QValidator(parent), deviceName_(std::move(deviceName)) {}
    State validate(QString& input, int&) const override {
        if (input == deviceName_())
            return Acceptable;
        if (input.size() > kTypedNameLength)
            return Invalid;
        for (QChar c : input) {
            if (!NameChar(c.unicode()))
                return Invalid;
        }
        return Acceptable;
    }

private:
    std::function<QString()> deviceName_;
};

} // namespace

void TForm1::ConnectPresetHandlers() {
    connect(btn_load2dev, &QPushButton::clicked, this, [this] { btn_load2devClick(); });
    connect(btn_save2dev, &QPushButton::clicked, this, [this] { btn_save2devClick(); });
    connect(cbb_save2dev, &QComboBox::activated, this, [this] { cbb_save2devChange(); });
    // Room for a device's name of 20; a longer paste is refused whole by the validator
    // instead of being cut to fit.
    edt_save2dev->setMaxLength(model::kNameSize);
    edt_save2dev->setValidator(new NameValidator(
        [this] {
            const int slot = cbb_save2dev->currentIndex();
            return slot < 0
                       ? QString()
                       : QString::fromLatin1(presets::NameDisplayText(PresetNames.name(slot + 1)));
        },
        edt_save2dev));
    FieldHandlers name;
    name.keyPress = [this](QObject* s, QChar& key) { edt_save2devKeyPress(s, key); };
    name.mouseUp = [this](QObject* s) { Edt_selectall(s); };
    OnFieldEvents(edt_save2dev, name);

    connect(btn_save_onegrp2pc, &QPushButton::clicked, this, [this] { btn_save_onegrp2pcClick(); });
    connect(btn_load_onegrp2pc, &QPushButton::clicked, this, [this] { btn_load_onegrp2pcClick(); });
    connect(btn_save_20grp2pc, &QPushButton::clicked, this, [this] { btn_save_20grp2pcClick(); });
    connect(btn_load_20grp2pc, &QPushButton::clicked, this, [this] { btn_load_20grp2pcClick(); });
}

void TForm1::Ack_R_20_Username_proc(const model::PresetNames& names) {
    PresetNames = names;
    for (int g = 1; g <= model::kShownSlotCount; ++g) {
        const std::string text = presets::NameDisplayText(PresetNames.name(g));
        cbb_load2dev->setItemText(g - 1,
                                  QString::fromStdString(presets::SlotItemText(g - 1, text)));
    }
}

void TForm1::cbb_save2devChange() {
    const int slot = cbb_save2dev->currentIndex();
    if (slot < 0)
        return;
    // The device's name may use all 20 bytes; typing stays limited to 19 characters.
    edt_save2dev->setText(
        QString::fromLatin1(presets::NameDisplayText(PresetNames.name(slot + 1))));
}

void TForm1::edt_save2devKeyPress(QObject*, QChar& key) {
    const char16_t c = key.unicode();
    if (c == 13) {
        key = QChar();
        btn_save2devClick();
        return;
    }
    if (c == 8)
        return;
    const int after =
        static_cast<int>(edt_save2dev->text().size() - edt_save2dev->selectedText().size()) + 1;
    if (!NameChar(c) || after > kTypedNameLength)
        key = QChar();
}

void TForm1::btn_load2devClick() {
    HidePopups();
    if (!Session->link().LinkOpen)
        return;
    const int slot = cbb_load2dev->currentIndex();
    if (slot < 0)
        return;
    // Started now, or after a save on its way, whose name write must not go to this slot.
    Session->loadPreset(slot);
}

void TForm1::btn_save2devClick() {
    // A save made while an earlier one is on its way is queued behind it; any other
    // operation on the link refuses it.
    if (!Session->link().LinkOpen || WritesHeld || !Session->accepts())
        return;
    HidePopups();
    const int slot = cbb_save2dev->currentIndex();
    if (slot < 0)
        return;
    const std::string trimmed = presets::TrimName(edt_save2dev->text().toLatin1().toStdString());
    edt_save2dev->setText(QString::fromLatin1(trimmed));
    const int group = slot + 1;
    PresetNames.setName(group, trimmed);
    // The save carries its slot and name from here on, and the blocks queued before it.
    Session->queueSave(group, PresetNames.name(group));
    cbb_load2dev->setItemText(slot, QString::fromStdString(presets::SlotItemText(slot, trimmed)));
    cbb_load2dev->setCurrentIndex(slot);
}
