#pragma once
// What an editor window controller tells the application's delegate. Held weakly by the
// controller; main thread only.

class ZBWaveEditorWindowController;

class ZBWaveEditorWindowControllerDelegate {
public:
    virtual ~ZBWaveEditorWindowControllerDelegate() = default;
    // From the window's closing and again from the controller's end (the second finds nothing).
    virtual void waveEditorControllerWillClose(ZBWaveEditorWindowController& controller) = 0;
    virtual void waveEditorControllerDidClose(ZBWaveEditorWindowController& controller) = 0;
    // The window stays open: a quit in progress stops before the next window.
    virtual void cancelTermination() = 0;
    // The sound file the window stands for could not be read in; the window closes next, with
    // nothing of the file to show.
    virtual void waveEditorControllerCouldNotReadFile(ZBWaveEditorWindowController&) {}
};
