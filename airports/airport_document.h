#pragma once
// An airport file's document, parsed in pieces side by side when it is large: the head (the text
// up to a point just after a stand, "</parkpos>", followed by the close of "parkpositions" and
// whatever comes after it) and each later run of stands as a fragment of its own. The pieces are
// kept only when every one of them parses and the text has the plain shape that makes them read
// as the whole would (UTF-8, the first "parkpositions" opened plainly and closed last, a single
// list of stands in the head); otherwise the text is parsed whole, with the result and error of
// a whole parse.
//
// Threads: one thread per document; the helpers it starts have ended when the call returns.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "core/bounded_documents.h"

namespace kvt {

struct AirportDocument {
  pugi::xml_document head;                                // all but the later stands
  std::vector<std::unique_ptr<pugi::xml_document>> rest;  // the later stands, in file order

  // Where the stands are, in file order: the first "parkpositions" of the head, then each of the
  // later pieces. Empty when the head has no "parkpositions".
  std::vector<pugi::xml_node> standLists() const;
};

// Reads and parses the file; a file that cannot be read gives the whole parse's error. A file larger
// than kMaxXmlFileBytes is not read, and one nested deeper than kMaxDocumentDepth is refused (both
// leave the document empty, with the refusal's text).
BoundedXml gf_loadAirportDocument(const std::filesystem::path& file, AirportDocument& document);

// Parses the text in at most `pieces` pieces (1: whole).
pugi::xml_parse_result gf_parseAirportText(const std::string& text, AirportDocument& document, std::size_t pieces);

// The pieces worth parsing a text of this many bytes in.
std::size_t gf_parsePiecesFor(std::size_t bytes);

}  // namespace kvt
