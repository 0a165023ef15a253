#pragma once
// The aircraft category of an ICAO type, as the reference data base's type sets give it.
#include <cstdint>

namespace kvt {

using ModelCategory = std::int32_t;

inline constexpr ModelCategory kCategoryOther = 0;  // light aircraft and every type in no set
inline constexpr ModelCategory kCategoryBuzjet = 1;
inline constexpr ModelCategory kCategoryLarge = 2;
inline constexpr ModelCategory kCategoryHeavy = 3;
inline constexpr ModelCategory kCategoryHighPerformance = 4;
inline constexpr ModelCategory kCategoryRotorcraft = 5;
inline constexpr int kCategoryCount = 6;

}  // namespace kvt
