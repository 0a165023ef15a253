#pragma once
// Reading XML and JSON documents that come from outside (other programs' files, the network) with a
// bound on their nesting depth. Neither library limits it: a deeply nested JSON value overflows the
// stack wherever it is later walked or printed, and every level of a nested XML document adds one
// indentation step to each line below it when the document is written back, so the size of a
// rewrite grows with the square of the depth. No document the program reads needs more than a few
// levels.
#include <string_view>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace kvt {

// Deepest nesting taken from outside; far beyond any file or message the program reads (at most 4).
inline constexpr int kMaxDocumentDepth = 64;

// Parses the text as JSON; throws nlohmann's parse_error on malformed text and std::invalid_argument
// ("JSON nested deeper than 64 levels") on a deeper value, before any deeper level is built.
nlohmann::json gf_parseBoundedJson(std::string_view text);
// The same without exceptions: a discarded value (is_discarded()) for either failure.
nlohmann::json gf_parseBoundedJsonOrDiscarded(std::string_view text);

// True when no element of the document lies deeper than maxDepth levels below the document node
// (a top-level element is level 1). Walks without recursion.
bool gf_xmlDepthWithin(const pugi::xml_node& document, int maxDepth = kMaxDocumentDepth);

}  // namespace kvt
