/*
 * Builds small layer trees and checks them in two ways: by advancing the animator and comparing
 * the presentation with the model, and by rendering the root into an image and reading pixels.
 * Delegates count or record their draws, and filters count their runs, which shows when content is
 * drawn straight into the canvas, drawn into a cache or only composited. Changes to a layer in a
 * tree animate by default, so tests that need a change to show in the next rendering make it in a
 * transaction with actions disabled.
 */
#include "AnimationTestSupport.h"
#include "UiTestSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Filter.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Shadow.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using uip::Color;
using uip::Layer;
using uip::LayerAction;
using uip::Transaction;

namespace {

// A root with one sublayer at (0, 0, 10, 10): only layers in a tree animate.
struct Tree {
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    std::shared_ptr<Layer> layer = std::make_shared<Layer>();
    Tree() {
        // Both frames are set before the layer joins the root, so they apply at once and the tree
        // starts without a running animation.
        root->setFrame({0, 0, 100, 100});
        layer->setFrame({0, 0, 10, 10});
        root->addSublayer(layer);
    }
};

// Compares within 1e-9, so that rounding in an interpolated rectangle does not fail a test.
void expectRect(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

class Actions : public uip::LayerDelegate {
public:
    // Gives one answer of each kind: a duration of its own, no animation, and an empty action,
    // which leaves the key to the implicit animation.
    LayerAction actionForLayerForKey(Layer&, const std::string& key) override {
        if (key == "position") return LayerAction::custom(1.0);
        if (key == "opacity") return LayerAction::none();
        return {};
    }
};

} // namespace

TEST(Layer, FrameAnimatesOverTheTransactionAndLandsExactlyWithOneCompletion) {
    auto& animator = testAnimator();
    Tree tree;
    int completions = 0;
    Transaction::begin();
    Transaction::setAnimationDuration(0.5);
    Transaction::setCompletionBlock([&completions] { ++completions; });
    tree.layer->setFrame({100, 50, 40, 20});
    Transaction::commit();

    expectRect(tree.layer->frame(), {100, 50, 40, 20}); // the model takes the value at once
    expectRect(tree.layer->presentationFrame(), {0, 0, 10, 10});
    // advance takes milliseconds: 250 is half of the 0.5 s set above. Each side is then half way,
    // for example the width at (10 + 40) / 2 = 25.
    animator.advance(250);
    expectRect(tree.layer->presentationFrame(), {50, 25, 25, 15});
    EXPECT_EQ(completions, 0);
    // The total is now 510 ms, past the end. The frame must stop on its target and not overshoot
    // by the extra 10 ms.
    animator.advance(260);
    EXPECT_EQ(tree.layer->presentationFrame(), QRectF(100, 50, 40, 20));
    EXPECT_EQ(completions, 1);
    // Time that passes after the end must not run the completion block again.
    animator.advance(500);
    EXPECT_EQ(completions, 1);
}

TEST(Layer, DisabledActionsAndLayersOutsideATreeChangeAtOnce) {
    testAnimator();
    Tree tree;
    {
        uip::ScopedTransaction transaction;
        Transaction::setDisableActions(true);
        tree.layer->setFrame({30, 30, 5, 5});
        tree.layer->setOpacity(0.5);
    }
    // No time has been advanced, so the presentation can only match if the values were set
    // directly.
    EXPECT_EQ(tree.layer->presentationFrame(), QRectF(30, 30, 5, 5));
    EXPECT_EQ(tree.layer->presentation().opacity, 0.5);

    // No transaction disables actions here; having no superlayer is enough to make the change
    // immediate.
    auto loose = std::make_shared<Layer>();
    loose->setBackgroundColor(Color::rgb(1, 0, 0));
    EXPECT_EQ(loose->presentation().backgroundColor, Color::rgb(1, 0, 0));
    EXPECT_FALSE(uip::Animator::shared().hasAnimations());
}

TEST(Layer, DelegateActionForKeyIsHonoured) {
    auto& animator = testAnimator();
    Tree tree;
    auto actions = std::make_shared<Actions>();
    tree.layer->setDelegate(actions);
    // The position is the centre of the frame, so it starts at (5, 5). After 250 ms of the one
    // second, x is 5 + 100 x 0.25 = 30, while the corner radius, with 0.25 s, has already arrived.
    tree.layer->setPosition({105, 5}); // custom: one second
    tree.layer->setOpacity(0.25);      // none: at once
    tree.layer->setCornerRadius(4);    // default: the implicit 0.25 s
    EXPECT_EQ(tree.layer->presentation().opacity, 0.25);
    animator.advance(250);
    EXPECT_EQ(tree.layer->presentation().cornerRadius, 4);
    EXPECT_DOUBLE_EQ(tree.layer->presentation().position.x(), 30);
    animator.advance(750);
    EXPECT_EQ(tree.layer->presentation().position, QPointF(105, 5));
}

TEST(Layer, CompositesYUpInDepthOrderWithClippingAndCachedContent) {
    testAnimator();
    auto root = std::make_shared<Layer>();
    root->setFrame({0, 0, 60, 40});
    root->setBackgroundColor(Color::rgb(1, 1, 1));

    auto red = std::make_shared<Layer>();
    red->setFrame({0, 0, 20, 10}); // bottom-left corner
    red->setBackgroundColor(Color::rgb(1, 0, 0));
    auto blue = std::make_shared<Layer>();
    blue->setFrame({10, 0, 20, 10}); // overlaps red, but below it by depth
    blue->setBackgroundColor(Color::rgb(0, 0, 1));
    // Blue is added after red and would otherwise lie above it where they overlap, x from 10 to
    // 20.
    blue->setZPosition(-1);
    auto clipper = std::make_shared<Layer>();
    clipper->setFrame({40, 20, 10, 10});
    clipper->setMasksToBounds(true);
    auto spill = std::make_shared<Layer>();
    // Unclipped, it would cover 40 to 70 by 20 to 50 in the root, including the probe at (45, 35)
    // that must stay white.
    spill->setFrame({0, 0, 30, 30}); // reaches beyond its clipping superlayer
    spill->setBackgroundColor(Color::rgb(0, 0.6f, 0));
    clipper->addSublayer(spill);
    for (const auto& layer : {red, blue, clipper})
        root->addSublayer(layer);

    struct Counter : uip::LayerDelegate {
        int draws = 0;
        void drawLayerInContext(Layer&, uip::Canvas& canvas) override {
            ++draws;
            canvas.fillRect({0, 0, 5, 5}, Color::rgb(0, 0, 0));
        }
    };
    auto counter = std::make_shared<Counter>();
    auto drawn = std::make_shared<Layer>();
    drawn->setFrame({50, 0, 10, 10});
    drawn->setDelegate(counter);
    drawn->setNeedsDisplay();
    root->addSublayer(drawn);

    // Each call paints the same tree into an image of its own, so only the layers carry anything
    // over from one call to the next.
    auto paint = [&] { return uitest::paint(60, 40, [&](uip::Canvas& canvas) { root->render(canvas); }); };
    QImage image = paint();
    // The second rendering fills the content's cache, so the pixels checked below come from a
    // frame drawn by way of the cache.
    image = paint();
    uitest::saveSnapshot(image, "Layer.Composite");
    EXPECT_EQ(uitest::pixelYUp(image, 2, 2), QColor(255, 0, 0));
    EXPECT_EQ(uitest::pixelYUp(image, 15, 5), QColor(255, 0, 0)); // red lies above blue
    EXPECT_EQ(uitest::pixelYUp(image, 25, 5), QColor(0, 0, 255));
    EXPECT_EQ(uitest::pixelYUp(image, 45, 25).green(), 153);       // inside the clip
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 45, 35))); // clipped away
    EXPECT_TRUE(uitest::isDark(uitest::pixelYUp(image, 52, 2)));
    image = paint();
    EXPECT_EQ(counter->draws, 2); // drawn, then once into its cache, then only composited
    drawn->setNeedsDisplay();
    // Marking the content costs one more draw, and the frame after a change does not also fill the
    // cache.
    paint();
    EXPECT_EQ(counter->draws, 3);
}

