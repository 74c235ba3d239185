/*
 * Runs fontconfig's FcInit on a new thread and ignores its result.
 */
#include "platform/ui/FontConfigurationMeanwhile.h"

#include <fontconfig/fontconfig.h>

namespace uip {

std::future<void> readFontConfigurationMeanwhile() {
    return std::async(std::launch::async, [] { (void)FcInit(); });
}

} // namespace uip
