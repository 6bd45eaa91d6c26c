/*
 * Checks that StrToInt takes an optional sign and decimal digits over the whole text and gives
 * nullopt for the rest, and that the error message quotes the text as typed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/job/int_text.h"

namespace {

TEST(StrToInt, SignedDecimalWithinInt32) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Both int32 limits are paired with the value one past them, and a text of 23 digits makes
    // sure that a long number is refused and not wrapped.
    const Case cases[] = {
        {"0", 0},
        {"768", 768},
        {"+5", 5},
        {"-12", -12},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"$10", std::nullopt},
        {"--1", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qm::StrToInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(StrToInt, MessageNamesTheText) {
    EXPECT_EQ(qm::InvalidIntegerMessage("12a"), "'12a' is not a valid integer value");
    EXPECT_EQ(qm::InvalidIntegerMessage(""), "'' is not a valid integer value");
}

}  // namespace
