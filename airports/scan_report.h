#pragma once
// The airport scan's report: text lines from the scenery reader, the stand naming, the links
// and the publisher detection, written to AirportsScanLog.txt at the end of each scan.
//
// Threads: any thread adds lines (the scan's workers, the publisher detection); the lines of
// one worker's airport are added together. The start-up thread takes the report when the scan
// ends. A leaf lock: nothing is called while it is held.
#include <string>
#include <vector>

namespace kvt {

void gf_addScanReportLine(const std::string& text);
void gf_addScanReportLines(const std::vector<std::string>& lines);
// Empties the report and makes room for the next scan's lines.
void gf_startScanReport(std::size_t room);
// The report's lines; the report is empty afterwards.
std::vector<std::string> gf_takeScanReport();

}  // namespace kvt
