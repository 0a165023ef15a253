// parameters.xml and the meta block.
#include "core/settings_store.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/bounded_documents.h"
#include "core/day_slot.h"
#include "core/log.h"
#include "core/log_repeats.h"
#include "core/paths.h"
#include "core/ui_seam.h"
#include "core/version.h"
#include "core/xml_utils.h"

namespace kvt {

namespace fs = std::filesystem;

namespace {

// Guards parameters.xml: every load-change-write of the file holds it. Taken before the log
// mutex; never held while the window's controls are updated.
std::mutex g_settingsFileMutex;

// Banner of the settings section in the log.
constexpr int kBannerWidth = 70;
// How many "<name>.badN" names are tried before the last one is reused.
constexpr int kMaxDamagedCopies = 100;

// Stuck: damaged and it could not be moved aside, so it must not be written over either.
enum class FileState { Missing, Damaged, Stuck, Loaded };

// Tells a file that is not there from one that cannot be used, because the callers move aside only
// the second kind. doc is filled along the way and may hold partly parsed content, so it counts
// only after Loaded.
FileState lf_loadSettings(pugi::xml_document& doc, const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return FileState::Missing;
  if (!doc.load_file(path.c_str())) return FileState::Damaged;
  // Without a top-level "parameters" element every later save would add a second root.
  if (!doc.child("parameters")) return FileState::Damaged;
  // Deeply nested foreign elements would make every rewrite grow with the square of their depth.
  if (!gf_xmlDepthWithin(doc)) return FileState::Damaged;
  return FileState::Loaded;
}

// Loads the file; a damaged one is moved aside at once (keptAs: its new name).
FileState lf_loadOrKeepAside(pugi::xml_document& doc, const fs::path& path, std::string& keptAs) {
  FileState state = lf_loadSettings(doc, path);
  // Damaged leaves this function only after the rename worked, which means that path is then free
  // for a new file. On Stuck keptAs stays empty, and the callers use that to skip their message
  // box.
  if (state == FileState::Damaged) {
    fs::path kept = gf_keepDamagedFile(path);
    if (kept.empty()) return FileState::Stuck;
    keptAs = kept.string();
  }
  return state;
}

void lf_logSaveFailure(bool ok) {
  if (!ok) gf_log("saving xml did not work?");
}

void lf_logUnreadable(const std::string& name, const pugi::xml_attribute& attribute, const std::string& taken) {
  // A pugixml attribute handle is false when the attribute does not exist, which separates a
  // missing value from one stored as an empty text. Both take the default, but the log lines
  // differ.
  if (!attribute) {
    gf_logMarkedLine(fmt::format("{} is stored without a value, default {} taken", name, taken));
  } else {
    gf_logMarkedLine(
        fmt::format("{} stored as \"{}\" is unreadable, default {} taken", name, gf_quoted(attribute.value()), taken));
  }
}

// Writes the value into the element, adding the attribute when the element has none.
void lf_setValueAttribute(pugi::xml_node element, const std::string& valueText) {
  pugi::xml_attribute value = element.attribute("value");
  if (!value) value = element.append_attribute("value");
  value.set_value(valueText.c_str());
}

// Adds every listed key's current value to the parameters element (lfolders when not empty).
void lf_appendAll(pugi::xml_node parameters, const ParameterLists& lists) {
  // The values come from memory, not from the file, so a key has to be assigned before this runs.
  // The list order fixes the order of the elements in a new file.
  for (auto* k : lists.bools) gf_appendBoolParameter(parameters, k->name, k->value());
  for (auto* k : lists.checkBoxes) gf_appendBoolParameter(parameters, k->name, k->value());
  for (auto* k : lists.ints) gf_appendIntParameter(parameters, k->name, k->value());
  for (auto* k : lists.intEdits) gf_appendIntParameter(parameters, k->name, k->value());
  for (auto* k : lists.strings) {
    std::string value = k->value();
    // An empty folder leaves no element at all. gf_readParameters keeps the same rule by removing
    // empty folder elements that it finds in the file.
    if (gf_isFolderParameter(k->name) && value.empty()) continue;
    gf_appendParameterElement(parameters, k->name, value);
  }
  for (auto* k : lists.stringEdits) gf_appendParameterElement(parameters, k->name, k->value());
}

bool lf_saveAllLocked(const ParameterLists& lists) {
  pugi::xml_document doc;
  // The document starts out empty, so the write replaces the whole file: elements in the old file
  // whose keys are not in lists are gone afterwards.
  lf_appendAll(doc.append_child("parameters"), lists);
  return gf_writeXmlFile(doc, gf_parametersPath());
}

// The save of one key (the value text already formed), under the file mutex.
void lf_saveKey(const std::string& name, const std::string& valueText, const std::function<void()>& logValue) {
  // Lives outside the locked block so that the message box can be shown after the file mutex is
  // released; a box opened under the lock would hold up every other save until it is closed.
  std::string damagedNote;
  {
    std::lock_guard lock(g_settingsFileMutex);
    fs::path path = gf_parametersPath();
    pugi::xml_document doc;
    FileState state = lf_loadOrKeepAside(doc, path, damagedNote);
    if (state == FileState::Stuck) {
      logValue();
      lf_logSaveFailure(false);  // the value holds in memory; the damaged file stays as it is
    } else if (state == FileState::Damaged) {
      // Never replace a damaged file by one holding this key only: keep it, write them all.
      logValue();
      pugi::xml_document fresh;
      pugi::xml_node parameters = fresh.append_child("parameters");
      // The key being saved already has its new value in memory, so this writes it along with the
      // others if it is in the stored lists.
      lf_appendAll(parameters, gf_storedParameterLists());
      // A key outside the stored lists, which lf_appendAll does not know, is added here. The
      // search first keeps a listed key from appearing twice.
      if (!gf_findNamedChild(parameters, "parameter", name)) gf_appendParameterElement(parameters, name, valueText);
      lf_logSaveFailure(gf_writeXmlFile(fresh, path));
    } else {
      if (state == FileState::Loaded) {
        pugi::xml_node parameters = doc.child("parameters");
        pugi::xml_node element = gf_findNamedChild(parameters, "parameter", name);
        if (element) {
          // Changing the element in place leaves its position and all other elements of the loaded
          // document as they were.
          lf_setValueAttribute(element, valueText);
        } else {
          gf_appendParameterElement(parameters, name, valueText);
        }
      } else {
        // With no file yet, the new one holds this key alone. The next gf_readParameters appends
        // the remaining keys with their defaults.
        gf_appendParameterElement(doc.append_child("parameters"), name, valueText);
      }
      logValue();
      lf_logSaveFailure(gf_writeXmlFile(doc, path));
    }
  }
  if (!damagedNote.empty()) {
    gf_showMessage(fmt::format("settings file damaged, all settings saved anew, old file kept as {}", damagedNote),
                   false);
  }
}

void lf_addDefaultElement(bool ok, const std::string& name, const std::string& value) {
  if (!ok) gf_log(fmt::format("{}adding init xml parameter {} with {} failed!", g_logMarker, name, value));
}

}  // namespace

// Accepts blanks around an optional sign and decimal or 0x digits, and nothing else. " -0x1F "
// gives -31; "12abc", "-", "0x" and an empty text give nullopt, so that IntParameter::read can
// tell an unreadable value from a stored 0.
std::optional<std::int64_t> gf_storedInteger(std::string_view text) {
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) { return at < text.size() && (text[at] == ' ' || text[at] == '\t'); };
  while (blank(i)) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  // The prefix is looked for after the sign, so "-0x10" is -16. A lone "0" has no character behind
  // it and stays decimal; "010" is also decimal and gives 10.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  const auto digit = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const std::size_t firstDigit = i;
  // Saturates a little beyond the 32-bit range: the caller's clamp does the rest.
  constexpr std::int64_t kSaturation = std::int64_t{1} << 40;
  std::int64_t value = 0;
  for (; i < text.size() && digit(text[i]) >= 0; ++i) {
    // Each digit shifts the value by the base: "0x1F" goes 1, then 1 * 16 + 15 = 31. Capping at
    // every step keeps the product within 64 bits for a text of any length, and the minus sign
    // applied at the end cannot overflow either.
    value = std::min(value * base + digit(text[i]), kSaturation);
  }
  // No digit was consumed, as with "+" or "0x". Without this check such texts would pass as 0.
  if (i == firstDigit) return std::nullopt;
  while (blank(i)) ++i;
  if (i != text.size()) return std::nullopt;
  return negative ? -value : value;
}

