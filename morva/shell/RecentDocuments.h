#pragma once
// The documents opened last, newest first, kept in the user defaults under "RecentDocuments" (at
// most ten paths). A path is any name the file system holds, as uip::fileNameText makes it. Main
// thread only.

#include <QString>
#include <QStringList>

namespace foundation {
class UserDefaults;
}

namespace RecentDocuments {

inline constexpr const char* kDefaultsKey = "RecentDocuments";
inline constexpr int kLimit = 10;

void noteNewRecentDocument(const QString& path);
QStringList recentDocuments();
// The list as the given store holds it.
QStringList recentDocuments(const foundation::UserDefaults& defaults);
void clearRecentDocuments();

} // namespace RecentDocuments
