#pragma once
// The Pages panel's page pictures: one process-wide store (`THUMBS`) of small page images per
// open document, rendered by a background thread "brivane-thumbs" and uploaded as textures on
// the interface thread. A picture goes absent → present → stale (an edit met its page) → fresh
// (a newer render arrived); stale pictures are asked for again once the document has been quiet
// for 0.3 s, and every picture when the pixel density moved by more than 0.01. At most four
// documents keep pictures, the least recently shown losing theirs. Without a thread the jobs are
// rendered on the interface thread, one a frame.
//
// The store is heap-allocated and never destroyed (no exit-time destructor can race the worker);
// the window's exit sequence calls `shutdown_thumbs`, which closes the worker's queue, joins the
// thread and releases every texture while the texture store still exists. Headless runs (no
// texture store) make no pictures. A render that fails leaves the page without a new picture
// and nothing else happens.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "ui/kit/gl.h"

namespace brivane::doc {
struct Document;
}
namespace brivane::engine {
class StoryComposer;
struct DocState;
}  // namespace brivane::engine
namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::pages {

using DocPtr = std::shared_ptr<const doc::Document>;

// Seconds of quiet after an edit before stale pictures are rendered again.
inline constexpr double QUIET_SECONDS = 0.3;
// A change of the pixel density beyond this renders the pictures again.
inline constexpr float PPP_TOLERANCE = 0.01f;
// The documents whose pictures are kept.
inline constexpr std::size_t MAX_DOCS = 4;
// A picture's page height on screen, in points.
inline constexpr double THUMB_HEIGHT = 37;

// Pixels per point of the page for a picture `THUMB_HEIGHT` points high at `ppp`.
double thumb_scale(float ppp, double page_height);
// "thumb-{doc key}-p{page}": the texture's name.
std::string texture_name(std::uint64_t doc_key, doc::PageId page);

// One render request; it keeps its snapshot alive while it waits.
struct ThumbJob {
    DocPtr document;
    std::shared_ptr<engine::StoryComposer> cache;
    std::uint64_t doc_key = 0;
    doc::PageId page;
    std::uint64_t index = 0;     // over all spreads, from 0
    std::uint64_t revision = 0;  // the document's change counter when the job was made
    double scale = 1;            // pixels per point of the page
    float pixels_per_point = 1;
};

// RGBA rows top to bottom.
struct ThumbImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0;
};

struct ThumbDone {
    std::optional<ThumbImage> image;  // none: the renderer refused the page
    std::uint64_t doc_key = 0;
    doc::PageId page;
    std::uint64_t revision = 0;
    float pixels_per_point = 1;
};

// The job queue's rule: every job for the same (document, page) goes, then the job joins the
// back. The newest request for a page wins and waits where it was last asked for.
void enqueue(std::deque<ThumbJob>& queue, ThumbJob job);

using RenderThumb = std::function<ThumbDone(const ThumbJob&)>;
// Renders the page on the calling thread with a renderer of its own: the finished page, with no
// guides or other screen marks, placed images at high quality.
ThumbDone render_thumb(const ThumbJob& job);

// The worker thread's ends of the two queues. Dropping it (or `close`) closes the job queue and
// joins the thread: an idle thread leaves at once, a rendering one after its render.
class ThumbWorker {
public:
    // Starts "brivane-thumbs"; `repaint` (any thread) is asked for a frame after each result.
    static std::expected<ThumbWorker, std::string> spawn(std::function<void()> repaint, RenderThumb render);

    ThumbWorker(ThumbWorker&&) noexcept;
    ThumbWorker& operator=(ThumbWorker&&) noexcept;
    ~ThumbWorker();

    // Hands the job over; gives it back when the thread has ended.
    std::optional<ThumbJob> send(ThumbJob job);
    // Every result already waiting; never blocks.
    std::vector<ThumbDone> take();
    void close();
    bool running() const;

    struct Channels;

private:
    ThumbWorker() = default;
    std::shared_ptr<Channels> channels_;
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

// How many thumbnail threads are running now, in this process.
int running_thumb_workers();

struct Thumb {
    kit::GlTexture texture;
    bool stale = false;
    std::uint64_t stale_since = 0;
    std::uint64_t revision = 0;
    float pixels_per_point = 1;
};

struct DocThumbs {
    DocPtr document;  // the snapshot last compared against
    std::map<doc::PageId, Thumb> thumbs;
    std::uint64_t revision = 0;
    double damaged_at = -std::numeric_limits<double>::infinity();
    double last_used = 0;
};

// What the pictures take from a frame.
struct ThumbEnv {
    double now = 0;  // the toolkit's input time, seconds
    float ppp = 1;   // the interface's pixels per point
    kit::TextureStore* textures = nullptr;  // none: no pictures
    std::function<void()> repaint;              // any thread
    std::function<void(double seconds)> repaint_after;  // the interface thread
    // What a new store renders with, and whether it starts a thread (tests: neither).
    RenderThumb render;
    bool threaded = true;
};

// One open document as the pictures see it.
struct ThumbDoc {
    std::uint64_t key = 0;       // the document's process-unique number
    std::uint64_t revision = 0;  // its change counter
    DocPtr document;
    std::shared_ptr<engine::StoryComposer> cache;
};
ThumbDoc thumb_doc(const engine::DocState& state, std::shared_ptr<engine::StoryComposer> cache);

struct Thumbs {
    std::optional<ThumbWorker> worker;
    std::deque<ThumbJob> fallback;
    std::map<std::uint64_t, DocThumbs> docs;
    std::map<std::pair<std::uint64_t, doc::PageId>, std::uint64_t> pending;
    bool spawn_tried = false;
    RenderThumb render;
    std::uint64_t renders_here = 0;  // fallback renders so far

    // To the worker, else (none, or it has ended) into the fallback queue.
    void submit(ThumbJob job);
};

// The store and its lock.
struct ThumbStore {
    std::mutex mutex;
    std::optional<Thumbs> thumbs;
};
ThumbStore& THUMBS();

// Once a frame, before the pages are drawn: makes the store and its thread (once), brings the
// document's pictures up to date with its snapshot, evicts old documents and uploads finished
// renders. Nothing without a texture store.
void sync_thumbs(const ThumbDoc& doc, const ThumbEnv& env);
// The texture of a page the panel draws, asking for a render when one is needed; none while the
// page has no picture.
std::optional<kit::TextureId> page_thumb(const ThumbDoc& doc, doc::PageId page, std::uint64_t index,
                                         const ThumbEnv& env);
// The frame's environment: the toolkit's time and density, the app's textures and repaint.
ThumbEnv frame_env(BrivaneApp& app);

// The exit sequence: the worker's queue closed and its thread joined, then every picture
// released to its texture store; the store is absent afterwards.
void shutdown_thumbs();

}  // namespace brivane::ui::panels::pages