namespace {

// Draws a grey square reaching far beyond any layer's bounds and a half-transparent red bar, and
// records where each draw went.
struct DeviceRecorder : uip::LayerDelegate {
    // The pointers are only compared and never followed, so it does not matter that a cache's
    // paint device may be gone by then.
    std::vector<const QPaintDevice*> devices;
    void drawLayerInContext(Layer&, uip::Canvas& canvas) override {
        devices.push_back(canvas.painter().device());
        // Overfilling makes the clip visible: grey outside the bounds and the overflow would mean
        // that a direct draw was not confined to its layer.
        canvas.fillRect({-50, -50, 200, 200}, Color::rgb(0.4f, 0.4f, 0.4f));
        canvas.fillRect({3, 3, 4, 20}, Color::rgb(1, 0, 0, 0.5f));
    }
};

// A white root of 40 x 40 (or larger) with a drawing layer at (10, 10, 20, 10) (or up to 10 from
// the root's other edges), overflowing by 2 at its left and top; renders into one target image that
// stands for a window's backing store.
struct DirectDrawing {
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    std::shared_ptr<Layer> layer = std::make_shared<Layer>();
    std::shared_ptr<DeviceRecorder> recorder = std::make_shared<DeviceRecorder>();
    // Being one member, it has the same address in each rendering, and that address is how a
    // direct draw is recognised.
    QImage target;
    double magnification = 1;

