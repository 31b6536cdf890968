#pragma once
// Drawing the toolkit's frames with OpenGL 3 (ImGui's own backend from the installed library),
// reading a frame back for screenshots, and the textures panels and the canvas paint with. All
// GL calls need the window's GL context current; a fake store stands in without one.

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "ui/kit/painter.h"
#include "ui/kit/platform.h"

struct ImDrawData;

namespace brivane::ui::kit::gl {

// Sets up the renderer for the current context; false when it cannot draw.
bool init();
void shutdown();
// Before the toolkit's frame: makes the renderer's objects on first use.
void new_frame();
// Clears the framebuffer to CLEAR_COLOUR and draws the frame's lists.
void draw(ImDrawData* data, int framebuffer_width, int framebuffer_height);
// The back buffer as it is now, before the swap: RGBA rows top to bottom.
Capture capture(std::uint64_t request, int framebuffer_width, int framebuffer_height);
// Whether the frame's lists and the framebuffer's size are those of the frame drawn last, with
// no texture changed since: that frame is on screen already, and drawing it again changes no
// pixel. Notes the frame as the one drawn when it differs.
bool same_as_drawn(ImDrawData* data, int framebuffer_width, int framebuffer_height);
// Forgets the frame drawn, so that the next frame is drawn whatever it holds (the window's
// content was lost: uncovered, restored).
void forget_drawn();

}  // namespace brivane::ui::kit::gl

namespace brivane::ui::kit {

enum class Filter : std::uint8_t { Linear, Nearest };
// The byte order of 4-byte pixels given to a store: RGBA, or BGRA as cairo and pixman write.
enum class PixelOrder : std::uint8_t { Rgba, Bgra };

// Where textures live. Pixel rows run top to bottom, 4 bytes a pixel, rows packed. Calls that
// touch the device run on the interface thread; `release` may come from any thread and the
// texture goes at the next `collect`.
class TextureStore {
public:
    virtual ~TextureStore() = default;
    // A new texture; 0 when it cannot be made: a side not positive or beyond `max_side`, or
    // fewer pixels than the size needs.
    virtual TextureId create(int width, int height, std::span<const std::uint8_t> pixels, PixelOrder order,
                             Filter filter) = 0;
    // New contents, of any valid size; false for an unknown texture or bad pixels.
    virtual bool replace(TextureId id, int width, int height, std::span<const std::uint8_t> pixels,
                         PixelOrder order) = 0;
    // New contents for a part lying wholly inside the texture.
    virtual bool write(TextureId id, int x, int y, int width, int height, std::span<const std::uint8_t> pixels,
                       PixelOrder order) = 0;
    virtual bool set_filter(TextureId id, Filter filter) = 0;
    // The device's largest texture side (GL_MAX_TEXTURE_SIZE).
    virtual int max_side() const = 0;
    virtual std::size_t count() const = 0;

    // Queues the texture's deletion; any thread.
    void release(TextureId id);
    // Deletes the queued textures; the interface thread.
    void collect();

protected:
    virtual void destroy(TextureId id) = 0;
    // Whether a size and its pixels make a valid image for this store.
    bool valid(int width, int height, std::span<const std::uint8_t> pixels) const;

private:
    std::mutex mutex_;
    std::vector<TextureId> doomed_;
};

// Textures in the window's GL context.
class GlTextureStore final : public TextureStore {
public:
    TextureId create(int width, int height, std::span<const std::uint8_t> pixels, PixelOrder order,
                     Filter filter) override;
    bool replace(TextureId id, int width, int height, std::span<const std::uint8_t> pixels,
                 PixelOrder order) override;
    bool write(TextureId id, int x, int y, int width, int height, std::span<const std::uint8_t> pixels,
               PixelOrder order) override;
    bool set_filter(TextureId id, Filter filter) override;
    int max_side() const override;
    std::size_t count() const override { return sizes_.size(); }

protected:
    void destroy(TextureId id) override;

private:
    std::map<TextureId, std::pair<int, int>> sizes_;
    mutable int max_side_ = 0;
};

// Sizes and bytes only, for headless runs and tests; pixels kept as RGBA.
class FakeTextureStore final : public TextureStore {
public:
    struct Texture {
        int width = 0, height = 0;
        Filter filter = Filter::Linear;
        std::vector<std::uint8_t> rgba;
    };
    explicit FakeTextureStore(int max_side = 16384) : max_side_(max_side) {}

    TextureId create(int width, int height, std::span<const std::uint8_t> pixels, PixelOrder order,
                     Filter filter) override;
    bool replace(TextureId id, int width, int height, std::span<const std::uint8_t> pixels,
                 PixelOrder order) override;
    bool write(TextureId id, int x, int y, int width, int height, std::span<const std::uint8_t> pixels,
               PixelOrder order) override;
    bool set_filter(TextureId id, Filter filter) override;
    int max_side() const override { return max_side_; }
    std::size_t count() const override { return textures_.size(); }
    const Texture* find(TextureId id) const;

protected:
    void destroy(TextureId id) override { textures_.erase(id); }

private:
    int max_side_;
    TextureId next_ = 1;
    std::map<TextureId, Texture> textures_;
};

// One texture, released to its store when dropped.
class GlTexture {
public:
    GlTexture() = default;
    GlTexture(TextureStore& store, int width, int height, std::span<const std::uint8_t> pixels,
              PixelOrder order = PixelOrder::Rgba, Filter filter = Filter::Linear);
    GlTexture(GlTexture&& other) noexcept;
    GlTexture& operator=(GlTexture&& other) noexcept;
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;
    ~GlTexture();

    explicit operator bool() const { return id_ != 0; }
    TextureId id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool replace(int width, int height, std::span<const std::uint8_t> pixels, PixelOrder order = PixelOrder::Rgba);
    bool write(int x, int y, int width, int height, std::span<const std::uint8_t> pixels,
               PixelOrder order = PixelOrder::Rgba);

private:
    TextureStore* store_ = nullptr;
    TextureId id_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace brivane::ui::kit
