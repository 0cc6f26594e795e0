// Takes the picture of the Copy to units dialog for the README: the window connected to a bus
// of emulated units paced at 9600 baud, unit 1 edited, units 2-5 selected in the Units window
// and High's equaliser and strip copied to them after a dry run. Unit 3's High band 3 gain
// and unit 4's High mute differ from unit 1's before the copy; unit 5 is not on the bus, so it
// is offline. Run by scripts/screenshot.sh.
//   copy_picture OUT.png
#include "window_fixture.h"

#include "app/units_controller.h"
#include "device/device_bus.h"
#include "device/pty_host.h"
#include "model/copy_plan.h"
#include "model/field_values.h"
#include "model/param_map.h"
#include "units/copy_dialog.h"
#include "units/units_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Listed {
    int id;
    const char* name;
};

// Ids 1 to 4 repeat the ids main puts on the bus, so the two lists have to change together.
constexpr std::array<Listed, 5> kUnits = {{{1, "FOH left"},
                                           {2, "FOH right"},
                                           {3, "Front fill"},
                                           {4, "Delay tower"},
                                           {5, "Balcony (spare)"}}};

// Searches the channels from Main to Low and returns the first field whose full name matches. An
// unknown name gives an empty field with a null field pointer, which main tests before using the
// result.
model::ChannelField FieldNamed(const std::string& name) {
    for (int c = model::Main; c <= model::Low; ++c)
        for (const model::ChannelField& f : model::FieldsOf(c))
            if (model::FieldName(f) == name)
                return f;
    return {};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: copy_picture OUT.png\n");
        return 2;
    }
    device::BusOptions options;
    options.ids = {1, 2, 3, 4};
    device::DeviceBus bus(options);
    device::Device* gain = bus.findDevice(3);
    device::Device* muted = bus.findDevice(4);
    const model::ChannelField eq3Gain = FieldNamed("high.eq3.gain");
    const model::ChannelField mute = FieldNamed("high.mute");
    if (gain == nullptr || muted == nullptr || eq3Gain.field == nullptr || mute.field == nullptr)
        return 1;
    // Both edits go straight into the devices' working memory before the host starts, so they are
    // in place before the window reads anything. The gain is given in dB and stored as the nearest
    // code the field has to -4.5.
    model::WriteCode(gain->working, eq3Gain,
                     model::NearestCode(model::Coding::Gain, model::High, -4.5));
    model::WriteCode(muted->working, mute, 1);
    device::PtyHost host(bus);
    std::string error;
    if (!host.open(error)) {
        std::fprintf(stderr, "cannot start the emulated bus: %s\n", error.c_str());
        return 1;
    }
    host.start();

    // The window lives in this inner block so that it is destroyed, and has let go of the port,
    // before host.stop() below.
    int rc = 0;
    {
        apptest::WindowOptions windowOptions;
        windowOptions.demoPort = QString::fromStdString(host.slavePath());
        apptest::Window w(windowOptions);
        w->show();
        QApplication::setActiveWindow(w.form.get());
        w->btn_connect->click();
        if (!apptest::WaitFor([&] { return w.ready(); }, 20000)) {
            std::fprintf(stderr, "the emulated bus was not read back\n");
            rc = 1;
        } else {
            w->Units1->trigger();
            units::UnitsWindow& units = w->UnitsView->window();
            // A listed unit is identified by its bus as well as its id, so all five carry the name
            // of the port the window is connected to.
            const std::string busName = w->ConnectedPortLocation.toStdString();
            for (const Listed& u : kUnits)
                units.units().add({u.id, busName, u.name});
            w->UnitsView->linkChanged();
            QSortFilterProxyModel* proxy = units.proxy();
            // Rows are counted in the table's sorted order, so each is mapped back to the source
            // row before its id is looked up. Unit 1 is left out as the source of the copy. Select
            // adds to the selection, so units 2 to 5 end up selected together.
            for (int r = 0; r < proxy->rowCount(); ++r)
                if (units.units().unitAt(proxy->mapToSource(proxy->index(r, 0)).row()).second != 1)
                    units.table()->selectionModel()->select(proxy->index(r, 0),
                                                            QItemSelectionModel::Select |
                                                                QItemSelectionModel::Rows);
            // The action works on the selection made above. The dialog is looked up once trigger()
            // has returned, so the action must open it without blocking.
            units.copyAction()->trigger();
            units::CopyDialog* d = units.findChild<units::CopyDialog*>();
            if (d == nullptr)
                return 1;
            // click() toggles a box, so this counts on both sections starting unticked.
            for (const char* s : {"CopySection_high.eq", "CopySection_high.strip"})
                d->findChild<QCheckBox*>(QLatin1String(s))->click();
            // Presses a button and keeps waiting until the dialog stops running, for a minute at
            // most; false means the time ran out.
            const auto run = [&](const char* button) {
                d->findChild<QPushButton*>(QLatin1String(button))->click();
                return apptest::WaitFor([&] { return !d->running(); }, 60000);
            };
            // If the dry run times out, the copy is not started. The picture is still saved then,
            // but the exit code is 1.
            if (!run("CopyDryRun") || !run("CopyRun")) {
                std::fprintf(stderr, "copy_picture: the copy did not end in time\n");
                rc = 1;
            }
            d->resize(760, 620);
            apptest::Idle(300);
            if (!d->grab().save(QString::fromLocal8Bit(argv[1])))
                rc = 1;
        }
    }
    host.stop();
    return rc;
}
