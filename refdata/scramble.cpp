/*
 * Turns scrambled airline, type and registration codes back into plain text, keeping no state
 * between calls. Types and registrations share one position-dependent alphabet shift with
 * different keys, while airline codes are hex pairs undone by an xor. Bad input is thrown for
 * airlines, logged and emptied for types, and passed through for registrations.
 */
#include "refdata/scramble.h"

#include <fmt/format.h>

#include <stdexcept>

#include "core/log.h"

namespace kvt {

namespace {

int lf_alphabetIndex(char c) {
  const auto pos = kScrambleAlphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

std::string lf_unshift(std::string_view stored, int keyBase, int keyStep) {
  std::string plain(stored);
  const int n = static_cast<int>(kScrambleAlphabet.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const int idx = lf_alphabetIndex(plain[i]);
    if (idx < 0) continue;
    // The key follows the place in the text, so a skipped character still uses up its step. Adding
    // n keeps the difference from going negative: a stored '3' as first type character gives (3 -
    // 7 + 36) % 36 = 32, which is 'W'.
    const int key = (keyBase + keyStep * static_cast<int>(i)) % n;
    plain[i] = kScrambleAlphabet[static_cast<std::size_t>((idx - key + n) % n)];
  }
  return plain;
}

int lf_hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string gf_decryptAirline(std::string_view stored) {
  if (stored.empty()) return {};
  if (stored.size() == 3) {
    gf_logMarkedLine(fmt::format("Unencrypted airline {} in decrypt airl?", stored));
    return std::string(stored);
  }
  const auto fail = [&] { return std::runtime_error(fmt::format("decrypt airl \"{}\" error", stored)); };
  if (stored.size() != 6) throw fail();
  std::string plain(3, ' ');
  for (std::size_t i = 0; i < 3; ++i) {
    const int hi = lf_hexValue(stored[2 * i]);
    const int lo = lf_hexValue(stored[2 * i + 1]);
    if (hi < 0 || lo < 0) throw fail();
    // "1B191F" gives 0x1B ^ 0x5A, 0x19 ^ 0x5B and 0x1F ^ 0x5C, so "ABC".
    plain[i] = static_cast<char>(static_cast<unsigned>(hi * 16 + lo) ^ (kAirlineKeyBase + i));
  }
  return plain;
}

std::string gf_decryptType(std::string_view stored) {
  if (stored.empty()) return {};
  if (stored.size() < 2 || stored.size() > 4) {
    gf_logMarkedLine(fmt::format("stored type \"{}\" has no valid length, skipped", stored));
    return {};
  }
  return lf_unshift(stored, kTypeKeyBase, kTypeKeyStep);
}

std::string gf_decryptRegCode(std::string_view stored) { return lf_unshift(stored, kRegKeyBase, kRegKeyStep); }

}  // namespace kvt
