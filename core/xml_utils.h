#pragma once
// XML helpers shared by the settings store, the meta block and the program's XML files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace kvt {

// Element writers: append one child to a document or element node and return true; false
// without a change for an empty node or a node of another kind.
bool gf_appendParameterElement(pugi::xml_node node, std::string_view name, std::string_view text);
bool gf_appendBoolParameter(pugi::xml_node node, std::string_view name, bool value);
bool gf_appendIntParameter(pugi::xml_node node, std::string_view name, std::int32_t value);
bool gf_appendMetaInfo(pugi::xml_node node, std::string_view name, std::string_view text);

// The first child element of parent named element whose attribute "name" equals name
// (empty handle when none). The lookup builds no query text, so any name is safe.
pugi::xml_node gf_findNamedChild(pugi::xml_node parent, const char* element, std::string_view name);

// Attribute readers (exact name; empty handle or missing attribute gives the default).
std::string gf_xmlAttrString(pugi::xml_node element, const char* name);
// The leading decimal number of the value (blanks and '+' allowed before it, the rest
// ignored); 0 when there is none or it is not finite (no "nan", "inf" or hex floats).
double gf_xmlAttrDouble(pugi::xml_node element, const char* name);
// True when the first character is '1', 'T', 't', 'Y' or 'y'.
bool gf_xmlAttrBool(pugi::xml_node element, const char* name);

// Saves with pugixml's default formatting (tab indentation, declaration) atomically, then logs
// "\"{}\" saved" or "could not save to \"{}\"" with the path.
bool gf_saveXmlFile(const pugi::xml_document& doc, const std::filesystem::path& path);
// The same without the log line.
bool gf_writeXmlFile(const pugi::xml_document& doc, const std::filesystem::path& path);

}  // namespace kvt
