#pragma once
// Text-to-number conversions with the failure texts the program's messages quote: "invalid stod
// argument", "stod argument out of range" (and the same for stof and stoi). Leading white space is
// skipped and text after the number is ignored, as with the standard conversions.
#include <string>

namespace kvt {

double gf_stod(const std::string& text);  // throws std::invalid_argument / std::out_of_range
float gf_stof(const std::string& text);
int gf_stoi(const std::string& text);

}  // namespace kvt
