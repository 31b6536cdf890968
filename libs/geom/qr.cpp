#include "geom/qr.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "json/utf8.h"

namespace brivane::geom::qr {

// The symbol of a text: one segment in the narrowest mode that holds the whole text (numeric,
// alphanumeric, else bytes), the smallest version at level M, the level raised while the data
// still fit, and of the eight masks the first of the lowest penalty. These are the symbols of
// the qrcodegen library (the tests compare them module for module); the masks are tried on bit
// sets here, where the library's grid of booleans made trying them most of the cost of a merge
// that draws a code on every page.
namespace {

enum class Ecc { Low, Medium, Quartile, High };

// Error correction codewords per block and the number of blocks, by level (L, M, Q, H) and
// version (1 to 40; 0 unused).
constexpr std::array<std::array<std::int8_t, 41>, 4> ECC_PER_BLOCK{{
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
}};
constexpr std::array<std::array<std::int8_t, 41>, 4> BLOCKS{{
    {-1, 1,  1,  1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
     8,  9,  9,  10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
}};

int raw_modules(int ver) {
    int result = (16 * ver + 128) * ver + 64;
    if (ver >= 2) {
        const int align = ver / 7 + 2;
        result -= (25 * align - 10) * align - 55;
        if (ver >= 7) result -= 36;
    }
    return result;
}

int data_codewords(int ver, Ecc ecc) {
    const auto e = static_cast<std::size_t>(ecc);
    return raw_modules(ver) / 8 - ECC_PER_BLOCK[e][ver] * BLOCKS[e][ver];
}

// Bits appended most significant first.
struct Bits {
    std::vector<bool> bits;
    void put(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
    }
};

// One segment over the whole text, in the narrowest mode that holds it.
struct Segment {
    int mode = 4;  // 1 numeric, 2 alphanumeric, 4 bytes, 7 ECI designator
    std::size_t chars = 0;
    Bits data;
    int count_bits(int ver) const {
        if (mode == 7) return 0;
        const int band = ver <= 9 ? 0 : ver <= 26 ? 1 : 2;
        if (mode == 1) return std::array{10, 12, 14}[band];
        if (mode == 2) return std::array{9, 11, 13}[band];
        return std::array{8, 16, 16}[band];
    }
};

constexpr std::string_view ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

std::vector<Segment> segments(std::string_view text) {
    if (text.empty()) return {};
    Segment s;
    s.chars = text.size();
    const bool numeric = std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
    const bool alnum = std::ranges::all_of(text, [](char c) { return ALNUM.find(c) != std::string_view::npos; });
    if (numeric) {
        s.mode = 1;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = std::min<std::size_t>(3, text.size() - i);
            std::uint32_t v = 0;
            for (std::size_t k = 0; k < n; ++k) v = v * 10 + static_cast<std::uint32_t>(text[i + k] - '0');
            s.data.put(v, static_cast<int>(n * 3 + 1));
            i += n;
        }
    } else if (alnum) {
        s.mode = 2;
        std::size_t i = 0;
        for (; i + 2 <= text.size(); i += 2)
            s.data.put(static_cast<std::uint32_t>(ALNUM.find(text[i]) * 45 + ALNUM.find(text[i + 1])), 11);
        if (i < text.size()) s.data.put(static_cast<std::uint32_t>(ALNUM.find(text[i])), 6);
    } else {
        s.mode = 4;
        for (const char c : text) s.data.put(static_cast<unsigned char>(c), 8);
        // Readers take bytes as ISO 8859-1 unless told: UTF-8 text beyond ASCII is announced
        // with the ECI designator 26 (UTF-8) ahead of its bytes, so "é" reads as "é".
        const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii && json::utf8::valid(text)) {
            Segment eci;
            eci.mode = 7;
            eci.data.put(26, 8);
            return {std::move(eci), std::move(s)};
        }
    }
    return {std::move(s)};
}

// The bits the segments take at this version; none when a count does not fit its field.
std::optional<std::size_t> total_bits(const std::vector<Segment>& segs, int ver) {
    std::size_t n = 0;
    for (const Segment& s : segs) {
        const int cc = s.count_bits(ver);
        if (s.chars >= (std::size_t{1} << cc)) return std::nullopt;
        n += 4 + static_cast<std::size_t>(cc) + s.data.bits.size();
    }
    return n;
}

// Powers of 2 in the field (twice over, so that a sum of two logarithms indexes it, then
// zeros) and the logarithm of each non-zero element: products by table, the remainders' inner
// loop. `ZERO` stands for the logarithm of 0: any sum with it lands among the zeros.
struct Field {
    static constexpr unsigned ZERO = 511;
    std::array<std::uint8_t, 768> exp{};
    std::array<std::uint8_t, 256> log{};
    constexpr Field() {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[static_cast<std::size_t>(i)] = exp[static_cast<std::size_t>(i + 255)] = static_cast<std::uint8_t>(x);
            log[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(i);
            x <<= 1;
            if (x & 0x100) x ^= 0x11D;
        }
    }
};
constexpr Field FIELD;

std::uint8_t gf_mul(std::uint8_t x, std::uint8_t y) {
    if (x == 0 || y == 0) return 0;
    return FIELD.exp[static_cast<std::size_t>(FIELD.log[x]) + FIELD.log[y]];
}

std::vector<std::uint8_t> rs_divisor(int degree) {
    std::vector<std::uint8_t> result(static_cast<std::size_t>(degree));
    result.back() = 1;
    std::uint8_t root = 1;
    for (int i = 0; i < degree; ++i) {
        for (std::size_t j = 0; j < result.size(); ++j) {
            result[j] = gf_mul(result[j], root);
            if (j + 1 < result.size()) result[j] ^= result[j + 1];
        }
        root = gf_mul(root, 0x02);
    }
    return result;
}

// The remainder of the data over the divisor, the divisor's logarithms taken once.
std::vector<std::uint8_t> rs_remainder(std::span<const std::uint8_t> data, const std::vector<std::uint8_t>& divisor) {
    std::array<std::uint16_t, 256> logs{};
    for (std::size_t i = 0; i < divisor.size(); ++i)
        logs[i] = static_cast<std::uint16_t>(divisor[i] != 0 ? FIELD.log[divisor[i]] : Field::ZERO);
    std::vector<std::uint8_t> result(divisor.size());
    for (const std::uint8_t b : data) {
        const std::uint8_t factor = b ^ result[0];
        std::rotate(result.begin(), result.begin() + 1, result.end());
        result.back() = 0;
        if (factor == 0) continue;
        const unsigned f = FIELD.log[factor];
        for (std::size_t i = 0; i < result.size(); ++i) result[i] ^= FIELD.exp[logs[i] + f];
    }
    return result;
}

// The symbol being drawn: modules (1 dark) and which of them are function patterns.
// A row or column of modules, bit i of the line in bit i % 64 of word i / 64, in as many
// words as the symbol's side needs (the widest has 177 modules).
template <std::size_t W>
struct Line {
    std::array<std::uint64_t, W> w{};