// MAX_LIVE gives /parameters/parameter[@name='MAX_LIVE']. The name goes in unescaped between
// single quotes, so it must not contain one.
std::string gf_parameterXPath(std::string_view keyName) {
  return fmt::format("/parameters/parameter[@name='{}']", keyName);
}

std::string gf_metaInfoXPath(std::string_view entryName) { return fmt::format("/meta/info[@name='{}']", entryName); }

// Matches the text at any position, so "lfolder3" is a folder key and the old "afolder3" is not. A
// new key with this text in its name would get the folder treatment too: not stored while empty.
bool gf_isFolderParameter(std::string_view keyName) { return keyName.find("lfolder") != std::string_view::npos; }

// Without a parameters element the child handle is null, and so the search has nothing to look
// through.
pugi::xml_node gf_findParameterElement(const pugi::xml_document& doc, std::string_view keyName) {
  return gf_findNamedChild(doc.child("parameters"), "parameter", keyName);
}

fs::path gf_keepDamagedFile(const fs::path& path) {
  std::error_code ec;
  fs::path target;
  for (int i = 1; i <= kMaxDamagedCopies; ++i) {
    target = path;
    // The names run ".bad", ".bad2", ".bad3" and so on, appended to the full file name. When all
    // are taken, target still holds the last one, ".bad100", and the rename replaces that copy.
    target += i == 1 ? std::string(".bad") : fmt::format(".bad{}", i);
    if (!fs::exists(target, ec)) break;
  }
  // Renaming rather than copying frees the original path, so the caller can write a new file
  // there. An empty return tells the caller that the damaged file is still in place.
  fs::rename(path, target, ec);
  if (ec) {
    gf_logMarkedLine(fmt::format("{} is damaged and could not be kept aside: {}", path.string(), ec.message()));
    return {};
  }
  gf_logMarkedLine(fmt::format("{} is damaged, kept as {}", path.string(), target.string()));
  return target;
}

