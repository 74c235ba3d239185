#include "morva/project/TemporaryBundle.h"

#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"

bool deleteTemporaryBundle(const vesk::Path& bundle) {
    if (bundle.string().empty() || !vesk::utils::fs::isTemporaryPath(bundle)) return false;
    if (vesk::utils::fs::deleteItemAtPath(bundle)) return true;
    VESK_WARN("could not delete the temporary bundle %s", bundle.string().c_str());
    return false;
}

vesk::status moveDocumentToBundle(vesk::WaveDocument& document, const vesk::Path& destination,
                                  vesk::WaveDocumentRevisionID revision) {
    const vesk::Path previous = document.path();
    auto saved = document.saveToPath(destination, revision);
    if (saved && previous.string() != document.path().string()) deleteTemporaryBundle(previous);
    return saved;
}
