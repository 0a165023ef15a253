// Quoting outside text in log lines and counting repeated lines.
#include "core/log_repeats.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/log.h"

namespace kvt {

namespace {

// Every RepeatedLine alive, for the summary step. Built on first use, so module-level lines of any
// library may register during static initialisation.
struct Registry {
  std::mutex mutex;
  std::vector<RepeatedLine*> lines;  // guarded by mutex
};

Registry& lf_registry() {
  static Registry registry;
  return registry;
}

bool lf_printable(char c) { return c >= 0x20 && c <= 0x7e; }

}  // namespace

std::string gf_quoted(std::string_view text, std::size_t maxBytes) {
  const bool cut = text.size() > maxBytes;
  std::string copy(cut ? text.substr(0, maxBytes) : text);
  for (char& c : copy) {
    if (!lf_printable(c)) c = '?';
  }
  if (cut) copy += fmt::format("... ({} bytes)", text.size());
  return copy;
}

std::string gf_shownText(std::string_view text, std::size_t maxBytes) {
  const bool cut = text.size() > maxBytes;
  std::size_t length = cut ? maxBytes : text.size();
  // A UTF-8 sequence is at most four bytes: back off to the start of the one the cut would split.
  if (cut) {
    std::size_t back = 0;
    while (back < 3 && length > back && (static_cast<unsigned char>(text[length - back]) & 0xC0) == 0x80) ++back;
    if ((static_cast<unsigned char>(text[length - back]) & 0xC0) != 0x80) length -= back;
  }
  std::string copy(text.substr(0, length));
  for (char& c : copy) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  if (cut) copy += fmt::format("... ({} bytes)", text.size());
  return copy;
}

RepeatedLine::RepeatedLine(std::string kindText) : kind(std::move(kindText)) {
  Registry& registry = lf_registry();
  const std::lock_guard lock(registry.mutex);
  registry.lines.push_back(this);
}

RepeatedLine::~RepeatedLine() {
  Registry& registry = lf_registry();
  const std::lock_guard lock(registry.mutex);
  std::erase(registry.lines, this);
}

void RepeatedLine::write(std::string_view line, bool marked) {
  {
    const std::lock_guard lock(m_mutex);
    if (m_written) {
      ++m_leftOut;
      return;
    }
    m_written = true;
  }
  if (marked) {
    gf_logMarkedLine(line);
  } else {
    gf_logLine(line);
  }
}

void RepeatedLine::summarize() {
  std::uint64_t count = 0;
  {
    const std::lock_guard lock(m_mutex);
    count = m_leftOut;
    m_leftOut = 0;
    m_written = false;
  }
  if (count > 0) gf_logLine(fmt::format("{} more \"{}\" lines left out", count, kind));
}

std::uint64_t RepeatedLine::leftOut() const {
  const std::lock_guard lock(m_mutex);
  return m_leftOut;
}

void RepeatedLine::reset() {
  const std::lock_guard lock(m_mutex);
  m_written = false;
  m_leftOut = 0;
}

void gf_logRepeatSummaries() {
  Registry& registry = lf_registry();
  const std::lock_guard lock(registry.mutex);
  for (RepeatedLine* line : registry.lines) line->summarize();
}

void gf_resetRepeatedLines() {
  Registry& registry = lf_registry();
  const std::lock_guard lock(registry.mutex);
  for (RepeatedLine* line : registry.lines) line->reset();
}

}  // namespace kvt
