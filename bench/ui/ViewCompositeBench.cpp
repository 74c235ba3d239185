// A 480 x 320 view with twenty layers (rounded, bordered, shadowed, drawn, one text layer), one of
// which slides to and fro, composited offscreen at 60 frames per second of the animator's test
// clock, at scale 1 and 2. The view's content is drawn once per run, as it is marked once; the
// counter contentDraws shows it. The floor is one copy of a finished frame into the same target.
#include "bench/OffscreenApplication.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>

#include <QPainter>

#include <memory>

namespace {

constexpr int kWidth = 480, kHeight = 320, kLayers = 20;
constexpr double kFrameMs = 1000.0 / 60.0;

class BenchView : public uip::View {
public:
    int contentDraws = 0;

protected:
    BenchView() = default;
    friend class uip::View;

    void drawContent(uip::Canvas& canvas) override {
        ++contentDraws;
        canvas.fill(uip::Path::roundedRect(bounds(), 6, 6), uip::Color::rgb(0.2f, 0.22f, 0.25f));
        for (int x = 0; x < kWidth; x += 24)
            canvas.fillRect({double(x), 0, 1, double(kHeight)}, uip::Color::rgb(0.3f, 0.32f, 0.35f));
    }
};

struct Swatch : uip::LayerDelegate {
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override {
        canvas.fill(uip::Path::oval(layer.bounds().adjusted(4, 4, -4, -4)),
                    uip::Color::rgb(0.9f, 0.6f, 0.1f));
    }
};

// A fresh view with its layers; the returned layer is the one that animates.
std::shared_ptr<uip::Layer> populate(BenchView& view, const std::shared_ptr<Swatch>& swatch) {
    view.setFrame({0, 0, kWidth, kHeight});
    std::shared_ptr<uip::Layer> moving;
    for (int i = 0; i < kLayers; ++i) {
        auto layer = i == kLayers - 1 ? std::make_shared<uip::TextLayer>() : std::make_shared<uip::Layer>();
        layer->setFrame({20.0 + (i % 5) * 90, 20.0 + (i / 5) * 70, 80, 56});
        layer->setBackgroundColor(uip::Color::hsb(i / float(kLayers), 0.6f, 0.8f));
        layer->setCornerRadius(4);
        layer->setBorderWidth(1);
        layer->setBorderColor(uip::Color::rgb(0, 0, 0, 0.5f));
        if (i % 4 == 0) layer->setShadowOpacity(0.6);
        if (i % 3 == 0) {
            layer->setDelegate(swatch);
            layer->setNeedsDisplay();
        }
        if (auto* text = dynamic_cast<uip::TextLayer*>(layer.get())) text->setString("Twenty layers");
        view.layer().addSublayer(layer);
        if (i == 7) moving = layer;
    }
    return moving;
}

void compositeFrames(benchmark::State& state) {
    bench::offscreenApplication();
    auto& animator = uip::Animator::shared();
    animator.useTestClock(true);
    const double scale = double(state.range(0));
    QImage target(int(kWidth * scale), int(kHeight * scale), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    target.fill(Qt::black);

    std::unique_ptr<BenchView> view(uip::View::create<BenchView>());
    auto swatch = std::make_shared<Swatch>();
    auto moving = populate(*view, swatch);
    bool right = true;
    for (auto _ : state) {
        if (!animator.isAnimating(moving.get(), "position")) {
            uip::ScopedTransaction transaction;
            uip::Transaction::setAnimationDuration(1.0);
            moving->setPosition(moving->position() + QPointF(right ? 200 : -200, 0));
            right = !right;
        }
        animator.advance(kFrameMs);
        QPainter painter(&target);
        view->displayInto(painter);
    }
    benchmark::DoNotOptimize(target.constBits());
    state.counters["contentDraws"] = view->contentDraws;
}

void copyFinishedFrame(benchmark::State& state) {
    bench::offscreenApplication();
    const double scale = double(state.range(0));
    QImage target(int(kWidth * scale), int(kHeight * scale), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    QImage frame = target.copy();
    frame.fill(Qt::darkGray);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(QRectF(0, 0, kWidth, kHeight), frame);
    }
    benchmark::DoNotOptimize(target.constBits());
}

} // namespace

BENCHMARK(compositeFrames)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(copyFinishedFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
