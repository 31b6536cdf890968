/*
 * Draws the toolkit's lists with OpenGL, tells whether a frame would differ from the one drawn
 * before it, reads frames back as pixels, and keeps textures on the device or in plain memory. The
 * GL store adds to one counter with each texture change, and the frame comparison includes that
 * counter, so new texture contents force a redraw even when the lists are equal. A dropped handle
 * just queues its id under a mutex; `collect` later does the deletion on the thread that owns the
 * context.
 */
#include "ui/kit/gl.h"

#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace brivane::ui::kit::gl {

bool init() { return ImGui_ImplOpenGL3_Init("#version 330 core"); }

void shutdown() { ImGui_ImplOpenGL3_Shutdown(); }

void new_frame() { ImGui_ImplOpenGL3_NewFrame(); }

void draw(ImDrawData* data, int framebuffer_width, int framebuffer_height) {
    glViewport(0, 0, framebuffer_width, framebuffer_height);
    // Maps a byte to OpenGL's 0 to 1 range: 255 gives 1.0, 51 gives 0.2.
    const auto channel = [](std::uint8_t c) { return c / 255.0f; };
    glClearColor(channel(CLEAR_COLOUR[0]), channel(CLEAR_COLOUR[1]), channel(CLEAR_COLOUR[2]),
                 channel(CLEAR_COLOUR[3]));
    glClear(GL_COLOR_BUFFER_BIT);
    if (data) ImGui_ImplOpenGL3_RenderDrawData(data);
}

namespace {

// Texture changes (made, replaced, written, dropped) since the program started: a frame of the
// same lists shows other pixels after one.
std::uint64_t& texture_changes() {
    // Compared for equality alone, so its size means nothing. It has no lock: the calls that raise
    // it belong to the interface thread.
    static std::uint64_t n = 0;
    return n;
}

// The frame drawn last, as `same_as_drawn` compares it, and the one being compared.
std::vector<unsigned char>& drawn() {
    static std::vector<unsigned char> v;
    return v;
}
// Trades places with `drawn()` whenever a frame differs, so both buffers keep their capacity and
// later frames of similar size need no new memory.
std::vector<unsigned char>& scratch() {
    static std::vector<unsigned char> v;
    return v;
}

// Appends the raw bytes of `n` elements, not `n` bytes: four floats add 16. The element type must
// have no padding, whose bytes could differ between equal values and make equal frames look
// different.
template <class T>
void put(std::vector<unsigned char>& out, const T* data, std::size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    out.insert(out.end(), bytes, bytes + n * sizeof(T));
}

}  // namespace

// Flattens all that decides the pixels into one byte string and compares it with the last one. A
// false result has already recorded this frame as drawn, so the caller must then draw it, or an
// identical next frame would be skipped.
bool same_as_drawn(ImDrawData* data, int framebuffer_width, int framebuffer_height) {
    std::vector<unsigned char>& now = scratch();
    now.clear();
    const std::uint64_t head[] = {texture_changes(), std::uint64_t(std::uint32_t(framebuffer_width)),
                                  std::uint64_t(std::uint32_t(framebuffer_height)), data ? 1u : 0u};
    put(now, head, std::size(head));
    bool callbacks = false;
    if (data) {
        const float view[] = {data->DisplayPos.x, data->DisplayPos.y, data->DisplaySize.x, data->DisplaySize.y,
                              data->FramebufferScale.x, data->FramebufferScale.y};
        put(now, view, std::size(view));
        const std::uint64_t lists = std::uint64_t(data->CmdListsCount);
        put(now, &lists, 1);
        for (int i = 0; i < data->CmdListsCount; ++i) {
            const ImDrawList* list = data->CmdLists[i];
            // The sizes go ahead of the contents so that the byte string has one reading: without
            // them, bytes moving from one buffer to the next could go unnoticed.
            const std::uint64_t sizes[] = {std::uint64_t(list->CmdBuffer.Size), std::uint64_t(list->VtxBuffer.Size),
                                           std::uint64_t(list->IdxBuffer.Size)};
            put(now, sizes, std::size(sizes));
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                // A callback draws what the lists do not say.
                if (cmd.UserCallback) callbacks = true;
                // Fields are copied one by one rather than as a whole struct, which would bring in
                // padding.
                const float clip[] = {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w};
                put(now, clip, std::size(clip));
                // A texture id alone does not prove the same picture, since GL may hand a deleted
                // name out again; the change counter in the head covers that.
                const std::uint64_t fields[] = {reinterpret_cast<std::uintptr_t>(cmd.TextureId), cmd.VtxOffset,
                                                cmd.IdxOffset, cmd.ElemCount};
                put(now, fields, std::size(fields));
            }
            put(now, list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size));
            put(now, list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size));
        }
    }
    // An empty `drawn()` means that no known frame is on screen. A recorded frame is never empty,
    // because its head alone takes 32 bytes.
    const bool same = !callbacks && !drawn().empty() && now == drawn();
    if (!same) std::swap(now, drawn());
    // Must follow the swap, which has just stored this frame. With the record cleared, the frame
    // after a callback is drawn too, whatever it holds.
    if (callbacks) drawn().clear();
    return same;
}

