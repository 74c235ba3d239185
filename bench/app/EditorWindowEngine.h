#pragma once
// The engine as the application configures it, for benchmarks that drive an editor window
// offscreen in process: the main thread's set-up, the virtual card's devices, and the document
// kinds. Made once, on the main thread, and kept to the program's end.

#include "bench/MorvaMainThread.h"
#include "morva/project/tests/VirtualCard.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/foundation/Config.h"

namespace bench {

struct EditorWindowEngine {
    morva::test::VirtualCard card;
    EditorWindowEngine() {
        setUpMorvaMainThread();
        pxo::Error error;
        (void)vesk::cfg::init(error);
        vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv"), vesk::Path("wnx")});
        vesk::registerDocumentFileBackends();
    }
};

inline EditorWindowEngine& editorWindowEngine() {
    static EditorWindowEngine* made = new EditorWindowEngine;
    return *made;
}

} // namespace bench