bool gf_loadParameters(pugi::xml_document& doc) {
  std::lock_guard lock(g_settingsFileMutex);
  // Unlike the save and the loader, this leaves a damaged file where it is and just returns false.
  // The lock ends with the load, so doc is a snapshot that later saves do not update.
  return lf_loadSettings(doc, gf_parametersPath()) == FileState::Loaded;
}

// ---- per-key operations ----

void BoolParameter::logValue() const { gf_log(fmt::format("{}={}", name, valueText())); }
void IntParameter::logValue() const { gf_log(fmt::format("{}={}", name, value())); }
void StringParameter::logValue() const { gf_log(fmt::format("{}={}", name, value())); }

// Always leaves a value in memory, the default if the element is missing. The result says whether
// the element exists, which tells the loader whether to append one.
bool BoolParameter::read(const pugi::xml_document& doc) {
  pugi::xml_node element = gf_findParameterElement(doc, name);
  bool found = static_cast<bool>(element);
  assign(found ? gf_xmlAttrBool(element, "value") : defaultValue);
  logValue();
  return found;
}

// Returns true for an element whose value is unreadable, because the loader must then repair that
// element instead of appending a second one. unreadable is set to true but never cleared, so the
// caller has to start it at false.
bool IntParameter::read(const pugi::xml_document& doc, bool log, bool* unreadable) {
  pugi::xml_node element = gf_findParameterElement(doc, name);
  bool found = static_cast<bool>(element);
  if (!found) {
    assign(defaultValue);
  } else {
    pugi::xml_attribute attribute = element.attribute("value");
    // A missing attribute reads as an empty text in pugixml, so it takes the same route to the
    // default as garbled text.
    std::optional<std::int64_t> number = gf_storedInteger(attribute.value());
    assign(number.value_or(defaultValue));
    if (!number) {
      if (unreadable != nullptr) *unreadable = true;
      // Runs after assign, so valueText() already names the default that was taken.
      if (log) lf_logUnreadable(name, attribute, valueText());
    }
  }
  if (log) logValue();
  return found;
}

bool StringParameter::read(const pugi::xml_document& doc) {
  pugi::xml_node element = gf_findParameterElement(doc, name);
  bool found = static_cast<bool>(element);
  assign(found ? gf_xmlAttrString(element, "value") : defaultValue);
  logValue();
  return found;
}

bool StringParameter::readFolder(const pugi::xml_document& doc) {
  pugi::xml_node element = gf_findParameterElement(doc, name);
  bool found = static_cast<bool>(element);
  assign(found ? gf_xmlAttrString(element, "value") : defaultValue);
  // Folder slots that are not in use stay out of the log; apart from that this works like read.
  if (!empty()) logValue();
  return found;
}

void BoolParameter::addDefault(pugi::xml_node parameters) {
  // A failed append is only logged. Memory takes the default either way, so the program can run
  // without a complete file.
  lf_addDefaultElement(gf_appendBoolParameter(parameters, name, defaultValue), name, defaultValue ? "true" : "false");
  assign(defaultValue);
  logValue();
}

