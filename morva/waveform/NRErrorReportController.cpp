/*
 * Accepts an error and does nothing with it.
 */
#include "morva/waveform/NRErrorReportController.h"

void NRErrorReportController::submitError(const pxo::Error&) {}
