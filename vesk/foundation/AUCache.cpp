#include "vesk/foundation/AUCache.h"

namespace vesk {

std::shared_ptr<AUCache> g_AUCache;

} // namespace vesk
