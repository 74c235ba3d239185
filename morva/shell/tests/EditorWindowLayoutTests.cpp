// The editor window's layout on a real X server, resized the way a tiling window manager or
// another program does it (through the server, past the window's minimum size): every part comes
// back to its frames, and below the minimum the parts are clipped, never squeezed.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "duvaver2/NRUIKit/Windows/QVTitlebarContainer.h"
#include "morva/shell/ZBWaveEditorViewController.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/ZBWaveEditorWindowLayout.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <random>

using namespace shelltest;

namespace {

// Every widget of the window, depth first in child order, with its geometry in its parent.
using FrameTable = std::vector<std::pair<std::string, QRect>>;

void collectFrames(const QWidget& parent, const std::string& path, FrameTable& table) {
    int index = 0;
    for (QObject* object : parent.children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isWindow()) continue;
        const std::string name =
            path + "/" + widget->metaObject()->className() + "#" + std::to_string(index++);
        table.emplace_back(name, widget->geometry());
        collectFrames(*widget, name, table);
    }
}

FrameTable frames(const QWidget& window) {
    FrameTable table;
    collectFrames(window, "", table);
    return table;
}

// The laid-out parts: the content and the title bar with everything in them (not the resize
// grips, which follow the window's edges whatever its size).
FrameTable partFrames(const NRUIWindow& window) {
    FrameTable table;
    collectFrames(*window.contentView(), "content", table);
    collectFrames(*window.titleBarContainer(), "title bar", table);
    return table;
}

// The rows that differ, for the failure message.
std::string differences(const FrameTable& got, const FrameTable& wanted) {
    std::string text;
    if (got.size() != wanted.size()) text += "row counts differ; ";
    for (size_t i = 0; i < std::min(got.size(), wanted.size()); ++i) {
        const auto& [name, rect] = got[i];
        const auto& [wantedName, wantedRect] = wanted[i];
        if (name != wantedName || rect != wantedRect)
            text += name + " " + std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
                    std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " wanted " +
                    std::to_string(wantedRect.x()) + "," + std::to_string(wantedRect.y()) + " " +
                    std::to_string(wantedRect.width()) + "x" + std::to_string(wantedRect.height()) + "; ";
    }
    return text;
}

// Another client of the X server, resizing windows as a window manager would, past their
// minimum sizes.
class ServerResizer {
public:
    ServerResizer() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~ServerResizer() { xcb_disconnect(m_connection); }
    ServerResizer(const ServerResizer&) = delete;
    ServerResizer& operator=(const ServerResizer&) = delete;

    // Resizes and waits until the window has taken the size.
    bool resize(QWidget& window, QSize size) {
        const uint32_t values[] = {uint32_t(size.width()), uint32_t(size.height())};
        xcb_configure_window(m_connection, xcb_window_t(window.winId()),
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(m_connection);
        return QTest::qWaitFor([&] { return window.size() == size; }, uitest::kStateWaitMs);
    }

private:
    xcb_connection_t* m_connection;
};

class EditorWindowLayout : public ::testing::Test {
protected:
    void SetUp() override { MORVA_REQUIRE_PRIVATE_X_SERVER(); }
    void TearDown() override {
        ScriptedSheets dontSave(std::deque<int>(m_windows.size(), AlertThirdButtonReturn));
        for (auto& window : m_windows)
            if (window->window()) window->window()->close();
        QCoreApplication::processEvents();
    }
    NRUIWindow& open(int32_t channels = 2) {
        m_windows.push_back(ZBWaveEditorWindowController::create(documentWithTone(4 * 44100, channels), {}));
        m_windows.back()->showWindow();
        NRUIWindow& window = *m_windows.back()->window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, uitest::kStateWaitMs));
        QCoreApplication::processEvents();
        return window;
    }

    std::vector<std::shared_ptr<ZBWaveEditorWindowController>> m_windows;
};

} // namespace

