#pragma once
// The waveform controller with its commands: a document of a given length bound to a fresh
// project, a window to hang the range sheet from, and modifier keys held as the keyboard does.
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/waveform/tests/WaveControllerFixture.h"
#include "platform/ui/Beep.h"

#include <memory>
#include <vector>

namespace wavetest {

class WaveCommandTest : public WaveControllerTest {
protected:
    void TearDown() override;

    // A controller and view (800 points wide) over a new revision of `frames` frames of the
    // staircase with the markers; the previous controller, view and window go first.
    void bindDocument(Int64 frames, const std::vector<vesk::Marker>& markers = {});
    // Puts the view into an editor window, whose next responder is the controller.
    NRUIWindow& placeViewInWindow();
    // The application's keyboard modifiers as a key event in the window leaves them.
    static void holdModifiers(QWidget& window, Qt::KeyboardModifiers modifiers);

    std::unique_ptr<NRUIWindow> m_window;

private:
    void unbind();
};

} // namespace wavetest