    // The image is sized in device pixels and then given the ratio, so the painter still works in
    // points: at scale 2, 40 x 40 points are 80 x 80 pixels.
    explicit DirectDrawing(double scale = 1, const QSize& size = {40, 40})
        : target(size * scale, QImage::Format_ARGB32_Premultiplied) {
        target.setDevicePixelRatio(scale);
        root->setFrame(QRectF(QPointF(0, 0), size));
        root->setBackgroundColor(Color::rgb(1, 1, 1));
        layer->setFrame(size == QSize(40, 40) ? QRectF(10, 10, 20, 10)
                                              : QRectF(10, 10, size.width() - 20, size.height() - 20));
        layer->setDelegate(recorder);
        // Extends the drawn area by 2 at the left and top only, to x from 8 to 30 and y from 10 to
        // 22 in the root at the default size.
        layer->setContentOverflow({2, 2, 0, 0});
        layer->setNeedsDisplay();
        root->addSublayer(layer);
    }
    QImage render() {
        // Starts each rendering from black, so that nothing of the previous frame can pass for
        // newly drawn content.
        target.fill(Qt::black);
        {
            // The inner scope ends the painter before the image is copied. The copy is the
            // caller's own, so later renderings do not change it.
            QPainter painter(&target);
            uip::Canvas canvas(painter, root->bounds().height());
            canvas.scale(magnification, magnification);
            root->render(canvas);
        }
        return target.copy();
    }
    // Tells where the latest recorded draw went, not what the latest rendering did: a rendering
    // that only composites records nothing and leaves the answer as it was. It is false before the
    // first draw.
    bool lastDrawWentStraightIntoTheTarget() const {
        return !recorder->devices.empty() && recorder->devices.back() == &target;
    }
};

// Walks the size of the first image, so the second must be at least as large. The result is the
// worst difference in one channel of one pixel, and 0 means equal pictures.
int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

TEST(Layer, ChangedContentIsDrawnStraightIntoTheCanvasAndCachedOnlyWhenCompositedUnchanged) {
    testAnimator();
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        DirectDrawing drawing(scale);
        const QImage direct = drawing.render();
        EXPECT_TRUE(drawing.lastDrawWentStraightIntoTheTarget());
        // Clipped to the bounds and the overflow: the left and top margins, not the others.
        EXPECT_EQ(uitest::pixelYUp(direct, int(8 * scale), int(15 * scale)), QColor(102, 102, 102));
        // The bounds end at y = 20 and the top overflow at 22, so row 21 is still grey (0.4 x 255
        // = 102) and row 22 is white. At the left, 8 is in and 7 is out; at the right and bottom
        // there is no margin.
        EXPECT_EQ(uitest::pixelYUp(direct, int(25 * scale), int(21 * scale)), QColor(102, 102, 102));
        EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(direct, int(7 * scale), int(15 * scale))));
        EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(direct, int(25 * scale), int(22 * scale))));
        EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(direct, int(30 * scale), int(15 * scale))));
        EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(direct, int(15 * scale), int(9 * scale))));

        const QImage cached = drawing.render(); // unchanged: drawn once into the cache
        EXPECT_EQ(drawing.recorder->devices.size(), 2u);
        EXPECT_FALSE(drawing.lastDrawWentStraightIntoTheTarget());
        drawing.render(); // then only composited
        EXPECT_EQ(drawing.recorder->devices.size(), 2u);
        // Half-transparent red is rounded once when blended directly and again by way of the
        // cache, so a channel may differ by 1.
        EXPECT_LE(largestChannelDifference(direct, cached), 1); // the same picture, within rounding
        if (scale == 2) uitest::saveSnapshot(direct, "Layer.DirectlyDrawnContent");

        drawing.layer->setNeedsDisplay();
        drawing.render();
        EXPECT_TRUE(drawing.lastDrawWentStraightIntoTheTarget());
        // A direct draw must also clear the mark; otherwise the content would count as changed in
        // each later frame and never reach its cache.
        EXPECT_FALSE(drawing.layer->needsDisplay());
    }
}

