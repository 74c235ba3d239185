/*
 * Checks how a store layers set values over registered ones, and when the set values reach its
 * file. A change queues a write on the main queue, which runs when a test drains it; synchronize()
 * writes before it returns, and synchronizeInBackground() has finished by the time the store is
 * destroyed. Several tests open the same path with a second store to see what was really written.
 * The main queue outlives a test, so some tests drain it to keep leftover writes out of a later
 * count.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using foundation::PlistValue;
using foundation::UserDefaults;

namespace {

using testsupport::TempDir;

// A whole number, a real, a bool and a string, so that each typed getter has a registered value to
// find.
const PlistValue::Dictionary kRegistered{{"waveView.refreshInterval", 60},
                                         {"OutputMixer.gain", 1.0},
                                         {"ShowSplashScreen", true},
                                         {"ColorSchemeName", "Default"}};

} // namespace

TEST(UserDefaults, RegisteredValuesAnswerUntilSetAndAgainAfterRemoval) {
    TempDir dir;
    UserDefaults defaults(dir / "Morva.plist");
    defaults.registerDefaults(kRegistered);

    EXPECT_EQ(defaults.integerForKey("waveView.refreshInterval"), 60);
    EXPECT_FLOAT_EQ(defaults.floatForKey("OutputMixer.gain"), 1.0f);
    EXPECT_TRUE(defaults.boolForKey("ShowSplashScreen"));
    EXPECT_EQ(defaults.stringForKey("ColorSchemeName"), "Default");
    // A key neither set nor registered has no object, and the integer getter turns that into 0.
    EXPECT_FALSE(defaults.objectForKey("InputDevice.UID"));
    EXPECT_EQ(defaults.integerForKey("InputDevice.UID"), 0);
    EXPECT_EQ(defaults.stringForKey("waveView.refreshInterval"), ""); // a number is not a string

    defaults.setIntegerForKey(30, "waveView.refreshInterval");
    EXPECT_EQ(defaults.integerForKey("waveView.refreshInterval"), 30);
    defaults.registerDefaults({{"waveView.refreshInterval", 24}}); // set values keep precedence
    EXPECT_EQ(defaults.integerForKey("waveView.refreshInterval"), 30);
    // Removal takes away only the set value 30. The answer then comes from the latest
    // registration, 24, not from the earlier 60.
    defaults.removeObjectForKey("waveView.refreshInterval");
    EXPECT_EQ(defaults.integerForKey("waveView.refreshInterval"), 24);
}

TEST(UserDefaults, SetValuesSurviveARestartButRegisteredOnesAreNotWritten) {
    TempDir dir;
    const std::string path = dir / "morva/Morva.plist"; // the folder is made on the first write
    {
        // Nothing drains the main queue in this test, so the changes reach the disk only because
        // the store writes them when it is destroyed.
        UserDefaults defaults(path);
        defaults.registerDefaults(kRegistered);
        defaults.setFloatForKey(0.5f, "OutputMixer.gain");
        defaults.setObjectForKey(PlistValue::Dictionary{{"sampleRate", 44100}}, "format");
        defaults.setBoolForKey(false, "ShowSplashScreen");
        defaults.setObjectForKey("speaker-7", "OutputDevice.UID");
    }
    UserDefaults reopened(path);
    EXPECT_FLOAT_EQ(reopened.floatForKey("OutputMixer.gain"), 0.5f);
    EXPECT_EQ(reopened.objectForKey("format"), PlistValue(PlistValue::Dictionary{{"sampleRate", 44100}}));
    EXPECT_FALSE(reopened.boolForKey("ShowSplashScreen"));
    EXPECT_EQ(reopened.stringForKey("OutputDevice.UID"), "speaker-7");
    // Registered in the first store but not set there, and this store registers nothing, so a
    // value here would mean that defaults had leaked into the file.
    EXPECT_FALSE(reopened.objectForKey("waveView.refreshInterval"));
}

TEST(UserDefaults, ChangesAreWrittenOnceFromTheMainQueue) {
    dispatch::drainMainQueue(); // what earlier tests left behind
    TempDir dir;
    UserDefaults defaults(dir / "Morva.plist");
    for (int i = 0; i < 100; ++i)
        defaults.setIntegerForKey(i, "slider");
    // So far the hundred changes have only queued a write.
    EXPECT_FALSE(std::filesystem::exists(dir / "Morva.plist"));
    // The changes share one queued block, which writes the values as they are when it runs: the
    // last one, 99, and not the first.
    EXPECT_EQ(dispatch::drainMainQueue(), 1u);
    EXPECT_EQ(UserDefaults(dir / "Morva.plist").integerForKey("slider"), 99);
}

TEST(UserDefaults, BackgroundWritesLandInOrderBeforeTheStoreGoes) {
    TempDir dir;
    {
        UserDefaults defaults(dir / "Morva.plist");
        for (int i = 0; i < 20; ++i) {
            // If an older background write landed after a newer one, the reopened store would read
            // a count below 19.
            defaults.setIntegerForKey(i, "count");
            defaults.synchronizeInBackground();
        }
        defaults.setIntegerForKey(7, "last");
        // A direct write between background ones: 7 has to reach the disk after the twenty counts
        // and before 8, or the reopened store would read the wrong "last".
        ASSERT_TRUE(defaults.synchronize());
        defaults.setIntegerForKey(8, "last");
        defaults.synchronizeInBackground();
    }
    dispatch::drainMainQueue(); // the writes the changes scheduled find the store gone
    UserDefaults reopened(dir / "Morva.plist");
    EXPECT_EQ(reopened.integerForKey("count"), 19);
    EXPECT_EQ(reopened.integerForKey("last"), 8);
}

TEST(UserDefaults, DamagedOrForeignFilesAreSetAsideAndDefaultsAnswer) {
    // The first text cannot be parsed as a property list; the second can, but its root is an array
    // where the store needs a dictionary.
    for (const std::string& garbage : {std::string("\x01\x02 not a property list"),
                                       std::string("<?xml version=\"1.0\"?><plist><array/></plist>")}) {
        TempDir dir;
        const std::string path = dir / "Morva.plist";
        TempDir::writeAll(path, garbage);
        // Copied out of the store, which is gone by the time the file is read.
        std::string setAsideAt;
        {
            UserDefaults defaults(path);
            defaults.registerDefaults(kRegistered);
            EXPECT_EQ(defaults.integerForKey("waveView.refreshInterval"), 60);
            // This change makes the store write a new file, the second entry counted below.
            defaults.setIntegerForKey(5, "fresh");
            ASSERT_TRUE(defaults.damagedFile());
            EXPECT_FALSE(defaults.damagedFile()->reason.empty());
            setAsideAt = defaults.damagedFile()->setAsideAt;
        }
        EXPECT_EQ(dir.entryCount(), 2u); // the new file and the damaged one beside it
        // The damaged file is kept byte for byte, so its contents can still be recovered.
        EXPECT_EQ(TempDir::readAll(setAsideAt), garbage);
        UserDefaults reopened(path);
        EXPECT_EQ(reopened.integerForKey("fresh"), 5);
        EXPECT_FALSE(reopened.damagedFile()) << "told once: the next start reads the new file";
    }
}

// A folder that cannot hold the file (a file in its place, a link that loops) fails the write,
// keeps the values, and tells its handler once with the system's reason, however often it fails.
TEST(UserDefaults, FailedWriteKeepsValuesAndTellsItOnce) {
    TempDir dir;
    TempDir::writeAll(dir / "blocker", "a file where the folder should be");
    // The link points to itself, so resolving a path through it fails with ELOOP.
    std::filesystem::create_directory_symlink(dir / "loop", dir / "loop");
    // A reason of 0 stands for "any error": the blocker case only has to report something other
    // than zero.
    for (const auto& [folder, reason] :
         {std::pair{std::string("blocker"), 0}, std::pair{std::string("loop"), ELOOP}}) {
        SCOPED_TRACE(folder);
        UserDefaults defaults(dir / folder + "/Morva.plist");
        std::vector<int> told;
        defaults.setWriteFailureHandler([&](int why) { told.push_back(why); });
        for (int value : {7, 8}) {
            // Each round changes the value and fails to write it, so there are two failures for
            // the one call expected below.
            defaults.setIntegerForKey(value, "kept");
            EXPECT_FALSE(defaults.synchronize());
            EXPECT_EQ(defaults.integerForKey("kept"), value);
        }
        // Stops the test here when nothing was told, since told[0] is read next.
        ASSERT_EQ(told.size(), 1u);
        if (reason != 0) {
            EXPECT_EQ(told[0], reason);
        }
        EXPECT_NE(told[0], 0);
    }
}

TEST(UserDefaults, ObserversOfAKeyHearItsChanges) {
    TempDir dir;
    UserDefaults defaults(dir / "Morva.plist");
    int refreshChanges = 0;
    auto observer = defaults.observeKey("waveView.refreshInterval", [&] { ++refreshChanges; });
    defaults.setIntegerForKey(30, "waveView.refreshInterval");
    defaults.setIntegerForKey(1, "other");
    defaults.removeObjectForKey("waveView.refreshInterval");
    defaults.removeObjectForKey("waveView.refreshInterval"); // nothing to remove: no change
    // Setting 30 counts one and the first removal another; the other key and the second removal
    // add nothing.
    EXPECT_EQ(refreshChanges, 2);
    // Dropping the returned handle ends the observation, so the next change leaves the count at 2.
    observer.reset();
    defaults.setIntegerForKey(24, "waveView.refreshInterval");
    EXPECT_EQ(refreshChanges, 2);
    // Runs the write these changes queued while the store still exists, and leaves the queue empty
    // for the next test.
    dispatch::drainMainQueue();
}

TEST(UserDefaults, StandardPathFollowsXdgConfigHome) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate the text getenv returned. After that
    // the two pointers only tell whether the variable was set.
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";

    ::setenv("XDG_CONFIG_HOME", "/custom/config", 1);
    EXPECT_EQ(UserDefaults::standardPath(), "/custom/config/morva/Morva.plist");
    ::setenv("HOME", "/home/tester", 1);
    // An empty or relative value is treated as if it were not set, and the path falls back to
    // .config under HOME.
    for (const char* ignored : {"", "relative/config"}) {
        ::setenv("XDG_CONFIG_HOME", ignored, 1);
        EXPECT_EQ(UserDefaults::standardPath(), "/home/tester/.config/morva/Morva.plist");
    }

    // A variable that was absent is removed again rather than left empty, as later code could tell
    // the two apart.
    savedXdg ? ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}
