// The status window's repaint sink.
#include "app/status_message.h"

#include "app/status_window.h"

namespace kvt {

namespace {

// Turns a repaint request for an area into an invalidation of that area's rectangle, erasing
// included; with no window handle stored, the request is dropped.
class StatusWindowSink final : public UiSink {
 public:
  void requestRepaint(UiArea area) override {
    const HWND main = g_hwndMain.load();
    if (main != nullptr) InvalidateRect(main, &gf_areaRect(area), TRUE);
  }
};

}  // namespace

std::shared_ptr<UiSink> gf_makeStatusWindowSink() { return std::make_shared<StatusWindowSink>(); }

}  // namespace kvt
