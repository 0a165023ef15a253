// The reader indicators against what arrives, one main-loop second per call: the RealTraffic box is
// green only while traffic comes, and turns yellow soon after it stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/rt_reader_activity.h"
#include "links/rt_readers.h"
#include "links/rt_state.h"

namespace kvt {
namespace {

struct Second {
  int trafficDatagrams;  // arriving during this second
  int weatherDatagrams;
  int trafficState;  // shown after the second
  int weatherState;
};

struct ActivityCase {
  const char* name;
  int trafficAtStart;
  int weatherAtStart;
  std::vector<Second> seconds;
};

class ReaderActivity : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rtLinkUp = true;
    // A second with a datagram each, seen while neither reader shows anything: the count of
    // silent seconds starts at 0.
    g_trafficState = kReaderNotRunning;
    g_weatherState = kReaderNotRunning;
    g_trafficReader.datagramCount = 0;
    g_weatherReader.datagramCount = 0;
    gf_followReaderActivity();
    g_trafficReader.datagramCount = 1;
    g_weatherReader.datagramCount = 1;
    gf_followReaderActivity();
  }
  void TearDown() override {
    g_rtLinkUp = false;
    g_trafficState = kReaderNotRunning;
    g_weatherState = kReaderNotRunning;
  }
};

std::vector<Second> lf_quiet(int count, int trafficState, int weatherState) {
  return std::vector<Second>(static_cast<std::size_t>(count), Second{0, 0, trafficState, weatherState});
}

TEST_F(ReaderActivity, IndicatorsFollowWhatArrives) {
  std::vector<Second> stops = {{3, 0, kReaderReceiving, kReaderNoData}};
  for (const Second& s : lf_quiet(kTrafficSilenceSeconds - 1, kReaderReceiving, kReaderNoData)) stops.push_back(s);
  stops.push_back({0, 0, kReaderNoData, kReaderNoData});     // silent long enough: no data
  stops.push_back({1, 0, kReaderReceiving, kReaderNoData});  // and back at the next datagram

  std::vector<Second> sparse;
  for (int i = 0; i < 3; ++i) {
    for (const Second& s : lf_quiet(kTrafficSilenceSeconds - 1, kReaderReceiving, kReaderReceiving))
      sparse.push_back(s);
    sparse.push_back({1, 0, kReaderReceiving, kReaderReceiving});
  }

  const std::vector<ActivityCase> cases = {
      // Readers bound, nothing sent: no green at all.
      {"nothing arrives", kReaderNoData, kReaderNoData,
       lf_quiet(kTrafficSilenceSeconds + 5, kReaderNoData, kReaderNoData)},
      {"traffic comes and stops", kReaderNoData, kReaderNoData, stops},
      // Traffic a little more often than the silence: stays green; weather stays as it was shown.
      {"sparse traffic", kReaderReceiving, kReaderReceiving, sparse},
      {"weather arrives",
       kReaderNoData,
       kReaderNoData,
       {{0, 1, kReaderNoData, kReaderReceiving}, {0, 0, kReaderNoData, kReaderReceiving}}},
      // A reader that is not running is left alone.
      {"not running", kReaderNotRunning, kReaderNotRunning, {{2, 2, kReaderNotRunning, kReaderNotRunning}}},
  };
  for (const ActivityCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    g_trafficState = c.trafficAtStart;
    g_weatherState = c.weatherAtStart;
    int second = 0;
    for (const Second& s : c.seconds) {
      SCOPED_TRACE("second " + std::to_string(++second));
      g_trafficReader.datagramCount += s.trafficDatagrams;
      g_weatherReader.datagramCount += s.weatherDatagrams;
      gf_followReaderActivity();
      ASSERT_EQ(g_trafficState, s.trafficState);
      ASSERT_EQ(g_weatherState, s.weatherState);
    }
  }
}

TEST_F(ReaderActivity, NothingChangesWhileTheLinkIsDown) {
  g_rtLinkUp = false;
  g_trafficState = kReaderReceiving;
  for (int i = 0; i < kTrafficSilenceSeconds + 1; ++i) gf_followReaderActivity();
  EXPECT_EQ(g_trafficState, kReaderReceiving);  // the box is red anyway
  g_trafficState = kReaderNoData;
  g_trafficReader.datagramCount += 5;
  gf_followReaderActivity();
  EXPECT_EQ(g_trafficState, kReaderNoData);
}

TEST_F(ReaderActivity, ResetCountIsNoArrival) {
  g_weatherReader.datagramCount = 7;
  gf_followReaderActivity();
  g_weatherState = kReaderNoData;
  g_weatherReader.datagramCount = 0;  // the lost client's reset
  gf_followReaderActivity();
  EXPECT_EQ(g_weatherState, kReaderNoData);
}

}  // namespace
}  // namespace kvt
