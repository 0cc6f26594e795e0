// The real window on USB HID: connected to the emulated unit through the fake backend, what
// a user types and clicks reaches the device, which ends up holding the program's image.
#include "editor_fixture.h"
#include "window_fixture.h"

#include "model/block_map.h"
#include "model/filter_types.h"
#include "usbsim/fake_hid_backend.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using apptest::Choose;
using apptest::ClickInto;
using apptest::TypeInto;
using apptest::WaitFor;
using apptest::Window;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes WorkingGroup(usbsim::FakeHidBackend& usb) {
    return usb.emulator().withBus([](device::DeviceBus& bus) {
        const auto& bytes = bus.devices().at(0).working.bytes;
        return Bytes(bytes.begin(), bytes.end());
    });
}

TEST(UsbLink, EditsReachTheDeviceAndTheImagesAgree) {
    auto usb = std::make_shared<usbsim::FakeHidBackend>();
    apptest::WindowOptions o;
    o.timing = Timing{}.scaled(0.2);
    o.hid = usb;
    Window w(o);
    ASSERT_TRUE(apptest::ShowActive(w.form.get()));
    // Nobody clicks Connect: the attached device is taken by itself.
    ASSERT_TRUE(WaitFor([&] { return w.ready(); }, 6000));
    TForm1& f = *w.form;
    const Bytes before = WorkingGroup(*usb);

    TypeInto(f.edt_op3eq_freq[2], QStringLiteral("2500")); // Main band 3
    TypeInto(f.edt_op3eq_gain[2], QStringLiteral("-4.5"));
    ClickInto(f.btn_in0_pol);
    ClickInto(f.btn_op_eq[1]); // Mid
    TypeInto(f.edt_op3eq_qval[7], QStringLiteral("2.5"));
    TypeInto(f.edt_op3hpf_freq, QStringLiteral("90"));
    Choose(f.cbb_op3lpf_type, model::Bessel48);
    ClickInto(f.btn_op_mute[0]); // High
    ClickInto(f.btn_op2_bassp);  // Low's bass compensation
    ASSERT_TRUE(f.Session->pending().any());

    ASSERT_TRUE(WaitFor([&] { return !f.Session->pending().any(); }, 6000));
    // The last write is out once a meter request follows it.
    const std::size_t sent = w.sent.size();
    ASSERT_TRUE(WaitFor([&] { return w.sent.size() > sent; }, 2000));
    ASSERT_TRUE(WaitFor(
        [&] {
            return WorkingGroup(*usb) ==
                   Bytes(f.GroupImage.bytes.begin(), f.GroupImage.bytes.end());
        },
        2000))
        << "the device holds another image than the program shows";
    EXPECT_NE(WorkingGroup(*usb), before) << "the edits changed the device";
    EXPECT_TRUE(w.ready());
    EXPECT_GT(f.HistoryListBox->count(), 9) << "every report written has its line";
}

} // namespace
