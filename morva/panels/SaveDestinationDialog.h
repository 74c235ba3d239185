// The platform's save dialog for a destination of one kind: the title, the extensions it offers
// (without the dot) and where it starts. The kind decides the file: a name that does not end in
// one of its extensions gets the first one appended, here and (for scripted dialogs) in every
// caller through withChosenExtension. Runs modally; main thread only.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/optional.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// The path unchanged when its name ends in one of the extensions (in any letter case); otherwise
// with ".", the first extension appended, so "gen.wav" saved as MPEG-4 becomes "gen.wav.m4a". When
// nothing has that name but a file beside it has the same name with the extension in other letters'
// case ("X.MP3" for "X.mp3"), that file's name: to the user it is the same file's name.
std::string withChosenExtension(const std::string& path, const std::vector<vesk::Path>& extensions);

// Where a Save As of a window starts: the folder of the file it stands for with that file's name
// minus its extension; with no file, the user's music folder (the home folder when there is none).
QString saveDialogStartPath(const pxo::optional<vesk::Path>& representedPath);

// The chosen path, with its extension settled; nothing when the user cancels. The filter names the
// files by the title.
std::optional<std::string> chooseSaveDestination(const QString& title,
                                                 const std::vector<vesk::Path>& extensions,
                                                 const QString& startPath);
// The same, the filter naming the files as `kind` ("Morva Document (*.mrv *.wnx)").
std::optional<std::string> chooseSaveDestinationOfKind(const QString& title, const QString& kind,
                                                       const std::vector<vesk::Path>& extensions,
                                                       const QString& startPath);
