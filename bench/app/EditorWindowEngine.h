#pragma once
// The engine as the application configures it, for benchmarks that drive an editor window
// offscreen in process: the main thread's set-up, the devices, and the document kinds. The devices
// are the private sound server's when the run has one (scripts/with-sound-server.sh), as a user's
// are a server's, and the virtual card's otherwise. Made once, on the main thread, and kept to the
// program's end.

#include "bench/MorvaMainThread.h"
#include "morva/project/tests/VirtualCard.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Devices.h"

#include <cstdlib>
#include <memory>
#include <string_view>

namespace bench {

struct EditorWindowEngine {
    // Empty on the sound server.
    std::unique_ptr<morva::test::VirtualCard> card;
    EditorWindowEngine() {
        setUpMorvaMainThread();
        const char* server = std::getenv("MORVA_SOUND_SERVER");
        if (server && std::string_view(server) == "started")
            vesk::devices::setDeviceFactory(std::make_shared<vesk::devices::HardwareDeviceFactory>());
        else
            card = std::make_unique<morva::test::VirtualCard>();
        pxo::Error error;
        (void)vesk::cfg::init(error);
        vesk::cfg::waitForDeviceChoices();
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv"), vesk::Path("wnx")});
        vesk::registerDocumentFileBackends();
    }
    // For a benchmark's label.
    const char* devices() const { return card ? "virtual card" : "sound server"; }
};

inline EditorWindowEngine& editorWindowEngine() {
    static EditorWindowEngine* made = new EditorWindowEngine;
    return *made;
}

} // namespace bench
