// Depth-bounded reading of outside XML and JSON.
#include "core/bounded_documents.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace kvt {

namespace {

// Refuses a container that would open below the allowed depth; the parser passes the number of
// containers already open.
bool lf_depthCheck(int depth, nlohmann::json::parse_event_t event, nlohmann::json& /*parsed*/) {
  // With the limit of 64, the outermost container arrives with depth 0 and the 64th with 63, so
  // both pass; the 65th arrives with 64 and is refused.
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
  // Catches the parser's own errors and also the throw from lf_depthCheck, which the parser's
  // no-exception mode would let through.
  try {
    return gf_parseBoundedJson(text);
  } catch (const std::exception&) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
}

// A document refused for its depth has parsed without error, so the parser's description would
// hide the reason.
std::string BoundedXml::description() const { return refusal.empty() ? parsed.description() : refusal; }

std::string gf_fileSizeRefusal(std::uintmax_t bytes, std::uintmax_t maxBytes) {
  if (bytes <= maxBytes) return {};
  constexpr std::uintmax_t kMegabyte = 1024 * 1024;
  return fmt::format("larger than {} MB ({} bytes)", maxBytes / kMegabyte, bytes);
}

std::string gf_depthRefusal(int maxDepth) { return fmt::format("nested deeper than {} levels", maxDepth); }

BoundedXml gf_loadBoundedXmlFile(pugi::xml_document& doc, const std::filesystem::path& path, std::string* text,
                                 std::uintmax_t maxBytes) {
  BoundedXml result;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::string bytes;
  bool read = false;
  if (!ec) {
    result.refusal = gf_fileSizeRefusal(size, maxBytes);
    // Refused before the buffer is allocated; the document is emptied so that no earlier content
    // stays in it.
    if (!result.refusal.empty()) {
      doc.reset();
      result.parsed.status = pugi::status_io_error;
      return result;
    }
    std::ifstream in(path, std::ios::in | std::ios::binary);
    bytes.resize(static_cast<std::size_t>(size));
    // A file that shrank since its size was taken fails the read, and one that grew fails the
    // end-of-file check.
    read = in && in.read(bytes.data(), static_cast<std::streamsize>(size)) &&
           in.gcount() == static_cast<std::streamsize>(size) && in.peek() == std::ifstream::traits_type::eof();
  }
  if (read) {
    // load_buffer parses a copy, so bytes stays unchanged for text and the error offset still fits
    // it.
    result.parsed = doc.load_buffer(bytes.data(), bytes.size());
  } else if (ec) {
    result.parsed = doc.load_file(path.c_str());  // missing or no file: pugixml's own error for it
  } else {
    doc.reset();  // it changed while it was read
    result.parsed.status = pugi::status_io_error;
  }
  // parsed keeps its success status here; refusal alone makes the result false.
  if (result.parsed && !gf_xmlDepthWithin(doc)) {
    result.refusal = gf_depthRefusal();
    doc.reset();
  }
  if (text != nullptr) *text = read ? std::move(bytes) : std::string();
  return result;
}

bool gf_xmlDepthWithin(const pugi::xml_node& document, int maxDepth) {
  pugi::xml_node node = document.first_child();
  int depth = 1;
  while (node) {
    // Text nodes count as a level too: an element holding an element that holds text reaches level
    // 3.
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
