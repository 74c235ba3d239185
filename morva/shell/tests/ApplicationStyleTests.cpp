/*
 * Compares the icons ApplicationStyle returns with the platform style's, pixel by pixel, and
 * checks that making a menu bar under it maps no image format plug-in into the process. The icon
 * test takes the running application's current style as its reference, so a QApplication must
 * already exist. The menu bar test searches the dynamic linker's list of loaded objects before and
 * after, and answers through a child's exit code.
 */
#include "morva/shell/ApplicationStyle.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>

#include <string>

namespace {

bool anImageFormatPluginIsLoaded() {
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && std::string(info->dlpi_name).find("/imageformats/") != std::string::npos)
                *static_cast<bool*>(found) = true;
            // Zero keeps the walk going; a match only sets the flag, so later objects cannot undo
            // it.
            return 0;
        },
        &loaded);
    return loaded;
}

QImage drawn(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage();
}

} // namespace

TEST(ApplicationStyle, OverflowIconsDrawAsThePlatformStylesOwnInEitherDirection) {
    ApplicationStyle style;
    QStyle* platform = QApplication::style();
    for (const auto icon :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            const QImage expected = drawn(platform->standardIcon(icon, &option));
            // Two null images compare equal, so an icon missing from both styles would otherwise
            // pass.
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(drawn(style.standardIcon(icon, &option, nullptr)), expected)
                << icon << " " << direction;
        }
    }
    // An icon outside the overflow pair, asked for without an option, must match too.
    EXPECT_EQ(drawn(style.standardIcon(QStyle::SP_DialogOkButton, nullptr, nullptr)),
              drawn(platform->standardIcon(QStyle::SP_DialogOkButton)));
}

TEST(ApplicationStyle, AMenuBarIsMadeWithoutLoadingTheImagePlugIns) {
    // In a process of its own: the other tests of this program may have loaded the plug-ins.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child without running destructors or exit handlers, so teardown cannot change
    // the result.
    EXPECT_EXIT(
        {
            if (anImageFormatPluginIsLoaded()) std::_Exit(2);
            QApplication::setStyle(new ApplicationStyle);
            QMenuBar bar;
            bar.addMenu(QStringLiteral("File"));
            std::_Exit(anImageFormatPluginIsLoaded() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << "exit code 1: the menu bar loaded them; 2: they were loaded before it was made";
}