    void set(std::size_t i, bool on = true) {
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if (on) w[i / 64] |= bit;
        else w[i / 64] &= ~bit;
    }
    bool operator[](std::size_t i) const { return ((w[i / 64] >> (i % 64)) & 1) != 0; }
    friend Line operator^(Line a, const Line& b) {
        for (std::size_t k = 0; k < W; ++k) a.w[k] ^= b.w[k];
        return a;
    }
    friend Line operator&(Line a, const Line& b) {
        for (std::size_t k = 0; k < W; ++k) a.w[k] &= b.w[k];
        return a;
    }
    Line operator~() const {
        Line r;
        for (std::size_t k = 0; k < W; ++k) r.w[k] = ~w[k];
        return r;
    }
    // Bit i + by at bit i (0 < by < 64).
    Line next(unsigned by) const {
        Line r;
        for (std::size_t k = 0; k < W; ++k) r.w[k] = (w[k] >> by) | (k + 1 < W ? w[k + 1] << (64 - by) : 0);
        return r;
    }
    // Bit i - by at bit i (0 < by < 64).
    Line previous(unsigned by = 1) const {
        Line r;
        for (std::size_t k = 0; k < W; ++k) r.w[k] = (w[k] << by) | (k > 0 ? w[k - 1] >> (64 - by) : 0);
        return r;
    }
    friend Line operator|(Line a, const Line& b) {
        for (std::size_t k = 0; k < W; ++k) a.w[k] |= b.w[k];
        return a;
    }
    bool any() const {
        std::uint64_t x = 0;
        for (const std::uint64_t v : w) x |= v;
        return x != 0;
    }
    // The number of set bits, a word at a time in the word itself (a processor baseline
    // without a population-count instruction makes the compiler's count a library call).
    long ones() const {
        long n = 0;
        for (std::uint64_t x : w) {
            x = x - ((x >> 1) & 0x5555555555555555ULL);
            x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
            x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
            n += static_cast<long>((x * 0x0101010101010101ULL) >> 56);
        }
        return n;
    }
    // Calls `f` with the position of each set bit, lowest first.
    template <class F>
    void each(F f) const {
        for (std::size_t k = 0; k < W; ++k)
            for (std::uint64_t x = w[k]; x != 0; x &= x - 1) f(k * 64 + static_cast<std::size_t>(__builtin_ctzll(x)));
    }
};

class Symbol {
public:
    int size = 0;
    std::vector<std::uint8_t> dark;
    std::vector<std::uint8_t> function;

