// Depth-bounded reading of outside XML and JSON.
#include "core/bounded_documents.h"

#include <stdexcept>

#include <fmt/format.h>

namespace kvt {

namespace {

// Refuses a container that would open below the allowed depth; the parser passes the number of
// containers already open.
bool lf_depthCheck(int depth, nlohmann::json::parse_event_t event, nlohmann::json& /*parsed*/) {
  if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
      depth >= kMaxDocumentDepth) {
    throw std::invalid_argument(fmt::format("JSON nested deeper than {} levels", kMaxDocumentDepth));
  }
  return true;
}

}  // namespace

nlohmann::json gf_parseBoundedJson(std::string_view text) {
  return nlohmann::json::parse(text.begin(), text.end(), lf_depthCheck);
}

nlohmann::json gf_parseBoundedJsonOrDiscarded(std::string_view text) {
  try {
    return gf_parseBoundedJson(text);
  } catch (const std::exception&) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
}

bool gf_xmlDepthWithin(const pugi::xml_node& document, int maxDepth) {
  pugi::xml_node node = document.first_child();
  int depth = 1;
  while (node) {
    if (depth > maxDepth) return false;
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      ++depth;
      continue;
    }
    // Up until a level has a next sibling.
    while (node && !node.next_sibling() && node != document) {
      node = node.parent();
      --depth;
    }
    if (!node || node == document) break;
    node = node.next_sibling();
  }
  return true;
}

}  // namespace kvt
