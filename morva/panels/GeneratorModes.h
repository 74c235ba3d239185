// What the generator panels' pop-ups stand for. The write-mode pop-up lists insert, overwrite; the
// location pop-up lists cursor, start, end, around, while the location modes the effects controller
// reads are 0 start, 1 end, 2 around (half at each end), 3 cursor.
#pragma once

#include <QStringList>

#include <cstdint>

enum GeneratorLocationMode : int32_t {
    kGeneratorAtStart = 0,
    kGeneratorAtEnd = 1,
    kGeneratorAround = 2,
    kGeneratorAtCursor = 3,
};

QStringList generatorWriteModeTitles();
QStringList generatorLocationTitles();

// The mode for a pop-up's item; an item outside the list (no selection included) logs `warning`
// and gives insert (0) or at the cursor (3).
int32_t generatorWriteModeForItem(int64_t item, const char* warning);
int32_t generatorLocationModeForItem(int64_t item, const char* warning);
