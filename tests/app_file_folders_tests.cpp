// The file dialogs start in the folder the last file of their kind was chosen in, remembered
// across runs; the first time, in the user's documents folder.
#include "window_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using apptest::Window;

namespace {

QString Documents() {
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(d);
    return d;
}

QString Touch(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(FileFolders, EachKindOfFileStartsWhereItsLastFileWasChosen) {
    QSettings(QStringLiteral("tq710prm"), QStringLiteral("tq710prm"))
        .remove(QStringLiteral("folders"));
    const QString documents = Documents();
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
