#pragma once
// Where the editor reports internal faults it recovers from. Reports are not shown yet: the
// calling code proceeds either way.
#include "vesk/foundation/optional.h"

class NRErrorReportController {
public:
    static void submitError(const pxo::Error& error);
};
