#pragma once
// The child controls of the status window: 26 check boxes, 11 edit fields and 3 push buttons,
// one for each window-bound setting (core/settings_keys.h) and button. Created on WM_CREATE; the
// edit fields get their own window procedure, which handles Enter and passes the rest on.
//
// Threads: creation, the refresh and the edit procedures run on the GUI thread. The other threads
// set a control's wanted state in core (core/parameter.h) and the control sink only posts the
// refresh message, on which the window applies that state to its controls.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/parameter.h"
#include "platform/window/winapi.h"

namespace kvt {

enum class ControlKind { CheckBox, IntEdit, FloatEdit, TextEdit, Button };

// One control: its key or button, its kind, and its x and width in the client area (the row y
// comes from the key). A check box is 12 x 12 at (x, y + 2), an edit field width x 16 at (x, y),
// a button width x 20 at (x, y). editProc is the edit field's own procedure.
struct ControlPlacement {
  ControlKind kind;
  ParameterControl* control;
  Parameter* key;
  int x;
  int width;
  WNDPROC editProc;
};

// Control sizes in pixels: the check box square and its drop below the row, edit and button heights.
inline constexpr int kCheckBoxSize = 12;
inline constexpr int kCheckBoxDrop = 2;
inline constexpr int kEditHeight = 16;
inline constexpr int kButtonHeight = 20;

// The 40 controls in creation order.
const std::array<ControlPlacement, 40>& gf_controlPlacements();

// WM_CREATE: creates every control as a child of hwnd in its wanted state and invalidates the
// controls area.
void lf_onCreate(HWND hwnd, const CREATESTRUCTW* create);

// The refresh message (GUI thread): enables or disables every control as wanted, writes the check
// marks and edit texts marked for it, and repaints the controls area when anything changed.
void gf_applyControlStates();

// The control's window handle (null before the window exists).
HWND gf_controlHandle(const ParameterControl& control);
// GUI thread: sets the wanted state and enables or disables the control at once.
void gf_enableControlWindow(ParameterControl& control, bool enabled);
// GUI thread: writes the key's value into its own field at once (a mark for it is taken as done)
// and repaints the controls area.
void gf_showFieldNow(ParameterControl& control);

// The sink through which core's refresh requests (gf_showIntParameter ...) reach the window: it posts
// the refresh message.
std::shared_ptr<ControlSink> gf_makeControlSink();

// Reads an edit's text: at most 2047 characters, UTF-8, trimmed at both ends; empty when the text
// cannot be converted (logged).
std::string lf_getEditText(const ParameterControl& control);
// GUI thread: writes a UTF-8 text into an edit field (a conversion error is logged); a mark for the
// field is taken as done.
void gf_setEditText(ParameterControl& control, const std::string& text);

// Reading and storing a typed number; true when a value was set. The field always shows the value
// in force afterwards.
bool procesTbInt(IntEditParameter& key);
bool procesTbFloat(FloatEditParameter& key);

// After a parking setting changed: tells when the parking responds and requests the renewal.
void lf_showResponseDelay();

// The airport list lookup of a typed destination: true and the position when the code is known.
// The airport list (gf_findAirport) unless another lookup is installed; nullptr restores it.
using AirportLookup = std::function<bool(const std::string& icao, double& latitude, double& longitude)>;
void gf_setDestinationLookup(AirportLookup lookup);

// Text fields.
void lf_blockCallsign();
void lf_unblockCallsign();
void lf_destinationTyped();
void lf_setDestination(const std::string& icao, double latitude, double longitude);
void lf_newSimPath(StringParameter& installPath, const std::string& text);
void lf_restartForNewPath();

// Enter in an edit field (WM_CHAR 13), which the field's own procedure handles.
bool gf_isEnterKey(UINT message, WPARAM wParam);
// Hands a message the field's procedure does not handle to the field's previous procedure.
LRESULT gf_passToPreviousProc(const ParameterControl& control, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The edit procedures of the kinds; each field's own procedure calls one of them.
LRESULT intEditProc(IntEditParameter& key, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT stringEditProc(StringEditParameter& key, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT lf_maxFitFlEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kvt
