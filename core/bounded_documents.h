#pragma once
// Reading XML and JSON documents that come from outside (other programs' files, the network) with a
// bound on their nesting depth. Neither library limits it: a deeply nested JSON value overflows the
// stack wherever it is later walked or printed, and every level of a nested XML document adds one
// indentation step to each line below it when the document is written back, so the size of a
// rewrite grows with the square of the depth. No document the program reads needs more than a few
// levels. Outside XML files are also bounded in size, so that a hostile file cannot take the
// memory of a few times its size.
#include <cstdint>
#include <filesystem>
#include <string>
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

// Largest outside XML file read: a busy hub's airport file with a hundred uses learned at each of
// its 2,000 stands is about 16 MB, so 16 times that leaves room and still refuses a file that would
// take gigabytes of memory.
inline constexpr std::uintmax_t kMaxXmlFileBytes = std::uintmax_t{256} * 1024 * 1024;

// An outside XML file as read: the parse result, and why a document that parsed (or was not even
// read) is not taken all the same.
struct BoundedXml {
  pugi::xml_parse_result parsed;
  std::string refusal;  // "" when the document is taken
  explicit operator bool() const { return parsed && refusal.empty(); }
  // What a log line says about a document not taken: the refusal, else the parser's description.
  std::string description() const;
};

// "larger than 256 MB (N bytes)" for a file of more than maxBytes; "" otherwise.
std::string gf_fileSizeRefusal(std::uintmax_t bytes, std::uintmax_t maxBytes = kMaxXmlFileBytes);
// "nested deeper than 64 levels".
std::string gf_depthRefusal(int maxDepth = kMaxDocumentDepth);

// Loads the file as pugixml's load_file does, but refuses one larger than maxBytes without reading
// it and one nested deeper than kMaxDocumentDepth (the document is then emptied). text, when given,
// receives the bytes read (the parser's offsets point into them).
BoundedXml gf_loadBoundedXmlFile(pugi::xml_document& doc, const std::filesystem::path& path,
                                 std::string* text = nullptr, std::uintmax_t maxBytes = kMaxXmlFileBytes);

// True when no element of the document lies deeper than maxDepth levels below the document node
// (a top-level element is level 1). Walks without recursion.
bool gf_xmlDepthWithin(const pugi::xml_node& document, int maxDepth = kMaxDocumentDepth);

}  // namespace kvt
