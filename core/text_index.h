#pragma once
// An open-addressing index from texts to small values, for the look-ups that run per flight: one
// flat array of slots, each holding a piece of its key's hash (a tag), a short key and its value
// inline (a longer key lies in one text arena of the index), so that a look-up reads a single slot.
// An index whose look-ups mostly miss may keep the tags in an array of their own as well, compact
// enough to stay in the cache, so that a look-up of an absent key usually reads no slot at all. The hash of a key is computed once (gf_textHash) and may
// be reused for several indexes; a look-up takes a view and builds no text.
//
// Thread ownership: none of its own; an index written by one thread and then only read may be read
// by any number of threads without a lock.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvt {

// A 64-bit hash of the bytes of a text (FNV-1a over words, with a final mix).
inline std::uint64_t gf_textHash(std::string_view text) {
  constexpr std::uint64_t kPrime = 0x100000001B3ull;
  std::uint64_t h = 0xCBF29CE484222325ull ^ text.size();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    h = (h ^ word) * kPrime;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  if (i < text.size()) std::memcpy(&tail, text.data() + i, text.size() - i);
  h = (h ^ tail) * kPrime;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

// One key of two texts (an airline and a type, say): the first text's length, the first, the second;
// so that no two pairs share a key. Built on the stack when short, as a look-up's keys are.
class TextPairKey {
 public:
  TextPairKey(std::string_view first, std::string_view second) {
    constexpr unsigned char kLongPart = 0xFF;  // a length of 255 or more follows in eight bytes
    const std::size_t head = first.size() < kLongPart ? 1 : 1 + sizeof(std::uint64_t);
    m_size = head + first.size() + second.size();
    char* out = m_size <= sizeof m_short ? m_short : (m_long.resize(m_size), m_long.data());
    if (head == 1) {
      out[0] = static_cast<char>(first.size());
    } else {
      out[0] = static_cast<char>(kLongPart);
      const std::uint64_t size = first.size();
      std::memcpy(out + 1, &size, sizeof size);
    }
    if (!first.empty()) std::memcpy(out + head, first.data(), first.size());
    if (!second.empty()) std::memcpy(out + head + first.size(), second.data(), second.size());
    m_data = out;
  }
  TextPairKey(const TextPairKey&) = delete;
  TextPairKey& operator=(const TextPairKey&) = delete;
  std::string_view view() const { return {m_data, m_size}; }

 private:
  static constexpr std::size_t kShortBytes = 32;  // any airline and type code with room to spare
  char m_short[kShortBytes];
  std::string m_long;
  const char* m_data = nullptr;
  std::size_t m_size = 0;
};

// InlineKeyBytes: bytes of a key kept in its slot (at least 8, the size of an arena offset); chosen
// so that the keys of the index fit and a slot stays within half a cache line. SeparateTags: the tag
// array beside the slots, for an index asked mostly for keys it lacks.
template <class Value, std::size_t InlineKeyBytes = 16, bool SeparateTags = false>
class TextIndex {
 public:
  static constexpr std::size_t kInlineKeyBytes = InlineKeyBytes;
  static constexpr bool kSeparateTags = SeparateTags;
  static_assert(kInlineKeyBytes >= sizeof(std::uint64_t));

  std::size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }

  void clear() {
    m_slots.clear();
    m_tags.clear();
    m_arena.clear();
    m_count = 0;
  }

  // Room for n keys without growing.
  void reserve(std::size_t n) {
    if (lf_capacityFor(n) > m_slots.size()) lf_rehash(lf_capacityFor(n));
  }

  // The value of the key; nullptr when the index lacks it. hash is gf_textHash(key).
  const Value* find(std::string_view key, std::uint64_t hash) const {
    if (m_slots.empty()) return nullptr;
    const std::uint8_t tag = lf_tag(hash);
    for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
      if constexpr (kSeparateTags) {
        const std::uint8_t at = m_tags[i];
        if (at == 0) return nullptr;
        if (at != tag) continue;
      }
      const Slot& slot = m_slots[i];
      if (slot.tag == 0) return nullptr;
      if (slot.tag == tag && lf_keyOf(slot) == key) return &slot.value;
    }
  }
  const Value* find(std::string_view key) const { return find(key, gf_textHash(key)); }
  Value* find(std::string_view key, std::uint64_t hash) {
    return const_cast<Value*>(static_cast<const TextIndex&>(*this).find(key, hash));
  }
  Value* find(std::string_view key) { return find(key, gf_textHash(key)); }

  // The slot a look-up of the hash reads first (for a prefetch); nullptr when the index is empty.
  const void* firstSlot(std::uint64_t hash) const { return m_slots.empty() ? nullptr : &m_slots[hash & m_mask]; }
  // The tag a look-up of the hash reads first (for a prefetch); nullptr when the index is empty.
  // Without SeparateTags, the slot.
  const void* firstTag(std::uint64_t hash) const {
    if constexpr (kSeparateTags) return m_tags.empty() ? nullptr : &m_tags[hash & m_mask];
    return firstSlot(hash);
  }

  // Sets the key's value, adding the key when it is new.
  void assign(std::string_view key, Value value) {
    const std::uint64_t hash = gf_textHash(key);
    if (Value* old = find(key, hash)) {
      *old = std::move(value);
      return;
    }
    if (lf_capacityFor(m_count + 1) > m_slots.size()) lf_rehash(lf_capacityFor(m_count + 1));
    Slot slot;
    slot.size = static_cast<std::uint32_t>(key.size());
    if (key.size() <= kInlineKeyBytes) {
      std::memcpy(slot.text, key.data(), key.size());
    } else {
      const std::uint64_t offset = m_arena.size();
      m_arena.append(key);
      std::memcpy(slot.text, &offset, sizeof offset);
    }
    slot.value = std::move(value);
    lf_place(std::move(slot), hash);
    ++m_count;
  }

  // Removes the key; false when the index lacks it. The later slots of its run move back, so that no
  // look-up ever steps over a hole.
  bool erase(std::string_view key) {
    if (m_slots.empty()) return false;
    const std::uint64_t hash = gf_textHash(key);
    const std::uint8_t tag = lf_tag(hash);
    std::size_t hole = hash & m_mask;
    for (;; hole = (hole + 1) & m_mask) {
      if (m_slots[hole].tag == 0) return false;
      if (m_slots[hole].tag == tag && lf_keyOf(m_slots[hole]) == key) break;
    }
    for (std::size_t next = (hole + 1) & m_mask; m_slots[next].tag != 0; next = (next + 1) & m_mask) {
      const std::size_t home = gf_textHash(lf_keyOf(m_slots[next])) & m_mask;
      // The entry may fill the hole when its home lies outside (hole, next] (cyclically).
      const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
      if (!movable) continue;
      m_slots[hole] = std::move(m_slots[next]);
      if constexpr (kSeparateTags) m_tags[hole] = m_tags[next];
      hole = next;
    }
    m_slots[hole] = Slot{};
    if constexpr (kSeparateTags) m_tags[hole] = 0;
    --m_count;
    return true;
  }

 private:
  // Aligned so that a slot of up to 32 bytes never straddles two cache lines.
  struct alignas(32) Slot {
    std::uint32_t size = 0;
    std::uint8_t tag = 0;
    char text[kInlineKeyBytes] = {};  // the key, or its offset in m_arena when longer
    Value value{};
  };

  // 0 marks an empty slot; a used one holds the hash's top byte, never 0.
  static std::uint8_t lf_tag(std::uint64_t hash) {
    const auto top = static_cast<std::uint8_t>(hash >> 56);
    return top == 0 ? 1 : top;
  }

  // At most half the slots are used: the runs a look-up walks stay short.
  static std::size_t lf_capacityFor(std::size_t n) {
    constexpr std::size_t kMinSlots = 16;  // a small index still has room to place keys apart
    std::size_t capacity = kMinSlots;
    while (capacity < 2 * n) capacity *= 2;
    return capacity;
  }

  std::string_view lf_keyOf(const Slot& slot) const {
    if (slot.size <= kInlineKeyBytes) return {slot.text, slot.size};
    std::uint64_t offset;
    std::memcpy(&offset, slot.text, sizeof offset);
    return {m_arena.data() + offset, slot.size};
  }

  void lf_place(Slot&& slot, std::uint64_t hash) {
    std::size_t i = hash & m_mask;
    while (m_slots[i].tag != 0) i = (i + 1) & m_mask;
    slot.tag = lf_tag(hash);
    if constexpr (kSeparateTags) m_tags[i] = slot.tag;
    m_slots[i] = std::move(slot);
  }

  void lf_rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(m_slots);
    if constexpr (kSeparateTags) m_tags.assign(capacity, 0);
    m_mask = capacity - 1;
    for (Slot& slot : old) {
      if (slot.tag == 0) continue;
      const std::uint64_t hash = gf_textHash(lf_keyOf(slot));
      lf_place(std::move(slot), hash);
    }
  }

  std::vector<Slot> m_slots;
  std::vector<std::uint8_t> m_tags;  // with SeparateTags: each slot's tag, 0 where it is empty
  std::string m_arena;
  std::size_t m_mask = 0;
  std::size_t m_count = 0;
};

}  // namespace kvt
