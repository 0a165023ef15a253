/*
 * Wraps the standard conversions so that failures carry fixed texts, whatever wording the standard
 * library uses, while the exception types stay the same.
 */
#include "refdata/number_text.h"

#include <stdexcept>

namespace kvt {

namespace {

template <class Convert>
auto lf_convert(const std::string& text, const char* name, Convert convert) {
  try {
    return convert(text);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument(std::string("invalid ") + name + " argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range(std::string(name) + " argument out of range");
  }
}

}  // namespace

double gf_stod(const std::string& text) {
  return lf_convert(text, "stod", [](const std::string& t) { return std::stod(t); });
}

float gf_stof(const std::string& text) {
  return lf_convert(text, "stof", [](const std::string& t) { return std::stof(t); });
}

int gf_stoi(const std::string& text) {
  // "12A" gives 12, an empty text throws "invalid stoi argument", and 99999999999 throws "stoi
  // argument out of range".
  return lf_convert(text, "stoi", [](const std::string& t) { return std::stoi(t); });
}

}  // namespace kvt
