// Morva's start-up: configure the engine, name the application's document kinds, hand the
// document-bundle readers and inspectors to the sound-file factories, report the engine's version
// and the sound-file formats it can use.
#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/document/DocumentFileBackends.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Utils.h"
#include "vesk/foundation/Version.h"

int main() {
    dispatch::setMainThread();

    vesk::utils::log::enableLogging();
    vesk::print_version();
    vesk::logFileFormats();
    vesk::utils::log::disableLogging();

    // The configuration makes the process-wide devices for the hardware's defaults.
    vesk::devices::setDeviceFactory(std::make_shared<vesk::devices::HardwareDeviceFactory>());
    pxo::Error error;
    if (!vesk::cfg::init(error)) {
        vesk::utils::os::displayError(error);
        dispatch::drainMainQueue();
        return 1;
    }
    vesk::cfg::setWaveDocumentFileExtensions({vesk::Path("mrv"), vesk::Path("wnx")});
    vesk::cfg::setWaveDocumentHumanReadableName("Morva Document (.mrv)");
    vesk::cfg::setMultiTrackProjectFileExtension(vesk::Path("hvq"));
    vesk::cfg::setMultiTrackProjectHumanReadableName("Morva Multitrack Project (.jtp)");
    vesk::registerDocumentFileBackends();
    return 0;
}
