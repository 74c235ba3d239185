/*
 * Keeps the list as one array in the user defaults, with no copy in memory: each read goes to the
 * store, and noting a document rewrites the whole array. Paths are turned to bytes on the way in
 * and back on the way out. An entry is therefore read by its kind, string or data.
 */
#include "morva/shell/RecentDocuments.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf8.h"
#include "platform/ui/FileNameText.h"

namespace RecentDocuments {

namespace {

// A property list's strings are UTF-8: a name that is not (a Latin-1 "caf\xe9.wav") is kept as
// data holding its bytes. Others stay strings, which every earlier list holds and reads.
foundation::PlistValue storedPath(const QString& path) {
    std::string bytes = uip::fileNameBytes(path);
    if (foundation::withValidUtf8(bytes) == bytes) return bytes;
    return foundation::PlistValue::Data(bytes.begin(), bytes.end());
}

void store(const QStringList& paths) {
    foundation::PlistValue::Array array;
    for (const QString& path : paths)
        array.push_back(storedPath(path));
    foundation::UserDefaults::standard().setObjectForKey(std::move(array), kDefaultsKey);
}

} // namespace

QStringList recentDocuments(const foundation::UserDefaults& defaults) {
    QStringList paths;
    auto stored = defaults.objectForKey(kDefaultsKey);
    // A missing key or a value of another type reads as an empty list, and the next noted document
    // replaces it.
    if (!stored || !stored->isArray()) return paths;
    for (const auto& entry : *stored->array()) {
        if (const std::string* text = entry.string())
            paths << uip::fileNameText(*text);
        else if (const auto* bytes = entry.data())
            paths << uip::fileNameText(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    return paths;
}

QStringList recentDocuments() {
    return recentDocuments(foundation::UserDefaults::standard());
}

void noteNewRecentDocument(const QString& path) {
    QStringList paths = recentDocuments();
    // Removed first, so a reopened path moves up instead of appearing twice: noting B in A, B, C
    // gives B, A, C. An eleventh path pushes out the oldest.
    paths.removeAll(path);
    paths.prepend(path);
    while (paths.size() > kLimit)
        paths.removeLast();
    store(paths);
}

void clearRecentDocuments() {
    foundation::UserDefaults::standard().removeObjectForKey(kDefaultsKey);
}

} // namespace RecentDocuments
