// Every field of the map, every code of its scale: what the window shows of a stored code,
// what tq710ctl prints of it and what that text parses back to must agree. A field whose
// meaning is written twice shows the two apart here.
#include "editor_fixture.h"
#include "fields.h"

#include "model/block_map.h"
#include "model/field_values.h"
#include "model/param_map.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <set>
#include <string>
#include <vector>

using apptest::Editing;

namespace {

using model::Coding;
using model::Place;

class FieldValues : public Editing {
protected:
    // What the window shows of the field after the image holds the code: the panel and the
    // strip refreshed, the field's pop-up box opened where it has one. A switch reads as the
    // button's colour, the bridge mode as the checked item of its menu.
    std::string shown(const ctl::Field& f, int code) {
        model::WriteCode(w->GroupImage, f.inMap(), code);
        w->ShowImage(f.channel);
        TForm1& form = *w.form;
        const int out = f.channel - 1;
        const auto at = static_cast<std::size_t>(out < 0 ? 0 : out);
        const auto band = static_cast<std::size_t>(f.band < 0 ? 0 : f.band);
        const std::string_view key = f.def->key;
        const auto text = [](const QString& s) { return s.toStdString(); };
        const auto on = [](const QPushButton* b) {
            return ButtonColour(b).rgba() == kClRed ? "on" : "off";
        };
        if (f.def->place == Place::Band) {
            if (key == "freq")
                return text(form.edt_op3eq_freq[band]->text());
            if (key == "type")
                return text(form.cbb_op3eq_type[band]->currentText());
            if (key == "gain")
                return text(form.edt_op3eq_gain[band]->text());
            return text(form.edt_op3eq_qval[band]->text());
        }
        if (key == "hpf.freq")
            return text(form.edt_op3hpf_freq->text());
        if (key == "hpf.type")
            return text(form.cbb_op3hpf_type->currentText());
        if (key == "lpf.freq")
            return text(form.edt_op3lpf_freq->text());
        if (key == "lpf.type")
            return text(form.cbb_op3lpf_type->currentText());
        if (key == "mute")
            return on(form.btn_op_mute[at]);
        if (key == "recoup")
            return on(form.btn_op2_bassp);
        if (key == "polarity")
            return text(out < 0 ? form.btn_in0_pol->text() : form.btn_op_pol[at]->text());
        if (key == "bridge") {
            for (const QAction* a :
                 {form.NoBTL1, form.Lowmidbridge1, form.highmidbridge1, form.LowmidBTLhighlow1})
                if (a->isChecked())
                    return text(a->text());
            return {};
        }
        if (key == "gain") {
            if (out < 0)
                return text(form.lbl28->text());
            form.btn_op0_gainClick(form.btn_op_gain[at]);
            return text(form.albl1->text());
        }
        if (key == "delay") {
            if (out < 0)
                form.btn_in0_delayClick(form.btn_in0_delay);
            else
                form.btn_op0_delayClick(form.btn_op_delay[at]);
            return text(form.albl2->text());
        }
        form.btn_op0_limClick(form.btn_op_lim[at]);
        if (key == "limiter.threshold")
            return text(form.cbb_lim_thr->currentText());
        if (key == "limiter.attack")
            return text(form.cbb_lim_att->currentText());
        return text(form.cbb_lim_rel->currentText());
    }
};

// The codes a field's scale has: every step of a number, every item of a list; a switch
// and the polarity also with the 2 that no button stores but a file or another tool may.
std::vector<int> CodesOf(const ctl::Field& f) {
    const Coding c = f.def->coding;
    if (const auto scale = model::ScaleOf(c, f.channel)) {
        std::vector<int> codes;
        for (int k = 0; k <= scale->top; ++k)
            codes.push_back(k);
        return codes;
    }
    if (c == Coding::Switch || c == Coding::Polarity)
        return {0, 1, 2};
    std::vector<int> codes;
    for (std::size_t k = 0; k < model::ItemsOf(c).size(); ++k)
        codes.push_back(static_cast<int>(k));
    return codes;
}

// The one field of each row a channel walks: every row once, a strip gain (whose range is
// the channel's) on every channel, a band row on a band of its own for each channel.
std::vector<ctl::Field> Walked() {
    std::vector<ctl::Field> fields;
    for (const model::ParamField& row : model::kParamFields) {
        for (int c = model::Main; c <= model::Low; ++c) {
            if (!row.ownedBy(c))
                continue;
            fields.push_back({&row, c, row.place == Place::Band ? 3 * c : -1});
            if (row.coding != Coding::StripGain)
                break;
        }
    }
    return fields;
}

// Two codes mean the same where both stand for the same switch position; otherwise only
// the same code means the same.
bool SameMeaning(const ctl::Field& f, int a, int b) {
    if (f.def->coding == Coding::Switch)
        return model::SwitchOn(a) == model::SwitchOn(b);
    if (f.def->coding == Coding::Polarity)
        return model::Inverted(a) == model::Inverted(b);
    return a == b;
}

} // namespace

TEST_F(FieldValues, TheWindowAndTheCommandLineShowAndReadEveryCodeAlike) {
    std::set<const model::ParamField*> rows;
    for (const ctl::Field& f : Walked()) {
        for (const int code : CodesOf(f)) {
            SCOPED_TRACE(f.name() + " code " + std::to_string(code));
            const std::string window = shown(f, code);
            const ctl::Shown line = ctl::Show(f, code);
            ASSERT_TRUE(line.known);
            // The window's text and tq710ctl's parse to codes of the same meaning as the
            // stored one, and tq710ctl's meaning is the window's.
            const std::optional<int> fromWindow = ctl::ParseValue(f, window);
            const std::optional<int> fromLine = ctl::ParseValue(f, line.text);
            ASSERT_TRUE(fromWindow.has_value()) << "the window shows \"" << window << "\"";
            ASSERT_TRUE(fromLine.has_value()) << "tq710ctl prints \"" << line.text << "\"";
            EXPECT_TRUE(SameMeaning(f, *fromWindow, code)) << "the window shows " << window;
            EXPECT_TRUE(SameMeaning(f, *fromLine, code)) << "tq710ctl prints " << line.text;
            // A number is printed as the value it is, its unit after a blank.
            if (const double* v = std::get_if<double>(&line.value)) {
                const std::size_t unit = model::UnitOf(f.def->coding).size();
                const std::string digits =
                    line.text.substr(0, line.text.size() - (unit == 0 ? 0 : unit + 1));
                EXPECT_EQ(model::ParseTypedNumber(digits), *v) << line.text;
            }
        }
        rows.insert(f.def);
    }
    EXPECT_EQ(rows.size(), model::kParamFields.size());
}
