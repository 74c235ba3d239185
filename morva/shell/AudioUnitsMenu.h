// The plug-in menu made from the installed plug-ins: after the fixed items, a submenu for each
// maker, makers and their plug-ins in the order a person reads them (the user's language, case
// and accents aside) with the unknown maker last, then a disabled note for each bundle that could
// not be read. Any thread.
#pragma once

#include "morva/shell/MainMenu.h"
#include "vesk/foundation/AUCache.h"

#include <string>
#include <vector>

MenuModel audioUnitsMenuFor(const std::vector<vesk::AUCacheEntry>& entries,
                            const std::vector<std::string>& unreadableBundles = {});
