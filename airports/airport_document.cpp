#include "airports/airport_document.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>

#include "airports/option_threads.h"
#include "core/text.h"

namespace kvt {

namespace {

// Texts smaller than this per piece are parsed whole: the pieces would not pay their threads.
constexpr std::size_t kBytesPerPiece = 2 * 1024 * 1024;

constexpr std::string_view kListOpen = "<parkpositions>";
constexpr std::string_view kListOpenName = "<parkpositions";
constexpr std::string_view kListClose = "</parkpositions";
constexpr std::string_view kStandClose = "</parkpos>";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Where the text may be cut: the head's end and each later piece's start, and the close of the
// list, where the last piece ends.
struct Cuts {
  std::vector<std::size_t> points;
  std::size_t listClose = 0;
};

// UTF-8 for certain: no other byte order mark or wide text, no declared encoding but UTF-8 (the
// later pieces have no declaration and are read as UTF-8), and no zero byte (where the parser
// stops, which a piece would survive and the whole would not).
bool lf_plainUtf8(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
  if (text.size() < 2 || text[0] != '<' || text[1] == '\0') return false;
  if (!text.starts_with("<?xml")) return true;
  const std::size_t end = text.find("?>");
  if (end == std::string_view::npos) return false;
  const std::string_view declaration = text.substr(0, end);
  const std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return true;
  const std::size_t quote = declaration.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return false;
  const std::size_t closing = declaration.find(declaration[quote], quote + 1);
  if (closing == std::string_view::npos) return false;
  return gf_equalsUpper("UTF-8", declaration.substr(quote + 1, closing - quote - 1));
}

std::optional<Cuts> lf_findCuts(std::string_view text, std::size_t pieces) {
  if (pieces < 2 || !lf_plainUtf8(text)) return std::nullopt;
  const std::size_t open = text.find(kListOpenName);
  if (open == std::string_view::npos || text.compare(open, kListOpen.size(), kListOpen) != 0) return std::nullopt;
  const std::size_t close = text.rfind(kListClose);
  if (close == std::string_view::npos || close < open + kListOpen.size()) return std::nullopt;
  Cuts cuts;
  cuts.listClose = close;
  const std::size_t first = open + kListOpen.size();
  for (std::size_t k = 1; k < pieces; ++k) {
    const std::size_t target =
        std::max(first + (close - first) * k / pieces, cuts.points.empty() ? 0 : cuts.points.back());
    const std::size_t stand = text.find(kStandClose, target);
    if (stand == std::string_view::npos || stand + kStandClose.size() >= close) break;
    const std::size_t point = stand + kStandClose.size();
    if (cuts.points.empty() || point > cuts.points.back()) cuts.points.push_back(point);
  }
  if (cuts.points.empty()) return std::nullopt;
  return cuts;
}

// The head has exactly one "parkpositions" among its top-level elements: a second list (which a
// whole read ignores) must not lend the later pieces to the first.
bool lf_oneList(const pugi::xml_document& head) {
  int lists = 0;
  for (pugi::xml_node node : head.children("parkpositions"))
    if (node.type() == pugi::node_element) ++lists;
  return lists == 1;
}

// Parses the pieces side by side; false when one of them does not parse.
bool lf_parsePieces(const std::string& text, const Cuts& cuts, AirportDocument& document) {
  std::string headText;
  headText.reserve(cuts.points.front() + (text.size() - cuts.listClose));
  headText.append(text, 0, cuts.points.front());
  headText.append(text, cuts.listClose, std::string::npos);
  const std::size_t later = cuts.points.size();
  document.rest.clear();
  for (std::size_t k = 0; k < later; ++k) document.rest.push_back(std::make_unique<pugi::xml_document>());
  std::vector<char> parsed(later + 1, 0);
  // Piece 0 is the head, piece k the stands from cut k - 1 to cut k (or the list's close).
  gf_forRanges(later + 1, later + 1, [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (k == 0) {
        parsed[0] = document.head.load_buffer(headText.data(), headText.size()) ? 1 : 0;
        continue;
      }
      const std::size_t begin = cuts.points[k - 1];
      const std::size_t end = k < later ? cuts.points[k] : cuts.listClose;
      parsed[k] = document.rest[k - 1]->load_buffer(text.data() + begin, end - begin,
                                                    pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8)
                      ? 1
                      : 0;
    }
  });
  return std::all_of(parsed.begin(), parsed.end(), [](char ok) { return ok != 0; }) && lf_oneList(document.head);
}

}  // namespace

std::vector<pugi::xml_node> AirportDocument::standLists() const {
  const pugi::xml_node first = head.child("parkpositions");
  if (!first) return {};
  std::vector<pugi::xml_node> lists{first};
  for (const auto& piece : rest) lists.push_back(*piece);
  return lists;
}

std::size_t gf_parsePiecesFor(std::size_t bytes) { return gf_threadsFor(bytes, kBytesPerPiece); }

pugi::xml_parse_result gf_parseAirportText(const std::string& text, AirportDocument& document, std::size_t pieces) {
  document.rest.clear();
  if (const std::optional<Cuts> cuts = lf_findCuts(text, pieces)) {
    if (lf_parsePieces(text, *cuts, document)) {
      pugi::xml_parse_result ok;
      ok.status = pugi::status_ok;
      ok.encoding = pugi::encoding_utf8;
      return ok;
    }
    document.rest.clear();
  }
  // A copy is parsed as the file reader parses a file (in place, a text that breaks off would be
  // reported otherwise).
  return document.head.load_buffer(text.data(), text.size());
}

BoundedXml gf_loadAirportDocument(const std::filesystem::path& file, AirportDocument& document) {
  BoundedXml result;
  document.rest.clear();
  std::ifstream in(file, std::ios::in | std::ios::binary);
  std::string text;
  if (in && in.seekg(0, std::ios::end)) {
    const std::streamoff size = in.tellg();
    result.refusal = size >= 0 ? gf_fileSizeRefusal(static_cast<std::uintmax_t>(size)) : std::string();
    if (!result.refusal.empty()) {
      document.head.reset();
      result.parsed.status = pugi::status_io_error;
      return result;
    }
    if (size >= 0 && in.seekg(0, std::ios::beg)) {
      text.resize(static_cast<std::size_t>(size));
      in.read(text.data(), static_cast<std::streamsize>(size));
    }
  }
  if (!in.is_open()) {
    result.parsed = document.head.load_file(file.c_str());  // the file reader tells why it cannot be opened
  } else if (!in || in.gcount() != static_cast<std::streamsize>(text.size())) {
    // Opened but not read whole (it changed after its size was taken, or a read failed): refused as
    // unreadable rather than parsed again without the bound.
    document.head.reset();
    result.parsed.status = pugi::status_io_error;
    return result;
  } else {
    result.parsed = gf_parseAirportText(text, document, gf_parsePiecesFor(text.size()));
  }
  if (!result.parsed) return result;
  // The later pieces hold the stands, one level below the list that the head holds.
  bool within = gf_xmlDepthWithin(document.head);
  for (const auto& piece : document.rest) within = within && gf_xmlDepthWithin(*piece, kMaxDocumentDepth - 1);
  if (!within) {
    result.refusal = gf_depthRefusal();
    document.rest.clear();
    document.head.reset();
  }
  return result;
}

}  // namespace kvt
