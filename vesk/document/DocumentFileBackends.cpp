/*
 * Installs four factories in one call, two making readers and two making inspectors; each call of
 * a factory builds a new object, so uses share no state.
 */
#include "vesk/document/DocumentFileBackends.h"

#include "vesk/audiofile/AudioFileFactories.h"
#include "vesk/document/BundleInspectors.h"
#include "vesk/document/BundleReaders.h"

namespace vesk {

void registerDocumentFileBackends() {
    setDocumentFileBackends({
        [] { return std::make_shared<VeskWaveDocumentReader>(); },
        [] { return std::make_shared<Norvan2DocumentReader>(); },
        [] { return std::make_shared<RIXFileInspector>(); },
        [] { return std::make_shared<Norvan2FileInspector>(); },
    });
}

} // namespace vesk
