#pragma once
// The values of the status window's airport panel that the program's own code sets, kept as one
// snapshot under one guard: a writer publishes its changes in one step, and the window takes a copy
// when it paints, so a paint never shows half of a change. A publish asks for the airport area's
// repaint as its repaint mode says; the writers themselves never call the window.
//
// Threads: any thread may publish and read; the snapshot is guarded by its own mutex, and the
// repaint is asked for after the guard is let go.
#include <functional>
#include <string>

namespace kvt {

struct AirportPanel {
  bool loaded = false;              // the park airport's stands are loaded (its code shows green)
  std::string airportName;          // cut and cleaned as the log shows it
  std::string publisher;            // likewise
  bool handmade = false;            // "(h)"
  std::string quality;              // "qf:" text
  int standCount = 0;               // "# stands"
  std::string reservedStand;        // the user's stand kept free; empty: none shown
  bool reservedStandFound = false;  // the reserved stand shows green, else red
  int updates = 0;                  // "# updates": learned changes since the airport was loaded
  float liveFit = -1.0f;            // average fit of the parked live aircraft, hours; -1 until known
  float staticFit = -1.0f;          // likewise of the static ones
  int maxPark = 0;                  // the static aircraft wanted; 0: "no max park live"
  int maxParkPercent = 0;           // as a share of the stands

  bool operator==(const AirportPanel&) const = default;
};

enum class PanelRepaint {
  WhenChanged,  // when the change altered a value
  Always,       // also when it did not: the panel shows other values beside these
  Later,        // not now: the writer's next publish with a repaint shows it
};

// A copy of the snapshot as it is now.
AirportPanel gf_airportPanel();
// Changes the snapshot in one step under its guard.
void gf_publishAirportPanel(const std::function<void(AirportPanel&)>& change,
                            PanelRepaint repaint = PanelRepaint::WhenChanged);

}  // namespace kvt
