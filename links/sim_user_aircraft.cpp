/*
 * Asks the simulator for the user aircraft's data and turns the replies into state that the rest
 * of the program reads. Requests go out through one helper; the answers arrive later at the reply
 * handlers, which store the data set, texts, half wingspan and flags. A data set also drives the
 * jump test, the stand text and the UTC clock, while the model text is read together with the
 * title stored before it. Reference data is reached through installed services, copied first so
 * that they run without the services mutex. Each mutex taken here is released before another is
 * locked.
 */
#include "links/sim_user_aircraft.h"

#include <chrono>
#include <fmt/format.h>

#include "core/day_slot.h"
#include "core/errors.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings_keys.h"
#include "core/ui_seam.h"
#include "model/aircraft_perf.h"
#include "links/sim_handle.h"
#include "links/sim_ids.h"
#include "links/sim_link_state.h"
#include "links/sim_queues.h"

namespace kvt {

std::mutex g_userStateMutex;
UserAircraftState g_simUserAircraft;
UserAircraftState g_userAircraft;
std::atomic<bool> g_userOnGround{false};
// Set by the first on-ground reply that finds the stored position outside the unset box; the reset
// clears it.
std::atomic<bool> g_userPositionKnown{false};
std::atomic<std::int64_t> g_simUtcSeconds{0};
std::atomic<double> g_userHalfWingspan{0.0};
std::atomic<bool> g_userHalfWingspanSet{false};
std::atomic<bool> g_userModelKnown{true};

namespace {

// A position in this box north-east of 0,0 (degrees) is one the simulator has not set yet.
constexpr double kUnsetMaxLatitude = 0.0009;
constexpr double kUnsetMaxLongitude = 0.05;
constexpr double kStandingStillKt = 2.0;  // at most this ground speed counts as parked
// The model whose wingspan stands in when the user aircraft names none.
constexpr std::string_view kFallbackModel = "CRJ7";
constexpr std::string_view kPodModel = "E190";  // wingspan taken for camera pods and crew vessels
// Length of an "Aerosoft A3xx" title head that names the type.
constexpr std::size_t kAerosoftTitleLength = 13;
constexpr std::int32_t kNoAircraftError = 73;

std::mutex g_textMutex;
std::string g_userTitle;           // under g_textMutex
std::string g_userAircraftText;    // under g_textMutex
std::string g_userStandText;       // under g_textMutex
std::string g_lastStandName;       // SimConnect thread
// 0, 0 lies in the unset box, so the first data set after a start or reset has nothing to be
// compared with and cannot count as a jump.
double g_previousLatitude = 0.0;   // under g_userStateMutex
double g_previousLongitude = 0.0;  // under g_userStateMutex

std::mutex g_servicesMutex;
UserAircraftServices g_services;  // under g_servicesMutex; copied before use

UserAircraftServices lf_services() {
  std::lock_guard lock(g_servicesMutex);
  return g_services;
}

// 0.0 stands for "type unknown" as well as "no service installed"; callers test for it and fall
// back to the maximum.
double lf_halfWingspan(const UserAircraftServices& s, std::string_view type) {
  return s.halfWingspanNm ? s.halfWingspanNm(type) : 0.0;
}

double lf_maxHalfWingspan(const UserAircraftServices& s) { return s.maxHalfWingspanNm ? s.maxHalfWingspanNm() : 0.0; }

std::string lf_standAt(const UserAircraftServices& s, double latitude, double longitude) {
  return s.standNameAtPosition ? s.standNameAtPosition(latitude, longitude) : std::string();
}

// The value goes first, so a reader that sees the flag set never reads a wingspan from before the
// first store.
void lf_setHalfWingspan(double nm) {
  g_userHalfWingspan.store(nm);
  g_userHalfWingspanSet.store(true);
}

void lf_setText(std::string& text, std::string value) {
  std::lock_guard lock(g_textMutex);
  text = std::move(value);
}

// Reduces the simulator's model text to a type where it can. With the marker,
// "AC_MODEL_A320.0.text" gives "A320"; with the prefix, "$$:B738" gives "B738"; a bare "737" is
// settled by the title. Anything else comes back unchanged, and lf_userModel then treats a text of
// more than four characters as an unknown type.
std::string lf_modelFromText(std::string_view text, const UserAircraftServices& s, const std::string& title) {
  constexpr std::string_view kTextMarker = ".0.text";
  constexpr std::string_view kPrefix = "$$:";
  // A "$$:" text names a model only with at least two characters after the prefix.
  constexpr std::size_t kMinPrefixedLength = 5;
  if (auto p = text.find(kTextMarker); p != std::string_view::npos) {
    // The type is the last 4, 3 or 2 characters before the marker; only lengths that fit are tried.
    for (std::size_t length : {4u, 3u, 2u}) {
      // With the marker at position 3 only lengths 3 and 2 fit; p - length would wrap around for 4
      // and substr would throw.
      if (length > p) continue;
      std::string_view candidate = text.substr(p - length, length);
      // Longest first, and only a type with a known wingspan is accepted, so the tail of a longer
      // word is not mistaken for a type.
      if (lf_halfWingspan(s, candidate) != 0.0) return std::string(candidate);
    }
    return std::string(text);
  }
  if (text.substr(0, kPrefix.size()) == kPrefix && text.size() >= kMinPrefixedLength) {
    return std::string(text.substr(kPrefix.size()));
  }
  // Without a matching title the text stays "737" and is looked up as it is.
  if (text == "737") {
    struct TitleRule {
      std::string_view title;
      std::string_view model;
    };
    for (const TitleRule& r : {TitleRule{"DG 737-800", "B738"}, TitleRule{"DG 737-700", "B737"},
                               TitleRule{"DG 737-600", "B736"}, TitleRule{"DG 737-900", "B739"}}) {
      if (title.find(r.title) != std::string::npos) return std::string(r.model);
    }
  }
  return std::string(text);
}

// Asks for a data block of the user aircraft under the SimConnect mutex; a failure is logged with
// its line and counted (after the mutex is released). Without a link nothing is asked or counted.
bool lf_requestUser(SimRequest request, SimDefinition definition, ScPeriod period, std::string_view failLine) {
  bool failed = false;
  {
    // The handle is tested and used under the same lock, so it cannot be exchanged between the two
    // by a thread that keeps to this mutex.
    std::lock_guard lock(g_simQueueMutex);
    if (g_simConnect == nullptr) return false;  // no link (yet, or any more): nothing to ask
    failed = SimConnect_RequestDataOnSimObject(g_simConnect, gf_idValue(request), gf_idValue(definition),
                                               kScObjectIdUser, period, 0, 0, 0, 0) != kScOk;
  }
  if (failed) {
    gf_logMarkedLine(failLine);
    gf_simRequestError();
  }
  return !failed;
}

// Sets the half wingspan on every path that returns, falling back to the data base's maximum when
// the type has none. The known flag and the status are updated before the log line is completed.
void lf_userModel(std::string_view atcModel) {
  UserAircraftServices s = lf_services();
  double maxHalf = lf_maxHalfWingspan(s);
  if (atcModel.empty()) {
    lf_setText(g_userAircraftText, "Unknown (encrypted?) aircraft");
    gf_repaintStatus();
    gf_showMessage("171: No model info from your user aircraft received in SimConnect, CRJ7 is taken instead", true);
    double h = lf_halfWingspan(s, kFallbackModel);
    lf_setHalfWingspan(h != 0.0 ? h : maxHalf);
    return;
  }
  gf_logIndented(fmt::format("model raw: {} ", atcModel));
  std::string title = gf_userTitle();
  std::string model = lf_modelFromText(atcModel, s, title);
  std::string logText = "SimConnect: User aircraft model: " + model;
  if (model.find("camerapod") != std::string::npos || model.find("Crew Vessel") != std::string::npos) {
    g_userModelKnown.store(true);
    gf_repaintStatus();
    lf_setHalfWingspan(lf_halfWingspan(s, kPodModel));
    return;
  }
  constexpr std::size_t kMaxTypeLength = 4;
  // A longer text cannot be a type designator, so it is not looked up and gets the maximum at
  // once.
  double h = model.size() <= kMaxTypeLength ? lf_halfWingspan(s, model) : maxHalf;
  if (h == 0.0) h = maxHalf;  // a type the data base does not know
  lf_setHalfWingspan(h);
  bool known = h != maxHalf;
  // Second chance through the title: "Aerosoft A320 ..." is cut to its first 13 characters,
  // compared whole with each prefix and gives "A320". The wingspan stored above is then replaced,
  // or set to the maximum again if that type is unknown too.
  if (!known && title.size() >= kAerosoftTitleLength) {
    std::string_view head = std::string_view(title).substr(0, kAerosoftTitleLength);
    for (auto [prefix, type] :
         {std::pair{"Aerosoft A319", "A319"}, std::pair{"Aerosoft A320", "A320"}, std::pair{"Aerosoft A321", "A321"}}) {
      if (head != prefix) continue;
      model = type;
      logText = "SimConnect: User aircraft model deduced from title: " + model;
      double fromTitle = lf_halfWingspan(s, model);
      known = fromTitle != 0.0;
      lf_setHalfWingspan(known ? fromTitle : maxHalf);
      break;
    }
  }
  g_userModelKnown.store(known);
  gf_repaintStatus();
  if (known) {
    logText += fmt::format(", half wing span: {:.1F} meter", g_userHalfWingspan.load() * kMetresPerNm);
  } else {
    gf_showMessage("User aircraft wing span unknown, max is taken instead, please report in my Forum!", true);
  }
  // Looked up only now, because the title may have replaced the model.
  ModelCategory category = s.modelCategory ? s.modelCategory(model) : kCategoryLarge;
  logText += fmt::format(", category: {}", gf_categoryName(category));
  gf_logIndented(logText);
}

}  // namespace

std::string gf_userTitle() {
  std::lock_guard lock(g_textMutex);
  return g_userTitle;
}

std::string gf_userAircraftText() {
  std::lock_guard lock(g_textMutex);
  return g_userAircraftText;
}

std::string gf_userStandText() {
  std::lock_guard lock(g_textMutex);
  return g_userStandText;
}

void gf_setUserAircraftServices(UserAircraftServices services) {
  std::lock_guard lock(g_servicesMutex);
  g_services = std::move(services);
}

bool gf_isUnsetPosition(double latitude, double longitude) {
  return latitude >= 0.0 && latitude <= kUnsetMaxLatitude && longitude >= 0.0 && longitude <= kUnsetMaxLongitude;
}

// Does not wait for the answer: the returned copy is the data set of an earlier request, all zeros
// before the first reply, which gf_isUnsetPosition reports as unset.
UserAircraftState gf_requestUserPosition() {
  if (!g_simErrorStop.load()) {
    lf_requestUser(SimRequest::UserPosition, SimDefinition::UserState, ScPeriod::Once,
                   "SimConnect request user ac position fails");
  }
  std::lock_guard lock(g_userStateMutex);
  return g_simUserAircraft;
}

void gf_requestUserTitleAndModel() {
  lf_requestUser(SimRequest::UserTitle, SimDefinition::UserTitle, ScPeriod::Once,
                 "SimConnect request user ac title fails");
  lf_requestUser(SimRequest::UserModel, SimDefinition::UserModel, ScPeriod::Once,
                 "SimConnect reques user ac model fails");
}

bool gf_requestUserOnGroundEverySecond() {
  return lf_requestUser(SimRequest::UserOnGround, SimDefinition::UserOnGround, ScPeriod::Second,
                        "SimConnect request ac gnd/air fails");
}

// Relies on the position stored by gf_userDataSetReply. While that is still unset, the on-ground
// value is ignored, but the new-data flag is raised all the same.
void gf_userOnGroundReply(std::int64_t onGround) {
  bool unset = false;
  {
    std::lock_guard lock(g_userStateMutex);
    unset = gf_isUnsetPosition(g_simUserAircraft.latitude, g_simUserAircraft.longitude);
  }
  if (!unset) {
    g_userOnGround.store(onGround != 0);
    g_userPositionKnown.store(true);
  }
  g_newSimData.store(true);
}

void gf_userDataSetReply(ObjectId objectId, const UserAircraftState& received) {
  UserAircraftState state = received;
  if (state.altitude < 0.0) state.altitude = 0.0;
  bool jumped = false;
  {
    std::lock_guard lock(g_userStateMutex);
    g_simUserAircraft = state;
    // An unset previous position is skipped; otherwise the move from it to the real airport would
    // look like a teleport.
    if (!gf_isUnsetPosition(g_previousLatitude, g_previousLongitude)) {
      GeoPoint from{g_previousLatitude, g_previousLongitude};
      jumped = distanceNm(from, GeoPoint{state.latitude, state.longitude}) > kTeleportNm;
    }
    // Moved on even after a jump, so one jump is not reported again by the next data set.
    g_previousLatitude = state.latitude;
    g_previousLongitude = state.longitude;
  }
  // Done after the lock is released, so gf_stop does not run under g_userStateMutex. The handler
  // still finishes its work.
  if (jumped) {
    gf_logLine("Teleport");
    gf_stop(ExitReason::Restart, kTeleportRestartDelaySeconds);
  }
  std::string stand = lf_standAt(lf_services(), state.latitude, state.longitude);
  // Text and status change only when the stand's name does, not with every data set.
  if (!stand.empty() && stand != g_lastStandName) {
    lf_setText(g_userStandText, stand);
    gf_repaintStatus();
  } else if (stand.empty() && !g_lastStandName.empty()) {
    lf_setText(g_userStandText, "");
    gf_repaintStatus();
  }
  g_lastStandName = stand;
  if (g_rtProfessional.load()) {
    std::int64_t seconds = gf_zuluToUnixSeconds(state.zuluYear, state.zuluDayOfYear, state.zuluTime);
    // An invalid date gives -1 and leaves the last good time in place.
    if (seconds >= 0) g_simUtcSeconds.store(seconds);
  }
  g_userObjectId.store(objectId);
}

void gf_userTitleReply(std::string_view title) {
  if (title.empty()) {
    gf_logLine("! title of your ac is empty?");
    return;
  }
  std::string cut = gf_cutUserTitle(title);
  {
    std::lock_guard lock(g_textMutex);
    // A repeated title ends here, without a repaint or a second log line.
    if (cut == g_userTitle) return;
    g_userAircraftText = cut;
    g_userTitle = cut;
  }
  gf_repaintStatus();
  gf_logIndented("SimConnect: User aircraft title: " + cut);
}

void gf_userModelReply(std::string_view atcModel) {
  // A UserErrorException passes with its own code and text; other standard exceptions from the
  // model handling are turned into the user error below.
  try {
    lf_userModel(atcModel);
  } catch (const UserErrorException&) {
    throw;
  } catch (const std::exception&) {
    throw UserErrorException(kNoAircraftError, "It looks like you have not selected an aircraft as user vehicle");
  }
}

// Passes the stand on only with a known position and at most 2 knots: 2.0 still counts as parked,
// 2.1 does not.
void gf_rememberUserStand() {
  if (!g_userPositionKnown.load()) return;
  UserAircraftState state;
  {
    std::lock_guard lock(g_userStateMutex);
    state = g_simUserAircraft;
  }
  if (state.groundVelocity > kStandingStillKt) return;
  UserAircraftServices s = lf_services();
  std::string stand = lf_standAt(s, state.latitude, state.longitude);
  if (stand.empty() || !s.rememberStand) return;
  s.rememberStand(stand);
}

std::int64_t gf_zuluToUnixSeconds(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondsOfDay) {
  // Zulu dates outside these years are not converted.
  constexpr std::int64_t kFirstYear = 1970;
  constexpr std::int64_t kLastYear = 9999;
  constexpr std::int64_t kSecondsPerDay = 86400;
  // The year is checked before it is narrowed to int below. The day's upper limit depends on the
  // year and follows separately.
  if (year < kFirstYear || year > kLastYear || dayOfYear < 1 || secondsOfDay < 0 || secondsOfDay >= kSecondsPerDay) {
    return -1;
  }
  using namespace std::chrono;
  year_month_day first{std::chrono::year(static_cast<int>(year)), January, 1d};
  year_month_day last{std::chrono::year(static_cast<int>(year)), December, 31d};
  // 365 or 366, so day 366 is accepted for 2024 and refused for 2023.
  std::int64_t daysInYear = (sys_days(last) - sys_days(first)).count() + 1;
  if (dayOfYear > daysInYear) return -1;
  // Day 1 adds nothing. Year 2024, day 60, second 3600: 19723 + 59 = 19782 days, times 86400 plus
  // 3600 gives 1709168400.
  std::int64_t days = sys_days(first).time_since_epoch().count() + dayOfYear - 1;
  return days * kSecondsPerDay + secondsOfDay;
}

std::string gf_cutUserTitle(std::string_view title) {
  if (title.size() <= kMaxUserTitleBytes) return std::string(title);
  // title[end] is the first byte left out. With 47 ASCII bytes and a two-byte letter, byte 48 is a
  // continuation byte, so end drops to 47 and the letter goes as a whole.
  std::size_t end = kMaxUserTitleBytes;
  // Step back over continuation bytes so the cut falls before a whole sequence.
  while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
  return std::string(title.substr(0, end));
}

void gf_resetUserAircraft() {
  {
    std::lock_guard lock(g_userStateMutex);
    g_simUserAircraft = {};
    g_userAircraft = {};
    g_previousLatitude = 0.0;
    g_previousLongitude = 0.0;
  }
  g_userPositionKnown.store(false);
  // The old half wingspan stays stored; the cleared flag marks it as not set for the new run.
  g_userHalfWingspanSet.store(false);
  {
    std::lock_guard lock(g_textMutex);
    g_userTitle.clear();
    g_userAircraftText.clear();
    g_userStandText.clear();
  }
  g_userModelKnown.store(true);
  g_lastStandName.clear();
  g_userObjectId.store(kInitialUserObjectId);
}

}  // namespace kvt
