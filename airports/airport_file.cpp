#include "airports/airport_file.h"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "core/errors.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "core/text_files.h"
#include "core/xml_utils.h"

namespace kvt {

namespace {

// Callsigns of towing vehicles begin with this; their options are no stand uses.
constexpr std::string_view kTowingPrefix = "TOW ";

std::atomic<RegistrationLookup> g_registrationLookup{&gf_registrationOwner};
std::mutex g_writeFaultMutex;
std::function<bool()> g_writeFault;  // guarded by g_writeFaultMutex

std::optional<RegistrationOwner> lf_owner(const std::string& registration) {
  if (registration.empty()) return std::nullopt;
  const RegistrationLookup lookup = g_registrationLookup.load();
  return lookup == nullptr ? std::nullopt : lookup(registration);
}

// FNV-1a over the bytes: cheap for the short registration texts.
std::uint64_t lf_hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The memo's table starts with this many slots and doubles when it is half full.
constexpr std::size_t kMemoSlots = 1024;

void lf_attr(pugi::xml_node node, const char* name, const std::string& value) {
  node.append_attribute(name).set_value(value.c_str());
}

void lf_boolAttr(pugi::xml_node node, const char* name, bool value) {
  node.append_attribute(name).set_value(value ? "true" : "false");
}

// The whole text as a decimal integer; 0 when it is none (or out of range).
std::int32_t lf_decimal(const char* text) {
  const std::string_view s(text);
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return value;
}

bool lf_appendSnapshot(pugi::xml_node parameters) {
  bool ok = gf_appendIntParameter(parameters, g_lateralRange.name, g_lateralRange.value());
  ok = ok && gf_appendBoolParameter(parameters, g_autoRange.name, g_autoRange.value());
  ok = ok && gf_appendBoolParameter(parameters, g_week.name, g_week.value());
  ok = ok && gf_appendBoolParameter(parameters, g_parkFake.name, g_parkFake.value());
  ok = ok && gf_appendBoolParameter(parameters, g_parkSoft.name, g_parkSoft.value());
  ok = ok && gf_appendIntParameter(parameters, g_parkingPercentage.name, g_parkingPercentage.value());
  ok = ok && gf_appendBoolParameter(parameters, g_initialLoadOnly.name, g_initialLoadOnly.value());
  ok = ok && gf_appendIntParameter(parameters, g_maxFit.name, g_maxFit.value());
  if (g_maxLive.value() >= 0) ok = ok && gf_appendIntParameter(parameters, g_maxLive.name, g_maxLive.value());
  return ok && gf_appendBoolParameter(parameters, g_learnSoft.name, g_learnSoft.value());
}

}  // namespace

const RegistrationOwner* OwnerMemo::find(const std::string& registration, RegistrationLookup lookup) {
  if (m_slots.empty() || (m_used + 1) * 2 > m_slots.size()) grow();
  const std::uint64_t h = lf_hash(registration);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& slot = m_slots[i];
    if (slot.owner == kEmpty) {
      std::optional<RegistrationOwner> owner = lookup == nullptr ? std::nullopt : lookup(registration);
      slot.hash = h;
      slot.key = registration;
      slot.owner = owner ? static_cast<std::int32_t>(m_owners.size()) : kUnknown;
      if (owner) m_owners.push_back(std::move(*owner));
      ++m_used;
      return owner ? &m_owners.back() : nullptr;
    }
    if (slot.hash == h && slot.key == registration) return slot.owner >= 0 ? &m_owners[slot.owner] : nullptr;
  }
}

void OwnerMemo::grow() {
  std::vector<Slot> old = std::move(m_slots);
  m_slots.assign(old.empty() ? kMemoSlots : old.size() * 2, Slot{});
  const std::size_t mask = m_slots.size() - 1;
  for (Slot& slot : old) {
    if (slot.owner == kEmpty) continue;
    std::size_t i = slot.hash & mask;
    while (m_slots[i].owner != kEmpty) i = (i + 1) & mask;
    m_slots[i] = std::move(slot);
  }
}

