#pragma once
// Shows a file selected in the desktop's file manager (the FileManager1 service on the session
// bus), or opens its folder where no file manager answers; opens folders. Where no program can
// show the folder either, the user is told where it is. Main thread only.

#include <QString>

// False (and the user told) when nothing could show it.
bool revealFileInFileViewer(const QString& path);
// The same for a file just saved with its "show the file" box ticked: where nothing could show an
// earlier one, nothing is tried or told again in this run.
void revealSavedFileInFileViewer(const QString& path);
// Opens a folder in the file manager, nothing selected.
void openFolderInFileViewer(const QString& folder);
