// How HID devices are named and recognised, and the hidapi backend on whatever machine runs
// the tests.
#include "link/hid_backend.h"
#include "link/hidapi_backend.h"
#include "link/hidraw_nodes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using transport::HidDeviceInfo;

namespace {

// The default ids are the one pair the device-kind test accepts. The path is the same for every
// result, so a test that needs devices on separate nodes sets the path itself.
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
    // An empty product falls back to the ids, each as four upper-case hex digits padded with
    // zeros, so 0xabc reads 0ABC and 0x1 reads 0001. The serial part is added in either form, but
    // left out when the serial is empty.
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
    // Each rejected row departs from the accepted name in one way: another serial, no serial,
    // lower case, or a trailing space.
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
    // Each false row is off by one in a single id, so a check that ignored either id would fail
    // here. Product and serial stay empty because they must not matter.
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
    // With nothing attached the loop body never runs and the test passes.
    for (const HidDeviceInfo& d : backend.enumerate())
        EXPECT_FALSE(d.path.empty()) << transport::DeviceName(d);
}

TEST(HidrawNodes, EntriesInNameOrderWithTheirInodes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString();
    // An empty optional means the directory could not be read, while an empty list means it was
    // read and had no entries. The missing directory at the end of the test gives the former.
    const auto empty = transport::ReadHidrawNodes(path);
    ASSERT_TRUE(empty.has_value()) << "an empty directory is read, and holds nothing";
    EXPECT_TRUE(empty->empty());
    // Created in reverse, so a list kept in creation order would fail the name check below.
    for (const char* name : {"hidraw1", "hidraw0"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto nodes = transport::ReadHidrawNodes(path);
    ASSERT_TRUE(nodes.has_value());
    ASSERT_EQ(nodes->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const transport::HidrawNode& n = (*nodes)[i];
        EXPECT_EQ(n.name, "hidraw" + std::to_string(i));
        struct stat st {};
        ASSERT_EQ(::stat((path + "/" + n.name).c_str(), &st), 0);
        EXPECT_EQ(n.inode, static_cast<std::uint64_t>(st.st_ino)) << n.name;
    }
    EXPECT_FALSE(transport::ReadHidrawNodes(path + "/none").has_value());
}

TEST(HidrawNodes, TheListIsTakenAnewOnlyWhenTheNodesChanged) {
    using transport::HidrawNodes;
    int listings = 0;
    std::vector<HidDeviceInfo> attached{Info("AUDLINKHIDCTL07", "0000001")};
    // Captures by reference but returns a copy, so it hands out the serial as stamped at the time
    // of the call, and later stamps leave earlier results alone.
    const auto list = [&] {
        ++listings;
        return attached;
    };
    const HidrawNodes one{{"hidraw0", 11}};
    struct Step {
        const char* name;
        std::optional<HidrawNodes> nodes;
        int listings; // in all, after this step
    };
    // The steps share one listing, so their order matters. A new inode under an old name (11, then
    // 13) counts as a change. Two unreadable steps in a row each list again, and so does the first
    // readable one after them, though its nodes equal those last read.
    const Step steps[] = {
        {"the first listing", one, 1},
        {"nothing changed", one, 1},
        {"a device came", HidrawNodes{{"hidraw0", 11}, {"hidraw1", 12}}, 2},
        {"it went again", one, 3},
        {"replaced under the same name", HidrawNodes{{"hidraw0", 13}}, 4},
        {"the directory unreadable", std::nullopt, 5},
        {"still unreadable", std::nullopt, 6},
        {"readable again", HidrawNodes{{"hidraw0", 13}}, 7},
        {"and unchanged", HidrawNodes{{"hidraw0", 13}}, 7},
    };
    transport::HidListing listing;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Stamps the device with the number of listings so far, which tells a fresh result from a
        // kept one. At "nothing changed" the stamp is 1 but the kept serial is 0, with the count
        // still 1; at "a device came" the new listing returns 1 and the count becomes 2. Either
        // way the serial is the count less one.
        attached.front().serial = std::to_string(listings);
        const auto got = listing.take(s.nodes, list);
        EXPECT_EQ(listings, s.listings);
        ASSERT_EQ(got.size(), 1u);
        // What the last listing found, whether it was taken now or before.
        EXPECT_EQ(got.front().serial, std::to_string(listings - 1));
    }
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
    // Keeps the order of the list, so comparing the names also checks the order of the changes.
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
    // From {a, b} to {b, c}, b is in both lists and so is reported in neither result, though its
    // position moved.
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
