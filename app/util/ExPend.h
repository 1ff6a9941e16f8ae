// ExPend: small shared helpers for paths, texts, vectors and whole numbers.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/util/Vec3.h"

struct ExPend {
    // Text after the last "/" or "\" (the whole text without one); none for an empty path.
    static std::optional<std::string> SubPath(std::string_view path);

    // Two spaces before the characters at positions 3 and 7 ("138  1234  5678"); positions
    // past the end are skipped, so a short number is shown as typed.
    static std::string ToPhoneNumberString(std::string_view text);

    // Display length of UTF-8 text: characters above code 127 count twice.
    static int GetReviseByteCount(std::string_view text);

    // Whether a and b differ by at most value on each axis.
    static bool IsSimiLar(const Vec3& a, const Vec3& b, float value);

    // Smallest value and the index of its first occurrence; 0 and index 0 when empty.
    static float GetMinValue(const std::vector<float>& values, int& index);

    // 0 for a missing text; else a 32-bit integer (surrounding spaces and a sign allowed).
    // Throws std::invalid_argument for text that is no integer, std::out_of_range past 32 bits.
    static int ParseInt(std::optional<std::string_view> text);

    // Whole-number square root rounded down; throws std::domain_error("NaN") for n < 0.
    static mpz_class Sqrt(const mpz_class& n);
    // root^2 <= n < (root + 1)^2
    static bool isSqrt(const mpz_class& n, const mpz_class& root);

    // The direct child called name, else the first match in each child's subtree, in child
    // order; null if none. Works over any node type with name(), childCount(), GetChild(i).
    template <typename NodeT>
    static NodeT* FindAll(NodeT* node, std::string_view name) {
        if (!node) return nullptr;
        const std::size_t n = node->childCount();
        for (std::size_t i = 0; i < n; ++i) {
            NodeT* child = node->GetChild(i);
            if (child && child->name() == name) return child;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (NodeT* found = FindAll(node->GetChild(i), name)) return found;
        return nullptr;
    }
};
