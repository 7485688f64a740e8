// ItemPool<T>: a growable array with stack operations at its end and indexed access everywhere; every
// value of a running program lives in one of the ten pools. Reads outside the items give the type's
// empty value. Growth doubles the capacity (starting at the type's first capacity) and moves the
// items bitwise through memory_resize, which all element types allow; pointers to items do not survive
// growth, indices do. The pools are global engine state and are emptied by clear(), not by a destructor
// (which would run after the allocator is gone).
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/handles.h"
#include "foundation/list_descriptor.h"
#include "foundation/memory.h"
#include "foundation/sprite_value.h"
#include "foundation/text.h"

namespace kuvix {

// Per element type: the first capacity and the value of an out-of-range read.
template <class T> struct PoolElement;

template <> struct PoolElement<double> {
    static constexpr uint32_t FIRST_CAPACITY = 512;
    static const double empty;
};
template <> struct PoolElement<uint8_t> {
    static constexpr uint32_t FIRST_CAPACITY = 4096;
    static const uint8_t empty;
};
template <> struct PoolElement<TextString> {
    static constexpr uint32_t FIRST_CAPACITY = 1024;
    static const TextString empty;
};
template <class Record> struct PoolElement<Handle<Record>> {
    static constexpr uint32_t FIRST_CAPACITY = 1024;
    static const Handle<Record> empty;
};
template <class Record> const Handle<Record> PoolElement<Handle<Record>>::empty;
template <> struct PoolElement<SpriteValue> {
    static constexpr uint32_t FIRST_CAPACITY = 1024;
    static const SpriteValue empty;
};
template <> struct PoolElement<ListDescriptor> {
    static constexpr uint32_t FIRST_CAPACITY = 256;
    static const ListDescriptor empty;
};

template <class T> class ItemPool {
  public:
    using Element = PoolElement<T>;

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    // Unchecked access for code whose indices are known to be valid.
    T& operator[](int32_t i) { return items_[i]; }
    const T& operator[](int32_t i) const { return items_[i]; }

    // Item i, or the empty value for any i outside the items.
    const T& get(int32_t i) const { return exists(i) ? items_[i] : Element::empty; }

    // Replaces item i (the new value is referenced before the old one is released); ignored outside.
    void set(int32_t i, const T& value) {
        if (exists(i)) items_[i] = value;
    }

    int32_t push(const T& value) {
        if (count_ == capacity_) {
            // The value may be one of the items, which growth moves.
            T copy(value);
            grow(count_ + 1);
            new (items_ + count_) T(std::move(copy));
        } else {
            new (items_ + count_) T(value);
        }
        return count_++;
    }

    // Appends a copy of item i, or the empty value when i is not an item (including i == count()).
    int32_t push_copy(int32_t i) {
        bool found = exists(i);
        if (count_ == capacity_) grow(count_ + 1);
        new (items_ + count_) T(found ? items_[i] : Element::empty);
        return count_++;
    }

    // Appends max(n, 1) copies of item i (empty values when i is not an item); gives the first index.
    int32_t push_copies(int32_t i, int32_t n) {
        if (n < 1) n = 1;
        bool found = exists(i);
        if (count_ + n > capacity_) grow(count_ + n);
        const T& source = found ? items_[i] : Element::empty;
        int32_t first = count_;
        for (int32_t k = 0; k < n; ++k) new (items_ + first + k) T(source);
        count_ += n;
        return first;
    }

    // Removes the last min(n, count()) items.
    void pop(int32_t n) {
        if (n <= 0) return;
        if (n > count_) n = count_;
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t k = count_ - 1; k >= count_ - n; --k) items_[k].~T();
        }
        count_ -= n;
    }

    void clear() {
        pop(count_);
        memory_free(items_);
        items_ = nullptr;
        capacity_ = 0;
    }

  private:
    bool exists(int32_t i) const { return static_cast<uint32_t>(i) < static_cast<uint32_t>(count_); }

    void grow(int32_t needed) {
        int32_t capacity = capacity_;
        while (capacity < needed)
            capacity = capacity == 0 ? static_cast<int32_t>(Element::FIRST_CAPACITY) : capacity * 2;
        items_ = static_cast<T*>(
            memory_resize(items_, static_cast<ptrdiff_t>(capacity) * static_cast<ptrdiff_t>(sizeof(T))));
        capacity_ = capacity;
    }

    T* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// Growable 32-bit integers: the scratch stacks of the loader and the compiler.
struct IntArray {
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    // Room for count elements: a larger count sets the capacity to (count + 2048) rounded down to 1024s.
    void reserve(int32_t wanted) {
        if (wanted <= capacity) return;
        capacity = (wanted + 2048) / 1024 * 1024;
        items = static_cast<int32_t*>(memory_resize(items, static_cast<ptrdiff_t>(capacity) * 4));
    }
    int32_t push(int32_t value) {
        reserve(count + 1);
        items[count] = value;
        return count++;
    }
    void clear() {
        memory_free(items);
        items = nullptr;
        count = capacity = 0;
    }
};

} // namespace kuvix
