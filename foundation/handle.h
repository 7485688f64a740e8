// Handle<Record>: one pointer to a shared record whose first word is its reference count. Every holder
// owns one reference; at zero the record goes to its type's free function. Each record type has one
// static empty record shared by all empty values, and records pointing into the program image start
// at RECORD_PERMANENT: neither ever reaches zero, so neither is freed.
//
// A record type declares itself with a RecordKind specialisation (see icon_record.h):
//   static Record empty;             the empty record, count RECORD_PERMANENT
//   static void (*free)(Record*);    frees the record's resources and the record itself
#pragma once

#include <cstdint>

namespace kuvix {

inline constexpr int32_t RECORD_PERMANENT = 0x40000000;

template <class Record> struct RecordKind;

template <class Record> class Handle {
  public:
    Handle() noexcept : record_(&RecordKind<Record>::empty) { ++record_->count; }
    Handle(const Handle& other) noexcept : record_(other.record_) { ++record_->count; }
    Handle(Handle&& other) noexcept : record_(other.record_) {
        other.record_ = &RecordKind<Record>::empty;
        ++other.record_->count;
    }
    ~Handle() { drop(record_); }

    // The new reference is taken before the old one is released: self-assignment is safe.
    Handle& operator=(const Handle& other) noexcept {
        Record* r = other.record_;
        ++r->count;
        drop(record_);
        record_ = r;
        return *this;
    }
    Handle& operator=(Handle&& other) noexcept {
        Record* r = record_;
        record_ = other.record_;
        other.record_ = r;
        return *this;
    }

    // Takes over one reference of a record (a new record starts with count 1).
    static Handle adopt(Record* record) noexcept { return Handle(record); }
    // Takes a new reference.
    static Handle share(Record* record) noexcept {
        ++record->count;
        return Handle(record);
    }

    Record* get() const { return record_; }
    Record* operator->() const { return record_; }
    Record& operator*() const { return *record_; }
    bool is_empty() const { return record_ == &RecordKind<Record>::empty; }
    // Shared records are copied before they are changed.
    bool shared() const { return record_->count > 1; }
    int32_t reference_count() const { return record_->count; }
    bool operator==(const Handle& other) const { return record_ == other.record_; }

  private:
    explicit Handle(Record* record) noexcept : record_(record) {}
    static void drop(Record* r) {
        if (--r->count == 0) RecordKind<Record>::free(r);
    }

    Record* record_;
};

// The default free function of record types without resources of their own.
void free_record_memory(void* record);

template <class Record> void free_plain_record(Record* record) {
    free_record_memory(record);
}

} // namespace kuvix
