/*
 * Turns pop-up rows into mode numbers through tables indexed by row. Titles and tables are tied by
 * position alone, so a change to the order of one needs the same change in the other.
 */
#include "morva/panels/GeneratorModes.h"

#include "vesk/foundation/Log.h"

#include <array>

namespace {

constexpr std::array<int32_t, 2> kWriteModes{0, 1};
// Row 0, "At Cursor", gives 3 and row 1, "At Start", gives 0.
constexpr std::array<int32_t, 4> kLocationModes{kGeneratorAtCursor, kGeneratorAtStart, kGeneratorAtEnd,
                                                kGeneratorAround};

template <size_t N>
int32_t modeForItem(const std::array<int32_t, N>& modes, int64_t item, int32_t fallback,
                    const char* warning) {
    // The signed comparison catches -1 before the cast to size_t would make it huge.
    if (item >= 0 && item < int64_t(N)) return modes[size_t(item)];
    vesk::utils::log::fflog("%s\n", warning);
    return fallback;
}

} // namespace

QStringList generatorWriteModeTitles() {
    return {QStringLiteral("Insert"), QStringLiteral("Overwrite")};
}

QStringList generatorLocationTitles() {
    return {QStringLiteral("At Cursor"), QStringLiteral("At Start"), QStringLiteral("At End"),
            QStringLiteral("Around")};
}

int32_t generatorWriteModeForItem(int64_t item, const char* warning) {
    return modeForItem(kWriteModes, item, 0, warning);
}

int32_t generatorLocationModeForItem(int64_t item, const char* warning) {
    return modeForItem(kLocationModes, item, kGeneratorAtCursor, warning);
}
