#pragma once
// The rule every command of an editor window's menus shares: none runs without a document, while
// a long operation has locked the window, or while the document records. Main thread.

#include "morva/project/MorvaProject.h"

inline bool acceptsDocumentCommands(const MorvaProject& project) {
    return project.document() && !project.userInterfaceLocked && !project.isRecording();
}
