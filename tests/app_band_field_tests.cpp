// The band fields of the equaliser panel, driven by real keys, clicks and wheel notches.
#include "editor_fixture.h"

#include "model/block_map.h"
#include "model/scales.h"
#include "model/value_text.h"

#include <QComboBox>

using apptest::Editing;

namespace {

struct Typed {
    const char* field; // "freq", "gain" or "q"
    int before;        // the index stored before typing
    const char* typed;
    const char* shown; // empty: not a number, the stored value's text comes back
    int index;
};

class BandTyping : public Editing, public testing::WithParamInterface<Typed> {};

} // namespace

TEST_P(BandTyping, EndsOnTheNearestScaleValue) {
    const Typed& c = GetParam();
    constexpr int band = 3;
    const int blockNo = model::BandBlock(model::Mid, band);
    auto block = w->GroupImage.block(blockNo);
    const std::string field = c.field;
    const int offset = field == "freq"   ? model::band::Freq
                       : field == "gain" ? model::band::Gain
                                         : model::band::Q;
    const auto read = [&] {
        return field == "freq" ? block[model::band::Freq] : model::Get16(block, offset);
    };
    if (field == "freq")
        block[offset] = static_cast<std::uint8_t>(c.before);
    else
        model::Set16(block, offset, static_cast<unsigned>(c.before));
    refill(model::Mid);

    QLineEdit* edit = field == "freq"   ? w->edt_op3eq_freq[band]
                      : field == "gain" ? w->edt_op3eq_gain[band]
                                        : w->edt_op3eq_qval[band];
    typeInto(edit, QString::fromLatin1(c.typed));

    const auto& scale = field == "freq"   ? std::span<const double>(model::FreqScale)
                        : field == "gain" ? std::span<const double>(model::GainScale)
                                          : std::span<const double>(model::QScale);
    const QString shown =
        *c.shown
            ? QString::fromLatin1(c.shown)
            : QString::fromStdString(model::GeneralText(scale[static_cast<std::size_t>(c.before)]));
    EXPECT_EQ(edit->text(), shown);
    EXPECT_EQ(read(), c.index);
    EXPECT_EQ(queued(), c.index == c.before ? std::vector<int>{} : std::vector<int>{blockNo});
    EXPECT_EQ(edit->selectedText(), edit->text()) << "Enter selects the whole text";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandTyping,
    testing::Values(Typed{"freq", 100, "30000", "21900", 243}, Typed{"freq", 100, "20", "19.7", 0},
                    Typed{"freq", 100, "55", "55.7", 36}, Typed{"freq", 100, "1015", "1000", 136},
                    Typed{"freq", 100, "999", "1000", 136}, Typed{"freq", 136, "1000", "1000", 136},
                    Typed{"freq", 100, "", "", 100}, Typed{"freq", 100, "1.2.3", "", 100},
                    Typed{"freq", 100, ".", "", 100}, Typed{"gain", 100, "-30", "-24", 0},
                    Typed{"gain", 100, "12.1", "12", 180}, Typed{"gain", 100, "0.1", "0", 120},
                    Typed{"gain", 100, "-0.1", "-0.2", 119}, Typed{"gain", 100, "-", "", 100},
                    Typed{"q", 10, "100", "92.302", 78}, Typed{"q", 10, "0.1", "0.267", 0},
                    Typed{"q", 10, "5", "5.128", 46}),
    [](const testing::TestParamInfo<Typed>& info) {
        return std::string(info.param.field) + "_" + std::to_string(info.index);
    });