void IntParameter::addDefault(pugi::xml_node parameters) {
  lf_addDefaultElement(gf_appendIntParameter(parameters, name, defaultValue), name, std::to_string(defaultValue));
  assign(defaultValue);
  logValue();
}

void StringParameter::addDefault(pugi::xml_node parameters) {
  lf_addDefaultElement(gf_appendParameterElement(parameters, name, defaultValue), name, defaultValue);
  assign(defaultValue);
  logValue();
}

void BoolParameter::save() const {
  // The lambda holds a plain this pointer, which is enough because lf_saveKey calls it before
  // returning. It logs whatever value the key has at that moment.
  lf_saveKey(name, valueText(), [this] { logValue(); });
}
void IntParameter::save() const {
  lf_saveKey(name, valueText(), [this] { logValue(); });
}
void StringParameter::save() const {
  lf_saveKey(name, valueText(), [this] { logValue(); });
}

void IntParameter::setValue(std::int32_t v) {
  assign(v);
  // Saves the value as assign left it, which can differ from v when v lies outside the key's
  // limits.
  save();
}

// Touches the file alone; the value in memory stays. That lets gf_versionUpdate delete old keys
// through temporary StringParameter objects that are in no list.
bool Parameter::remove() const {
  std::lock_guard lock(g_settingsFileMutex);
  fs::path path = gf_parametersPath();
  pugi::xml_document doc;
  if (lf_loadSettings(doc, path) != FileState::Loaded) return false;  // nothing is written
  pugi::xml_node parameters = doc.child("parameters");
  pugi::xml_node element = gf_findNamedChild(parameters, "parameter", name);
  bool removed = false;
  if (element) {
    parameters.remove_child(element);
    gf_log("Parameter " + name + " removed");
    removed = true;
  }
  // Written back even when the key was not there. The result reports whether an element was taken
  // out, while a failed write shows up in the log only.
  lf_logSaveFailure(gf_writeXmlFile(doc, path));
  return removed;
}

// ---- loader ----

bool gf_saveAllParameters(const ParameterLists& lists) {
  std::lock_guard lock(g_settingsFileMutex);
  return lf_saveAllLocked(lists);
}

