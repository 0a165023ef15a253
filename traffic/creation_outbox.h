#pragma once
// The engine's outbox of creations: one list in which each creation goes from its placing to the
// simulator link, with the stage it is at. A placed live record waits for its request to be built
// (worked from the newest placed back), a built request waits for a creation slot (oldest first); a
// static aircraft's request waits for a slot no live request takes. At its slot a request leaves for
// the link's outbox (sim_queues.h), which sends it at the next frame.
//
// The stages are reached through views that read like the queues they are: pendingCreations holds
// the placed hex ids, liveCreateQueue the built live requests, staticCreateQueue the static ones
// (traffic/engine_state.h).
//
// Thread ownership: main-loop thread only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "links/sim_records.h"

namespace kvt {

enum class CreationStage : std::uint8_t {
  Placed,  // only the request's hex id is set: the request is built from the record later
  Built,   // the request waits for a creation slot
  Static,  // a static aircraft's request waits for a slot no live request takes
};

struct OutboxCreation {
  CreationStage stage = CreationStage::Placed;
  AiCreateRequest request;
};

struct CreationOutbox {
  std::vector<OutboxCreation> entries;  // in the order the creations entered their stage
};

// The creations at one stage, in their order. What a view hands out is the hex id (Placed) or the
// request (Built, Static) of each entry.
template <CreationStage Stage>
class CreationStageView {
 public:
  using value_type = std::conditional_t<Stage == CreationStage::Placed, HexId, AiCreateRequest>;

  template <class Value, class Entries>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<Value>;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    Iterator() = default;
    Iterator(Entries* entries, std::size_t at) : m_entries(entries), m_at(at) { skip(); }
    reference operator*() const { return CreationStageView::valueOf((*m_entries)[m_at]); }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      ++m_at;
      skip();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return m_at == other.m_at; }
    std::size_t position() const { return m_at; }

   private:
    void skip() {
      while (m_at < m_entries->size() && (*m_entries)[m_at].stage != Stage) ++m_at;
    }
    Entries* m_entries = nullptr;
    std::size_t m_at = 0;
  };
  using iterator = Iterator<value_type, std::vector<OutboxCreation>>;
  using const_iterator = Iterator<const value_type, const std::vector<OutboxCreation>>;

  explicit CreationStageView(CreationOutbox& outbox) : m_outbox(&outbox) {}

  iterator begin() { return iterator(&m_outbox->entries, 0); }
  iterator end() { return iterator(&m_outbox->entries, m_outbox->entries.size()); }
  const_iterator begin() const { return const_iterator(&m_outbox->entries, 0); }
  const_iterator end() const { return const_iterator(&m_outbox->entries, m_outbox->entries.size()); }

  std::size_t size() const { return static_cast<std::size_t>(std::distance(begin(), end())); }
  bool empty() const { return begin() == end(); }
  value_type& operator[](std::size_t index) { return *std::next(begin(), static_cast<std::ptrdiff_t>(index)); }
  const value_type& operator[](std::size_t index) const {
    return *std::next(begin(), static_cast<std::ptrdiff_t>(index));
  }
  value_type& front() { return *begin(); }

  void push_back(value_type value) {
    OutboxCreation entry;
    entry.stage = Stage;
    valueOf(entry) = std::move(value);
    m_outbox->entries.push_back(std::move(entry));
  }
  // Takes out the entry an iterator of this view points at; returns the one after it.
  iterator erase(const iterator& at) {
    m_outbox->entries.erase(m_outbox->entries.begin() + static_cast<std::ptrdiff_t>(at.position()));
    return iterator(&m_outbox->entries, at.position());
  }
  void eraseAt(std::size_t index) { erase(std::next(begin(), static_cast<std::ptrdiff_t>(index))); }
  void pop_front() { erase(begin()); }
  // Empties this stage; the other keeps its entries.
  void clear() {
    std::erase_if(m_outbox->entries, [](const OutboxCreation& e) { return e.stage == Stage; });
  }
  void reserve(std::size_t room) { m_outbox->entries.reserve(room); }

  friend bool operator==(const CreationStageView& view,
                         const std::vector<value_type>& values) requires(Stage == CreationStage::Placed) {
    return std::equal(view.begin(), view.end(), values.begin(), values.end());
  }

 private:
  static HexId& valueOf(OutboxCreation& e) requires(Stage == CreationStage::Placed) { return e.request.hexId; }
  static const HexId& valueOf(const OutboxCreation& e) requires(Stage == CreationStage::Placed) {
    return e.request.hexId;
  }
  static AiCreateRequest& valueOf(OutboxCreation& e) requires(Stage != CreationStage::Placed) { return e.request; }
  static const AiCreateRequest& valueOf(const OutboxCreation& e) requires(Stage != CreationStage::Placed) {
    return e.request;
  }

  CreationOutbox* m_outbox;
};

using PlacedCreations = CreationStageView<CreationStage::Placed>;
using BuiltCreations = CreationStageView<CreationStage::Built>;
using StaticCreations = CreationStageView<CreationStage::Static>;

}  // namespace kvt
