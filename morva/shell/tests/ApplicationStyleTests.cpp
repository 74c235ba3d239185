#include "morva/shell/ApplicationStyle.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <link.h>

#include <string>

namespace {

bool anImageFormatPluginIsLoaded() {
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && std::string(info->dlpi_name).find("/imageformats/") != std::string::npos)
                *static_cast<bool*>(found) = true;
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
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(drawn(style.standardIcon(icon, &option, nullptr)), expected)
                << icon << " " << direction;
        }
    }
    EXPECT_EQ(drawn(style.standardIcon(QStyle::SP_DialogOkButton, nullptr, nullptr)),
              drawn(platform->standardIcon(QStyle::SP_DialogOkButton)));
}

TEST(ApplicationStyle, AMenuBarIsMadeWithoutLoadingTheImagePlugIns) {
    ASSERT_FALSE(anImageFormatPluginIsLoaded()) << "loaded before the test: run it on its own";
    const QString platformStyle = QApplication::style()->name();
    QApplication::setStyle(new ApplicationStyle);
    {
        QMenuBar bar;
        bar.addMenu(QStringLiteral("File"));
        EXPECT_FALSE(anImageFormatPluginIsLoaded());
    }
    QApplication::setStyle(QStyleFactory::create(platformStyle));
}
