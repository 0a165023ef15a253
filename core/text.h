#pragma once
// Splitting, trimming and comparing texts; short number and error texts.
#include <string>
#include <string_view>
#include <vector>

namespace kvt {

// Without blank, tab, line feed and carriage return at both ends.
std::string gf_trim(std::string_view text);
// Splits at ',' and trims each part. A trailing ',' adds no part, a leading one gives an
// empty first part, the empty text gives no parts; empty parts between commas stay.
std::vector<std::string> gf_splitCsv(std::string_view text);
// The same at ';'.
std::vector<std::string> gf_splitSemicolon(std::string_view text);
// When the text holds a blank, tab, line feed or carriage return: split with gf_splitCsv and
// joined again with ","; otherwise unchanged.
void gf_normalizeCommaList(std::string& text);
// The text between the first two '"'; the whole text without any; "" with only one.
std::string gf_betweenQuotes(std::string_view text);
// The part before the first ':' (the whole text without one). second becomes the rest when
// it holds no further ':', else "" (also without any ':').
std::string gf_splitAtColon(std::string_view text, std::string& second);
// text equals other with other's ASCII letters upper-cased.
bool gf_equalsUpper(std::string_view text, std::string_view other);
// other equals text followed by "*".
bool gf_equalsWithStar(std::string_view text, std::string_view other);

// "{:.0f}" for whole numbers, else "{:.1F}" (INF, NAN in upper case).
std::string gf_formatNumber(float number);
// "{code} " followed by the Winsock error's English text ("Unknown errror code" for others).
std::string gf_socketErrorText(int code);

}  // namespace kvt
