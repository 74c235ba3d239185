#pragma once
// Shows a file selected in the desktop's file manager (the FileManager1 service on the session
// bus), or opens its folder where no file manager answers; opens folders. Where no program can
// show the folder either, the user is told where it is. Main thread only.

#include <QString>

void revealFileInFileViewer(const QString& path);
// Opens a folder in the file manager, nothing selected.
void openFolderInFileViewer(const QString& folder);
