#include "morva/shell/RecentDocuments.h"

#include "platform/foundation/UserDefaults.h"

namespace RecentDocuments {

namespace {

void store(const QStringList& paths) {
    foundation::PlistValue::Array array;
    for (const QString& path : paths)
        array.emplace_back(path.toStdString());
    foundation::UserDefaults::standard().setObjectForKey(std::move(array), kDefaultsKey);
}

} // namespace

QStringList recentDocuments() {
    QStringList paths;
    auto stored = foundation::UserDefaults::standard().objectForKey(kDefaultsKey);
    if (!stored || !stored->isArray()) return paths;
    for (const auto& entry : *stored->array())
        if (entry.isString()) paths << QString::fromStdString(*entry.string());
    return paths;
}

void noteNewRecentDocument(const QString& path) {
    QStringList paths = recentDocuments();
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
