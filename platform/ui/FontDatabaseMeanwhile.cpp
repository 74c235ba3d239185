/*
 * Lists the font families on a new thread, then asks Font about each given one, which fills its
 * cache of answers.
 */
#include "platform/ui/FontDatabaseMeanwhile.h"

#include "platform/ui/Font.h"

#include <QFontDatabase>

namespace uip {

std::future<void> readFontDatabaseMeanwhile(QStringList families) {
    return std::async(std::launch::async, [families = std::move(families)] {
        (void)QFontDatabase::families();
        for (const QString& family : families)
            (void)Font::isFamilyAvailable(family);
    });
}

} // namespace uip
