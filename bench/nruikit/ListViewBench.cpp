// The device selector's list at scale: 1,000 colour-tagged rows 22 points high in a 220 x 300
// list. Reload: a fresh list loads every row (cells made, laid out and given their data). Scroll:
// the loaded list is moved from its first row to its last, 4 points a frame, and drawn offscreen
// after every move as the window would paint it; the floor draws the same list as often without
// moving it. Counters: perReload and perFrame.
#include "bench/OffscreenApplication.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIListView/NRUIListView.h"
#include "duvaver2/NRUIKit/Views/NRUIListViewCell/NRUIListViewColorTaggedTextCell.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <memory>

namespace {

constexpr int64_t kRows = 1000;
constexpr double kRowHeight = 22;
constexpr double kWidth = 220, kHeight = 300;
constexpr double kPointsPerFrame = 4;

class DeviceRows : public NRListViewDelegate {
public:
    int64_t numRowsInListView(NRUIListView&) override { return kRows; }
    uip::View* cellForIndexInListView(int64_t, NRUIListView&) override {
        return uip::View::create<NRUIListViewColorTaggedTextCell>();
    }
    NRListViewCellData cellDataForIndexInListView(int64_t row, NRUIListView&) override {
        return {QStringLiteral("Output device %1").arg(row),
                row == 0 ? NRUIColor::uiGreenColorWithLevel(0) : NRUIColor::uiGreyColorWithLevel(0),
                std::nullopt};
    }
    double cellHeightForIndexInListView(int64_t, NRUIListView&) override { return kRowHeight; }
};

std::unique_ptr<NRUIListView> loadedList(const std::shared_ptr<DeviceRows>& rows) {
    std::unique_ptr<NRUIListView> list(uip::View::create<NRUIListView>(QRectF(0, 0, kWidth, kHeight)));
    list->show();
    list->setDelegate(rows);
    list->reloadData();
    return list;
}

void BM_ListReload(benchmark::State& state) {
    bench::offscreenApplication();
    const auto rows = std::make_shared<DeviceRows>();
    for (auto _ : state) {
        auto list = loadedList(rows);
        benchmark::DoNotOptimize(list->allCells().size());
    }
    state.counters["perReload"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void scroll(benchmark::State& state, bool move) {
    bench::offscreenApplication();
    const auto rows = std::make_shared<DeviceRows>();
    QImage target(static_cast<int>(kWidth), static_cast<int>(kHeight), QImage::Format_ARGB32_Premultiplied);
    const double scrollable = kRows * kRowHeight - kHeight;
    const int frames = static_cast<int>(scrollable / kPointsPerFrame);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = loadedList(rows);
        state.ResumeTiming();
        for (int frame = 0; frame <= frames; ++frame) {
            if (move) list->showPosition(1.0 - frame * kPointsPerFrame / (kRows * kRowHeight));
            list->render(&target);
        }
    }
    state.counters["perFrame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (frames + 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ListScrollEndToEnd(benchmark::State& state) {
    scroll(state, true);
}
void BM_ListFloorDrawWithoutScrolling(benchmark::State& state) {
    scroll(state, false);
}

} // namespace

BENCHMARK(BM_ListReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListScrollEndToEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFloorDrawWithoutScrolling)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
