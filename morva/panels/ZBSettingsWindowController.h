// The preferences window and the owner of the application's registered user defaults. The
// application delegate makes the one instance at launch, has it register the defaults before
// anything reads a key, keeps it for the whole run and asks it for the format of a new empty
// document. Holds the user defaults it works on by reference (they outlive it); main thread only.
#pragma once

#include "platform/foundation/UserDefaults.h"
#include "vesk/foundation/Types.h"

class ZBSettingsWindowController {
public:
    explicit ZBSettingsWindowController(
        foundation::UserDefaults& defaults = foundation::UserDefaults::standard());

    // Registers the 31 application defaults; stored values keep precedence, nothing is written.
    void registerDefaults();
    // The format of a new empty document as the defaults hold it, unchecked: the caller refuses
    // rates outside (0, 384000], channel counts outside 1 to 6 and byte widths outside 1 to 4.
    vesk::AudioFormat defaultAudioFormat() const;

private:
    foundation::UserDefaults& m_defaults;
};
