#pragma once
// The status window: its areas, colours, the values and texts the other subsystems fill in,
// and the painting of the whole client area.
//
// Threads: only the GUI thread paints and creates windows. Every other thread stores a display
// value (one atomic store) or replaces a display text (SharedText) and then asks for a repaint of
// the area that shows it with gf_requestRepaint (core/ui_seam.h); it never draws.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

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

// Longest display text kept; longer texts from the simulator or the RealTraffic peer are cut.
inline constexpr std::size_t kMaxDisplayTextBytes = 200;

// A text written on one thread and painted on the GUI thread. The setter cleans the text once
// (invalid UTF-8 sequences become U+FFFD, the length is capped) so that a paint never fails on it.
// Its mutex is a leaf: nothing else is locked or logged while it is held.
class SharedText {
public:
    void set(std::string_view text);
    std::string get() const;
    bool empty() const;

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

// Replaces invalid UTF-8 sequences with U+FFFD and cuts the text at maxBytes (on a character
// boundary). Returns true when the text had to be changed for a reason other than its length.
bool gf_cleanUtf8(std::string_view in, std::size_t maxBytes, std::string& out);

// ---- The window handle ----
// Set once by initInstance on the GUI thread; read by every thread for posts and invalidations.
extern std::atomic<HWND> g_hwndMain;

// The rectangle of an area that other threads ask to repaint (gf_requestRepaint).
const RECT& gf_areaRect(UiArea area);

// ---- Display values (any thread writes with one atomic store, then invalidates) ----
extern std::atomic<float> g_staticAverageFit;
extern std::atomic<float> g_liveAverageFit;
extern std::atomic<std::int64_t> g_liveryCount;
extern std::atomic<int> g_updatesShown;
extern std::atomic<int> g_liveShown;
extern std::atomic<int> g_simaddonFileCount;
extern std::atomic<int> g_thirdpartyFileCount;
extern std::atomic<int> g_maxParkShown;
extern std::atomic<int> g_maxParkPercentShown;
extern std::atomic<int> g_parkedLiveShown;
extern std::atomic<int> g_parkedStaticShown;
extern std::atomic<int> g_qnhShown;
extern std::atomic<int> g_standCountShown;
extern std::atomic<int> g_renewalMinutes;
extern std::atomic<bool> g_handmadeShown;
extern std::atomic<bool> g_rtIndicatorOff;
extern std::atomic<bool> g_rtLinkUp;
extern std::atomic<bool> g_parkAirportLoaded;
extern std::atomic<bool> g_simLinkUp;
extern std::atomic<bool> g_simRunningShown;
extern std::atomic<bool> g_userModelKnown;
extern std::atomic<bool> g_staticPlanMarker;
extern std::atomic<bool> g_reservedStandFound;
extern std::atomic<int> g_trafficState;
extern std::atomic<int> g_weatherState;

// ---- Display texts ----
extern SharedText g_userAircraftText;
extern SharedText g_parkAirportNameText;
extern SharedText g_publisherText;
extern SharedText g_qualityText;
extern SharedText g_simulatorText;
extern SharedText g_rtEditionText;
extern SharedText g_userStandText;
extern SharedText g_objectIdText;

// Sets every display value and text back to its start value (the restart does this); the
// object-id text is kept.
void gf_resetDisplayValues();

// ---- Window creation and painting (GUI thread) ----
// Reads the window position from parameters.xml, creates, shows and updates the window.
bool initInstance(HINSTANCE instance, const char16_t* className);
// Makes the brushes and pens of the paint (once, before the window is created).
void gf_createPaintTools();
// Paints the whole client area on the device context of a WM_PAINT.
void lf_paint(HDC dc);
// At exit: a coordinate that now sits at one of its limits gets its previous value back.
void lf_keepWindowPosition(int previousX, int previousY);

}  // namespace kvt
