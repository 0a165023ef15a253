#include "airports/airport_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <cmath>
#include <functional>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "airports/scan_files.h"
#include "core/bounded_documents.h"
#include "core/errors.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/settings_keys.h"
#include "core/settings_store.h"
#include "core/text.h"
#include "core/text_files.h"
#include "core/xml_utils.h"
#include "refdata/lookups.h"

namespace kvt {

namespace {

// Callsigns of towing vehicles begin with this; their options are no stand uses.
constexpr std::string_view kTowingPrefix = "TOW ";

std::atomic<RegistrationLookup> g_registrationLookup{&gf_registrationOwner};
std::mutex g_writeFaultMutex;
std::function<bool()> g_writeFault;  // guarded by g_writeFaultMutex

std::optional<RegistrationOwner> lf_askLookup(const std::string& registration, RegistrationLookup lookup) {
  return lookup == nullptr ? std::nullopt : lookup(registration);
}

std::optional<RegistrationOwner> lf_owner(const std::string& registration) {
  if (registration.empty()) return std::nullopt;
  return lf_askLookup(registration, g_registrationLookup.load());
}

// FNV-1a over the bytes: cheap for the short registration texts.
std::uint64_t lf_hash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Collects a document's text.
struct TextWriter : pugi::xml_writer {
  std::string bytes;
  void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

// Options read side by side: their memo lookups are fetched together (a stand has tens of them).
constexpr std::size_t kOptBatch = 64;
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

bool lf_appendSnapshot(pugi::xml_node parameters, const LearnedSettings& s) {
  bool ok = gf_appendIntParameter(parameters, g_lateralRange.name, s.lateralRange);
  ok = ok && gf_appendBoolParameter(parameters, g_autoRange.name, s.autoRange);
  ok = ok && gf_appendBoolParameter(parameters, g_week.name, s.week);
  ok = ok && gf_appendBoolParameter(parameters, g_parkFake.name, s.parkFake);
  ok = ok && gf_appendBoolParameter(parameters, g_parkSoft.name, s.parkSoft);
  ok = ok && gf_appendIntParameter(parameters, g_parkingPercentage.name, s.parkingPercentage);
  ok = ok && gf_appendBoolParameter(parameters, g_initialLoadOnly.name, s.initialLoadOnly);
  ok = ok && gf_appendIntParameter(parameters, g_maxFit.name, s.maxFit);
  if (s.maxLive >= 0) ok = ok && gf_appendIntParameter(parameters, g_maxLive.name, s.maxLive);
  return ok && gf_appendBoolParameter(parameters, g_learnSoft.name, s.learnSoft);
}

// The attributes of one "opt" as the document holds them ("" when missing); the first of a name
// counts, as a lookup by name would find it.
enum OptField : int { kCs, kDay, kReg, kAirl, kType, kSoft, kHh, kOptFields };
struct OptFields {
  std::array<const char*, kOptFields> text{"", "", "", "", "", "", ""};
  const char* operator[](OptField field) const { return text[field]; }
};

// The field an attribute name fills, or kOptFields for a name the option does not know.
OptField lf_optField(const char* name) {
  switch (name[0]) {
    case 'c': return name[1] == 's' && name[2] == '\0' ? kCs : kOptFields;
    case 'd': return std::strcmp(name + 1, "ay") == 0 ? kDay : kOptFields;
    case 'r': return std::strcmp(name + 1, "eg") == 0 ? kReg : kOptFields;
    case 'a': return std::strcmp(name + 1, "irl") == 0 ? kAirl : kOptFields;
    case 't': return std::strcmp(name + 1, "ype") == 0 ? kType : kOptFields;
    case 's': return std::strcmp(name + 1, "oft") == 0 ? kSoft : kOptFields;
    case 'h': return name[1] == 'h' && name[2] == '\0' ? kHh : kOptFields;
    default: return kOptFields;
  }
}

// One pass over the attributes, without copying a text.
OptFields lf_optFields(pugi::xml_node opt) {
  OptFields fields;
  unsigned found = 0;
  for (pugi::xml_attribute a = opt.first_attribute(); a; a = a.next_attribute()) {
    const OptField field = lf_optField(a.name());
    if (field == kOptFields || (found & (1u << field)) != 0) continue;
    fields.text[field] = a.value();
    found |= 1u << field;
  }
  return fields;
}

// Whether the option is read: not a towing vehicle (when they are dropped), a weekday in 1..7.
bool lf_keepOpt(const OptFields& fields, const std::string& standName, const OptionReading& reading) {
  // The callsign is the text before the first ':'; the prefix holds no ':', so the whole text tells.
  if (reading.dropTowing && std::string_view(fields[kCs]).starts_with(kTowingPrefix)) return false;
  const std::int32_t day = lf_decimal(fields[kDay]);
  if (day < 1 || day > 7) {
    std::string line =
        fmt::format("opt of stand {} with day {} skipped", gf_shownText(standName), gf_shownText(fields[kDay]));
    if (reading.deferred != nullptr) reading.deferred->push_back(DeferredStep{std::move(line)});
    else gf_logLine(line);
    return false;
  }
  return true;
}

// The half hours of the common form "h,h,h" (numbers of one or two digits below 48, a trailing ','
// allowed) read directly; false for any other text, which gf_hours2bitset reads (and reports).
bool lf_plainHours(const char* text, HalfHourSet& set) {
  set = 0;
  const char* p = text;
  while (*p != '\0') {
    if (*p < '0' || *p > '9') return false;
    int value = *p++ - '0';
    if (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    if (value >= kSlotsPerDay) return false;
    set |= HalfHourSet{1} << value;
    if (*p == ',') ++p;
    else if (*p != '\0') return false;
  }
  return true;
}

// Fills a default option from its fields (which passed lf_keepOpt); false when the half hours are
// left for later (deferHours, and they are not of the common form).
bool lf_fillOpt(const OptFields& fields, const OptionReading& reading, StandOption& option, bool deferHours) {
  option.registration.assign(fields[kReg]);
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
    option.airline.assign(fields[kAirl]);
    option.type.assign(fields[kType]);
  }
  option.callsign = gf_splitAtColon(fields[kCs], option.callsign2);
  option.soft = gf_apfBoolText(fields[kSoft]);
  option.day = lf_decimal(fields[kDay]);
  option.learned = reading.learned;
  if (lf_plainHours(fields[kHh], option.slots)) return true;
  if (deferHours) return false;
  option.slots = gf_hours2bitset(fields[kHh]);
  return true;
}

}  // namespace

bool OwnerMemo::holds(const Slot& slot, std::string_view registration) const {
  if (registration.size() > kInlineKey)
    return slot.longKey >= 0 && m_longKeys[static_cast<std::size_t>(slot.longKey)] == registration;
  return slot.longKey < 0 && slot.length == registration.size() &&
         std::memcmp(slot.key, registration.data(), registration.size()) == 0;
}

const RegistrationOwner* OwnerMemo::find(const std::string& registration, RegistrationLookup lookup) {
  if (m_slots.empty() || (m_used + 1) * 2 > m_slots.size()) grow();
  const std::uint64_t h = lf_hash(registration);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& slot = m_slots[i];
    if (slot.owner == kEmpty) {
      std::optional<RegistrationOwner> owner = lf_askLookup(registration, lookup);
      slot.hash = h;
      if (registration.size() > kInlineKey) {
        slot.longKey = static_cast<std::int32_t>(m_longKeys.size());
        m_longKeys.push_back(registration);
      } else {
        std::memcpy(slot.key, registration.data(), registration.size());
        slot.length = static_cast<std::uint8_t>(registration.size());
      }
      ++m_used;
      if (!owner) {
        slot.owner = kUnknown;
        return nullptr;
      }
      slot.owner = static_cast<std::int32_t>(m_owners.size());
      m_owners.push_back(std::move(*owner));
      return &m_owners.back();
    }
    if (slot.hash == h && holds(slot, registration))
      return slot.owner >= 0 ? &m_owners[static_cast<std::size_t>(slot.owner)] : nullptr;
  }
}

void OwnerMemo::prefetchSlot(std::string_view registration) const {
  if (m_slots.empty()) return;
  __builtin_prefetch(&m_slots[lf_hash(registration) & (m_slots.size() - 1)]);
}

void OwnerMemo::prefetchOwner(std::string_view registration, RegistrationLookup lookup) const {
  if (registration.empty()) return;
  const std::uint64_t h = lf_hash(registration);
  const std::size_t mask = m_slots.empty() ? 0 : m_slots.size() - 1;
  for (std::size_t i = h & mask; !m_slots.empty(); i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.owner == kEmpty) break;
    if (slot.hash != h || !holds(slot, registration)) continue;
    if (slot.owner >= 0) __builtin_prefetch(&m_owners[static_cast<std::size_t>(slot.owner)]);
    return;
  }
  if (lookup == &gf_registrationOwner) gf_prefetchRegInfo(std::string(registration));
}

