/*
 * Checks which folders count as documents for the open panel, and that such a folder can be picked
 * like a file. Each panel runs modally through exec(), so the user's action is queued beforehand.
 */
#include "morva/shell/DocumentOpenPanel.h"
#include "morva/shell/tests/ShellTestSupport.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace shelltest;

TEST(DocumentOpenPanel, BundleFoldersAreChosenLikeFilesAndOtherFoldersAreEntered) {
    testsupport::TempDir folder;
    // The folders are created empty, so the name alone decides; the upper-case ending shows that
    // case is ignored.
    QDir(QString::fromStdString(folder.path())).mkpath("song.MRV");
    QDir(QString::fromStdString(folder.path())).mkpath("old.rix");
    QDir(QString::fromStdString(folder.path())).mkpath("plain");
    EXPECT_TRUE(DocumentOpenPanel::isBundleDirectory(QString::fromStdString(folder / "song.MRV")));
    EXPECT_TRUE(DocumentOpenPanel::isBundleDirectory(QString::fromStdString(folder / "old.rix")));
    EXPECT_FALSE(DocumentOpenPanel::isBundleDirectory(QString::fromStdString(folder / "plain")));
    // This folder was never created: a fitting ending is not enough, the folder has to exist.
    EXPECT_FALSE(DocumentOpenPanel::isBundleDirectory(QString::fromStdString(folder / "missing.mrv")));

    DocumentOpenPanel panel("Import Audio File", {"wav", "mrv"});
    panel.setDirectory(QString::fromStdString(folder.path()));
    // exec() blocks, so a zero timer acts once the dialog's own event loop runs.
    QTimer::singleShot(0, &panel, [&] {
        panel.selectFile(QString::fromStdString(folder / "song.MRV"));
        panel.accept();
    });
    EXPECT_EQ(panel.exec(), QDialog::Accepted);
    EXPECT_EQ(panel.chosenPath().toStdString(), folder / "song.MRV");
    EXPECT_TRUE(panel.testOption(QFileDialog::DontUseNativeDialog));
    // A file without an extension, which opens by what it holds, is listed among all files.
    EXPECT_EQ(panel.nameFilters().last(), "All files (*)");
}

// A double click on a folder enters it; on a bundle it chooses the bundle instead.
TEST(DocumentOpenPanel, EnteringABundleChoosesIt) {
    testsupport::TempDir folder;
    QDir(QString::fromStdString(folder.path())).mkpath("take.wnx");
    DocumentOpenPanel panel("Import Audio File", {"wav", "wnx"});
    // Nothing here calls accept(), so exec() returns only if the panel closes itself on this
    // signal.
    QTimer::singleShot(0, &panel,
                       [&] { emit panel.directoryEntered(QString::fromStdString(folder / "take.wnx")); });
    EXPECT_EQ(panel.exec(), QDialog::Accepted);
    EXPECT_EQ(panel.chosenPath().toStdString(), folder / "take.wnx");
}