    void set(int x, int y, bool on) {
        const auto i = static_cast<std::size_t>(y * size + x);
        dark[i] = on ? 1 : 0;
        function[i] = 1;
    }

    void format_bits(Ecc ecc, int mask) {
        format_bits(ecc, mask, [&](int x, int y, bool on) { set(x, y, on); });
    }

    // The format information of the level and mask, each module given to `set(x, y, dark)`.
    template <class Set>
    void format_bits(Ecc ecc, int mask, Set set) const {
        static constexpr std::array<int, 4> ECC_BITS{1, 0, 3, 2};
        const int data = ECC_BITS[static_cast<std::size_t>(ecc)] << 3 | mask;
        int rem = data;
        for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
        const int bits = (data << 10 | rem) ^ 0x5412;
        const auto bit = [&](int i) { return ((bits >> i) & 1) != 0; };
        for (int i = 0; i <= 5; ++i) set(8, i, bit(i));
        set(8, 7, bit(6));
        set(8, 8, bit(7));
        set(7, 8, bit(8));
        for (int i = 9; i < 15; ++i) set(14 - i, 8, bit(i));
        for (int i = 0; i < 8; ++i) set(size - 1 - i, 8, bit(i));
        for (int i = 8; i < 15; ++i) set(8, size - 15 + i, bit(i));
        set(8, size - 8, true);
    }

    void function_patterns(int ver) {
        for (int i = 0; i < size; ++i) {
            set(6, i, i % 2 == 0);
            set(i, 6, i % 2 == 0);
        }
        for (const auto& [cx, cy] : {std::pair{3, 3}, std::pair{size - 4, 3}, std::pair{3, size - 4}})
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    const int dist = std::max(std::abs(dx), std::abs(dy));
                    const int x = cx + dx, y = cy + dy;
                    if (0 <= x && x < size && 0 <= y && y < size) set(x, y, dist != 2 && dist != 4);
                }
        std::vector<int> align;
        if (ver > 1) {
            const int n = ver / 7 + 2;
            const int step = (ver * 8 + n * 3 + 5) / (n * 4 - 4) * 2;
            for (int i = 0, pos = size - 7; i < n - 1; ++i, pos -= step) align.insert(align.begin(), pos);
            align.insert(align.begin(), 6);
        }
        const auto n = align.size();
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        set(align[i] + dx, align[j] + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
            }
        format_bits(Ecc::Medium, 0);  // reserved now, drawn for real with the mask
        if (ver >= 7) {
            int rem = ver;
            for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
            const long bits = static_cast<long>(ver) << 12 | rem;
            for (int i = 0; i < 18; ++i) {
                const bool bit = ((bits >> i) & 1) != 0;
                const int a = size - 11 + i % 3, b = i / 3;
                set(a, b, bit);
                set(b, a, bit);
            }
        }
    }

