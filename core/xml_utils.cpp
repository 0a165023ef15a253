// XML helpers.
#include "core/xml_utils.h"

#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "core/log.h"
#include "core/text_files.h"

namespace kvt {

namespace {

// An empty handle tests false; text, comment and declaration nodes are refused because they cannot
// hold child elements.
bool lf_canTakeChild(pugi::xml_node node) {
  return node && (node.type() == pugi::node_document || node.type() == pugi::node_element);
}

// Existing children are not checked, so appending a name twice leaves two elements, of which
// gf_findNamedChild returns the first.
bool lf_appendNamed(pugi::xml_node node, const char* element, std::string_view name, std::string_view text) {
  if (!lf_canTakeChild(node)) return false;
  pugi::xml_node child = node.append_child(element);
  if (!child) return false;
  // pugixml takes a terminated C string, which a string_view need not be, hence the copy; text
  // after an embedded null character is dropped.
  child.append_attribute("name").set_value(std::string(name).c_str());
  child.append_attribute("value").set_value(std::string(text).c_str());
  return true;
}

}  // namespace

bool gf_appendParameterElement(pugi::xml_node node, std::string_view name, std::string_view text) {
  return lf_appendNamed(node, "parameter", name, text);
}
bool gf_appendBoolParameter(pugi::xml_node node, std::string_view name, bool value) {
  return lf_appendNamed(node, "parameter", name, value ? "true" : "false");
}
bool gf_appendIntParameter(pugi::xml_node node, std::string_view name, std::int32_t value) {
  return lf_appendNamed(node, "parameter", name, std::to_string(value));
}
bool gf_appendMetaInfo(pugi::xml_node node, std::string_view name, std::string_view text) {
  return lf_appendNamed(node, "info", name, text);
}

pugi::xml_node gf_findNamedChild(pugi::xml_node parent, const char* element, std::string_view name) {
  for (pugi::xml_node child : parent.children(element)) {
    // A missing attribute reads as "", so an empty name also matches a child without a "name"
    // attribute.
    if (name == child.attribute("name").value()) return child;
  }
  return {};
}

std::string gf_xmlAttrString(pugi::xml_node element, const char* name) { return element.attribute(name).value(); }

double gf_xmlAttrDouble(pugi::xml_node element, const char* name) {
  std::string_view text = element.attribute(name).value();
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  // from_chars accepts a leading minus but no plus, so the plus is skipped by hand: " +2.5kg"
  // starts at the 2 and gives 2.5.
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
  // from_chars also parses "inf" and "nan", which isfinite turns into 0; "1e999" is out of range
  // and fails through ec.
  if (ec != std::errc() || !std::isfinite(value)) return 0.0;
  (void)ptr;
  return value;
}

bool gf_xmlAttrBool(pugi::xml_node element, const char* name) {
  const char* value = element.attribute(name).value();
  // A missing or empty attribute yields "", whose first character is the terminator, so the answer
  // is false. Only this character counts: "yes" is true, "on" is false.
  char c = value[0];
  return c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

bool gf_writeXmlFile(const pugi::xml_document& doc, const std::filesystem::path& path) {
  return gf_replaceFile(path, [&](std::ostream& out) {
    doc.save(out);
    return true;
  });
}

bool gf_saveXmlFile(const pugi::xml_document& doc, const std::filesystem::path& path) {
  bool ok = gf_writeXmlFile(doc, path);
  // Logged after the write, so the line tells the real outcome; a failure is also returned to the
  // caller.
  gf_log(ok ? fmt::format("\"{}\" saved", path.string()) : fmt::format("could not save to \"{}\"", path.string()));
  return ok;
}

}  // namespace kvt
