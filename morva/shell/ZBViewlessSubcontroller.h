#pragma once
// A placed sub-controller with no controls of its own: its view is an empty widget that fills its
// anchor, and it takes part only through the responder chain. Owned by its window controller; main
// thread only.

#include "morva/shell/ZBPlacedSubcontroller.h"

#include <QPointer>
#include <QWidget>

class ZBViewlessSubcontroller : public ZBPlacedSubcontroller {
public:
    ZBViewlessSubcontroller() : m_view(new QWidget) {}
    // The anchor owns the view once it is placed.
    ~ZBViewlessSubcontroller() override {
        if (m_view && !m_view->parent()) delete m_view;
    }
    QWidget* view() const override { return m_view; }

    void configureWithNewDocument() override {}
    void destroyEverything() override {}
    void lockUserInterface() override {}
    void unlockUserInterface() override {}
    void switchColorScheme(const std::string&) override {}

private:
    QPointer<QWidget> m_view;
};
