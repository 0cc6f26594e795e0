// What the user is told when a device node will not open.
#include "link/open_help.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <fstream>

TEST(OpenHelp, ASerialPermissionFailureNamesTheGroupToJoin) {
    struct Case {
        bool permission;
        std::string group;
        std::string text;
    };
    // Shared start of the advice; the cases add the group name twice, once in the sentence and
    // once in the usermod command.
    const std::string join = "\nThe port belongs to the group ";
    // Without a permission failure the reason comes back unchanged even though a group is known. A
    // node owned by root is treated like one without a group: the advice names dialout, not root.
    const Case cases[] = {
        {false, "dialout", "Permission denied"},
        {true, "dialout",
         "Permission denied" + join +
             "dialout. Add yourself to it (sudo usermod -aG dialout $USER) and log in again."},
        {true, "uucp",
         "Permission denied" + join +
             "uucp. Add yourself to it (sudo usermod -aG uucp $USER) and log in again."},
        // A node without a group of its own: the serial ports' group of the distribution.
        {true, "",
         "Permission denied" + join +
             "dialout. Add yourself to it (sudo usermod -aG dialout $USER) and log in "
             "again."},
        {true, "root",
         "Permission denied" + join +
             "dialout. Add yourself to it (sudo usermod -aG dialout $USER) and log "
             "in again."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transport::SerialOpenHelpText("Permission denied", c.permission, c.group), c.text)
            << c.group;
}

TEST(OpenHelp, TheUsbUnitNamesTheUdevRuleForAPermissionFailure) {
    const std::string name = "AUDLINKHIDCTL07 (Serial=0000001)";
    // With the permission flag off the text ends after the system's reason, so this one is
    // compared whole.
    const std::string plain = transport::HidOpenHelpText(name, "Device or resource busy", false);
    EXPECT_EQ(plain, "The USB unit " + name + " cannot be opened.\nDevice or resource busy");
    const std::string denied = transport::HidOpenHelpText(name, "Permission denied", true);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The line break after the reason shows that advice follows.
    EXPECT_EQ(denied.rfind("The USB unit " + name + " cannot be opened.\nPermission denied\n", 0),
              0u);
    EXPECT_NE(denied.find("70-tq710-hid.rules"), std::string::npos);
    EXPECT_NE(denied.find("/usr/lib/udev/rules.d/"), std::string::npos);
    EXPECT_NE(denied.find("plug the unit in again"), std::string::npos);
}

TEST(OpenHelp, NodesAreJudgedAsTheyAre) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("node")).toStdString();
    // QTemporaryDir creates only the directory, so the node does not exist yet and these two
    // checks must come before the file is written.
    EXPECT_EQ(transport::NodeGroup(path), "") << "no node, no group";
    EXPECT_FALSE(transport::LacksPermission(path)) << "a missing node is no permission matter";
    // The temporary stream is destroyed at the end of the statement, so the file exists and is
    // closed before it is judged.
    std::ofstream(path) << "x";
    // A new file normally takes the effective group of the process, which gives the expected name.
    // getgrgid returns null when that id has no entry, hence the check before gr_name is read.
    const group* mine = ::getgrgid(::getegid());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(transport::NodeGroup(path), mine->gr_name);
    EXPECT_FALSE(transport::LacksPermission(path));
    // The reason alone where nothing can be done about the permission.
    EXPECT_EQ(transport::SerialOpenHelp(path, "Device or resource busy"),
              "Device or resource busy");
}
