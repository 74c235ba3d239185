#pragma once
// The documents opened last, newest first, kept in the user defaults under "RecentDocuments" (at
// most ten paths). Main thread only.

#include <QString>
#include <QStringList>

namespace RecentDocuments {

inline constexpr const char* kDefaultsKey = "RecentDocuments";
inline constexpr int kLimit = 10;

void noteNewRecentDocument(const QString& path);
QStringList recentDocuments();
void clearRecentDocuments();

} // namespace RecentDocuments
