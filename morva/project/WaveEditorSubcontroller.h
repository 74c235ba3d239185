// What every controller placed in an editor window answers. The window controller sends these on
// the main thread; the waveform editor view controller passes them on to the waveform and overview
// controllers. Each sub-controller is made with its window's project and holds it strongly.
#pragma once

#include <string>

class WaveEditorSubcontroller {
public:
    virtual ~WaveEditorSubcontroller() = default;

    // Once the document's first revision is active.
    virtual void configureWithNewDocument() = 0;
    // The window closes: stop timers, close panels, leave the project's listeners.
    virtual void destroyEverything() = 0;
    // The progress overlay shows or goes; the project's user-interface-locked flag follows.
    virtual void lockUserInterface() = 0;
    virtual void unlockUserInterface() = 0;
    // "DEFAULT" or "HIOCTANE".
    virtual void switchColorScheme(const std::string& schemeName) = 0;
};