    void codewords(const std::vector<std::uint8_t>& data) {
        std::size_t i = 0;
        for (int right = size - 1; right >= 1; right -= 2) {
            if (right == 6) right = 5;
            for (int vert = 0; vert < size; ++vert)
                for (int j = 0; j < 2; ++j) {
                    const int x = right - j;
                    const bool upward = ((right + 1) & 2) == 0;
                    const int y = upward ? size - 1 - vert : vert;
                    const auto k = static_cast<std::size_t>(y * size + x);
                    if (!function[k] && i < data.size() * 8) {
                        dark[k] = (data[i >> 3] >> (7 - (i & 7))) & 1;
                        ++i;
                    }
                }
        }
    }

    // Whether mask `M` inverts the module at (x, y).
    template <int M>
    static bool inverts_at(int x, int y) {
        if constexpr (M == 0) return (x + y) % 2 == 0;
        else if constexpr (M == 1) return y % 2 == 0;
        else if constexpr (M == 2) return x % 3 == 0;
        else if constexpr (M == 3) return (x + y) % 3 == 0;
        else if constexpr (M == 4) return (x / 3 + y / 2) % 2 == 0;
        else if constexpr (M == 5) return x * y % 2 + x * y % 3 == 0;
        else if constexpr (M == 6) return (x * y % 2 + x * y % 3) % 2 == 0;
        else return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }

    // Calls `f` with the mask's number as a constant.
    template <class F>
    static void with_mask(int mask, F f) {
        switch (mask) {
        case 0: f(std::integral_constant<int, 0>{}); break;
        case 1: f(std::integral_constant<int, 1>{}); break;
        case 2: f(std::integral_constant<int, 2>{}); break;
        case 3: f(std::integral_constant<int, 3>{}); break;
        case 4: f(std::integral_constant<int, 4>{}); break;
        case 5: f(std::integral_constant<int, 5>{}); break;
        case 6: f(std::integral_constant<int, 6>{}); break;
        default: f(std::integral_constant<int, 7>{}); break;
        }
    }

    static bool inverts(int mask, int x, int y) {
        bool on = false;
        with_mask(mask, [&](auto m) { on = inverts_at<decltype(m)::value>(x, y); });
        return on;
    }

    // The mask chosen once for the whole grid, not for every module.
    void apply_mask(int mask) {
        with_mask(mask, [&](auto m) {
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const auto k = static_cast<std::size_t>(y * size + x);
                    if (!function[k] && inverts_at<decltype(m)::value>(x, y)) dark[k] ^= 1;
                }
        });
    }
};

// The finder-like patterns of a line (dark 1:1:3:1:1 with light on both sides, four times as
// wide on one), counted over its runs: light and dark in turn from a light one (empty when the
// line starts dark), the first and the last light run reaching into a light border as wide as
// the symbol. At the end of each light run, the six runs before it are dark n, light n, dark 3n,
// light n, dark n and light, with n or more light on one side and 4n or more on the other.
template <std::size_t W>
long finder_runs(const Line<W>& m, const Line<W>& inner, int size) {
    const auto n = static_cast<std::size_t>(size);
    std::array<int, 180> runs;
    std::size_t count = 0;
    if (m[0]) runs[count++] = 0;
    const Line<W> ends = (m ^ m.next(1)) & inner;
    std::size_t start = 0;
    ends.each([&](std::size_t x) {
        runs[count++] = static_cast<int>(x + 1 - start);
        start = x + 1;
    });
    runs[count++] = static_cast<int>(n - start);
    runs[0] += size;
    if ((count - 1) % 2 == 0) runs[count - 1] += size;
    else runs[count++] = size;
    long found = 0;
    for (std::size_t t = 6; t < count; t += 2) {
        const int c = runs[t - 1];
        if (c == 0 || runs[t - 3] != 3 * c || runs[t - 2] != c || runs[t - 4] != c || runs[t - 5] != c) continue;
        found += (runs[t] >= 4 * c && runs[t - 6] >= c ? 1 : 0) + (runs[t - 6] >= 4 * c && runs[t] >= c ? 1 : 0);
    }
    return found;
}

