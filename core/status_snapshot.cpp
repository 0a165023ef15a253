/*
 * Keeps the airport panel snapshot behind one mutex: readers get a copy, writers change it in
 * place and may then trigger a repaint.
 */
#include "core/status_snapshot.h"

#include <mutex>

#include "core/ui_seam.h"

namespace kvt {

namespace {

std::mutex g_airportPanelMutex;
AirportPanel g_airportPanel;  // guarded by g_airportPanelMutex

}  // namespace

AirportPanel gf_airportPanel() {
  std::lock_guard lock(g_airportPanelMutex);
  return g_airportPanel;
}

void gf_publishAirportPanel(const std::function<void(AirportPanel&)>& change, PanelRepaint repaint) {
  bool changed = false;
  {
    std::lock_guard lock(g_airportPanelMutex);
    const AirportPanel before = g_airportPanel;
    // Runs with the non-recursive mutex held, so change must not read or publish the snapshot
    // itself.
    change(g_airportPanel);
    changed = !(g_airportPanel == before);
  }
  if (repaint == PanelRepaint::Always || (repaint == PanelRepaint::WhenChanged && changed)) gf_repaintAirport();
}

}  // namespace kvt
