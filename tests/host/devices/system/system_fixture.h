// Helpers of the system services' tests: texts to and from std::string, and a fixture with the
// allocator and the English language row set up.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "foundation/memory.h"
#include "foundation/text.h"
#include "image/language.h"

namespace kuvix::test {

inline TextString txt(const std::string& s) {
    return text_from_chars(s.data(), static_cast<ptrdiff_t>(s.size()));
}
inline std::string str(const TextString& t) {
    return std::string(t.chars(), static_cast<size_t>(t.length()));
}

class SystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        select_language(LANGUAGE_ENGLISH_ROW);
    }
    void TearDown() override { select_language(LANGUAGE_ENGLISH_ROW); }
};

} // namespace kuvix::test
