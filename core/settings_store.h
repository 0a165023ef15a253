#pragma once
// parameters.xml: reading, adding, saving and removing keys, the loader, and the meta block
// of the program's XML files. Every load-change-save of the file holds one settings-file
// mutex, and the file is replaced atomically, so saves from several threads never lose a key.
// A file that exists but cannot be read is never overwritten: it is kept aside under a new
// name (marked log line) before a complete file is written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/parameter.h"
#include "core/settings_keys.h"

namespace kvt {

// The number of a stored integer key: blanks, an optional sign, then decimal digits or "0x"/"0X" and
// hexadecimal digits, then only blanks; beyond the 32-bit range it saturates (the key's clamp then
// takes its limit). Empty for a text without digits or with anything else after them.
std::optional<std::int64_t> gf_storedInteger(std::string_view text);

// "/parameters/parameter[@name='KEY']" and "/meta/info[@name='NAME']" (the names unchanged).
// Texts for messages and callers that want them; the store itself finds elements by walking
// the children, so no name can break a query.
std::string gf_parameterXPath(std::string_view keyName);
std::string gf_metaInfoXPath(std::string_view entryName);
// True when the name contains "lfolder".
bool gf_isFolderParameter(std::string_view keyName);

// The key's element in a loaded document (first top-level "parameters", first match).
pugi::xml_node gf_findParameterElement(const pugi::xml_document& doc, std::string_view keyName);

// Loads parameters.xml into doc under the settings-file mutex (for a reader outside the loader,
// such as the window's start position). True when it loaded and has a "parameters" element.
bool gf_loadParameters(pugi::xml_document& doc);

// Reads every listed key, creating (or, when damaged, replacing after keeping it aside) the
// file, and shows the values in the controls. Called once per start-up.
void gf_readParameters(const ParameterLists& lists);
// Writes every listed key's current value into a new complete file (lfolders only when not
// empty). Used when a damaged file was set aside.
bool gf_saveAllParameters(const ParameterLists& lists);
// Moves a damaged settings file to a free "<name>.bad", "<name>.bad2", ... beside it, with a
// marked log line; the new path, or empty when it could not be moved.
std::filesystem::path gf_keepDamagedFile(const std::filesystem::path& path);

// The meta block, with its values as they are now or as they were taken earlier (a file written
// off the main loop carries those of the moment its save was asked).
struct MetaValues {
  std::string version;
  std::string date;
  std::string copyright;
  bool msfs2020 = false;
};
MetaValues gf_currentMeta();
bool gf_writeMeta(pugi::xml_node doc);
bool gf_writeMeta(pugi::xml_node doc, const MetaValues& values);
bool gf_readMetaInfo(const pugi::xml_document& doc, StringParameter& metaKey);
bool gf_checkMeta(const pugi::xml_document& doc);

}  // namespace kvt
