// The dark backdrop of an effect panel that holds the plug-in's view. Owned by its panel's form;
// main thread only.
#pragma once

#include <QWidget>

class ZBAUHostView : public QWidget {
public:
    explicit ZBAUHostView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Taken here, so a press on the backdrop never reaches the window to drag it.
    void mousePressEvent(QMouseEvent* event) override;
};