void gf_readParameters(const ParameterLists& lists) {
  gf_log(gf_bannerLine(kBannerWidth, 0, true, false, "parameters"));
  std::string damagedNote;
  {
    std::lock_guard lock(g_settingsFileMutex);
    fs::path path = gf_parametersPath();
    pugi::xml_document doc;
    FileState state = lf_loadOrKeepAside(doc, path, damagedNote);
    // Missing, Damaged and Stuck all end with defaults in memory; they differ in whether the file
    // is written below and whether a message follows.
    if (state != FileState::Loaded) {
      gf_log(path.string() + " not found, default values taken:");
      pugi::xml_document fresh;
      pugi::xml_node parameters = fresh.append_child("parameters");
      for (auto* k : lists.bools) k->addDefault(parameters);
      for (auto* k : lists.checkBoxes) k->addDefault(parameters);
      for (auto* k : lists.ints) k->addDefault(parameters);
      for (auto* k : lists.intEdits) k->addDefault(parameters);
      for (auto* k : lists.strings) {
        if (gf_isFolderParameter(k->name)) {
          k->assign(k->defaultValue);  // no stale folder from an earlier run, and not stored
          continue;
        }
        k->addDefault(parameters);
      }
      for (auto* k : lists.stringEdits) k->addDefault(parameters);
      // The damaged file still occupies the path, so the new document is dropped and the defaults
      // hold for this run in memory only.
      if (state == FileState::Stuck) {
        gf_log(fmt::format("could not save to \"{}\"", path.string()));
      } else {
        gf_saveXmlFile(fresh, path);
      }
    } else {
      gf_log(fmt::format("from \"{}\"", path.string()));
      pugi::xml_node parameters = doc.child("parameters");
      auto readBool = [&](BoolParameter* k) {
        // read has already assigned the default when it returns false, so value() is what belongs
        // in the new element. A key added in a newer program version enters an existing file this
        // way.
        if (!k->read(doc)) gf_appendBoolParameter(parameters, k->name, k->value());
      };
      for (auto* k : lists.bools) readBool(k);
      for (auto* k : lists.checkBoxes) readBool(k);
      auto readInt = [&](IntParameter* k) {
        bool unreadable = false;
        if (!k->read(doc, true, &unreadable)) {
          gf_appendIntParameter(parameters, k->name, k->value());
        } else if (unreadable) {
          lf_setValueAttribute(gf_findNamedChild(parameters, "parameter", k->name), k->valueText());  // repaired
        }
      };
      for (auto* k : lists.ints) readInt(k);
      for (auto* k : lists.intEdits) readInt(k);
      for (auto* k : lists.strings) {
        if (gf_isFolderParameter(k->name)) {
          k->readFolder(doc);
          if (k->empty()) {
            // Removing the empty element keeps unused folder slots out of the file.
            if (pugi::xml_node element = gf_findNamedChild(parameters, "parameter", k->name)) {
              parameters.remove_child(element);
              gf_log("Parameter " + k->name + " removed");
            }
          }
          continue;
        }
        if (!k->read(doc)) {
          gf_appendParameterElement(parameters, k->name, k->value());
        } else if (k == &g_portNumber && !gf_portNumberOf(k->value())) {
          lf_logUnreadable(k->name, gf_findNamedChild(parameters, "parameter", k->name).attribute("value"),
                           k->defaultValue);
          k->assign(k->defaultValue);
          // read has already logged the refused text, so the value now in force is logged as well.
          k->logValue();
          lf_setValueAttribute(gf_findNamedChild(parameters, "parameter", k->name), k->defaultValue);  // repaired
        }
      }
      for (auto* k : lists.stringEdits) {
        if (!k->read(doc)) gf_appendParameterElement(parameters, k->name, k->value());
      }
      // Collects the appended, repaired and removed elements in a single write, done while the
      // mutex is still held so that no other save can come between load and write.
      gf_saveXmlFile(doc, path);
    }
  }
  // The controls show the values once the file is done with.
  for (auto* k : lists.checkBoxes) k->setCheck();
  for (auto* k : lists.intEdits) gf_showIntParameter(*k);
  for (auto* k : lists.stringEdits) gf_showStringParameter(*k);
  if (!damagedNote.empty()) {
    gf_showMessage(fmt::format("settings file damaged, defaults taken, old file kept as {}", damagedNote), false);
  }
  gf_log(gf_bannerLine(kBannerWidth, 10, false, true, ""));
}

// ---- meta block ----

MetaValues gf_currentMeta() {
  // Filled by position, so the order here must follow the fields of MetaValues.
  return MetaValues{g_programVersion.toString(), gf_utcDateNow(), g_metaCopyright.value(), g_msfs2020.value()};
}

bool gf_writeMeta(pugi::xml_node doc) { return gf_writeMeta(doc, gf_currentMeta()); }

bool gf_writeMeta(pugi::xml_node doc, const MetaValues& values) {
  // Only a document or an element can take the meta child; a null handle or another node type is
  // refused before anything is added.
  if (!doc || (doc.type() != pugi::node_document && doc.type() != pugi::node_element)) return false;
  pugi::xml_node meta = doc.append_child("meta");
  if (!meta) return false;
  // The chain stops at the first entry that fails, and the entries before it stay in doc. The
  // author is a constant; g_metaAuthor, which gf_checkMeta overwrites, plays no part.
  return gf_appendMetaInfo(meta, "author", kProductWord) && gf_appendMetaInfo(meta, "version", values.version) &&
         gf_appendMetaInfo(meta, "date", values.date) && gf_appendMetaInfo(meta, "copyright", values.copyright) &&
         gf_appendMetaInfo(meta, "MSFS", values.msfs2020 ? "2020" : "2024");
}

bool gf_readMetaInfo(const pugi::xml_document& doc, StringParameter& metaKey) {
  pugi::xml_node entry = gf_findNamedChild(doc.child("meta"), "info", metaKey.name);
  if (!entry) {
    // Clears the key so that a value read from an earlier document is not taken for this one's.
    metaKey.assign("");
    return false;
  }
  metaKey.assign(gf_xmlAttrString(entry, "value"));
  return true;
}

bool gf_checkMeta(const pugi::xml_document& doc) {
  // Checks that the three entries exist, not what they say, and leaves their values in the global
  // keys. Reading stops at the first missing entry, so after false the later keys still hold what
  // they held before.
  if (gf_readMetaInfo(doc, g_metaAuthor) && gf_readMetaInfo(doc, g_metaDate) && gf_readMetaInfo(doc, g_metaVersion)) {
    return true;
  }
  gf_logMarkedLine("meta data incorrect?");
  return false;
}

}  // namespace kvt