bool gf_apfBoolText(const char* text) {
  const char c = text == nullptr ? '\0' : text[0];
  return c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

void gf_setApfWriteFault(std::function<bool()> failMidway) {
  std::lock_guard lock(g_writeFaultMutex);
  g_writeFault = std::move(failMidway);
}

void gf_setApfRegistrationLookup(RegistrationLookup lookup) {
  g_registrationLookup.store(lookup == nullptr ? &gf_registrationOwner : lookup);
}

bool lf_writeAirportParameters(pugi::xml_node doc, const AirportFileData& data, int mode) {
  pugi::xml_node parameters = doc.append_child("parameters");
  if (!parameters) return false;
  const bool handmade = mode == kLearnedFile && data.handmade;
  bool ok = gf_appendParameterElement(parameters, "airport_name", data.airportName);
  ok = ok && gf_appendParameterElement(parameters, "publisher", data.publisher);
  if (handmade) ok = ok && gf_appendParameterElement(parameters, "handmade", "true");
  if (handmade || mode == kGeneratedFile) ok = ok && gf_appendIntParameter(parameters, "altitude", data.altitude);
  const auto count = static_cast<std::int32_t>(data.stands.size() + data.keptEntries.size());
  ok = ok && gf_appendIntParameter(parameters, "num_parkpos", count);
  if (handmade) {
    ok = ok && gf_appendIntParameter(parameters, "Qf_real", data.realQuality);
    ok = ok && gf_appendIntParameter(parameters, "Qf_soft", data.softQuality);
  }
  if (data.publisher == "unknown") {
    ok = ok && gf_appendParameterElement(parameters, "BGLpath", data.bglPath);
    ok = ok && gf_appendParameterElement(parameters, "manufacturer", data.manufacturer);
    ok = ok && gf_appendParameterElement(parameters, "creator", data.creator);
  }
  if (mode == kLearnedFile) ok = ok && lf_appendSnapshot(parameters);
  return ok;
}

void lf_writeOpt(pugi::xml_node parkpos, const StandOption& option) {
  if (option.ordinal == 0) return;
  pugi::xml_node opt = parkpos.append_child("opt");
  lf_attr(opt, "reg", option.registration);
  if (option.registration.empty() || !lf_owner(option.registration)) {
    lf_attr(opt, "airl", option.airline);
    lf_attr(opt, "type", option.type);
  }
  if (option.soft) opt.append_attribute("soft").set_value("true");
  opt.append_attribute("day").set_value(option.day);
  lf_attr(opt, "hh", gf_bitset2hours(option.slots));
  std::string cs = option.callsign;
  if (!option.callsign2.empty()) cs += ":" + option.callsign2;
  if (!cs.empty()) lf_attr(opt, "cs", cs);
}

void lf_writeParkPos(pugi::xml_node parkpositions, const ParkPosition& stand, int mode, bool handmade) {
  pugi::xml_node parkpos = parkpositions.append_child("parkpos");
  lf_attr(parkpos, "id", stand.name);
  const bool full = mode == kGeneratedFile || stand.manual || handmade;
  if (full) {
    lf_attr(parkpos, "latitude", fmt::format("{:.6f}", stand.lat));
    lf_attr(parkpos, "longitude", fmt::format("{:.6f}", stand.lon));
    lf_attr(parkpos, "heading", fmt::format("{:.1F}", stand.heading * kRadToDeg));
    lf_attr(parkpos, "radius", fmt::format("{:.1F}", stand.radius / kNmPerMetre));
    if (stand.heli) parkpos.append_attribute("heli").set_value("true");
    else lf_boolAttr(parkpos, "cargo", stand.cargo);
    lf_boolAttr(parkpos, "ramp", stand.ramp);
    if (stand.manual) parkpos.append_attribute("manual").set_value("true");
  } else {
    if (stand.radiusChanged) {
      parkpos.append_attribute("radius_change").set_value("true");
      lf_attr(parkpos, "radius", fmt::format("{:.1F}", stand.radius / kNmPerMetre));
    }
    if (stand.cargoChanged) {
      parkpos.append_attribute("cargo_change").set_value("true");
      lf_boolAttr(parkpos, "cargo", stand.cargo);
    }
  }
  if (mode == kLearnedFile)
    for (const StandOption& option : stand.options) lf_writeOpt(parkpos, option);
}

bool lf_buildApfDocument(pugi::xml_document& doc, const AirportFileData& data, int mode) {
  doc.reset();
  if (!gf_writeMeta(doc) || !lf_writeAirportParameters(doc, data, mode)) return false;
  pugi::xml_node parkpositions = doc.append_child("parkpositions");
  if (!parkpositions) return false;
  const bool handmade = mode == kLearnedFile && data.handmade;
  for (const ParkPosition& stand : data.stands) lf_writeParkPos(parkpositions, stand, mode, handmade);
  if (mode == kLearnedFile) {
    for (const std::string& entry : data.keptEntries) {
      pugi::xml_document kept;
      if (kept.load_string(entry.c_str()) && kept.first_child()) parkpositions.append_copy(kept.first_child());
    }
  }
  return true;
}

bool gf_writeApf(const AirportFileData& data, const std::filesystem::path& path, int mode) {
  pugi::xml_document doc;
  if (!lf_buildApfDocument(doc, data, mode)) return false;
  std::function<bool()> fault;
  {
    std::lock_guard lock(g_writeFaultMutex);
    fault = g_writeFault;
  }
  if (!fault) return gf_writeXmlFile(doc, path);
  return gf_replaceFile(path, [&](std::ostream& out) {
    std::ostringstream text;
    doc.save(text);
    const std::string bytes = text.str();
    if (!fault()) {
      out << bytes;
      return true;
    }
    out << bytes.substr(0, bytes.size() / 2);  // the write breaks off halfway
    return false;
  });
}

std::pair<std::string, std::string> lf_readAirlineType(pugi::xml_node opt) {
  return {gf_xmlAttrString(opt, "airl"), gf_xmlAttrString(opt, "type")};
}

bool lf_readOpt(pugi::xml_node opt, const std::string& standName, const OptionReading& reading, StandOption& option) {
  // One pass over the attributes (the first of a name counts, as a lookup by name would find it).
  const char* cs = "";
  const char* dayText = "";
  const char* reg = "";
  const char* airl = "";
  const char* type = "";
  const char* soft = "";
  const char* hh = "";
  unsigned found = 0;
  for (pugi::xml_attribute a = opt.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name = a.name();
    const char** slot = nullptr;
    unsigned bit = 0;
    if (name == "cs") slot = &cs, bit = 1;
    else if (name == "day") slot = &dayText, bit = 2;
    else if (name == "reg") slot = &reg, bit = 4;
    else if (name == "airl") slot = &airl, bit = 8;
    else if (name == "type") slot = &type, bit = 16;
    else if (name == "soft") slot = &soft, bit = 32;
    else if (name == "hh") slot = &hh, bit = 64;
    if (slot != nullptr && (found & bit) == 0) {
      *slot = a.value();
      found |= bit;
    }
  }
  std::string second;
  std::string callsign = gf_splitAtColon(cs, second);
  if (reading.dropTowing && callsign.starts_with(kTowingPrefix)) return false;
  const std::int32_t day = lf_decimal(dayText);
  if (day < 1 || day > 7) {
    gf_logLine(fmt::format("opt of stand {} with day {} skipped", standName, dayText));
    return false;
  }
  option = StandOption{};
  option.registration = reg;
  std::optional<RegistrationOwner> asked;
  const RegistrationOwner* owner = nullptr;
  if (reading.owners != nullptr) {
    if (!option.registration.empty()) owner = reading.owners->find(option.registration, g_registrationLookup.load());
  } else if ((asked = lf_owner(option.registration))) {
    owner = &*asked;
  }
  if (owner != nullptr) {
    option.airline = owner->operatorCode.empty() ? owner->airline : owner->operatorCode;
    option.type = owner->type;
  } else {
    option.airline = airl;
    option.type = type;
  }
  option.callsign = std::move(callsign);
  option.callsign2 = std::move(second);
  option.soft = gf_apfBoolText(soft);
  option.day = day;
  option.slots = gf_hours2bitset(hh);
  option.learned = reading.learned;
  return true;
}

void lf_readOptions(pugi::xml_node parkpos, StandOptions& options, std::int32_t firstOrdinal,
                    const OptionReading& reading) {
  const std::string standName = gf_xmlAttrString(parkpos, "id");
  std::int32_t ordinal = firstOrdinal;
  for (pugi::xml_node opt : parkpos.children("opt")) {
    StandOption option;
    if (!lf_readOpt(opt, standName, reading, option)) continue;
    option.ordinal = ordinal++;
    options.push_back(std::move(option));
  }
}

void lf_readParkPositions(const pugi::xml_document& doc, std::vector<ParkPosition>& stands, OwnerMemo* owners) {
  const pugi::xml_node parkpositions = doc.child("parkpositions");
  if (!parkpositions) return;
  std::unordered_set<std::string> seen;
  OwnerMemo ownMemo;
  OptionReading reading;
  reading.owners = owners != nullptr ? owners : &ownMemo;
  for (pugi::xml_node parkpos : parkpositions.children("parkpos")) {
    std::string id = gf_xmlAttrString(parkpos, "id");
    if (!seen.insert(id).second) {
      throw UserErrorException(kRepeatedStandError, "Parking position " + id + " appears more than once?");
    }
    const double lat = gf_xmlAttrDouble(parkpos, "latitude");
    const double lon = gf_xmlAttrDouble(parkpos, "longitude");
    const double radius = gf_xmlAttrDouble(parkpos, "radius");
    StandOptions options;
    std::size_t room = 0;  // exactly the options written, so that the list is not moved once more
    for ([[maybe_unused]] pugi::xml_node opt : parkpos.children("opt")) ++room;
    options.reserve(room);
    lf_readOptions(parkpos, options, 1, reading);
    options.shrink_to_fit();
    const bool heli = gf_xmlAttrBool(parkpos, "heli");
    const bool ramp = gf_xmlAttrBool(parkpos, "ramp");
    const bool cargo = gf_xmlAttrBool(parkpos, "cargo");
    const double heading = gf_xmlAttrDouble(parkpos, "heading") * kDegToRad;
    lf_addParkPosition(stands, id, options, StandPlace{lat, lon, heading}, radius, cargo, ramp, heli);
  }
}

std::optional<bool> lf_boolParameter(const pugi::xml_document& doc, const std::string& key) {
  const pugi::xml_node p = gf_findParameterElement(doc, key);
  if (!p) return std::nullopt;
  return gf_apfBoolText(p.attribute("value").value());
}

std::optional<std::int32_t> lf_intParameter(const pugi::xml_document& doc, const std::string& key) {
  const pugi::xml_node p = gf_findParameterElement(doc, key);
  if (!p) return std::nullopt;
  return lf_decimal(p.attribute("value").value());
}

std::optional<std::string> lf_stringParameter(const pugi::xml_document& doc, const std::string& key) {
  const pugi::xml_node p = gf_findParameterElement(doc, key);
  if (!p) return std::nullopt;
  return std::string(p.attribute("value").value());
}

std::string gf_readPublisher(const std::filesystem::path& path) {
  pugi::xml_document doc;
  if (!doc.load_file(path.c_str())) return {};
  return lf_stringParameter(doc, "publisher").value_or("");
}

}  // namespace kvt
