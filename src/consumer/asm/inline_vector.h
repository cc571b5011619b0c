// A list that keeps its first N elements in place and only a longer one on the
// heap: the tokens and operands of a line are few, and the assembler reads one line
// after another without allocating for them.
#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace opforge::consumer {

// For plain records only (tokens, operands): the room in place is left unmade until
// an element is added, and a copy is a copy of bytes.
template <typename T, size_t N>
class InlineVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    InlineVector() {}

    // A fresh element at the end; a reference that the next one may move. The
    // elements are on the heap exactly while there are more than N.
    T& emplace_back() {
        if (size_ < N) return *new (&in_place_[size_++]) T{};
        if (size_ == N) heap_.assign(in_place_, in_place_ + N);
        ++size_;
        return heap_.emplace_back();
    }
    void push_back(const T& value) { emplace_back() = value; }
    // Empties the list.
    void clear() {
        size_ = 0;
        heap_.clear();
    }

    // Puts value before the element at position.
    void insert(size_t position, const T& value) {
        emplace_back();
        T* all = data();
        for (size_t i = size_ - 1; i > position; --i) all[i] = all[i - 1];
        all[position] = value;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return size_ <= N ? in_place_ : heap_.data(); }
    const T* data() const { return size_ <= N ? in_place_ : heap_.data(); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& back() { return data()[size_ - 1]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    operator std::span<const T>() const { return {data(), size_}; }

private:
    union {
        T in_place_[N];  // the first size_ elements while there are at most N
    };
    size_t size_ = 0;
    std::vector<T> heap_;  // every element once there are more than N
};

}  // namespace opforge::consumer
