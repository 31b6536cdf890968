/*
 * Predicts the colour of ink mixes and searches for the inks that give a colour. The constructor
 * fills the XYZ of the eight solid CMY overprints, bare and under full black, and to_xyz blends
 * them by area. separate() inverts that prediction through solve_cmy(), and gamut_map() can first
 * pull a colour into range using a table of reachable chroma built on first use. Predicted Lab
 * values are relative to the paper, so zero ink is L* = 100.
 */
#include "color/generic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivane::color {

namespace {

constexpr float DEG_PER_RAD = 180.0f / std::numbers::pi_v<float>;
constexpr float RAD_PER_DEG = std::numbers::pi_v<float> / 180.0f;

float generic_clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float lab_f(float t) { return t > lab::EPSILON ? std::cbrt(t) : (lab::KAPPA * t + 16.0f) / 116.0f; }

float dist2(const Vec3& a, const Vec3& b) {
    float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// Floor of a non-negative float as a table index, never beyond `max`; NaN gives 0.
int bounded_index(float v, int max) {
    // The negated test also catches NaN, and the bound is checked before the cast because
    // converting an out-of-range float to int is undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= static_cast<float>(max)) return max;
    return static_cast<int>(v);
}

// Hue angle in degrees within [0, 360).
float hue_degrees(float a, float b) {
    float h = std::fmod(std::atan2(b, a) * DEG_PER_RAD, 360.0f);
    if (h < 0.0f) h += 360.0f;
    // Adding 360 to a tiny negative angle can round to exactly 360, outside the promised range.
    if (h >= 360.0f) h -= 360.0f;
    return h;
}

float det3(const float m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace

GenericCmyk::GenericCmyk(const GenericParams& params) : params_(params) {
    // Index bits select the inks: 1 cyan, 2 magenta, 4 yellow, so 0 is paper and 3 is cyan with
    // magenta. The weights in to_xyz follow the same order.
    for (std::size_t i = 0; i < 8; ++i) xyz_[i] = lab::lab_to_xyz(params_.primaries[i]);
    white_ = xyz_[0];
    const Vec3 k = lab::lab_to_xyz(params_.black);

    for (int ch = 0; ch < 3; ++ch) {
        // Density relative to paper; the floor of 1e-6 avoids the log of zero and caps it at 6.
        const float dk = -std::log10(std::max(k[ch] / white_[ch], 1e-6f));
        const float s = std::max(2.0f * (1.0f - std::exp(-dk / 2.0f)), 1e-6f);
        for (std::size_t p = 0; p < 8; ++p) {
            const float dp = -std::log10(std::max(xyz_[p][ch] / white_[ch], 1e-6f));
            // Densities add with saturation, scaled so that black on paper (dp = 0) gives dk. With
            // dk = 1.5 and dp = 1 the sum is about 2.03, not 2.5. The max keeps black from
            // lightening an overprint.
            const float d = std::max(dp, dk * 2.0f * (1.0f - std::exp(-(dp + dk) / 2.0f)) / s);
            xyz_k_[p][ch] = white_[ch] * std::pow(10.0f, -d);
        }
    }

    // Black point: the darkest of three mixes within the ink limit. With a limit of 3.2, black 0.8
    // leaves 0.8 for each other ink. to_xyz needs the tables above, so this comes last.
    Vec3 best = {1.0f, 1.0f, 1.0f};
    for (float kk : {0.8f, 0.9f, 1.0f}) {
        const float cmy = generic_clamp01((params_.ink_limit - kk) / 3.0f);
        const Vec3 cand = media_relative_xyz(to_xyz({cmy, cmy, cmy, kk}));
        if (cand[1] < best[1]) best = cand;
    }
    black_point_ = best;
}

Vec3 GenericCmyk::to_xyz(const Cmyk4& cmyk) const {
    Cmyk4 v{};
    for (int i = 0; i < 4; ++i) {
        const float x = generic_clamp01(cmyk[i]);
        const float g = params_.dot_gain[i];
        // Dot gain is largest at mid-tone and nil at 0 and 1: with g = 0.15, 0.5 prints as 0.65.
        v[i] = generic_clamp01(x + 4.0f * g * x * (1.0f - x));
    }
    const float c = v[0], m = v[1], y = v[2], k = v[3];
    // Area share of each overprint if the dots fall independently; cyan and magenta at 0.5 give
    // 0.25 each to paper, cyan, magenta and both.
    const float w[8] = {
        (1 - c) * (1 - m) * (1 - y), c * (1 - m) * (1 - y), (1 - c) * m * (1 - y), c * m * (1 - y),
        (1 - c) * (1 - m) * y,       c * (1 - m) * y,       (1 - c) * m * y,       c * m * y,
    };
    Vec3 out = {0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 8; ++i) {
        if (w[i] == 0.0f) continue;
        for (int ch = 0; ch < 3; ++ch) out[ch] += w[i] * ((1.0f - k) * xyz_[i][ch] + k * xyz_k_[i][ch]);
    }
    return out;
}

Vec3 GenericCmyk::media_relative_xyz(const Vec3& xyz) const {
    return {xyz[0] * 0.96422f / white_[0], xyz[1] / white_[1], xyz[2] * 0.82521f / white_[2]};
}

Vec3 GenericCmyk::media_relative_lab(const Vec3& xyz) const {
    const float fx = lab_f(xyz[0] / white_[0]);
    const float fy = lab_f(xyz[1] / white_[1]);
    const float fz = lab_f(xyz[2] / white_[2]);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

Vec3 GenericCmyk::to_lab_rel(const Cmyk4& cmyk) const { return media_relative_lab(to_xyz(cmyk)); }

// Searches for the CMY that match the target Lab at a fixed k, by damped least squares
// (Levenberg-Marquardt). An unreachable target gives the best point found, not an error. The loop
// ends once the distance is under 0.01 Lab units, 0.0001 squared.
Vec3 GenericCmyk::solve_cmy(const Vec3& target, const Vec3& start, float k) const {
    auto lab_of = [&](const Vec3& x) { return to_lab_rel({x[0], x[1], x[2], k}); };
    Vec3 x = {generic_clamp01(start[0]), generic_clamp01(start[1]), generic_clamp01(start[2])};
    Vec3 lx = lab_of(x);
    float err = dist2(lx, target);
    float lambda = 0.001f;

    for (int iter = 0; iter < 40 && err >= 0.0001f; ++iter) {
        float jac[3][3];  // jac[i][j]: change of Lab channel i per unit of ink j
        for (int j = 0; j < 3; ++j) {
            // Probes towards the inside: past 0 or 1, to_xyz would clamp the ink and the slope
            // would read as zero.
            const float step = x[j] <= 0.5f ? 0.001f : -0.001f;
            Vec3 xs = x;
            xs[j] += step;
            const Vec3 ls = lab_of(xs);
            for (int i = 0; i < 3; ++i) jac[i][j] = (ls[i] - lx[i]) / step;
        }
        float a[3][3];
        float g[3];
        for (int j = 0; j < 3; ++j) {
            for (int l = 0; l < 3; ++l) a[j][l] = jac[0][j] * jac[0][l] + jac[1][j] * jac[1][l] + jac[2][j] * jac[2][l];
            g[j] = jac[0][j] * (lx[0] - target[0]) + jac[1][j] * (lx[1] - target[1]) + jac[2][j] * (lx[2] - target[2]);
        }

        bool accepted = false;
        Vec3 xn{}, ln{};
        float errn = 0.0f;
        for (int attempt = 0; attempt < 8; ++attempt) {
            float m[3][3];
            for (int j = 0; j < 3; ++j)
                for (int l = 0; l < 3; ++l) m[j][l] = a[j][l];
            // The extra 0.001 keeps a usable diagonal when an ink has no effect on the colour.
            for (int j = 0; j < 3; ++j) m[j][j] += lambda * (a[j][j] + 0.001f);
            const float det = det3(m);
            if (!(std::abs(det) >= 1e-12f)) {
                lambda *= 10.0f;
                continue;
            }
            Vec3 delta{};
            // Cramer's rule: column col is replaced by -g.
            for (int col = 0; col < 3; ++col) {
                float mc[3][3];
                for (int r = 0; r < 3; ++r)
                    for (int l = 0; l < 3; ++l) mc[r][l] = l == col ? -g[r] : m[r][l];
                delta[col] = det3(mc) / det;
            }
            xn = {generic_clamp01(x[0] + delta[0]), generic_clamp01(x[1] + delta[1]), generic_clamp01(x[2] + delta[2])};
            ln = lab_of(xn);
            errn = dist2(ln, target);
            // Only a closer result is accepted, so err never grows; otherwise tenfold damping
            // shortens the next step.
            if (errn < err) {
                accepted = true;
                break;
            }
            lambda *= 10.0f;
        }
        if (!accepted) return x;
        const float moved = std::max({std::abs(xn[0] - x[0]), std::abs(xn[1] - x[1]), std::abs(xn[2] - x[2])});
        if (moved <= 1e-6f) return xn;
        lambda = std::max(0.3f * lambda, 1e-7f);
        x = xn;
        lx = ln;
        err = errn;
    }
    return x;
}

// Solves first without black, takes black from the part common to the three inks, solves again
// around it and last enforces the ink limit.
Cmyk4 GenericCmyk::separate(const Vec3& lab) const {
    if (lab[0] >= 99.99f && std::abs(lab[1]) < 0.01f && std::abs(lab[2]) < 0.01f) return {0, 0, 0, 0};
    const GenericParams& p = params_;

    const Vec3 rgb = lab::lab_to_srgb(lab);
    Vec3 start = {generic_clamp01(1.0f - rgb[0]), generic_clamp01(1.0f - rgb[1]), generic_clamp01(1.0f - rgb[2])};
    Vec3 cmy = solve_cmy(lab, start, 0.0f);

    const float grey = std::fmin(std::fmin(cmy[0], cmy[1]), cmy[2]);
    float k = 0.0f;
    // With a start of 0.2, amount 1 and exponent 1, a common part of 0.6 gives k = 0.5.
    if (grey > p.gcr_start)
        k = generic_clamp01(p.gcr_amount * std::pow(generic_clamp01((grey - p.gcr_start) / (1.0f - p.gcr_start)), p.gcr_exponent));

    const float y_cmy = to_xyz({cmy[0], cmy[1], cmy[2], 0.0f})[1];
    const float l_cmy = 116.0f * lab_f(y_cmy / white_[1]) - 16.0f;
    // Where CMY alone stays more than 1 L* too light, black makes up the difference: 25 for a
    // target of 10 asks for at least 15 / 25 = 0.6.
    if (l_cmy > lab[0] + 1.0f) k = std::max(k, generic_clamp01((l_cmy - lab[0]) / std::max(l_cmy, 1.0f)));

    if (k > 0.0f) {
        const float d = std::max(1.0f - k, 0.05f);
        for (int i = 0; i < 3; ++i) start[i] = generic_clamp01((1.0f - rgb[i] - k) / d);
        cmy = solve_cmy(lab, start, k);
    }

    float sum = cmy[0] + cmy[1] + cmy[2];
    float total = k + sum;
    for (int pass = 0; pass < 6 && k < 1.0f && total > p.ink_limit + 0.001f; ++pass) {
        // Half the excess goes to black and CMY is solved again over the darker base: 0.4 over the
        // limit raises k by 0.2.
        k = std::min(k + (total - p.ink_limit) / 2.0f, 1.0f);
        cmy = solve_cmy(lab, cmy, k);
        sum = cmy[0] + cmy[1] + cmy[2];
        total = k + sum;
    }
    if (total > p.ink_limit) {
        // If the total is still over, CMY shrinks and black stays: limit 3, k = 0.9 and sum 2.4
        // give 2.1 / 2.4 = 0.875.
        const float scale = generic_clamp01((p.ink_limit - k) / std::max(sum, 1e-6f));
        for (float& v : cmy) v *= scale;
    }

    Cmyk4 out = {cmy[0], cmy[1], cmy[2], k};
    for (float& v : out) {
        if (v < 0.0001f) v = 0.0f;
        else v = std::min(v, 1.0f);
    }
    return out;
}

const Gbd& GenericCmyk::gbd() const {
    // Samples 17 steps each of C, M and Y at 6 levels of black, up to 29,478 mixes, so it waits
    // until a mapping needs it. call_once lets threads share the const model.
    std::call_once(gbd_once_, [this] {
        auto table = std::make_unique<Gbd>();
        std::array<float, Gbd::ROWS * Gbd::BINS> raw{};
        std::array<float, Gbd::BINS> cusp_c{};
        std::array<float, Gbd::BINS> cusp_l{};
        cusp_l.fill(50.0f);

        for (int ki = 0; ki <= 5; ++ki) {
            const float k = static_cast<float>(ki) / 5.0f;
            for (int ci = 0; ci <= 16; ++ci) {
                const float c = static_cast<float>(ci) / 16.0f;
                for (int mi = 0; mi <= 16; ++mi) {
                    const float m = static_cast<float>(mi) / 16.0f;
                    for (int yi = 0; yi <= 16; ++yi) {
                        const float y = static_cast<float>(yi) / 16.0f;
                        if (c + m + y + k > params_.ink_limit + 0.001f) continue;
                        const Vec3 lab = to_lab_rel({c, m, y, k});
                        const float chroma = std::hypot(lab[1], lab[2]);
                        const float hue = hue_degrees(lab[1], lab[2]);
                        // A row is 2 L* and a bin 5 degrees: L* = 50, hue 47 falls in row 25, bin
                        // 9.
                        const int row = bounded_index(std::round(lab[0] / 2.0f), Gbd::ROWS - 1);
                        const int bin = bounded_index(std::floor(hue / 5.0f), Gbd::BINS - 1);
                        float& cell = raw[static_cast<std::size_t>(row * Gbd::BINS + bin)];
                        if (chroma > cell) cell = chroma;
                        if (chroma > cusp_c[static_cast<std::size_t>(bin)]) {
                            cusp_c[static_cast<std::size_t>(bin)] = chroma;
                            cusp_l[static_cast<std::size_t>(bin)] = lab[0];
                        }
                    }
                }
            }
        }

        auto at = [](int row, int bin) { return static_cast<std::size_t>(row * Gbd::BINS + bin); };
        std::array<float, Gbd::ROWS * Gbd::BINS> smooth{};
        for (int r = 0; r < Gbd::ROWS; ++r)
            for (int b = 0; b < Gbd::BINS; ++b) {
                const int prev = (b + Gbd::BINS - 1) % Gbd::BINS, next = (b + 1) % Gbd::BINS;
                // Borrowing from the neighbouring hues closes bins that the grid missed; the hue
                // wraps around.
                smooth[at(r, b)] = std::max({raw[at(r, b)], raw[at(r, prev)], raw[at(r, next)]});
            }

        for (int b = 0; b < Gbd::BINS; ++b) {
            for (int r = 0; r < Gbd::ROWS; ++r) {
                const float v = smooth[at(r, b)];
                if (v > 0.0f) {
                    table->chroma[at(r, b)] = v;
                    continue;
                }
                // A gap between filled rows is interpolated: 40 at row 10 and 60 at row 14 give 45
                // at row 11. Beyond the filled rows the chroma is 0.
                int lo = r - 1, hi = r + 1;
                while (lo >= 0 && !(smooth[at(lo, b)] > 0.0f)) --lo;
                while (hi < Gbd::ROWS && !(smooth[at(hi, b)] > 0.0f)) ++hi;
                if (lo < 0 || hi >= Gbd::ROWS) {
                    table->chroma[at(r, b)] = 0.0f;
                    continue;
                }
                const float t = static_cast<float>(r - lo) / static_cast<float>(hi - lo);
                table->chroma[at(r, b)] = smooth[at(lo, b)] + t * (smooth[at(hi, b)] - smooth[at(lo, b)]);
            }
            table->cusp_l[static_cast<std::size_t>(b)] = cusp_l[static_cast<std::size_t>(b)];
        }
        gbd_ = std::move(table);
    });
    return *gbd_;
}

float GenericCmyk::max_chroma(float l, float hue) const {
    const Gbd& t = gbd();
    float h = std::fmod(hue, 360.0f);
    if (h < 0.0f) h += 360.0f;
    const float hp = h / 5.0f;
    const float h0f = std::floor(hp);
    const int h0 = bounded_index(h0f, Gbd::BINS) % Gbd::BINS;
    const int h1 = (h0 + 1) % Gbd::BINS;
    const float fh = std::isfinite(hp) ? hp - h0f : 0.0f;
    float lc = std::clamp(l, 0.0f, 100.0f);
    const float lp = std::min(lc / 2.0f, 50.0f);
    const float l0f = std::floor(lp);
    const int l0 = bounded_index(l0f, Gbd::ROWS - 1);
    const int l1 = std::min(l0 + 1, Gbd::ROWS - 1);
    const float fl = std::isfinite(lp) ? lp - l0f : 0.0f;
    auto cell = [&](int row, int bin) { return t.chroma[static_cast<std::size_t>(row * Gbd::BINS + bin)]; };
    // Bilinear between rows and hues: l = 51, hue 47 gives fl = 0.5 between rows 25 and 26 and fh
    // = 0.4 between bins 9 and 10.
    return (1.0f - fl) * ((1.0f - fh) * cell(l0, h0) + fh * cell(l0, h1)) +
           fl * ((1.0f - fh) * cell(l1, h0) + fh * cell(l1, h1));
}

Vec3 GenericCmyk::gamut_map(const Vec3& lab_in, Intent intent, bool bpc) const {
    // The target is only re-expressed relative to the paper; no black compensation or compression
    // applies, whatever `bpc` says.
    if (intent == Intent::AbsoluteColorimetric) return media_relative_lab(lab::lab_to_xyz(lab_in));

    Vec3 out = lab_in;
    if (bpc || intent == Intent::Perceptual || intent == Intent::Saturation) {
        const Vec3 xyz = lab::lab_to_xyz(lab_in);
        const Vec3& bp = black_point_;
        // Lifts black to the press black point and leaves white in place: with bp[1] = 0.02, Y 0
        // becomes 0.02, 0.5 becomes 0.51 and 1 stays 1.
        const Vec3 adj = {
            (1.0f - bp[0] / 0.96422f) * xyz[0] + bp[0],
            (1.0f - bp[1]) * xyz[1] + bp[1],
            (1.0f - bp[2] / 0.82521f) * xyz[2] + bp[2],
        };
        out = lab::xyz_to_lab(adj);
    }
    if (intent == Intent::RelativeColorimetric) return out;

    const float c = std::hypot(out[1], out[2]);
    if (!(c > 0.001f)) return out;
    const float h = hue_degrees(out[1], out[2]);
    const int bin = bounded_index(std::floor(h / 5.0f), Gbd::BINS - 1);
    const float cusp = gbd().cusp_l[static_cast<std::size_t>(bin)];
    float l = out[0];
    float chroma;
    if (intent == Intent::Saturation) {
        const float cmax = max_chroma(l, h);
        // Moves towards the lightness where this hue is most colourful: l = 70, c = 80, cmax = 60
        // and cusp = 50 give 70 - 0.25 * 20 = 65. The limit is read again since l has changed.
        if (c > cmax) l += generic_clamp01((c - cmax) / std::max(c, 1.0f)) * (cusp - l);
        chroma = std::min(0.995f * max_chroma(l, h), 1.1f * c);
    } else {
        const float cmax = std::max(max_chroma(l, h), 1.0f);
        if (c > cmax) l += 0.9f * generic_clamp01((c - cmax) / c) * (cusp - l);
        const float t = std::max(max_chroma(l, h), 1.0f);
        float r = c / t;
        // Up to 0.75 of the limit the ratio is kept; above, it bends smoothly towards 1, so r = 1
        // gives 0.908 and the result stays inside the limit t.
        if (r > 0.75f) r = 0.75f + 0.25f * (1.0f - std::exp(-4.0f * (r - 0.75f)));
        chroma = 0.995f * t * r;
    }
    const float hr = h * RAD_PER_DEG;
    return {l, chroma * std::cos(hr), chroma * std::sin(hr)};
}

// The distance between the wanted Lab and what its separation prints, ink limit included.
float GenericCmyk::gamut_error(const Vec3& lab) const { return lab::delta_e2000(lab, to_lab_rel(separate(lab))); }

namespace cms {
std::shared_ptr<const GenericCmyk> generic() {
    // One shared model, so its lazily built table is built once for all users.
    static const std::shared_ptr<const GenericCmyk> G = std::make_shared<const GenericCmyk>(GenericParams{});
    return G;
}
}  // namespace cms

}  // namespace brivane::color
