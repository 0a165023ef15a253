// The names of a durable replace's temporary files, and the removal of those an interrupted save
// left behind; built on every system (the system's process ids come from durable_files*.cpp).
#include "platform/system/temporary_names.h"

#include <atomic>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/system/durable_files.h"

namespace kvt {

namespace {

constexpr std::string_view kTemporaryMark = ".kvt-tmp.";
// Earlier versions named a temporary "<target>.<thread hash below 100000>-<counter>.tmp".
constexpr std::string_view kOldTemporaryEnd = ".tmp";
constexpr std::size_t kOldHashDigits = 5;
// Ten digits hold every process id of either system; more would overflow the conversion.
constexpr std::size_t kProcessIdDigits = 10;

std::atomic<std::uint64_t> g_temporaryCounter{0};  // makes temporary names unique within the process

bool lf_allDigits(std::string_view text, std::size_t maxDigits = std::string_view::npos) {
  if (text.empty() || text.size() > maxDigits) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process id of a current-style temporary name's rest ("<pid>.<number>"), or 0 when it is none.
std::uint64_t lf_processOf(std::string_view rest) {
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view pid = rest.substr(0, dot);
  if (!lf_allDigits(pid, kProcessIdDigits) || !lf_allDigits(rest.substr(dot + 1))) return 0;
  const std::uint64_t value = std::stoull(std::string(pid));
  return value <= g_largestProcessId ? value : 0;
}

bool lf_isOldTemporaryRest(std::string_view rest) {
  if (!rest.ends_with(kOldTemporaryEnd)) return false;
  rest.remove_suffix(kOldTemporaryEnd.size());
  const std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && lf_allDigits(rest.substr(0, dash), kOldHashDigits) &&
         lf_allDigits(rest.substr(dash + 1));
}

// A file name as UTF-8, whatever the system's own form: the names compared are the target's plus ASCII.
std::string lf_nameText(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

std::filesystem::path gf_temporaryPathFor(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += std::string(kTemporaryMark) + std::to_string(gf_currentProcessId()) + "." +
               std::to_string(g_temporaryCounter.fetch_add(1));
  return temporary;
}

bool gf_isTemporaryNameOf(const std::string& name, const std::string& targetName) {
  if (targetName.empty() || !std::string_view(name).starts_with(targetName)) return false;
  const std::string_view rest = std::string_view(name).substr(targetName.size());
  if (rest.starts_with(kTemporaryMark)) return lf_processOf(rest.substr(kTemporaryMark.size())) != 0;
  return rest.starts_with(".") && lf_isOldTemporaryRest(rest.substr(1));
}

void gf_removeStaleTemporaries(const std::filesystem::path& target) {
  const std::string targetName = lf_nameText(target);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::uint64_t self = gf_currentProcessId();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = lf_nameText(it->path());
    if (!gf_isTemporaryNameOf(name, targetName)) continue;
    const std::string_view rest = std::string_view(name).substr(targetName.size());
    if (rest.starts_with(kTemporaryMark)) {
      const std::uint64_t owner = lf_processOf(rest.substr(kTemporaryMark.size()));
      if (owner == self || gf_processRunning(owner)) continue;  // a save that may still be running
    }
    std::error_code removeError;
    if (it->is_regular_file(removeError)) std::filesystem::remove(it->path(), removeError);
  }
}

void gf_removeStaleTemporariesIn(const std::filesystem::path& folder) {
  std::set<std::string> targets;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = lf_nameText(it->path());
    const std::size_t mark = name.find(kTemporaryMark);
    if (mark != std::string::npos && mark > 0) targets.insert(name.substr(0, mark));
  }
  for (const std::string& target : targets)
    gf_removeStaleTemporaries(folder / std::u8string(target.begin(), target.end()));
}

}  // namespace kvt
