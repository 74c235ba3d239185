// The silence detector's preview markers: shown after the document's markers until cleared, and
// never written into the document.
#include "morva/waveform/ZBWaveViewController.h"

#include "morva/waveform/ZBWaveView.h"

#include <algorithm>

void ZBWaveViewController::addFakeMarkersForRanges(const std::vector<vesk::Range>& ranges) {
    clearFakeMarkers();
    std::vector<vesk::Marker> previews;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto number = static_cast<Int64>(i) + 1;
        // Ids of their own, below every document marker's, so the view tells them apart.
        previews.push_back(
            {-number, ranges[i].m_begin, ranges[i].m_length, "Detected Marker #" + std::to_string(number)});
    }
    addFakeMarkers(previews);
}

void ZBWaveViewController::addFakeMarkers(const std::vector<vesk::Marker>& markers) {
    m_fakeMarkers.insert(m_fakeMarkers.end(), markers.begin(), markers.end());
    if (m_waveView && m_project->document())
        m_waveView->setMarkers(markersWithPreview(m_project->activeRevisionID()));
    requestRefresh();
}

void ZBWaveViewController::clearFakeMarkers() {
    m_fakeMarkers.clear();
    if (m_waveView && m_project->document())
        m_waveView->setMarkers(m_project->document()->allMarkers(m_project->activeRevisionID()));
    requestRefresh();
}

std::vector<vesk::Marker> ZBWaveViewController::documentMarkersOf(std::vector<vesk::Marker> markers) const {
    std::erase_if(markers, [&](const vesk::Marker& marker) {
        return std::any_of(m_fakeMarkers.begin(), m_fakeMarkers.end(),
                           [&](const vesk::Marker& preview) { return preview.ID == marker.ID; });
    });
    return markers;
}
