/*
 * Generates reference data as XML text whose type, airline and registration codes are scrambled,
 * for use as test input. Plain codes are made from running numbers or taken from small tables,
 * pass through one of the three scramble functions and go straight into the output stream.
 * Hand-written text can be treated the same way by marking the codes to scramble. The large
 * database depends on its shape and seed, while the livery list uses no random numbers at all.
 */
#include "tools/dbasegen/dbase_writer.h"

#include <fmt/format.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "refdata/scramble.h"

namespace kvt::dbasegen {

namespace {

// Moves each character along the alphabet by keyBase plus keyStep times its position, wrapping at
// the end. With base 3 and step 2, the character at position 2 would move 7 places. Characters
// outside the alphabet stay as they are but still count as a position.
std::string lf_shift(std::string_view plain, int keyBase, int keyStep) {
  std::string out(plain);
  const int n = static_cast<int>(kScrambleAlphabet.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto idx = kScrambleAlphabet.find(out[i]);
    if (idx == std::string_view::npos) continue;
    out[i] = kScrambleAlphabet[(static_cast<int>(idx) + keyBase + keyStep * static_cast<int>(i)) % n];
  }
  return out;
}

// Splits value into mixed-radix digits: the first character takes the remainder by first.size(),
// the rest is written in the alphabet's base with the last character lowest. With 12 first
// letters, value 13 gives the second letter, and the last character is the alphabet's second.
// Codes repeat once value reaches first.size() times the alphabet's size to the power of length -
// 1.
std::string lf_code(std::size_t value, std::size_t length, std::string_view first) {
  // A code of the alphabet, unique per value, whose first character is from first.
  std::string code(length, '0');
  code[0] = first[value % first.size()];
  value /= first.size();
  for (std::size_t i = length; i-- > 1;) {
    code[i] = kScrambleAlphabet[value % kScrambleAlphabet.size()];
    value /= kScrambleAlphabet.size();
  }
  return code;
}

}  // namespace

std::string scrambleType(std::string_view plain) { return lf_shift(plain, kTypeKeyBase, kTypeKeyStep); }

std::string scrambleRegCode(std::string_view plain) { return lf_shift(plain, kRegKeyBase, kRegKeyStep); }

// Combines each character with a key that grows by one per position, using exclusive or, and
// writes the result as upper-case hex digits, so the output is longer than the code. Throws unless
// the code has exactly three characters.
std::string scrambleAirline(std::string_view plain) {
  if (plain.size() != 3) throw std::invalid_argument("airline codes have three characters");
  std::string out;
  for (std::size_t i = 0; i < 3; ++i) {
    out += fmt::format("{:02X}", static_cast<unsigned>(static_cast<unsigned char>(plain[i])) ^ (kAirlineKeyBase + i));
  }
  return out;
}

// Replaces SCR(x) by the scrambled type, SCR6(x) by the airline and SCRR(x) by the registration,
// and copies all other text. In "SCR6(KLM)" the bracket is at 4 and its partner at 8, so "KLM" is
// scrambled and the search goes on at 9.
std::string expandScrambleMarks(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto mark = text.find("SCR", pos);
    if (mark == std::string_view::npos) break;
    out.append(text.substr(pos, mark - pos));
    std::size_t open = mark + 3;
    std::string_view kind;
    // Skipping the kind letter leaves open on the bracket, as it already is for a plain SCR(.
    if (text.substr(open).starts_with("6(")) kind = "6", open += 1;
    else if (text.substr(open).starts_with("R(")) kind = "R", open += 1;
    // SCR without a bracket is ordinary text; it is copied and the search resumes behind it, or
    // the same mark would be found again.
    if (open >= text.size() || text[open] != '(') {
      out.append("SCR");
      pos = mark + 3;
      continue;
    }
    // The first closing bracket ends the code, so a code cannot contain one.
    const auto close = text.find(')', open);
    const std::string_view plain = text.substr(open + 1, close - open - 1);
    out += kind == "6" ? scrambleAirline(plain) : kind == "R" ? scrambleRegCode(plain) : scrambleType(plain);
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

// Needs at least one type and one airline, because the random picks range up to the count minus
// one. The generator is shared by wingspans and records, so changing the number or order of draws
// changes everything drawn afterwards.
void writeLargeDbase(const std::filesystem::path& path, const LargeDbaseShape& shape) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937 rng(shape.seed);
  auto type = [&](std::size_t i) { return lf_code(i, 4, "ABCDEFGHJKLM"); };
  auto airline = [&](std::size_t i) { return lf_code(i, 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"); };
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<aircrafts>";
  for (std::size_t i = 0; i < shape.types; ++i) {
    // Starts a new element every 500 types: number 0 opens the first, number 500 closes it and
    // opens the second. The last one stays open for the real types below.
    out << (i % 500 == 0 ? (i == 0 ? "<aircraft types=\"" : "\"/><aircraft types=\"") : ",") << scrambleType(type(i));
  }
  // Common airliner types beside the made-up ones, so traffic of real types (the RealTraffic test
  // peer's) is known: large and heavy, with their wingspans.
  struct RealType {
    const char* type;
    // Index into the sections table below, so the two must be kept in step.
    std::size_t section;  // 1 heavy, 2 large
    double metres;
  };
  const RealType realTypes[] = {{"A319", 2, 34.1}, {"A320", 2, 34.1}, {"A321", 2, 34.1}, {"B737", 2, 34.3},
                                {"B738", 2, 35.8}, {"E190", 2, 28.7}, {"CRJ9", 2, 24.9}, {"A333", 1, 60.3},
                                {"A359", 1, 64.8}, {"B789", 1, 60.1}, {"B77W", 1, 64.8}};
  for (const RealType& r : realTypes) out << "," << scrambleType(r.type);
  out << "\"/></aircrafts>\n";
  const char* sections[][2] = {{"high_performance", "hpf"}, {"heavy", "hvy"},      {"large", "lar"},
                               {"buzjet", "bzj"},           {"rotorcraft", "rot"}, {"cargo_types", "cargo_type"}};
  for (std::size_t s = 0; s < std::size(sections); ++s) {
    out << "<" << sections[s][0] << "><" << sections[s][1] << " types=\"";
    // Section s takes the types s, s + 40, s + 80 and so on. With six sections no made-up type
    // lands in two, and 34 of every 40 land in none.
    for (std::size_t i = s; i < shape.types; i += 40) out << (i == s ? "" : ",") << scrambleType(type(i));
    // The leading comma relies on a made-up type in front, which the large section has from three
    // types on.
    for (const RealType& r : realTypes)
      if (r.section == s) out << "," << scrambleType(r.type);
    out << "\"/></" << sections[s][0] << ">\n";
  }
  out << "<similar_types>";
  // Groups of three neighbours, at most 400. Ten types give the groups starting at 0, 3 and 6, and
  // type 9 stays without one.
  for (std::size_t i = 0; i + 3 < shape.types && i < 400 * 3; i += 3) {
    out << "<similar types=\"" << scrambleType(type(i)) << "," << scrambleType(type(i + 1)) << ","
        << scrambleType(type(i + 2)) << "\"/>";
  }
  out << "</similar_types>\n<ICAO_airlines><ICAO codes=\"";
  for (std::size_t i = 0; i < shape.airlines; ++i) out << (i ? "," : "") << scrambleAirline(airline(i));
  // The first airline doubles as the only cargo operator.
  out << "\"/></ICAO_airlines>\n<cargo_operators><ICAO codes=\"" << scrambleAirline(airline(0))
      << "\"/></cargo_operators>\n<publishers>";
  for (std::size_t i = 0; i < shape.publishers; ++i) out << fmt::format("<pub names=\"Pub{0},pub{0}sim\"/>", i);
  out << "</publishers>\n<wingspans>";
  std::uniform_real_distribution<double> span(8.0, 80.0);
  for (std::size_t i = 0; i < shape.types; ++i) {
    out << fmt::format("<wingspan type=\"{}\" meters=\"{:.1f}\"/>", scrambleType(type(i)), span(rng));
  }
  for (const RealType& r : realTypes)
    out << fmt::format("<wingspan type=\"{}\" meters=\"{:.1f}\"/>", scrambleType(r.type), r.metres);
  out << "</wingspans>\n<simaddons20><simaddon20 arpts=\"EGLL,KJFK,EHAM\"/></simaddons20>\n<thirdparties20>";
  for (std::size_t i = 0; i < shape.publishers; ++i)
    out << fmt::format("<thirdpartie20 pub=\"Pub{}\" arpts=\"EGLL12\"/>", i);
  out << "</thirdparties20>\n<thirdparties24/>\n<dbase>";
  std::uniform_int_distribution<std::size_t> pickType(0, shape.types - 1);
  std::uniform_int_distribution<std::size_t> pickAirline(0, shape.airlines - 1);
  for (std::size_t i = 0; i < shape.records; ++i) {
    // Built from the record's number, not drawn, so registrations do not collide; airline and type
    // are random and may repeat.
    const std::string reg = lf_code(i, 6, "BCDFGHIJ");
    out << "<db reg=\"" << scrambleRegCode(reg) << "\" airl=\"" << scrambleAirline(airline(pickAirline(rng)))
        << "\" type=\"" << scrambleType(type(pickType(rng))) << "\" opr=\"\" cargo=\"" << (i % 10 == 0 ? "1" : "0")
        << "\"/>\n";
  }
  out << "</dbase>\n";
  // One check at the end is enough for the writes above, since a stream that has failed stays
  // failed.
  if (!out) throw std::runtime_error("writing " + path.string() + " failed");
}

void writeAigRegcodes(const std::filesystem::path& path, std::size_t liveries) {
  // One in this many liveries is used only for the registrations that name it.
  constexpr std::size_t kSpecialEvery = 7;
  // Registrations listed per livery.
  constexpr std::size_t kRegistrationsPerLivery = 3;
  struct Fleet {
    const char* airline;
    const char* type;
    const char* prefix;  // the registrations' nationality mark and first letter
  };
  const Fleet fleets[] = {{"KLM", "B738", "PH-B"}, {"DLH", "A320", "D-AI"}, {"BAW", "A319", "G-EU"},
                          {"AFR", "A321", "F-GT"}, {"EZY", "A320", "G-EZ"}, {"KLM", "E190", "PH-EZ"}};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<AIG-regcodes>\n";
  for (std::size_t i = 0; i < liveries; ++i) {
    // Liveries go round the fleets in turn, so numbers 0 and 6 share an airline, type and prefix.
    const Fleet& fleet = fleets[i % std::size(fleets)];
    std::string regs;
    for (std::size_t r = 0; r < kRegistrationsPerLivery; ++r) {
      // Numbers registrations through the whole file: livery 0 gets 0 to 2, ending in AA, AB and
      // AC, and livery 9 starts at 27 with BB. The two letters start again at AA after 676.
      const std::size_t n = i * kRegistrationsPerLivery + r;
      const std::string reg =
          fmt::format("{}{}{}", fleet.prefix, static_cast<char>('A' + n / 26 % 26), static_cast<char>('A' + n % 26));
      if (r > 0) regs += ',';
      regs += scrambleRegCode(reg);
    }
    // The number in the title keeps titles of one fleet apart. Titles 7, 14, 21 and so on are
    // special, and as there are six fleets, each special livery falls to the next fleet in the
    // table.
    out << fmt::format("\t<livery title=\"AIG {} {} {}\" reg=\"{}\"{}/>\n", fleet.airline, fleet.type, i + 1, regs,
                       i % kSpecialEvery == kSpecialEvery - 1 ? " special=\"true\"" : "");
  }
  out << "</AIG-regcodes>\n";
  if (!out) throw std::runtime_error("writing " + path.string() + " failed");
}

}  // namespace kvt::dbasegen
