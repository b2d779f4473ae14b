/*
 * Compares digit counts and zero-padded texts with fixed tables, then drives a too wide field down
 * both failure paths: a status handed back through the pointer, or, when no pointer is given, a
 * halted process observed from a child.
 */
#include "tnwcommon/utils/utils_text.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/childprocess.h"

namespace tnw::utilsmod {
namespace {

TEST(NumDigits, CountsDigitsOfTheMagnitude) {
    struct Case {
        std::int32_t n;
        int digits;
    };
    // The sign is not counted, so -250 has 3 digits. INT_MIN + 1 is the lowest value whose
    // magnitude still fits the type.
    for (const Case& c : {Case{0, 1}, Case{9, 1}, Case{10, 2}, Case{-250, 3}, Case{99999, 5},
                          Case{INT_MAX, 10}, Case{INT_MIN + 1, 10}}) {
        EXPECT_EQ(numdigits(c.n), c.digits) << c.n;
    }
}

TEST(ZeroPadded, FieldOfWidthDigitsWithOverflowStars) {
    struct Case {
        int width;
        std::int32_t value;
        const char* text;
    };
    // Stars fill the field when the text does not fit, and this still counts as success. -5 in
    // width 3 needs three digits plus a sign, four characters, hence "***".
    for (const Case& c :
         {Case{4, 7, "0007"}, Case{3, 5, "005"}, Case{2, 123, "**"}, Case{10, 1, "0000000001"},
          Case{3, -5, "***"}, Case{1, 0, "0"}, Case{16, 42, "0000000000000042"}}) {
        // Starting from -1 proves that success writes the status.
        int status = -1;
        EXPECT_EQ(zeropaddedintstring(c.width, c.value, &status), c.text) << c.width << " " << c.value;
        EXPECT_EQ(status, 0);
    }
}

TEST(ZeroPadded, AFieldWiderThanTheBufferFails) {
    int status = 0;
    zeropaddedintstring(17, 1, &status);
    EXPECT_NE(status, 0);
    const auto r = tnw::testing::run_in_child([] { zeropaddedintstring(17, 1); });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Zero padded integer string conversion failed."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("*** FATAL ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tnw::utilsmod