void OwnerMemo::grow() {
  std::vector<Slot> old = std::move(m_slots);
  m_slots.assign(old.empty() ? kMemoSlots : old.size() * 2, Slot{});
  const std::size_t mask = m_slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.owner == kEmpty) continue;
    std::size_t i = slot.hash & mask;
    while (m_slots[i].owner != kEmpty) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
}

LearnedSettings gf_currentLearnedSettings() {
  LearnedSettings s;
  s.lateralRange = g_lateralRange.value();
  s.autoRange = g_autoRange.value();
  s.week = g_week.value();
  s.parkFake = g_parkFake.value();
  s.parkSoft = g_parkSoft.value();
  s.parkingPercentage = g_parkingPercentage.value();
  s.initialLoadOnly = g_initialLoadOnly.value();
  s.maxFit = g_maxFit.value();
  s.maxLive = g_maxLive.value();
  s.learnSoft = g_learnSoft.value();
  return s;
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
  if (mode == kLearnedFile)
    ok = ok && lf_appendSnapshot(parameters, data.settings ? *data.settings : gf_currentLearnedSettings());
  return ok;
}

void lf_writeOpt(pugi::xml_node parkpos, const StandOption& option, OwnerMemo& owners) {
  if (option.ordinal == 0) return;
  pugi::xml_node opt = parkpos.append_child("opt");
  lf_attr(opt, "reg", option.registration);
  const bool known =
      !option.registration.empty() && owners.find(option.registration, g_registrationLookup.load()) != nullptr;
  if (!known) {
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

void lf_writeParkPos(pugi::xml_node parkpositions, const ParkPosition& stand, int mode, bool handmade,
                     OwnerMemo& owners) {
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
    for (const StandOption& option : stand.options) lf_writeOpt(parkpos, option, owners);
}

bool lf_buildApfDocument(pugi::xml_document& doc, const AirportFileData& data, int mode) {
  doc.reset();
  const bool meta = data.meta ? gf_writeMeta(doc, *data.meta) : gf_writeMeta(doc);
  if (!meta || !lf_writeAirportParameters(doc, data, mode)) return false;
  pugi::xml_node parkpositions = doc.append_child("parkpositions");
  if (!parkpositions) return false;
  const bool handmade = mode == kLearnedFile && data.handmade;
  OwnerMemo owners;  // a learned file names the same aircraft many times
  for (const ParkPosition& stand : data.stands) lf_writeParkPos(parkpositions, stand, mode, handmade, owners);
  return true;
}

namespace {

// One element and nothing else: what can stand among the stands as it is.
bool lf_isKeptEntry(const std::string& entry) {
  pugi::xml_document kept;
  return kept.load_buffer(entry.data(), entry.size(), pugi::parse_default, pugi::encoding_utf8) && kept.first_child() &&
         kept.first_child() == kept.last_child() && kept.first_child().type() == pugi::node_element;
}

}  // namespace

std::string lf_buildApfText(const AirportFileData& data, int mode) {
  pugi::xml_document doc;
  if (!lf_buildApfDocument(doc, data, mode)) return {};
  TextWriter text;
  doc.save(text);
  if (mode != kLearnedFile || data.keptEntries.empty()) return std::move(text.bytes);
  // The kept entries go before the stands, as they were read: written through the document, every
  // level of an entry would gain one more indentation at each save. Before the stands, because an
  // entry kept for a stand that a later entry of the same file makes by hand is kept again when
  // the file is read back, as it was at the first reading.
  std::string kept;
  for (const std::string& entry : data.keptEntries) {
    if (!lf_isKeptEntry(entry)) continue;
    kept += '\t';
    kept += entry;
    kept += '\n';
  }
  constexpr std::string_view kOpen = "<parkpositions>\n";
  constexpr std::string_view kClose = "</parkpositions>\n";
  constexpr std::string_view kEmpty = "<parkpositions />\n";
  std::string& bytes = text.bytes;
  const std::size_t open = bytes.ends_with(kClose) ? bytes.rfind(kOpen) : std::string::npos;
  if (open != std::string::npos && (open == 0 || bytes[open - 1] == '\n')) {
    bytes.insert(open + kOpen.size(), kept);
  } else if (bytes.ends_with(kEmpty) && !kept.empty()) {
    bytes.resize(bytes.size() - kEmpty.size());
    bytes += "<parkpositions>\n" + kept + "</parkpositions>\n";
  } else if (!kept.empty()) {
    return {};  // no place for the kept entries: the write fails rather than dropping them
  }
  return std::move(bytes);
}

bool gf_writeApf(const AirportFileData& data, const std::filesystem::path& path, int mode, ApfWrite how) {
  // The whole text is made in memory and written in one piece.
  const std::string bytes = lf_buildApfText(data, mode);
  if (bytes.empty()) return false;
  std::function<bool()> fault;
  {
    std::lock_guard lock(g_writeFaultMutex);
    fault = g_writeFault;
  }
  const auto fill = [&](std::ostream& out) {
    if (!fault || !fault()) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      return true;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));  // the write breaks off halfway
    return false;
  };
  return how == ApfWrite::ScanOwned ? gf_replaceScanFile(path, fill) : gf_replaceFile(path, fill);
}

