// The nodes of a node-based container's elements that were let go of, kept
// to hold the next elements put in. The store of the read-ahead
// (MetadataStore.h) is filled by the workers' threads and emptied by the
// walk's: without spares, the walk frees what a worker allocated, and
// glibc's free of another thread's block waits for that thread's arena,
// which its owner may hold, with the store's lock held (bench/README.md,
// "Spare nodes for the store's records"). With the spares, neither thread
// allocates or frees a record once the store has held as many records at
// once as it ever will.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace Posix {

/// Not safe for threads: its owner locks it.
template <typename Container>
class SpareNodes {
 public:
  using Node = typename Container::node_type;

  /// Keeps up to `most` nodes; none when there is no memory for as many.
  explicit SpareNodes(std::size_t most) noexcept {
    try {
      spares_.reserve(most);
    } catch (const std::bad_alloc&) {
      // No spares: every element is allocated and freed as it comes.
    }
  }

  /// Keeps `node`, when there is room for it; else it is freed here.
  void Keep(Node&& node) noexcept {
    if (!node.empty() && spares_.size() < spares_.capacity()) spares_.push_back(std::move(node));
  }

  /// A node kept, taken out; an empty one when none is kept.
  Node Take() noexcept {
    if (spares_.empty()) return Node();
    Node node = std::move(spares_.back());
    spares_.pop_back();
    return node;
  }

  void Clear() noexcept { spares_.clear(); }

 private:
  std::vector<Node> spares_;
};

}  // namespace Posix