void forget_drawn() { drawn().clear(); }

// Reads the pixels, then swaps rows from the outside in. An odd height leaves the middle row in
// place: of 5 rows, 0 trades with 4 and 1 with 3, while 2 stays.
Capture capture(std::uint64_t request, int framebuffer_width, int framebuffer_height) {
    Capture out;
    out.request = request;
    // An empty framebuffer gives a capture that carries its request number but no pixels.
    if (framebuffer_width <= 0 || framebuffer_height <= 0) return out;
    out.width = static_cast<std::uint32_t>(framebuffer_width);
    out.height = static_cast<std::uint32_t>(framebuffer_height);
    const std::size_t row = std::size_t{out.width} * 4;
    out.rgba.resize(row * out.height);
    glReadBuffer(GL_BACK);
    // Rows must come packed to fit the buffer. With an alignment of 8 left set, a row of 3 pixels
    // would take 16 bytes instead of 12 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, framebuffer_width, framebuffer_height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // OpenGL's rows run bottom to top.
    for (std::uint32_t y = 0; y < out.height / 2; ++y)
        std::swap_ranges(out.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                         out.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         out.rgba.begin() + static_cast<std::ptrdiff_t>((out.height - 1 - y) * row));
    return out;
}

}  // namespace brivane::ui::kit::gl

