// The active field and the window's wheel: the shared steps of every editor.
#include "app/main_window.h"

#include "model/param_map.h"

#include <QLineEdit>
#include <QSlider>

// Both limits are inclusive scale indexes. The name is not set here, so the caller sets
// ActiveFieldName as well; with an empty one, the next notch closes the wheel again.
void TForm1::Set_OpenMouseWheel(int min, int max) {
    WheelOpen = true;
    WheelMin = min;
    WheelMax = max;
}

void TForm1::CloseMouseWheel() {
    WheelOpen = false;
    ActiveField.ActiveFieldName.clear();
    WheelMin = 0;
    WheelMax = 0;
}

void TForm1::Edt_selectall(QObject* sender) {
    if (auto* edit = qobject_cast<QLineEdit*>(sender))
        edit->selectAll();
}

// With no active value the result is 0, which is also an ordinary index, so FormMouseWheel tests
// ActiveValue itself before it steps.
int TForm1::ActiveIndex() const {
    return ActiveField.ActiveValue ? ActiveField.ActiveValue.code() : 0;
}

void TForm1::StoreActiveIndex(int index) {
    if (ActiveField.ActiveValue)
        ActiveField.ActiveValue.store(index);
}

void TForm1::FormMouseWheel(int delta, bool horizontalOnly, bool& handled) {
    if (!WheelOpen)
        return;
    QString& name = ActiveField.ActiveFieldName;
    if (name.isEmpty()) {
        WheelOpen = false;
        return;
    }
    handled = true;
    const MergeableEdit notch(*this);
    // A sideways swipe turns no wheel: it steps nothing, and goes nowhere else either.
    if (horizontalOnly)
        return;

    if (name.startsWith(QLatin1String("edt_"))) {
        if (!ActiveField.ActiveValue)
            return;
        int v = ActiveIndex();
        // An index outside the limits is brought inside before the step. With limits 0 to 10 and
        // 14 stored, v becomes 10; a notch up leaves 10 and a notch down gives 9.
        if (v < WheelMin)
            v = WheelMin;
        else if (v > WheelMax)
            v = WheelMax;
        // Just the sign of delta counts, so one event moves one step however large its delta is.
        if (delta > 0)
            v = v < WheelMax ? v + 1 : WheelMax;
        else
            v = v > WheelMin ? v - 1 : WheelMin;
        StoreActiveIndex(v);
        // The index is stored first because the change handler reads it back from the image.
        // "edt_eq_freq" becomes "edt_eq_freqChange", a key of the table in CallFieldChange; a name
        // without an entry there does nothing.
        CallFieldChange(name + QStringLiteral("Change"));
    } else if (name.startsWith(QLatin1String("rztr"))) {
        if (auto* bar = findChild<QSlider*>(name))
            bar->setValue(delta > 0 ? bar->value() + 1 : bar->value() - 1);
    }
}

void TForm1::CallFieldChange(const QString& name) {
    using Change = void (TForm1::*)();
    static const QHash<QString, Change> changes = {
        {QStringLiteral("edt_eq_freqChange"), &TForm1::edt_eq_freqChange},
        {QStringLiteral("edt_eq_gainChange"), &TForm1::edt_eq_gainChange},
        {QStringLiteral("edt_eq_qvalChange"), &TForm1::edt_eq_qvalChange},
        {QStringLiteral("edt_hpf_freqChange"), &TForm1::edt_hpf_freqChange},
        {QStringLiteral("edt_lpf_freqChange"), &TForm1::edt_lpf_freqChange},
    };
    const auto it = changes.constFind(name);
    if (it != changes.constEnd())
        (this->*(*it))();
}
