// The file dialogs start in the folder the last file of their kind was chosen in, remembered
// across runs; the first time, in the user's documents folder.
#include "emulated_transport.h"
#include "window_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using apptest::WaitFor;
using apptest::Window;

namespace {

QString Documents() {
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(d);
    return d;
}

// No folder remembered yet, as on the first run: the dialogs start in the documents folder,
// which is returned.
QString FirstRun() {
    QSettings(QStringLiteral("tq710prm"), QStringLiteral("tq710prm"))
        .remove(QStringLiteral("folders"));
    return Documents();
}

QString Touch(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(FileFolders, EachKindOfFileStartsWhereItsLastFileWasChosen) {
    const QString documents = FirstRun();
    QTemporaryDir measurements;
    QTemporaryDir filters;
    const QString measured =
        Touch(measurements.filePath(QStringLiteral("m.txt")), "* flat\n20 80\n20000 80\n");
    const QString design = Touch(filters.filePath(QStringLiteral("eq.txt")),
                                 "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\n");
    {
        Window w;
        w.dialogs->fileAnswers = {measured};
        w->LoadMeasurement1->trigger();
        w.dialogs->fileAnswers = {QString()}; // cancelled: nothing to remember
        w->LoadMeasurement1->trigger();
        w.dialogs->fileAnswers = {design};
        w.dialogs->fitAnswers = {0};
        w->ImportFilters1->trigger();
        // Open and save of a kind share their folder.
        w.dialogs->fileAnswers = {QString()};
        w->ExportFilters1->trigger();
        EXPECT_EQ(w.dialogs->foldersAsked,
                  (QStringList{documents, measurements.path(), documents, filters.path()}));
    }
    {
        // The next run starts where the last one left each kind.
        Window w;
        w.dialogs->fileAnswers = {QString(), QString()};
        w->LoadMeasurement1->trigger();
        w->ImportFilters1->trigger();
        EXPECT_EQ(w.dialogs->foldersAsked, (QStringList{measurements.path(), filters.path()}));
    }
    {
        // A folder that has gone since is no place to start.
        ASSERT_TRUE(QDir(measurements.path()).removeRecursively());
        Window w;
        w.dialogs->fileAnswers = {QString()};
        w->LoadMeasurement1->trigger();
        EXPECT_EQ(w.dialogs->foldersAsked, QStringList{documents});
    }
}

// The preset files have a folder of each kind: a one-group file saved in one folder and an
// all-groups file in another bring each open dialog back to its own, in this run and the next.
TEST(FileFolders, EachKindOfPresetFileStartsWhereItsLastFileWasChosen) {
    const QString documents = FirstRun();
    QTemporaryDir oneGroup;
    QTemporaryDir allGroups;
    const QString one = oneGroup.filePath(QStringLiteral("one.datdsp"));
    const QString all = allGroups.filePath(QStringLiteral("all.datgrp"));
    {
        Window w(Timing{}.scaled(0.05));
        w->tmr_boot->stop(); // no search of ports: the link is the test's
        device::BusOptions unit;
        unit.baud = 0;
        w->Session->openWith(std::make_unique<sessiontest::EmulatedTransport>(unit));
        const auto idle = [&] { return w->Session->running() == session::Operation::None; };
        w.dialogs->fileAnswers = {one};
        w->btn_save_onegrp2pc->click();
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(one); }, 10000));
        ASSERT_TRUE(WaitFor(idle));
        w.dialogs->fileAnswers = {all};
        w->btn_save_20grp2pc->click();
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(all); }, 10000));
        ASSERT_TRUE(WaitFor(idle));
        // Cancelled: only the folder each started in counts.
        w.dialogs->fileAnswers = {QString(), QString()};
        w->btn_load_onegrp2pc->click();
        w->btn_load_20grp2pc->click();
        EXPECT_EQ(w.dialogs->foldersAsked,
                  (QStringList{documents, documents, oneGroup.path(), allGroups.path()}));
        EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join('|').toStdString();
    }
    {
        Window w;
        apptest::OpenWithoutPort(*w.form);
        w.dialogs->fileAnswers = {QString(), QString()};
        w->btn_load_20grp2pc->click();
        w->btn_load_onegrp2pc->click();
        EXPECT_EQ(w.dialogs->foldersAsked, (QStringList{allGroups.path(), oneGroup.path()}));
    }
}
