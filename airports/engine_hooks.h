#pragma once
// What the park-airport choice, loading and leaving ask of the AI engine and the main loop,
// which sit above the airport data. The program's wiring installs the real functions before any
// thread starts; until then (and in tests that install their own) each hook does nothing and
// answers the neutral value.
//
// Threads: installed once before the threads start, then only read; every hook is called on the
// main-loop thread (or the stop thread once the main loop has stopped).
#include <cstdint>
#include <functional>
#include <string>

namespace kvt {

struct ParkingHooks {
  std::function<void()> disableControls;         // the planner is busy: its controls off
  std::function<void()> enableControls;          // the planner is done
  std::function<bool()> plannerBusy;             // the planner has the controls disabled
  std::function<bool()> planEmpty;               // every planned static aircraft went to creation
  std::function<void()> calculateStaticParking;  // plans the static aircraft of the loaded airport
  std::function<void()> clearParkAirport;        // removes the airport's parking, then leaves it
  std::function<void()> leaveEngineParking;      // the engine's part of leaving: its plan and removals
  std::function<void()> freeReservedStand;       // removes the aircraft standing on the user's stand
  std::function<int(bool update)> averageFitLive;
  std::function<int(bool update)> averageFitStatic;
  // The nearest stand within 55 m of the position while the user aircraft is on the ground.
  std::function<std::string(double latitude, double longitude)> standNameAtPosition;
  std::function<void()> autoRange;  // computes the automatic lateral range once
  std::function<std::int32_t()> manualLateralRange;
  std::function<void(std::int32_t nm)> setManualLateralRange;
  std::function<void(bool on)> setAutoRangeAt10;
};

// Installs the hooks; a hook left empty keeps doing nothing.
void gf_setParkingHooks(ParkingHooks hooks);

// The calls the airport data makes (each a no-op while its hook is empty).
namespace parking {
void disableControls();
void enableControls();
bool plannerBusy();
bool planEmpty();
void calculateStaticParking();
void clearParkAirport();
void leaveEngineParking();
void freeReservedStand();
int averageFitLive(bool update);
int averageFitStatic(bool update);
std::string standNameAtPosition(double latitude, double longitude);
void autoRange();
std::int32_t manualLateralRange();
void setManualLateralRange(std::int32_t nm);
void setAutoRangeAt10(bool on);
}  // namespace parking

}  // namespace kvt
