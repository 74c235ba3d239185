/*
 * Checks that the shared colour panel is a single object, opens without being modal, and posts its
 * change notification once for a colour set in code and once for a colour set through its dialog.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ColorPanel.h"

#include <gtest/gtest.h>

#include <QColorDialog>

TEST(ColorPanel, OneSharedNonModalPanelAnnouncesColourChanges) {
    auto& panel = uip::ColorPanel::shared();
    EXPECT_EQ(&panel, &uip::ColorPanel::shared());
    int changes = 0;
    // The callback writes to a local counter by reference, so it must not run after the test body
    // ends.
    auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
        uip::ColorPanel::colorDidChangeNotification, &panel,
        [&](const foundation::Notification&) { ++changes; });
    panel.orderFront();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.dialog().isModal());
    panel.setColor(uip::Color::rgb(1, 0, 0));
    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(panel.color().redComponent(), 1.0f, 1e-3f);
    EXPECT_NEAR(panel.color().greenComponent(), 0.0f, 1e-3f);
    panel.dialog().setCurrentColor(Qt::blue); // as the user picking a colour
    EXPECT_EQ(changes, 2);
    panel.close();
    EXPECT_FALSE(panel.isVisible());
}
