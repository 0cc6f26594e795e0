// How HID devices are named and recognised, and the hidapi backend on whatever machine runs
// the tests.
#include "link/hid_backend.h"
#include "link/hidapi_backend.h"

#include <gtest/gtest.h>

using transport::HidDeviceInfo;

namespace {

HidDeviceInfo Info(std::string product, std::string serial, std::uint16_t vid = 0x0483,
                   std::uint16_t pid = 0x5750) {
    return HidDeviceInfo{"/dev/hidraw0", std::move(product), std::move(serial), vid, pid};
}

} // namespace

TEST(HidDevices, DisplayNames) {
    struct Case {
        HidDeviceInfo info;
        const char* name;
    };
    const Case cases[] = {
        {Info("AUDLINKHIDCTL07", "0000001"), "AUDLINKHIDCTL07 (Serial=0000001)"},
        {Info("Keyboard", ""), "Keyboard"},
        {Info("", ""), "Device VID=0483 PID=5750"},
        {Info("", "42", 0xabc, 0x1), "Device VID=0ABC PID=0001 (Serial=42)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transport::DeviceName(c.info), c.name);
}

TEST(HidDevices, OnlyTheWholeDisplayNameIsRecognised) {
    struct Case {
        HidDeviceInfo info;
        bool recognised;
    };
    const Case cases[] = {
        {Info("AUDLINKHIDCTL07", "0000001"), true},
        {Info("AUDLINKHIDCTL07", "0000001", 0x1234, 0x5678), true}, // the name decides
        {Info("AUDLINKHIDCTL07", "0000002"), false},
        {Info("AUDLINKHIDCTL07", ""), false},
        {Info("audlinkhidctl07", "0000001"), false},
        {Info("AUDLINKHIDCTL07 ", "0000001"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transport::IsRecognised(c.info), c.recognised) << transport::DeviceName(c.info);
}

TEST(HidDevices, TheDeviceKindIsItsVendorAndProductId) {
    struct Case {
        std::uint16_t vid, pid;
        bool kind;
    };
    for (const Case c :
         {Case{0x0483, 0x5750, true}, Case{0x0483, 0x5751, false}, Case{0x0484, 0x5750, false}}) {
        EXPECT_EQ(transport::IsTheDeviceKind(Info("", "", c.vid, c.pid)), c.kind)
            << std::hex << c.vid << ":" << c.pid;
    }
}

// Test machines usually have no HID device, or none the tests may open; listing must work
// all the same and give every device found a path to open it by.
TEST(HidapiBackend, EnumeratesTheAttachedDevices) {
    transport::HidapiBackend backend;
    for (const HidDeviceInfo& d : backend.enumerate())
        EXPECT_FALSE(d.path.empty()) << transport::DeviceName(d);
}

TEST(HidDevices, ChangesBetweenTwoListingsInListingOrder) {
    HidDeviceInfo a = Info("AUDLINKHIDCTL07", "0000001");
    HidDeviceInfo b = Info("Keyboard", "");
    b.path = "/dev/hidraw1";
    HidDeviceInfo c = Info("Mouse", "7");
    c.path = "/dev/hidraw2";
    // The same node with another serial is another device (unplugged and replaced between
    // two listings).
    HidDeviceInfo aReplaced = a;
    aReplaced.serial = "0000002";
    const auto names = [](const std::vector<HidDeviceInfo>& list) {
        std::vector<std::string> n;
        for (const auto& d : list)
            n.push_back(transport::DeviceName(d));
        return n;
    };
    using Names = std::vector<std::string>;
    struct Case {
        std::vector<HidDeviceInfo> before, now;
        Names removed, arrived;
    };
    const Case cases[] = {
        {{}, {}, {}, {}},
        {{a, b}, {a, b}, {}, {}},
        {{}, {a, b}, {}, {"AUDLINKHIDCTL07 (Serial=0000001)", "Keyboard"}},
        {{a, b}, {}, {"AUDLINKHIDCTL07 (Serial=0000001)", "Keyboard"}, {}},
        {{a, b}, {b, c}, {"AUDLINKHIDCTL07 (Serial=0000001)"}, {"Mouse (Serial=7)"}},
        {{a},
         {aReplaced},
         {"AUDLINKHIDCTL07 (Serial=0000001)"},
         {"AUDLINKHIDCTL07 (Serial=0000002)"}},
    };
    for (const Case& k : cases) {
        const transport::HidChanges d = transport::DiffDevices(k.before, k.now);
        EXPECT_EQ(names(d.removed), k.removed);
        EXPECT_EQ(names(d.arrived), k.arrived);
        EXPECT_EQ(d.any(), !k.removed.empty() || !k.arrived.empty());
    }
}
