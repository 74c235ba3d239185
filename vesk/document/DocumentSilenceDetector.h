// The silence detector reading a document revision: a thin adapter over the detector's source.
#pragma once

#include "vesk/document/WaveDocument.h"
#include "vesk/dsp/SilenceDetector.h"

#include <functional>
#include <memory>
#include <vector>

namespace vesk {

// Stateless like the detector; made for one detection on the caller's thread. The document is
// kept alive for the duration of the detection.
class DocumentSilenceDetector : public SilenceDetector {
public:
    static constexpr int32_t kDocumentExpired = 11;

    using SilenceDetector::detect;
    // Error kDocumentExpired when the document is gone; otherwise the detector's result.
    Result<std::vector<Range>> detect(std::weak_ptr<const WaveDocument> document,
                                      WaveDocumentRevisionID revision, double threshold,
                                      double minimumSeconds, const std::function<void(float)>& progress);
};

} // namespace vesk