TEST(Layer, ALargeCacheIsMadeOffTheMainThreadWhileUnchangedContentIsDrawnDirectly) {
    testAnimator();
    // The layer is 800 x 400 here, and at 4 bytes a pixel that is 1.28 MB without the overflow.
    DirectDrawing drawing(1, {820, 420}); // a cache of 1.28 MB
    // A reference to the live list, so the counts below include draws made after this line.
    const auto& devices = drawing.recorder->devices;
    drawing.render();
    // Renders again on each check while the main queue is pumped. Until the cache is ready the
    // unchanged content is still drawn into the target, and the wait ends with the first draw that
    // goes elsewhere.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] {
        drawing.render();
        return !drawing.lastDrawWentStraightIntoTheTarget();
    }));
    // Each draw but one went into the target, so the cache was drawn a single time however many
    // frames the wait took.
    EXPECT_EQ(std::count(devices.begin(), devices.end(), &drawing.target),
              std::ptrdiff_t(devices.size() - 1));
    // A direct draw would raise both sides alike, so the equality goes on holding exactly as long
    // as no second draw goes elsewhere.
    drawing.render();
    drawing.render();
    EXPECT_EQ(std::count(devices.begin(), devices.end(), &drawing.target),
              std::ptrdiff_t(devices.size() - 1));
}