namespace {

// The attributes of every "opt" of one "parkpos", in one walk of its children. The list is the
// reading thread's own and keeps its room from stand to stand (so no reader of options may run
// while another on the same thread still uses it).
const std::vector<OptFields>& lf_optFieldsOf(pugi::xml_node parkpos) {
  thread_local std::vector<OptFields> fields;
  fields.clear();
  for (pugi::xml_node opt = parkpos.child("opt"); opt; opt = opt.next_sibling("opt"))
    fields.push_back(lf_optFields(opt));
  return fields;
}

// The options in batches: first the memo's memory for all registrations of a batch, then the
// options themselves, each kept one handed to take.
template <class Take>
void lf_takeOpts(const std::vector<OptFields>& fields, const std::string& standName, const OptionReading& reading,
                 Take take) {
  for (std::size_t from = 0; from < fields.size(); from += kOptBatch) {
    const std::size_t to = std::min(fields.size(), from + kOptBatch);
    if (reading.owners != nullptr) {
      for (std::size_t i = from; i < to; ++i) reading.owners->prefetchSlot(fields[i][kReg]);
      const RegistrationLookup lookup = g_registrationLookup.load();
      for (std::size_t i = from; i < to; ++i) reading.owners->prefetchOwner(fields[i][kReg], lookup);
    }
    for (std::size_t i = from; i < to; ++i)
      if (lf_keepOpt(fields[i], standName, reading)) take(fields[i]);
  }
}

}  // namespace

