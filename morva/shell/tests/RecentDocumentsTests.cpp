// The recent-documents list through the user defaults file itself, as the next start reads it.
#include "morva/shell/RecentDocuments.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/FileNameText.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> bytesOf(const QStringList& paths) {
    std::vector<std::string> bytes;
    for (const QString& path : paths)
        bytes.push_back(uip::fileNameBytes(path));
    return bytes;
}

} // namespace

// Names that are not UTF-8 go into the file as data, the others as strings; the list read back
// from the file holds every name byte for byte, each once, newest first.
TEST(RecentDocuments, EveryNameComesBackByteForByteFromTheDefaultsFile) {
    struct Name {
        std::string bytes;
        bool storedAsString;
    };
    const std::vector<Name> names = {
        {"/music/take.wav", true},          {"/music/caf\xc3\xa9.wav", true}, // UTF-8
        {"/music/caf\xe9.wav", false},                                        // Latin-1
        {"/music/\xed\xa0\x80.wav", false},                                   // an encoded surrogate
        {"/music/\xff\xfe", false},
    };
    auto& defaults = foundation::UserDefaults::standard();
    RecentDocuments::clearRecentDocuments();
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        RecentDocuments::noteNewRecentDocument(uip::fileNameText(name->bytes));
    // Noted again, the Latin-1 name moves to the front rather than coming twice.
    RecentDocuments::noteNewRecentDocument(uip::fileNameText(names[2].bytes));
    ASSERT_TRUE(defaults.synchronize());

    const foundation::UserDefaults reread(defaults.path());
    ASSERT_FALSE(reread.damagedFile().has_value());
    EXPECT_EQ(bytesOf(RecentDocuments::recentDocuments(reread)),
              (std::vector<std::string>{names[2].bytes, names[0].bytes, names[1].bytes, names[3].bytes,
                                        names[4].bytes}));
    const auto stored = reread.objectForKey(RecentDocuments::kDefaultsKey);
    ASSERT_TRUE(stored && stored->isArray());
    for (const auto& entry : *stored->array()) {
        if (const std::string* text = entry.string()) {
            EXPECT_TRUE(*text == names[0].bytes || *text == names[1].bytes) << *text;
        } else {
            EXPECT_TRUE(entry.isData());
        }
    }
    RecentDocuments::clearRecentDocuments();
}

// A list of strings, as every earlier version wrote it (a non-UTF-8 name already mangled), reads
// as it did.
TEST(RecentDocuments, AnEarlierListOfStringsReadsAsBefore) {
    testsupport::TempDir folder;
    const std::vector<std::string> earlier = {"/music/caf\xc3\xa9.wav", "/music/caf?.wav", "/music/a.mrv"};
    {
        foundation::UserDefaults written(folder / "Morva.plist");
        foundation::PlistValue::Array array(earlier.begin(), earlier.end());
        written.setObjectForKey(std::move(array), RecentDocuments::kDefaultsKey);
        ASSERT_TRUE(written.synchronize());
    }
    const foundation::UserDefaults reread(folder / "Morva.plist");
    const QStringList paths = RecentDocuments::recentDocuments(reread);
    EXPECT_EQ(bytesOf(paths), earlier);
    EXPECT_EQ(paths.value(0), QStringLiteral("/music/caf\u00e9.wav"));
}
