// Where a file or folder dialog opened for a document starts.
#pragma once

#include <QString>

class MorvaProject;

// The folder of the document's file, else the user's Music folder, else the home folder; never
// the process's working folder, which is wherever the program was started from.
QString dialogStartFolder(const MorvaProject* project);