TEST_F(EditorWindowLayout, EveryPartComesBackAfterAResizeWalkAndIsClippedBelowTheMinimum) {
    NRUIWindow& window = open();
    const QSize original = window.size();
    const QSize minimum = window.minimumSize();
    ServerResizer server;

    ASSERT_TRUE(server.resize(window, minimum));
    const FrameTable atMinimum = partFrames(window);
    uitest::saveSnapshot(window.grab().toImage(), "editor-window-minimum-size");

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> width(30, 1600), height(30, 1000);
    std::vector<QSize> walk{{40, 30}, {minimum.width() - 1, minimum.height() - 1}};
    for (int step = 0; step < 12; ++step)
        walk.emplace_back(width(random), height(random));
    walk.emplace_back(200, 120);
    for (const QSize& size : walk) {
        ASSERT_TRUE(server.resize(window, size)) << size.width() << "x" << size.height();
        // Wholly below the minimum the window shows its parts at the minimum size, clipped.
        if (size.width() <= minimum.width() && size.height() <= minimum.height()) {
            const FrameTable now = partFrames(window);
            EXPECT_EQ(now, atMinimum)
                << size.width() << "x" << size.height() << ": " << differences(now, atMinimum);
        }
    }
    uitest::saveSnapshot(window.grab().toImage(), "editor-window-far-below-minimum");

    ASSERT_TRUE(server.resize(window, original));
    const FrameTable roundTrip = frames(window);
    uitest::saveSnapshot(window.grab().toImage(), "editor-window-after-resize-walk");
    const FrameTable fresh = frames(open());
    EXPECT_EQ(roundTrip, fresh) << differences(roundTrip, fresh);
}

TEST_F(EditorWindowLayout, AtTheMinimumSizeEveryChannelOfSixKeepsAWaveformAsTallAsStereos) {
    ServerResizer server;
    const auto waveformRows = [&](NRUIWindow& window, int channels) {
        auto& controller = *m_windows.back();
        ZBWaveEditorViewController& host = *controller.waveEditorViewController();
        ZBWaveView& view = *host.waveViewController()->waveView();
        EXPECT_TRUE(server.resize(window, window.minimumSize()));
        // The wave is drawn at the host's tick from data loaded off the main thread: the picture
        // waits for it.
        EXPECT_TRUE(processEventsUntil([&] {
            host.tick();
            return !host.waveViewController()->isGeneratingAny() && !view.hasPendingRefresh();
        }));
        QCoreApplication::processEvents();
        const QImage picture = window.grab().toImage();
        uitest::saveSnapshot(picture, QStringLiteral("editor-window-minimum-size-%1-channels").arg(channels));
        // Per channel, the rows of its lane where the picture shows the wave's blue: its height.
        std::vector<int> rows;
        for (int channel = 0; channel < channels; ++channel) {
            const QRectF lane = view.channelRect(channel);
            const QRect inWindow(view.mapTo(&window, view.mapFromBounds(lane.topLeft()).toPoint()),
                                 view.mapTo(&window, view.mapFromBounds(lane.bottomRight()).toPoint()));
            const QRect area = inWindow.normalized();
            int blue = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const QColor ink = picture.pixelColor(area.center().x(), y);
                blue += ink.blue() > ink.red() + 40 ? 1 : 0;
            }
            rows.push_back(blue);
        }
        return rows;
    };
    NRUIWindow& stereo = open(2);
    const std::vector<int> stereoRows = waveformRows(stereo, 2);
    ASSERT_GT(stereoRows[0], 8) << "the stereo window shows its wave";
    NRUIWindow& six = open(6);
    EXPECT_GT(six.minimumHeight(), stereo.minimumHeight());
    EXPECT_EQ(six.minimumWidth(), stereo.minimumWidth());
    const std::vector<int> sixRows = waveformRows(six, 6);
    for (int channel = 0; channel < 6; ++channel)
        EXPECT_GE(sixRows[size_t(channel)], stereoRows[0] / (channel + 1) - 2)
            << "channel " << channel << " of six is squeezed";
}

TEST(EditorWindowMinimum, ChannelsBeyondTwoRaiseTheLeastHeightUpToTheScreen) {
    // 225 points of other rows leave a stereo lane of 67.5 points at the least height of 360.
    const struct {
        int channels, available, height;
    } cases[] = {{1, 800, 360}, {2, 800, 360}, {3, 800, 428}, {6, 800, 630},
                 {8, 800, 765}, {8, 700, 700}, {6, 300, 360}};
    for (const auto& c : cases)
        EXPECT_EQ(ZBWaveEditorWindowLayout::minimumHeightForChannels(c.channels, 225, c.available), c.height)
            << c.channels << " channels on " << c.available;
}
