// The info window's delegate in the panel tests: writes down the window's reports and answers the
// show report as the editor window does.
#pragma once

#include "morva/panels/ZBDocumentInfoWindowController.h"

#include <string>
#include <vector>

namespace panels::test {

class RecordingInfoDelegate : public ZBDocumentInfoControllerDelegate {
public:
    void documentInfoControllerDidShowWindow(ZBDocumentInfoWindowController* controller) override {
        calls.push_back("show");
        controller->configureWithNewDocument();
    }
    void documentInfoControllerDidCloseWindow(ZBDocumentInfoWindowController*) override {
        calls.push_back("close");
    }
    void documentInfoControllerDidApply(ZBDocumentInfoWindowController*) override {
        calls.push_back("apply");
    }
    void documentInfoControllerDidCancel(ZBDocumentInfoWindowController*) override {
        calls.push_back("cancel");
    }
    std::vector<std::string> calls;
};

} // namespace panels::test
