#pragma once
// The status window: its areas, colours, the values and texts the other subsystems fill in,
// and the painting of the whole client area.
//
// Threads: only the GUI thread paints and creates windows. Every other thread stores a display
// value (one atomic store) or replaces a display text (GuardedText) and then asks for a repaint of
// the area that shows it with gf_requestRepaint (core/ui_seam.h); it never draws.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "airports/park_airports.h"
#include "links/rt_state.h"
#include "links/sim_link_state.h"
#include "links/sim_user_aircraft.h"
#include "traffic/ai_engine.h"  // the engine's counters and average fits
#include "core/ui_seam.h"
#include "platform/window/winapi.h"

namespace kvt {

// ---- Areas of the client area (left, top, right, bottom; right and bottom excluded) ----
inline constexpr RECT titleRect{0, 0, 880, 28};
inline constexpr RECT statusRect{0, 28, 880, 112};
inline constexpr RECT controlsRect{0, 112, 880, 392};
inline constexpr RECT airportRect{0, 392, 880, 448};
inline constexpr RECT messageRect{0, 448, 880, 476};

// Outer size of the status window; the client area is 880 x 476 below a 40-pixel caption.
inline constexpr int kWindowWidth = 880;
inline constexpr int kWindowHeight = 516;

// ---- Colours ----
inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kLightBlue = RGB(153, 204, 255);
inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kGreen = RGB(50, 205, 50);
inline constexpr COLORREF kYellow = RGB(255, 255, 0);
inline constexpr COLORREF kGrey = RGB(160, 160, 160);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);

// Where the object-id lookup result is drawn: right of the CALLSIGN_2_OBJECTID edit (475..575),
// so that the edit does not cover its first characters.
inline constexpr int kObjectIdTextX = 580;

// Longest text drawn; longer texts (from the simulator or the RealTraffic peer) are cut.
inline constexpr std::size_t kMaxDisplayTextBytes = 200;

// Replaces invalid UTF-8 sequences with U+FFFD and cuts the text at maxBytes (on a character
// boundary), so that a text from outside always draws. Returns true when a sequence was replaced.
bool gf_cleanUtf8(std::string_view in, std::size_t maxBytes, std::string& out);

// ---- The window handle ----
// Set once by initInstance on the GUI thread; read by every thread for posts and invalidations.
extern std::atomic<HWND> g_hwndMain;

// The rectangle of an area that other threads ask to repaint (gf_requestRepaint).
const RECT& gf_areaRect(UiArea area);

// ---- Display values (any thread writes with one atomic store, then invalidates) ----
extern std::atomic<int> g_simaddonFileCount;
extern std::atomic<int> g_thirdpartyFileCount;
extern std::atomic<int> g_parkedLiveShown;
extern std::atomic<int> g_parkedStaticShown;
extern std::atomic<bool> g_rtIndicatorOff;
extern std::atomic<bool> g_staticPlanMarker;

// ---- Display texts ----
// Shown here but kept by their owners: the link states, the simulator, aircraft, stand and
// RealTraffic texts (links/rt_state.h, links/sim_link_state.h, links/sim_user_aircraft.h), the park
// airport's texts and values (airports/park_airports.h) and the livery count
// (liveries/livery_library.h). The object-id lookup result is the AI engine's g_lookupText
// (traffic/ai_engine.h).

// Sets the window's own display values back to their start (the restart does this; the owners of
// the others reset theirs); the object-id text is kept.
void gf_resetDisplayValues();

// ---- Window creation and painting (GUI thread) ----
// Reads the window position from parameters.xml, creates, shows and updates the window.
bool initInstance(HINSTANCE instance, const char16_t* className);
// Makes the brushes and pens of the paint (once, before the window is created).
void gf_createPaintTools();
// Paints the whole client area on the device context of a WM_PAINT.
void lf_paint(HDC dc);
// The window position from parameters.xml into its two keys (read before the settings loader runs);
// a coordinate at one of its limits takes its default, and an unreadable file leaves both as they are.
void lf_readWindowPosition();
// At exit: a coordinate that now sits at one of its limits gets its previous value back.
void lf_keepWindowPosition(int previousX, int previousY);

}  // namespace kvt
