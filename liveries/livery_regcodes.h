#pragma once
// Registration codes of the liveries: the codes the installed liveries carry, the AIG registration
// data of the download server and the user's own files in input/my_regcodes, entered in this order
// into g_regcodeMap (a later source replaces an earlier one). The same sources mark special liveries
// and, read at the start of a scan, the titles that must never be used.
//
// Thread ownership: everything here runs on the start-up thread (the codes during the index build,
// the don't-use titles before the scan's workers start).
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/paths.h"
#include "liveries/livery_library.h"

namespace kvt {

inline const Path g_myRegcodesFolder = g_inputFolder / "my_regcodes";
// Where the downloaded AIG registration data is unpacked; exists only while it is read.
inline const Path g_aigTempFile = g_inputFolder / "temp.xml";
inline const Path g_inlineRegcodesFile = g_outputErrorsFolder / "InlineRegcodes.txt";
inline const Path g_offlineRegcodesFile = g_outputInfoFolder / "OfflineRegcodes.txt";

// Registration codes are 1 to 12 characters long.
inline constexpr std::size_t kMaxRegcodeLength = 12;
// A one-field line of a user file is a don't-use title only when it is longer than this.
inline constexpr std::size_t kMaxIgnoredTitleLength = 8;

// Lines of OfflineRegcodes.txt, emptied at the start of lf_processRegcodes.
extern std::vector<std::string> g_offlineRegcodeLines;

struct RegcodeCounters {
  int added = 0;
  int replaced = 0;
  int special = 0;
};

// Fetches the AIG registration data into the target file; true when the file is there. The app's
// wiring sets the download (gf_downloadAigRegcodes); until then there is no source and every fetch
// fails, so tests and tools never reach the network by accident.
using AigRegcodesFetch = std::function<bool(const std::filesystem::path& target)>;
void gf_setAigRegcodesFetch(AigRegcodesFetch fetch);
bool gf_fetchAigRegcodes(const std::filesystem::path& target);

// The liveries' own codes, in list order; a code another livery holds already is cleared in the list.
void lf_checkInlineRegcodes(std::list<LiveryData>& liveries);
// The downloaded AIG data and the user's files, then OfflineRegcodes.txt.
void lf_processRegcodes();
void lf_readAigRegcodes(const std::filesystem::path& path);
void addRegcode(const std::string& code, std::string_view title, bool special, RegcodeCounters& counters);
void lf_readOfflineRegcodeFiles();
void processRegcodeLine(const std::string& line, const std::filesystem::path& file, RegcodeCounters& counters);
void addOfflineRegcode(const std::string& code, std::string_view title, bool special, bool singleCode,
                       RegcodeCounters& counters, const std::filesystem::path& file);

// The titles never to be used: the scan calls gf_readDontUseTitles before it walks the livery
// folders (download, AIG reader, temporary file removed, then the user's files when there are any).
void gf_readDontUseTitles();
void lf_readAigDontUseTitles(const std::filesystem::path& path);
void lf_readDontUseTitleFiles();
void processDontUseLine(const std::string& line, const std::filesystem::path& file,
                        std::unordered_set<std::string>& fileTitles, int& count);

// The user's registration files: regular files directly in the folder whose extension is ".txt" in
// any case, in the folder's listing order.
std::vector<std::filesystem::path> gf_userRegcodeFiles();
// All lines of a user file in any encoding the text reader knows (byte-order mark dropped, UTF-16
// converted); nothing when it cannot be read.
std::vector<std::string> gf_readUserRegcodeFile(const std::filesystem::path& file);

}  // namespace kvt