// The same count, a word at a time. A pattern n modules to a unit has a dark run of exactly 3n;
// a line without dark runs of 6 or of 8 and more (the finders' own edges are runs of 7) holds
// only patterns of single modules: at each position p, dark p, light p + 1, dark p + 2 to p + 4,
// light p + 5, dark p + 6, light on both sides (bits past the line are light, and the border
// makes every light run reaching it long enough), and four light modules before p or after
// p + 6 counted once each. Other lines count over their runs.
template <std::size_t W>
long finder_patterns(const Line<W>& m, const Line<W>& inner, int size) {
    const Line<W> n1 = m.next(1), n2 = m.next(2), n3 = m.next(3), n4 = m.next(4), n5 = m.next(5);
    const Line<W> starts = m & ~m.previous();
    const Line<W> six = m & n1 & n2 & n3 & n4 & n5;
    const Line<W> seven = six & m.next(6);
    const Line<W> eight = seven & m.next(7);
    if ((starts & ((six & ~seven) | eight)).any()) return finder_runs(m, inner, size);
    const Line<W> n6 = m.next(6), n7 = m.next(7);
    const Line<W> core = m & ~n1 & n2 & n3 & n4 & ~n5 & n6 & ~n7 & ~m.previous();
    if (!core.any()) return 0;
    const Line<W> before = ~(m.previous(1) | m.previous(2) | m.previous(3) | m.previous(4));
    const Line<W> after = ~(n7 | m.next(8) | m.next(9) | m.next(10));
    return (core & before).ones() + (core & after).ones();
}

// The penalty of the symbol as it stands: runs of five or more, 2 × 2 blocks, finder-like
// patterns and the balance of dark and light. Lines are bit sets, so that runs, blocks and
// most finder patterns are counted a word at a time.
template <std::size_t W>
long penalty(int size, const std::vector<Line<W>>& rows, const std::vector<Line<W>>& columns) {
    constexpr long N1 = 3, N2 = 3, N3 = 40, N4 = 10;
    const auto n = static_cast<std::size_t>(size);
    Line<W> inner;  // the positions with a next module on the line
    for (std::size_t x = 0; x + 1 < n; ++x) inner.set(x);

    long result = 0;
    const auto line = [&](const Line<W>& m) {
        // Runs of five or more: every window of five equal modules, and two more a run.
        const Line<W> same = ~(m ^ m.next(1)) & inner;
        const Line<W> five = same & same.next(1) & same.next(2) & same.next(3);
        result += five.ones() + (five & ~five.previous()).ones() * (N1 - 1);
        result += N3 * finder_patterns(m, inner, size);
    };
    for (const Line<W>& r : rows) line(r);
    for (const Line<W>& c : columns) line(c);
    long dark_count = 0;
    for (std::size_t y = 0; y < n; ++y) {
        dark_count += rows[y].ones();
        if (y + 1 < n) {
            const Line<W>& a = rows[y];
            const Line<W>& b = rows[y + 1];
            result += (~(a ^ a.next(1)) & ~(a ^ b) & ~(b ^ b.next(1)) & inner).ones() * N2;
        }
    }
    const long total = static_cast<long>(size) * size;
    const long k = (std::labs(dark_count * 20 - total * 10) + total - 1) / total - 1;
    return result + k * N4;
}

// Where each mask inverts modules, as rows and columns, for one symbol size.
template <std::size_t W>
struct Flips {
    std::array<std::vector<Line<W>>, 8> rows;
    std::array<std::vector<Line<W>>, 8> columns;
};

// The flips of a size, made once per thread and size (the sizes of the codes a document holds
// are few).
template <std::size_t W>
const Flips<W>& flips_of(int size) {
    thread_local std::map<int, Flips<W>> made;
    auto [it, fresh] = made.try_emplace(size);
    if (!fresh) return it->second;
    const auto n = static_cast<std::size_t>(size);
    for (int m = 0; m < 8; ++m) {
        auto& rows = it->second.rows[static_cast<std::size_t>(m)];
        auto& columns = it->second.columns[static_cast<std::size_t>(m)];
        rows.assign(n, Line<W>{});
        columns.assign(n, Line<W>{});
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (Symbol::inverts(m, x, y)) {
                    rows[static_cast<std::size_t>(y)].set(static_cast<std::size_t>(x));
                    columns[static_cast<std::size_t>(x)].set(static_cast<std::size_t>(y));
                }
    }
    return it->second;
}