TEST(Layer, ContentComposedWithMoreThanItselfOrOffThePixelGridKeepsItsCache) {
    testAnimator();
    const struct {
        const char* name;
        std::function<void(DirectDrawing&)> setUp;
    } cases[] = {
        {"translucent", [](DirectDrawing& d) { d.layer->setOpacity(0.5); }},
        {"translucent superlayer", [](DirectDrawing& d) { d.root->setOpacity(0.5); }},
        {"filtered", [](DirectDrawing& d) { d.layer->setFilters({[](QImage&) {}}); }},
        {"shadowed", [](DirectDrawing& d) { d.layer->setShadowOpacity(1); }},
        {"background", [](DirectDrawing& d) { d.layer->setBackgroundColor(Color::rgb(0, 0, 1)); }},
        {"inside border", [](DirectDrawing& d) { d.layer->setBorderWidth(1); }},
        {"masks to bounds", [](DirectDrawing& d) { d.layer->setMasksToBounds(true); }},
        // The cache is smoothed over the pixels it straddles: drawn directly it would look sharper
        // until the first unchanged frame.
        {"between device pixels",
         [](DirectDrawing& d) {
             d.layer->setFrame({10.5, 10, 20, 10});
         }},
        // As a widget rendered into an image of another scale: the cache, made at the canvas's
        // scale, is magnified.
        {"magnified", [](DirectDrawing& d) { d.magnification = 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectDrawing drawing;
        {
            // With actions disabled the set-up is in force before the first rendering; an animated
            // opacity or border would still be changing during it.
            uip::ScopedTransaction transaction;
            Transaction::setDisableActions(true);
            c.setUp(drawing);
        }
        drawing.render();
        drawing.render();
        // The first rendering already draws into the cache and the second composites it, so there
        // is one draw. Content that may be drawn directly needs two by this point.
        EXPECT_EQ(drawing.recorder->devices.size(), 1u);
        EXPECT_FALSE(drawing.lastDrawWentStraightIntoTheTarget());
    }
}

namespace {

struct Fill : uip::LayerDelegate {
    // The layer cannot see a change to this colour, so whoever changes it must also call
    // setNeedsDisplay on the layer.
    Color color = Color::rgb(1, 0, 0);
    void drawLayerInContext(Layer& layer, uip::Canvas& canvas) override {
        // Depends on the layer's bounds, so the content has to be redrawn when they change.
        canvas.fillRect(layer.bounds().adjusted(2, 2, -2, -2), color);
    }
};

// A desaturated layer with drawn content and a blue sublayer over a white root of 40 x 40,
// counting its filter's runs.
struct FilteredTree {
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    std::shared_ptr<Layer> layer = std::make_shared<Layer>();
    std::shared_ptr<Layer> sublayer = std::make_shared<Layer>();
    std::shared_ptr<Fill> content = std::make_shared<Fill>();
    int filterRuns = 0;

    FilteredTree() {
        root->setFrame({0, 0, 40, 40});
        root->setBackgroundColor(Color::rgb(1, 1, 1));
        layer->setFrame({10, 10, 20, 20});
        layer->setDelegate(content);
        // Makes the resized case redraw the fill for its new bounds, with no explicit
        // setNeedsDisplay.
        layer->setNeedsDisplayOnBoundsChange(true);
        layer->setNeedsDisplay();
        // The filter holds a pointer to this object, so a FilteredTree must not be copied or moved
        // and must outlive the renderings of its layer.
        layer->setFilters({[this](QImage& image) {
            ++filterRuns;
            uip::Filter::desaturate(image);
        }});
        sublayer->setFrame({4, 4, 6, 6});
        sublayer->setBackgroundColor(Color::rgb(0, 0, 1));
        layer->addSublayer(sublayer);
        root->addSublayer(layer);
    }
    QImage render(double scale = 1) {
        return uitest::paint(
            40, 40, [&](uip::Canvas& canvas) { root->render(canvas); }, scale);
    }
};

} // namespace

TEST(Layer, AFilteredRenderingIsKeptUntilAnythingInItsTreeChanges) {
    testAnimator();
    const struct {
        const char* name;
        std::function<void(FilteredTree&)> change;
        // The default applies to each case that does not name a scale; the last one changes
        // nothing but the scale, to 2.
        double scale = 1;
    } cases[] = {
        {"content redrawn",
         [](FilteredTree& t) {
             t.content->color = Color::rgb(0, 1, 0);
             t.layer->setNeedsDisplay();
         }},
        {"sublayer recoloured", [](FilteredTree& t) { t.sublayer->setBackgroundColor(Color::rgb(1, 1, 0)); }},
        {"sublayer moved",
         [](FilteredTree& t) {
             // The sublayer's centre starts at (7, 7), so this shifts it by 5 both ways, still
             // inside the filtered layer.
             t.sublayer->setPosition({12, 12});
         }},
        {"sublayer hidden", [](FilteredTree& t) { t.sublayer->setHidden(true); }},
        {"sublayer removed", [](FilteredTree& t) { t.sublayer->removeFromSuperlayer(); }},
        {"sublayer added",
         [](FilteredTree& t) {
             // Goes under the sublayer and not the filtered layer itself, so the change has to be
             // noticed two levels up. It lies outside its 6 x 6 parent, which does not clip, at 16
             // to 20 in the filtered layer.
             auto extra = std::make_shared<Layer>();
             extra->setFrame({12, 12, 4, 4});
             extra->setBackgroundColor(Color::rgb(0, 1, 0));
             t.sublayer->addSublayer(extra);
         }},
        {"faded", [](FilteredTree& t) { t.layer->setOpacity(0.5); }},
        {"resized",
         [](FilteredTree& t) {
             // The position stays at (20, 20), so the layer then covers 7 to 33 by 13 to 27 in the
             // root.
             t.layer->setBounds({0, 0, 26, 14});
         }},
        {"filters replaced",
         [](FilteredTree& t) { t.layer->setFilters({[](QImage& image) { image.invertPixels(); }}); }},
        {"filters removed", [](FilteredTree& t) { t.layer->setFilters({}); }},
        {"another scale", [](FilteredTree&) {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilteredTree cached;
        const QImage before = cached.render();
        cached.render();
        // Two renderings, one run: the second used the kept result.
        EXPECT_EQ(cached.filterRuns, 1);
        {
            uip::ScopedTransaction transaction;
            Transaction::setDisableActions(true);
            c.change(cached);
        }
        const QImage after = cached.render(c.scale);

        // This tree gets the same change before its first rendering and so has nothing stale to
        // show. A kept rendering that missed the change makes the two images differ.
        FilteredTree fresh;
        {
            uip::ScopedTransaction transaction;
            Transaction::setDisableActions(true);
            c.change(fresh);
        }
        EXPECT_EQ(after, fresh.render(c.scale));
        // Guards the comparison above: if the change left the picture as it was, a stale rendering
        // would pass there too.
        EXPECT_NE(after, before);
    }
}

TEST(Layer, ShadowFallsBelowInYUp) {
    testAnimator();
    auto root = std::make_shared<Layer>();
    root->setFrame({0, 0, 40, 40});
    auto card = std::make_shared<Layer>();
    card->setFrame({10, 15, 20, 20});
    card->setBackgroundColor(Color::rgb(1, 1, 1));
    card->setShadowOpacity(1);
    card->setShadowRadius(2);
    // With y upward, a negative offset moves the shadow down, to 9 to 29 before blurring. The
    // card's lower edge is at 15, so row 11 shows the shadow alone, while row 38 is clear of both.
    card->setShadowOffset({0, -6});
    root->addSublayer(card);
    const QImage image = uitest::paint(40, 40, [&](uip::Canvas& canvas) { root->render(canvas); });
    uitest::saveSnapshot(image, "Layer.Shadow");
    EXPECT_LT(uitest::pixelYUp(image, 20, 11).lightness(), 128);   // below the card
    EXPECT_TRUE(uitest::isWhite(uitest::pixelYUp(image, 20, 38))); // nothing above it
}

TEST(Shadow, ASharpShadowIsTheSourcesAlphaInTheShadowColourAtItsSize) {
    QImage source(3, 1, QImage::Format_ARGB32_Premultiplied);
    // Premultiplied pixels with differing colours: only their alpha may reach the shadow.
    const QRgb pixels[] = {qRgba(0, 0, 0, 0), qRgba(100, 20, 0, 128), qRgba(255, 255, 255, 255)};
    std::copy(std::begin(pixels), std::end(pixels), reinterpret_cast<QRgb*>(source.scanLine(0)));
    // The shadow must keep this ratio as well as the pixel size, or it would be laid out at twice
    // the source's size.
    source.setDevicePixelRatio(2);
    const QImage shadow = uip::shadowImage(source, Color::rgb(0, 0, 1, 0.75f), 0);
    EXPECT_EQ(shadow.size(), source.size());
    EXPECT_EQ(shadow.devicePixelRatio(), 2);
    const int alphas[] = {0, 96, 191}; // 0.75 x 255 x the source's alpha
    for (int x = 0; x < 3; ++x) {
        const QRgb pixel = reinterpret_cast<const QRgb*>(shadow.constScanLine(0))[x];
        EXPECT_NEAR(qAlpha(pixel), alphas[x], 1) << "pixel " << x;
        // Pure blue in premultiplied form stores the alpha itself in the blue channel, and red and
        // green stay 0 whatever the source held.
        EXPECT_EQ(qBlue(pixel), qAlpha(pixel)) << "pixel " << x;
        EXPECT_EQ(qRed(pixel) + qGreen(pixel), 0) << "pixel " << x;
    }
}

TEST(TextLayer, DrawsOneUprightLineElidedAtTheEnd) {
    testAnimator();
    auto root = std::make_shared<Layer>();
    root->setFrame({0, 0, 80, 30});
    auto text = std::make_shared<uip::TextLayer>();
    text->setFrame({5, 5, 60, 16});
    text->setForegroundColor(Color::rgb(0, 0, 0));
    text->setFont(uip::Font::systemFont(13));
    text->setString("A title much too long for its layer");
    root->addSublayer(text);
    const QImage image = uitest::paint(80, 30, [&](uip::Canvas& canvas) { root->render(canvas); });
    uitest::saveSnapshot(image, "TextLayer.Elided");
    int inside = 0, outside = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 80; ++x) {
            const bool dark = uitest::pixelYUp(image, x, y).lightness() < 160;
            // The text layer's frame: 5 to 65 across and 5 to 21 up. Text that ran on past its
            // width, or onto a second line below the frame, would count as outside.
            const bool within = x >= 5 && x < 65 && y >= 5 && y < 21;
            (within ? inside : outside) += dark;
        }
    }
    // Without this, an image with no text at all would pass the check that nothing dark lies
    // outside.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}
