// NumberUtil: number texts for display and ":"-separated number lists from settings texts.
#pragma once

#include <gmpxx.h>

#include <string>
#include <string_view>
#include <vector>

struct NumberUtil {
    // Decimal text without its trailing zeros: 1200 -> "12", 0 -> "".
    static std::string TakeOutZero(const mpz_class& n);

    // Splits at ":" (empty pieces dropped) and parses each piece; throws std::invalid_argument
    // for a piece that is no number (std::out_of_range past 32 bits for ints).
    static void ParseToArray(std::string_view text, std::vector<float>& result);
    static void ParseToArray(std::string_view text, std::vector<int>& result);
};
