// The genre names of the metadata forms' genre boxes.
#pragma once

#include <QStringList>

// The 148 names, in the order every genre box lists them.
const QStringList& genreList();