namespace brivane::ui::kit {

namespace {

// Pixels as RGBA, whatever order they came in, into `out` (its storage reused: a canvas image
// replaced at the same size is copied into memory already in use).
void to_rgba(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> pixels, std::size_t bytes,
             PixelOrder order) {
    // Copies exactly `bytes` and ignores any surplus. The span must hold that many, which the
    // callers make sure of through `valid`.
    out.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
    if (order == PixelOrder::Bgra)
        for (std::size_t i = 0; i + 3 < out.size(); i += 4) std::swap(out[i], out[i + 2]);
}

std::vector<std::uint8_t> as_rgba(std::span<const std::uint8_t> pixels, std::size_t bytes, PixelOrder order) {
    std::vector<std::uint8_t> out;
    to_rgba(out, pixels, bytes, order);
    return out;
}

// Widens before multiplying: 40000 by 40000 pixels need 6.4 billion bytes, more than an int holds.
// Neither side may be negative.
std::size_t image_bytes(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

}  // namespace

void TextureStore::release(TextureId id) {
    // Zero stands for no texture, as in a handle whose creation failed, so there is nothing to
    // queue.
    if (id == 0) return;
    std::lock_guard lock(mutex_);
    doomed_.push_back(id);
}

void TextureStore::collect() {
    std::vector<TextureId> doomed;
    {
        // Takes the whole queue in one swap, so the lock is not held while textures are destroyed.
        // Ids released meanwhile wait for the next `collect`.
        std::lock_guard lock(mutex_);
        doomed.swap(doomed_);
    }
    for (TextureId id : doomed) destroy(id);
}

bool TextureStore::valid(int width, int height, std::span<const std::uint8_t> pixels) const {
    const int side = max_side();
    // The sign checks come first because `image_bytes` would turn a negative side into a huge
    // size. A 2 by 2 image needs 16 bytes; a longer span passes as well.
    return width > 0 && height > 0 && width <= side && height <= side && pixels.size() >= image_bytes(width, height);
}

// ---- GL

namespace {

GLenum gl_format(PixelOrder order) { return order == PixelOrder::Bgra ? GL_BGRA : GL_RGBA; }

// Acts on whichever texture is bound, so callers bind first. The minifying filter must be set:
// GL's default expects mipmaps, and a texture with level 0 alone would be incomplete.
void apply_filter(Filter filter) {
    const GLint f = filter == Filter::Nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
}

// These settings belong to the context and not to a texture, so each upload sets them again; a row
// length left by other code would skew the image.
void unpack_packed_rows() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace

TextureId GlTextureStore::create(int width, int height, std::span<const std::uint8_t> pixels, PixelOrder order,
                                 Filter filter) {
    if (!valid(width, height, pixels)) return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, name);
    apply_filter(filter);
    // Clamping keeps linear filtering from blending the opposite edge into the border pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    unpack_packed_rows();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, gl_format(order), GL_UNSIGNED_BYTE, pixels.data());
    // The map serves both as the list of ids this store knows and as the bounds that `write`
    // checks against.
    sizes_[name] = {width, height};
    ++gl::texture_changes();
    return name;
}

// The id stays the same, so whoever holds it sees the new image, and the filter and wrapping set
// on the texture stay in force.
bool GlTextureStore::replace(TextureId id, int width, int height, std::span<const std::uint8_t> pixels,
                             PixelOrder order) {
    auto it = sizes_.find(id);
    if (it == sizes_.end() || !valid(width, height, pixels)) return false;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    unpack_packed_rows();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, gl_format(order), GL_UNSIGNED_BYTE, pixels.data());
    it->second = {width, height};
    ++gl::texture_changes();
    return true;
}

bool GlTextureStore::write(TextureId id, int x, int y, int width, int height, std::span<const std::uint8_t> pixels,
                           PixelOrder order) {
    auto it = sizes_.find(id);
    // Subtracting from the texture's side avoids the overflow that `x + width` could have. For a
    // part 30 wide in a texture 100 wide, x may be 70 but not 71.
    if (it == sizes_.end() || !valid(width, height, pixels) || x < 0 || y < 0 || x > it->second.first - width ||
        y > it->second.second - height)
        return false;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    unpack_packed_rows();
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, gl_format(order), GL_UNSIGNED_BYTE, pixels.data());
    ++gl::texture_changes();
    return true;
}

bool GlTextureStore::set_filter(TextureId id, Filter filter) {
    if (!sizes_.contains(id)) return false;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    apply_filter(filter);
    // The filter changes how the same lists look, so it counts as a texture change.
    ++gl::texture_changes();
    return true;
}

int GlTextureStore::max_side() const {
    // Asks the device once and keeps the answer; the first call therefore needs the context
    // current.
    if (max_side_ == 0) {
        GLint side = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
        max_side_ = side > 0 ? side : 2048;  // what every GL 3 device offers
    }
    return max_side_;
}

void GlTextureStore::destroy(TextureId id) {
    // An id that is unknown or already deleted ends here, so a second release of one texture does
    // no harm to the count or the device.
    if (sizes_.erase(id) == 0) return;
    const GLuint name = static_cast<GLuint>(id);
    glDeleteTextures(1, &name);
    ++gl::texture_changes();
}

