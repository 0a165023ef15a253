#pragma once
// Codes in the downloaded data base are stored scrambled; these routines give the plain codes back.
// The matching forward direction lives with the tools that write data base files.
#include <string>
#include <string_view>

namespace kvt {

// Six stored characters give a three-character ICAO airline code; three are kept as they stand (with a
// warning in the log); empty stays empty. Any other length, or stored characters that are no scramble
// digits, throw std::runtime_error "decrypt airl \"<code>\" error".
std::string gf_decryptAirline(std::string_view stored);

// Stored types of two to four characters give a type of the same length; empty stays empty. Any other
// length gives an empty type and a warning, so it can never become a valid model.
std::string gf_decryptType(std::string_view stored);

// Registrations keep their length; characters outside the scramble alphabet stay as they are.
std::string gf_decryptRegCode(std::string_view stored);

// The scramble alphabet and keys, shared with the forward direction of the tools.
inline constexpr std::string_view kScrambleAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr int kTypeKeyBase = 7;             // shift of the first type character
inline constexpr int kTypeKeyStep = 3;             // added per further type character
inline constexpr int kRegKeyBase = 11;             // shift of the first registration character
inline constexpr int kRegKeyStep = 5;              // added per further registration character
inline constexpr unsigned kAirlineKeyBase = 0x5A;  // xor of the first airline character, +1 per character

}  // namespace kvt
