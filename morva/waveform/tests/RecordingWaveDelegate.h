#pragma once
// A delegate that answers the view's data questions from the formula and writes down every report
// as a short line, in order; it picks markers as the controller does (at once, into the view) and
// hands out the menus a test gives it. At every report another thread takes the view's markers and
// selections locks, as drawing would: a report made while the view holds one of them fails the test.

#include "morva/waveform/tests/SyntheticWave.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace wavetest {

inline std::string describe(const vesk::Range& range) {
    std::string text = std::to_string(range.begin()) + "-" + std::to_string(range.end());
    if (range.m_validForAllChanels) return text;
    text += " on";
    for (const vesk::Int64 channel : range.m_validChannels)
        text += " " + std::to_string(channel);
    return text;
}

inline std::string describe(const std::vector<vesk::Selection>& selections) {
    std::string text = "[";
    for (const auto& selection : selections)
        text += (text.size() > 1 ? ", " : "") + describe(selection.range);
    return text + "]";
}

class RecordingWaveDelegate : public WaveDelegate {
public:
    using WaveDelegate::WaveDelegate;
    ~RecordingWaveDelegate() override {
        for (auto& probe : m_probes)
            probe.wait();
    }

    std::vector<std::string> log;
    ZBWaveView* view = nullptr;
    QMenu* menu = nullptr;
    QMenu* markerMenu = nullptr;
    // The marker selection as the controller keeps it.
    std::vector<vesk::Int64> selectedMarkers;

    QMenu* contextMenuForWaveView(ZBWaveView&) override {
        note("menu?");
        return menu;
    }
    QMenu* markerContextMenuForWaveView(ZBWaveView&) override {
        note("marker menu?");
        return markerMenu;
    }
    void waveViewDidChangeDisplayRange(ZBWaveView&, const vesk::Range& range) override {
        note("range " + describe(range));
    }
    void waveViewDidChangeProposedSelection(ZBWaveView&, const vesk::Selection& selection) override {
        note("proposed " + describe(selection.range));
    }
    void waveViewDidUpdateSelections(ZBWaveView&, const std::vector<vesk::Selection>& selections) override {
        note("selections " + describe(selections));
    }
    void waveViewDidChangeCursorPosition(ZBWaveView&, vesk::Int64 frame) override {
        note("cursor " + std::to_string(frame));
    }
    void waveViewDidSelectMarkerAddToExistingSelection(const vesk::Marker& marker, bool add) override {
        note("select marker " + std::to_string(marker.ID) + (add ? " adding" : ""));
        if (!add) selectedMarkers.clear();
        selectedMarkers.push_back(marker.ID);
        // The controller answers at once; the view must not hold a lock the answer needs.
        if (view) view->setSelectedMarkerIDs(selectedMarkers);
    }
    void waveViewDidDeselectAllMarkers(ZBWaveView&) override { note("deselect markers"); }
    void waveViewDidAlterMarkers(ZBWaveView& altered) override {
        std::string text = "markers";
        for (const auto& marker : altered.markers())
            text += " " + std::to_string(marker.ID) + ":" + std::to_string(marker.location) + "+" +
                    std::to_string(marker.length);
        note(text);
    }
    void waveViewDidSetContextMarker(const pxo::optional<vesk::Marker>& marker) override {
        note(marker.has_value() ? "context marker " + std::to_string(marker.value().ID)
                                : std::string("context marker none"));
    }
    void waveViewDidSetChannelMuted(ZBWaveView&, vesk::Int64 channel, bool isMuted) override {
        note("mute " + std::to_string(channel) + (isMuted ? " on" : " off"));
        if (isMuted) {
            muted.insert(channel);
        } else {
            muted.erase(channel);
        }
    }

private:
    void note(std::string line) {
        log.push_back(std::move(line));
        if (!view) return;
        m_probes.push_back(std::async(std::launch::async, [shown = view] {
            (void)shown->markers();
            (void)shown->selections();
        }));
        if (m_probes.back().wait_for(dispatch::kStateWaitLimit) != std::future_status::ready)
            ADD_FAILURE() << "the view holds a lock while it reports: " << log.back();
    }

    std::vector<std::future<void>> m_probes;
};

} // namespace wavetest
