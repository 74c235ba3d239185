#pragma once
// The time display in the title bar: the "display" image with two centred lines of text, the
// status (the file name or what a long operation is doing) above and the time below. A secondary
// click offers to reveal the file. Made with uip::View::create<ZBLCDView>(frame, parent); owned by
// its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include <QString>

#include <memory>

class QMenu;
namespace uip {
class TextLayer;
}

class ZBLCDView : public NRUIView {
public:
    static constexpr const char* kTextColorHex = "6e7b83";
    // The status line before the window sends its file name.
    static constexpr const char* kPlaceholderName = "Morva";

    void setStatusText(const QString& text);
    QString statusText() const;
    void setTimestamp(const QString& text);
    QString timestamp() const;

    // A new context menu with the one item "Show in File Manager" (action revealInFinder:, no
    // target), named and validated as the File menu's.
    static std::unique_ptr<QMenu> popupMenu();

protected:
    explicit ZBLCDView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void mouseUp(const uip::Event& event) override;
    void rightMouseUp(const uip::Event& event) override;
    void frameDidChange() override;

private:
    void showPopupMenu();
    void layOutLayers();

    std::shared_ptr<uip::Layer> m_rootLayer;
    std::shared_ptr<uip::Layer> m_backgroundLayer;
    std::shared_ptr<uip::TextLayer> m_filenameLayer;
    std::shared_ptr<uip::TextLayer> m_timestampLayer;
};