// ---- fake

TextureId FakeTextureStore::create(int width, int height, std::span<const std::uint8_t> pixels, PixelOrder order,
                                   Filter filter) {
    if (!valid(width, height, pixels)) return 0;
    // Ids start at 1, which keeps 0 free for failure, and are not reused after deletion.
    const TextureId id = next_++;
    textures_[id] = {width, height, filter, as_rgba(pixels, image_bytes(width, height), order)};
    return id;
}

bool FakeTextureStore::replace(TextureId id, int width, int height, std::span<const std::uint8_t> pixels,
                               PixelOrder order) {
    auto it = textures_.find(id);
    if (it == textures_.end() || !valid(width, height, pixels)) return false;
    it->second.width = width;
    it->second.height = height;
    to_rgba(it->second.rgba, pixels, image_bytes(width, height), order);
    return true;
}

bool FakeTextureStore::write(TextureId id, int x, int y, int width, int height, std::span<const std::uint8_t> pixels,
                             PixelOrder order) {
    auto it = textures_.find(id);
    if (it == textures_.end() || !valid(width, height, pixels)) return false;
    Texture& t = it->second;
    if (x < 0 || y < 0 || x > t.width - width || y > t.height - height) return false;
    const std::vector<std::uint8_t> part = as_rgba(pixels, image_bytes(width, height), order);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Copies row by row because the texture's rows may be longer than the part's. With x 2, y 3
    // and a texture 10 wide, the first row lands at byte (3 * 10 + 2) * 4 = 128.
    for (int r = 0; r < height; ++r)
        std::copy_n(part.begin() + static_cast<std::ptrdiff_t>(r * row), row,
                    t.rgba.begin() + static_cast<std::ptrdiff_t>(((static_cast<std::size_t>(y + r) * t.width) + x) * 4));
    return true;
}

bool FakeTextureStore::set_filter(TextureId id, Filter filter) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return false;
    it->second.filter = filter;
    return true;
}

// The pointer stays good while other textures come and go, until this one is destroyed.
const FakeTextureStore::Texture* FakeTextureStore::find(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
}

// ---- handles

GlTexture::GlTexture(TextureStore& store, int width, int height, std::span<const std::uint8_t> pixels, PixelOrder order,
                     Filter filter)
    : store_(&store), id_(store.create(width, height, pixels, order, filter)) {
    // After a failed creation the size stays 0 by 0 and the handle tests false.
    if (id_) {
        width_ = width;
        height_ = height;
    }
}

// The source loses its store and id, so its destructor releases nothing and the texture keeps a
// single owner.
GlTexture::GlTexture(GlTexture&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)), id_(std::exchange(other.id_, 0)), width_(other.width_),
      height_(other.height_) {}

GlTexture& GlTexture::operator=(GlTexture&& other) noexcept {
    // Without this check, moving a handle onto itself would release the texture it goes on
    // holding.
    if (this != &other) {
        if (store_) store_->release(id_);
        store_ = std::exchange(other.store_, nullptr);
        id_ = std::exchange(other.id_, 0);
        width_ = other.width_;
        height_ = other.height_;
    }
    return *this;
}

// Queues the id and makes no GL call, so a handle may die on any thread. The store must outlive
// its handles.
GlTexture::~GlTexture() {
    if (store_) store_->release(id_);
}

bool GlTexture::replace(int width, int height, std::span<const std::uint8_t> pixels, PixelOrder order) {
    // The recorded size changes only once the store has accepted the image, so a refused one
    // leaves the handle describing the old contents.
    if (!store_ || !store_->replace(id_, width, height, pixels, order)) return false;
    width_ = width;
    height_ = height;
    return true;
}

bool GlTexture::write(int x, int y, int width, int height, std::span<const std::uint8_t> pixels, PixelOrder order) {
    return store_ && store_->write(id_, x, y, width, height, pixels, order);
}

}  // namespace brivane::ui::kit
