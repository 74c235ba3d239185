#pragma once
// The rule every command of an editor window's menus shares: none runs without a document, while
// a long operation runs, or while the document records. Main thread.

#include "morva/project/MorvaProject.h"

// The window is locked only from the operation's begin to its end event, and its revision becomes
// the active one after that: a command in between would act on the revision about to be replaced.
inline bool acceptsDocumentCommands(const MorvaProject& project) {
    return project.document() && !project.userInterfaceLocked && !project.isRunningLongCommand() &&
           !project.isRecording();
}
