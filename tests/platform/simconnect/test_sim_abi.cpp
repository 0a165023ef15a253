// The translation between the program's simulator interface and the simulator library's own
// numbering and object data layout, which the Windows binding and the simulated simulator's
// library both go through.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/simconnect/sim_abi.h"

namespace kvt {
namespace {

using namespace simabi;

TEST(SimAbi, DataTypesAndPeriodsMapToTheLibrarysNumbersAndBack) {
  struct TypeCase {
    ScDataType ours;
    Dword library;
  };
  // Each pair is checked in both directions, so a number changed on one side only is caught.
  for (const TypeCase& c : {TypeCase{ScDataType::Float64, 4}, TypeCase{ScDataType::Int64, 2},
                            TypeCase{ScDataType::String32, 6}, TypeCase{ScDataType::StringV, 11}}) {
    EXPECT_EQ(gf_toLibraryType(c.ours), c.library);
    EXPECT_EQ(gf_fromLibraryType(c.library), c.ours);
  }
  // Library types the program never defines (INT32, FLOAT32, STRING8 ...) match none of its types.
  for (Dword unknown : {0u, 1u, 3u, 5u, 7u, 12u, 99u}) {
    // The test asks only that the result equals none of the four types; which value stands for
    // unknown is left open.
    const ScDataType t = gf_fromLibraryType(unknown);
    EXPECT_TRUE(t != ScDataType::Float64 && t != ScDataType::Int64 && t != ScDataType::String32 &&
                t != ScDataType::StringV)
        << unknown;
  }
  struct PeriodCase {
    ScPeriod ours;
    Dword library;
  };
  // The numbers are not consecutive: Second is 4, so a plain cast of a running count would not do.
  for (const PeriodCase& c :
       {PeriodCase{ScPeriod::Never, 0}, PeriodCase{ScPeriod::Once, 1}, PeriodCase{ScPeriod::Second, 4}}) {
    EXPECT_EQ(gf_toLibraryPeriod(c.ours), c.library);
    EXPECT_EQ(gf_fromLibraryPeriod(c.library), c.ours);
  }
}

// An object data message as the library sends it: the head, seven numbers, then the data.
std::vector<std::byte> lf_libraryMessage(std::uint32_t id, const std::vector<double>& values) {
  std::vector<std::byte> m(kLibraryObjectDataHead + values.size() * sizeof(double));
  // Ten 4-byte words: size, version and id of the common head, then request 7, object 100,
  // definition 3, flags, entry number, entry total and the count of values. The size covers head
  // and data, so three doubles add 24 bytes.
  const Dword head[10] = {static_cast<Dword>(m.size()), 1, id, 7, 100, 3, 0, 1, 1, static_cast<Dword>(values.size())};
  std::memcpy(m.data(), head, sizeof head);
  std::memcpy(m.data() + kLibraryObjectDataHead, values.data(), values.size() * sizeof(double));
  return m;
}

TEST(SimAbi, ObjectDataGetsTheProgramsLayoutAndBackUnchanged) {
  // Both kinds of object data message share this layout and must be translated alike.
  for (std::uint32_t id : {ScRecvId::SimObjectData, ScRecvId::SimObjectDataByType}) {
    const std::vector<double> values = {52.3086, 4.7639, -11.0};
    const std::vector<std::byte> library = lf_libraryMessage(id, values);
    std::vector<std::byte> program;
    ASSERT_TRUE(gf_toProgramLayout(reinterpret_cast<const ScRecv*>(library.data()),
                                   static_cast<std::uint32_t>(library.size()), program));
    const auto* msg = reinterpret_cast<const ScRecvSimObjectData*>(program.data());
    // The size field has to describe the new buffer, not the library message it was made from.
    EXPECT_EQ(msg->head.size, program.size());
    EXPECT_EQ(msg->head.id, id);
    EXPECT_EQ(msg->requestId, 7u);
    EXPECT_EQ(msg->objectId, 100u);
    EXPECT_EQ(msg->defineId, 3u);
    EXPECT_EQ(msg->defineCount, 3u);
    ASSERT_EQ(gf_scDataSize(msg, program.size()), values.size() * sizeof(double));
    std::vector<double> read(values.size());
    // Copied instead of read through a cast pointer, so the doubles need no particular alignment
    // in the byte buffer.
    std::memcpy(read.data(), gf_scDataBlock(msg), gf_scDataSize(msg, program.size()));
    EXPECT_EQ(read, values);

    std::vector<std::byte> back;
    ASSERT_TRUE(gf_toLibraryLayout(&msg->head, msg->head.size, back));
    // Comparing all bytes also covers the fields not checked above, such as the flags and the
    // entry numbers, and the restored size field.
    EXPECT_EQ(back, library);
  }
}

TEST(SimAbi, OtherMessagesAndShortOnesAreLeftAsTheyAre) {
  std::vector<std::byte> out;
  ScRecvEvent event{};
  event.head = ScRecv{sizeof event, 1, ScRecvId::Event};
  // Messages without object data return false in both directions, which tells the caller to go on
  // using the original.
  EXPECT_FALSE(gf_toProgramLayout(&event.head, sizeof event, out));
  EXPECT_FALSE(gf_toLibraryLayout(&event.head, sizeof event, out));
  // An object data message cut short before its data block has no layout to change.
  const std::vector<std::byte> full = lf_libraryMessage(ScRecvId::SimObjectData, {1.0});
  // The buffer is complete and only the stated size is 4 bytes too small, so the size alone must
  // lead to the refusal.
  EXPECT_FALSE(gf_toProgramLayout(reinterpret_cast<const ScRecv*>(full.data()),
                                  static_cast<std::uint32_t>(kLibraryObjectDataHead - 4), out));
  // The limit is the program's own head size here, since this direction expects the program's
  // layout.
  EXPECT_FALSE(gf_toLibraryLayout(reinterpret_cast<const ScRecv*>(full.data()),
                                  static_cast<std::uint32_t>(sizeof(ScRecvSimObjectData) - 4), out));
}

TEST(SimAbi, TheDataBlockIsBoundedByTheDeliveredSizeNotTheSizeField) {
  constexpr std::size_t kHead = sizeof(ScRecvSimObjectData);
  struct Case {
    const char* what;
    std::uint32_t sizeField;
    std::size_t delivered;
    std::size_t block;
  };
  // The block is the smaller of the two sizes minus the head, and never below zero. A field of
  // head + 8 with head + 16 delivered gives 8; a field of 4 gives 0, where a plain unsigned
  // subtraction would wrap to a huge size.
  const Case cases[] = {
      {"both agree", kHead + 16, kHead + 16, 16},
      {"the field claims more than was delivered", 4096, kHead + 16, 16},
      {"the field claims less", kHead + 8, kHead + 16, 8},
      {"only the head delivered", 4096, kHead, 0},
      {"the field claims less than the head", 4, kHead + 16, 0},
  };
  for (const Case& c : cases) {
    // Only the head exists in memory; the function works from the two sizes and needs no data
    // behind it.
    ScRecvSimObjectData msg{};
    msg.head.size = c.sizeField;
    EXPECT_EQ(gf_scDataSize(&msg, c.delivered), c.block) << c.what;
  }
}

}  // namespace
}  // namespace kvt