// The mask of the lowest penalty, the first of equals: each tried on bit-set rows and columns,
// the unmasked modules flipped where the mask inverts and no function pattern lies, with the
// mask's format information.
template <std::size_t W>
int best_mask(const Symbol& s, Ecc ecc) {
    const auto n = static_cast<std::size_t>(s.size);
    std::vector<Line<W>> base_rows(n), base_columns(n), open_rows(n), open_columns(n);
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
            const std::size_t k = y * n + x;
            if (s.dark[k]) {
                base_rows[y].set(x);
                base_columns[x].set(y);
            }
            if (!s.function[k]) {
                open_rows[y].set(x);
                open_columns[x].set(y);
            }
        }
    std::vector<Line<W>> rows(n), columns(n);
    const Flips<W>& flips = flips_of<W>(s.size);
    int best = 0;
    long lowest = std::numeric_limits<long>::max();
    for (int m = 0; m < 8; ++m) {
        const std::vector<Line<W>>& flip_rows = flips.rows[static_cast<std::size_t>(m)];
        const std::vector<Line<W>>& flip_columns = flips.columns[static_cast<std::size_t>(m)];
        for (std::size_t i = 0; i < n; ++i) {
            rows[i] = base_rows[i] ^ (flip_rows[i] & open_rows[i]);
            columns[i] = base_columns[i] ^ (flip_columns[i] & open_columns[i]);
        }
        s.format_bits(ecc, m, [&](int x, int y, bool on) {
            rows[static_cast<std::size_t>(y)].set(static_cast<std::size_t>(x), on);
            columns[static_cast<std::size_t>(x)].set(static_cast<std::size_t>(y), on);
        });
        const long p = penalty(s.size, rows, columns);
        if (p < lowest) {
            best = m;
            lowest = p;
        }
    }
    return best;
}

// The symbol of `text`, none when it is too long for version 40.
std::optional<Symbol> encode(std::string_view text) {
    const std::vector<Segment> segs = segments(text);
    Ecc ecc = Ecc::Medium;
    int ver = 1;
    std::size_t used = 0;
    for (;; ++ver) {
        const auto bits = total_bits(segs, ver);
        if (bits && *bits <= static_cast<std::size_t>(data_codewords(ver, ecc)) * 8) {
            used = *bits;
            break;
        }
        if (ver >= 40) return std::nullopt;
    }
    for (const Ecc e : {Ecc::Medium, Ecc::Quartile, Ecc::High})
        if (used <= static_cast<std::size_t>(data_codewords(ver, e)) * 8) ecc = e;

    Bits bb;
    for (const Segment& s : segs) {
        bb.put(static_cast<std::uint32_t>(s.mode), 4);
        bb.put(static_cast<std::uint32_t>(s.chars), s.count_bits(ver));
        bb.bits.insert(bb.bits.end(), s.data.bits.begin(), s.data.bits.end());
    }
    const std::size_t capacity = static_cast<std::size_t>(data_codewords(ver, ecc)) * 8;
    bb.put(0, static_cast<int>(std::min<std::size_t>(4, capacity - bb.bits.size())));
    bb.put(0, static_cast<int>((8 - bb.bits.size() % 8) % 8));
    for (std::uint32_t pad = 0xEC; bb.bits.size() < capacity; pad ^= 0xEC ^ 0x11) bb.put(pad, 8);
    std::vector<std::uint8_t> data(bb.bits.size() / 8);
    for (std::size_t i = 0; i < bb.bits.size(); ++i)
        if (bb.bits[i]) data[i >> 3] |= static_cast<std::uint8_t>(1 << (7 - (i & 7)));

    // Error correction blocks, interleaved.
    const auto e = static_cast<std::size_t>(ecc);
    const int blocks = BLOCKS[e][ver], ecc_len = ECC_PER_BLOCK[e][ver];
    const int raw = raw_modules(ver) / 8;
    const int short_blocks = blocks - raw % blocks;
    const int short_len = raw / blocks;
    const auto divisor = rs_divisor(ecc_len);
    std::vector<std::vector<std::uint8_t>> parts;
    for (int i = 0, k = 0; i < blocks; ++i) {
        const int n = short_len - ecc_len + (i < short_blocks ? 0 : 1);
        std::vector<std::uint8_t> block(data.begin() + k, data.begin() + k + n);
        k += n;
        const auto ecc_bytes = rs_remainder(block, divisor);
        if (i < short_blocks) block.push_back(0);
        block.insert(block.end(), ecc_bytes.begin(), ecc_bytes.end());
        parts.push_back(std::move(block));
    }
    std::vector<std::uint8_t> all;
    all.reserve(static_cast<std::size_t>(raw));
    for (std::size_t i = 0; i < parts[0].size(); ++i)
        for (std::size_t j = 0; j < parts.size(); ++j)
            if (i != static_cast<std::size_t>(short_len - ecc_len) || j >= static_cast<std::size_t>(short_blocks))
                all.push_back(parts[j][i]);

    Symbol s;
    s.size = ver * 4 + 17;
    s.dark.assign(static_cast<std::size_t>(s.size * s.size), 0);
    s.function.assign(s.dark.size(), 0);
    s.function_patterns(ver);
    s.codewords(all);
    const int best = s.size <= 64 ? best_mask<1>(s, ecc) : s.size <= 128 ? best_mask<2>(s, ecc) : best_mask<3>(s, ecc);
    s.apply_mask(best);
    s.format_bits(ecc, best);
    return s;
}

