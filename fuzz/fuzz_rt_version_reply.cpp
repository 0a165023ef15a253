// The RealTraffic client's reply to the version request, gathered as the server's receive does: in
// pieces (the first input byte sets their size), up to a zero byte, a complete JSON value or the
// reply limit, then read. What the reply gives for the log and the window is printable and bounded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "links/rt_protocol.h"
#include "links/rt_server.h"

namespace {

// A reply text quotes at most this much of the reply (the quote's bound and its wording around it).
constexpr std::size_t kMaxReplyText = 512;

bool lf_printableAndBounded(std::string_view text) {
  return text.size() <= kMaxReplyText &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pieceSize = 1 + data[0] % 64;
  std::string_view input = kvt::fuzz::gf_text(data + 1, size - 1);
  std::string reply;
  while (!input.empty() && reply.size() < kvt::kVersionReplyLimit) {
    const std::string_view piece = input.substr(0, std::min(pieceSize, kvt::kVersionReplyLimit - reply.size()));
    input.remove_prefix(piece.size());
    const std::size_t zero = piece.find('\0');
    reply.append(piece.substr(0, zero));
    if (zero != std::string_view::npos || kvt::gf_isCompleteReply(reply)) break;
  }
  const kvt::RtVersionReply read = kvt::gf_readVersionReply(reply);
  if (!lf_printableAndBounded(read.version) || !lf_printableAndBounded(read.problem)) std::abort();
  if (read.understood != read.problem.empty()) std::abort();
  if (!lf_printableAndBounded(kvt::gf_editionText(read))) std::abort();
  return 0;
}
