#pragma once
// The render worker of a canvas pane and the pane's render state. The worker is a thread named
// "brivane-render" that renders page images off the interface thread: jobs go in over one
// queue, finished images come back over another, and the newest job wins at both ends (the
// thread skips jobs superseded while it rendered, `poll` hands back only the newest result).
// `CanvasCache` holds what one pane's page image needs between frames: the texture, the worker,
// the interface thread's two renderers, and what is shown and what is being rendered.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "geom/primitives.h"
#include "render/renderer.h"
#include "ui/canvas/frame.h"
#include "ui/kit/gl.h"

namespace brivane::color {
class Cms;
}

namespace brivane::doc {
struct Document;
}
namespace brivane::engine {
class StoryComposer;
}

namespace brivane::ui::canvas {

// One render request. Everything it refers to is shared, never copied.
struct Job {
    std::vector<render::Placed> placed;
    render::RenderOptions options;
    std::shared_ptr<const doc::Document> doc;
    std::shared_ptr<engine::StoryComposer> cache;  // the session's composition cache; may be null
    std::uint64_t seq = 0;
    geom::Affine xf;  // canvas points to image pixels
    std::uint32_t width = 0, height = 0;
    // The worker hands the pixels back in straight alpha, as the toolkit takes them (false when
    // a colour view still has to work on the premultiplied ones).
    bool straight = false;
};

// One finished render.
struct Done {
    render::Rendered image;
    std::uint64_t seq = 0;
    double ms = 0;  // how long the render took, by the steady clock: never negative
    bool straight = false;  // the pixels are in straight alpha already
};

// Premultiplied pixels (RGBA) to straight alpha, in place.
void unpremultiply(std::vector<std::uint8_t>& px);

// Renders a job with a renderer; what the worker thread runs for each job it does not skip.
using RenderJob = std::function<render::Rendered(render::Renderer&, const Job&)>;
// The page renderer over a job's document, composition cache and placed spreads.
render::Rendered render_job(render::Renderer& renderer, const Job& job);
// Milliseconds on the steady clock, for measuring render times.
double steady_ms();
// How many worker threads are running now, in this process.
int running_workers();
// Closes every worker of the process, whether its `Worker` still stands or not, and waits for
// their threads to end: called before the process tears down what renders use (the colour
// engine, the fonts), since a thread still rendering then would use them after they are gone.
void join_workers();

class Worker {
public:
    // Starts the thread with its own renderer; `repaint` (any thread may call it) is asked for
    // a frame after each result. None when the system refuses the thread.
    static std::optional<Worker> spawn(std::function<void()> repaint, RenderJob render = render_job);

    Worker(Worker&&) noexcept = default;
    Worker& operator=(Worker&&) noexcept;
    // Closes the job queue, then the result queue: an idle thread leaves at once, a rendering
    // one after its render, delivering nothing.
    ~Worker();

    // Queues a job and returns at once; dropped when the thread has ended.
    void submit(Job job);
    // The newest result waiting, older ones dropped; none when nothing waits. Never blocks.
    std::optional<Done> poll();

    struct Channels;

private:
    explicit Worker(std::shared_ptr<Channels> channels) : channels_(std::move(channels)) {}
    void close();
    std::shared_ptr<Channels> channels_;
};

// The render state of one canvas pane; touched only on the interface thread.
struct CanvasCache {
    std::optional<kit::GlTexture> texture;  // the pane's page image, "canvas"
    std::optional<Worker> worker;
    render::Renderer renderer;        // full renders on the interface thread
    // Changed areas written into part of the texture: a typed letter's few lines, drawn in one
    // piece on this thread. Bands on workers cost more than they save there: the workers woken
    // and put to sleep for each letter, their heaps given back and taken again.
    render::Renderer patch_renderer = [] {
        render::Renderer r;
        r.threads = 0;
        return r;
    }();
    std::optional<ViewKey> shown;     // what the texture shows
    std::optional<std::pair<std::uint64_t, ViewKey>> pending;  // the job in the worker's hands
    std::uint64_t next_seq = 0;       // the last job number handed out
    std::shared_ptr<const doc::Document> shown_doc;
    std::shared_ptr<const doc::Document> pending_doc;
    std::uint64_t patches = 0;  // partial texture updates so far
    bool worker_tried = false;  // the worker is never started twice
    // The view at the last frame (origin and zoom), from which the frame tells how it moves.
    std::optional<std::array<double, 3>> last_view;
    // The colour engine the texture was drawn through: a new working profile draws it again.
    std::shared_ptr<const color::Cms> engine;

    CanvasCache();
    ~CanvasCache();
    CanvasCache(const CanvasCache&) = delete;
    CanvasCache& operator=(const CanvasCache&) = delete;
};

}  // namespace brivane::ui::canvas