void lf_readOptions(pugi::xml_node parkpos, StandOptions& options, std::int32_t firstOrdinal,
                    const OptionReading& reading) {
  const std::string standName = gf_xmlAttrString(parkpos, "id");
  const std::vector<OptFields>& fields = lf_optFieldsOf(parkpos);
  options.reserve(options.size() + fields.size());
  std::int32_t ordinal = firstOrdinal;
  lf_takeOpts(fields, standName, reading, [&](const OptFields& f) {
    // Filled in place: the option's texts are written once, never copied or moved.
    StandOption& option = options.emplace_back();
    if (!lf_fillOpt(f, reading, option, reading.deferred != nullptr))
      reading.deferred->push_back(DeferredStep{{}, options.size() - 1, f[kHh]});
    option.ordinal = ordinal++;
  });
}

void lf_readParkPositions(const pugi::xml_document& doc, std::vector<ParkPosition>& stands) {
  const pugi::xml_node parkpositions = doc.child("parkpositions");
  if (!parkpositions) return;
  // The stands up to a repeated id, which ends the read once the stands before it are in.
  std::unordered_set<std::string> seen;
  std::vector<pugi::xml_node> nodes;
  std::vector<std::string> ids;
  std::optional<std::string> repeated;
  for (pugi::xml_node parkpos : parkpositions.children("parkpos")) {
    std::string id = gf_xmlAttrString(parkpos, "id");
    if (!seen.insert(id).second) {
      repeated = std::move(id);
      break;
    }
    nodes.push_back(parkpos);
    ids.push_back(std::move(id));
  }
  OwnerMemo memo;
  OptionReading reading;
  reading.owners = &memo;
  stands.reserve(stands.size() + nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const pugi::xml_node parkpos = nodes[i];
    const double lat = gf_xmlAttrDouble(parkpos, "latitude");
    const double lon = gf_xmlAttrDouble(parkpos, "longitude");
    const double radius = gf_xmlAttrDouble(parkpos, "radius");
    StandOptions options;
    lf_readOptions(parkpos, options, 1, reading);  // room for every option written
    options.shrink_to_fit();                       // fewer when some were dropped
    const bool heli = gf_xmlAttrBool(parkpos, "heli");
    const bool ramp = gf_xmlAttrBool(parkpos, "ramp");
    const bool cargo = gf_xmlAttrBool(parkpos, "cargo");
    const double heading = gf_xmlAttrDouble(parkpos, "heading") * kDegToRad;
    lf_addParkPosition(stands, ids[i], options, StandPlace{lat, lon, heading}, radius, cargo, ramp, heli);
  }
  if (repeated)
    throw UserErrorException(kRepeatedStandError,
                             "Parking position " + gf_shownText(*repeated) + " appears more than once?");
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
  if (!gf_loadBoundedXmlFile(doc, path)) return {};
  return lf_stringParameter(doc, "publisher").value_or("");
}

}  // namespace kvt
