// The file names of a batch export: one per marker, made from its caption so that the file always
// lands inside the chosen folder, numbered as a track on request, and never over an existing file.
// Plain functions; any thread.
#pragma once

#include "vesk/foundation/Path.h"

#include <cstddef>
#include <optional>
#include <string>

// The caption as a single file-name component: "/" and control characters become "_", leading
// dots and spaces go, and the rest is cut at a character boundary to 200 bytes; a caption with
// nothing left is named "Marker <position + 1>". Captions can come from older documents, so no
// caption is trusted.
std::string fileNameForCaption(const std::string& caption, size_t position);

// The name with its track prefix: "01 name" for up to 99 files, "001 name" up to 999, then
// "0001 name".
std::string numberedFileName(const std::string& name, size_t position, size_t count);

// folder/name.extension, or the first of folder/name_1.extension, name_2... at which nothing exists
// (a symbolic link, even a dangling one, is a name like any other). Nothing is created: the export
// takes the name only while it is still free (foundation::Existing::Keep), so an export cut short
// leaves no empty file under it. Empty, with errno set, when the folder cannot be looked into.
std::optional<vesk::Path> freeFileInFolder(const vesk::Path& folder, const std::string& name,
                                           const std::string& extension);
