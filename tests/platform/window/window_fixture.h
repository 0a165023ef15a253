// A recording top-level window class for the window layer's tests.
#pragma once

#include "platform/window/test_driver.h"
#include "platform/window/winapi.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace kvt::testing_window {

// Every message the recording class's procedure got, in order (GUI thread only).
extern std::vector<MSG> g_seen;
// Answers a message in place of DefWindowProcW when it returns a value.
extern std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> g_hook;

inline constexpr const char16_t* kRecordingClass = u"KvtRecording";
inline constexpr COLORREF kClassBrushColour = RGB(0, 0, 0);

LRESULT gf_recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Messages of one kind that `hwnd` got.
std::vector<MSG> gf_seenOf(HWND hwnd, UINT message);

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A captioned top-level window of the recording class; outer size (width, height).
  HWND makeTop(int width = 200, int height = 140, DWORD style = WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  HWND makeChild(HWND parent, const char16_t* className, DWORD style, int id, RECT rect, const char16_t* text = u"");
};

}  // namespace kvt::testing_window
