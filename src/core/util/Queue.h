#pragma once
// A first-in-first-out queue: enqueue appends at the end, dequeue takes from the front. It takes
// no lock; a queue shared between threads is guarded by its owner.
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

namespace zv {

template <typename T>
class Queue {
  public:
    void enqueue(T item) { items_.push_back(std::move(item)); }
    // The first item, removed from the queue; nothing when the queue is empty.
    std::optional<T> dequeue() {
        if (items_.empty())
            return std::nullopt;
        std::optional<T> first(std::move(items_.front()));
        items_.pop_front();
        return first;
    }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }

  private:
    std::deque<T> items_;
};

}  // namespace zv
