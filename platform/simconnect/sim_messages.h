#pragma once
// Building received messages for the simulated simulator: the fixed part of a message, optionally
// followed by a data block, in an 8-byte aligned buffer with the head filled in.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/simconnect/simconnect.h"

namespace kvt {

template <class Message>
std::vector<std::uint64_t> gf_simMessage(std::uint32_t recvId, const Message& fixed,
                                         std::span<const std::byte> block = {}) {
  std::size_t size = sizeof(Message) + block.size();
  std::vector<std::uint64_t> buffer((size + 7) / 8, 0);
  auto* bytes = reinterpret_cast<std::byte*>(buffer.data());
  std::memcpy(bytes, &fixed, sizeof(Message));
  if (!block.empty()) std::memcpy(bytes + sizeof(Message), block.data(), block.size());
  ScRecv head{static_cast<std::uint32_t>(size), 1, recvId};
  std::memcpy(bytes, &head, sizeof(head));
  return buffer;
}

}  // namespace kvt