// The modules of the texts encoded last on this thread: a merge draws the same code on many
// pages, and a text is encoded once while it stays among them.
constexpr std::size_t REMEMBERED = 64;

const std::optional<Modules>& remembered(std::string_view text) {
    thread_local std::map<std::string, std::optional<Modules>, std::less<>> known;
    if (auto it = known.find(text); it != known.end()) return it->second;
    if (known.size() >= REMEMBERED) known.clear();
    std::optional<Modules> made;
    if (auto symbol = encode(text)) made = Modules{symbol->size, std::move(symbol->dark)};
    return known.emplace(std::string(text), std::move(made)).first->second;
}

}  // namespace

std::optional<Modules> modules(std::string_view text) { return remembered(text); }

std::optional<int> module_count(std::string_view text) {
    const auto& code = remembered(text);
    if (!code) return std::nullopt;
    return code->size;
}

std::optional<PathData> qr_path(std::string_view text, const Rect& rect) {
    const auto& code = remembered(text);
    if (!code) return std::nullopt;
    const int s = code->size;
    const double m = std::min(rect.x1 - rect.x0, rect.y1 - rect.y0);
    const double u = m / (s + 4);
    const double ox = (rect.x0 + rect.x1) / 2.0 - m / 2.0 + 2.0 * u;
    const double oy = (rect.y0 + rect.y1) / 2.0 - m / 2.0 + 2.0 * u;
    // One rectangle per run of dark modules in a row, the runs counted first so that the
    // subpaths are placed once.
    const auto n = static_cast<std::size_t>(s);
    const std::uint8_t* grid = code->dark.data();
    std::size_t runs = 0;
    for (std::size_t r = 0; r < n; ++r) {
        const std::uint8_t* row = grid + r * n;
        runs += row[0] != 0;
        for (std::size_t c = 1; c < n; ++c) runs += row[c] > row[c - 1];
    }
    PathData out;
    out.subpaths.reserve(runs);
    for (int r = 0; r < s; ++r) {
        const std::uint8_t* row = grid + static_cast<std::size_t>(r) * n;
        const double y0 = oy + r * u, y1 = oy + (r + 1) * u;
        int c = 0;
        while (c < s) {
            if (!row[c]) {
                ++c;
                continue;
            }
            const int i = c;
            while (c < s && row[c]) ++c;
            const double x0 = ox + i * u, x1 = ox + c * u;
            out.subpaths.push_back(SubPath{{Anchor::corner({x0, y0}), Anchor::corner({x1, y0}),
                                            Anchor::corner({x1, y1}), Anchor::corner({x0, y1})},
                                           true});
        }
    }
    return out;
}

}  // namespace brivane::geom::qr
