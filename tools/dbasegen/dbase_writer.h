#pragma once
// Writing data base files as the download server serves them: the forward scramble of the codes and a
// generator of a data base of realistic size.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvt::dbasegen {

std::string scrambleType(std::string_view plain);
std::string scrambleRegCode(std::string_view plain);
std::string scrambleAirline(std::string_view plain);  // three characters give six

// Replaces every SCR(type), SCR6(airline) and SCRR(registration) in the text by the scrambled code, so a
// fixture can be written with plain codes.
std::string expandScrambleMarks(std::string_view text);

struct LargeDbaseShape {
  std::size_t records = 500000;  // registration records, as many as the real data base holds
  std::size_t types = 10000;
  std::size_t airlines = 6000;
  std::size_t publishers = 640;
  unsigned seed = 7;
};

// Writes a complete data base with the given shape; the content is synthetic but well-formed.
void writeLargeDbase(const std::filesystem::path& path, const LargeDbaseShape& shape);

// Writes an AIG registration file as the download server serves it (AIG-regcodes.xml): liveries
// entries, each a livery title with scrambled registrations, every seventh marked special. The
// titles are those of no installed livery, so a start reads the file and enters nothing.
void writeAigRegcodes(const std::filesystem::path& path, std::size_t liveries);

}  // namespace kvt::dbasegen
