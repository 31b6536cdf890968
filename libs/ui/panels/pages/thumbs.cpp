/*
 * Supplies the page pictures of the panel, rendering them on a worker thread where possible and
 * handing out textures by document and page. Each frame `sync_thumbs` has to run first: it marks
 * pictures touched by an edit, collects finished renders and uploads them. `page_thumb` then
 * returns whatever picture exists, even an outdated one, and requests a new one if needed. A
 * request travels as a `ThumbJob` through the worker's channels, or through the fallback queue if
 * there is no usable worker, and returns as a `ThumbDone`. The store's mutex guards the pictures
 * and pending requests; the channels have a mutex of their own, shared with the thread.
 */
#include "ui/panels/pages/thumbs.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <span>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <imgui.h>

#include "compose/cache.h"
#include "doc/document.h"
#include "engine/layout.h"
#include "engine/session.h"
#include "render/damage.h"
#include "render/renderer.h"
#include "ui/app.h"
#include "ui/kit/frame.h"
#include "ui/panels/pages/selection.h"

namespace brivane::ui::panels::pages {

namespace thumbs_detail {
std::atomic<int> g_running{0};
}  // namespace thumbs_detail

int running_thumb_workers() { return thumbs_detail::g_running.load(); }

// The scale makes the page THUMB_HEIGHT points tall on screen whatever its real height: at 2
// pixels per point, an 800 point page gets 2 * THUMB_HEIGHT / 800. Heights below 1 or not finite
// count as 1, which keeps the divisor from being zero.
double thumb_scale(float ppp, double page_height) {
    const double p = ppp > 0 && std::isfinite(ppp) ? ppp : 1;
    const double h = std::isfinite(page_height) ? std::max(page_height, 1.0) : 1.0;
    return p * THUMB_HEIGHT / h;
}

std::string texture_name(std::uint64_t doc_key, doc::PageId page) {
    return fmt::format("thumb-{}-{}", doc_key, doc::to_string(page));
}

void enqueue(std::deque<ThumbJob>& queue, ThumbJob job) {
    // The older request is removed rather than overwritten, so a page asked for again moves to the
    // back of the queue.
    std::erase_if(queue, [&](const ThumbJob& j) { return j.doc_key == job.doc_key && j.page == job.page; });
    queue.push_back(std::move(job));
}

ThumbDone render_thumb(const ThumbJob& job) {
    // The result carries the job's identity from the start, so a render without a picture can
    // still be matched to its request.
    ThumbDone done{std::nullopt, job.doc_key, job.page, job.revision, job.pixels_per_point};
    if (!job.document) return done;
    render::Renderer renderer;
    renderer.threads = 0;  // on this thread
    render::RenderOptions options;
    options.hide_nonprinting = true;  // the finished page, as the preview shows it
    options.rich_black = false;
    options.overprint_preview = false;
    options.display_quality = render::DisplayQuality::High;
    // Stands in when the job has no composer or its composer offers no shared cache, because
    // `render_page` takes the cache by reference.
    static const compose::Cache empty;
    const compose::Cache* shared = job.cache ? job.cache->shared_cache() : nullptr;
    auto image = renderer.render_page(*job.document, shared ? *shared : empty, job.index, false, job.scale, options);
    // The picture is accepted only with exactly four bytes per pixel, the size the upload goes by.
    // The cast comes first so that the product is calculated in `size_t`.
    if (image && image->width > 0 && image->height > 0 &&
        image->pixels.size() == std::size_t(image->width) * image->height * 4)
        done.image = ThumbImage{std::move(image->pixels), image->width, image->height};
    return done;
}

// ---- the worker

struct ThumbWorker::Channels {
    // Guards every other member; the thread and the owning `ThumbWorker` both reach them only
    // while holding it.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<ThumbJob> jobs;
    std::deque<ThumbDone> done;
    bool closed = false;  // no more jobs, nobody to receive
    bool ended = false;   // the thread has left its loop
};

struct ThumbWorker::Thread {
    std::thread thread;
};

namespace {

void worker_loop(const std::shared_ptr<ThumbWorker::Channels>& ch, const std::function<void()>& repaint,
                 const RenderThumb& render) {
    std::deque<ThumbJob> local;
    for (;;) {
        {
            std::unique_lock lock(ch->mutex);
            // The thread sleeps only when it has nothing left of its own; between two renders it
            // just picks up what has arrived meanwhile.
            if (local.empty()) ch->wake.wait(lock, [&] { return ch->closed || !ch->jobs.empty(); });
            // Tested before the jobs are taken over, so closing abandons the waiting work instead
            // of finishing it.
            if (ch->closed) return;
            // Everything waiting joins the local line; the newest request for a page wins.
            while (!ch->jobs.empty()) {
                enqueue(local, std::move(ch->jobs.front()));
                ch->jobs.pop_front();
            }
        }
        ThumbJob job = std::move(local.front());
        local.pop_front();
        // Runs without the lock, so `send` and `take` on the interface thread do not wait for a
        // render.
        ThumbDone done = render(job);
        job = {};  // the snapshot goes with the job
        {
            std::lock_guard lock(ch->mutex);
            // The owner may have closed during the render; the result then has no receiver and is
            // dropped.
            if (ch->closed) return;
            ch->done.push_back(std::move(done));
        }
        // Called after the result is in the queue, so that the frame it triggers can find it, and
        // outside the lock.
        if (repaint) repaint();
    }
}

}  // namespace

std::expected<ThumbWorker, std::string> ThumbWorker::spawn(std::function<void()> repaint, RenderThumb render) {
    if (!render) render = render_thumb;
    ThumbWorker w;
    w.channels_ = std::make_shared<Channels>();
    w.thread_ = std::make_unique<Thread>();
    try {
        // Counted before the thread exists, since a short-lived thread could otherwise decrement
        // first.
        ++thumbs_detail::g_running;
        // The thread holds its own reference to the channels and never the `ThumbWorker`, which
        // can therefore be moved while the thread runs.
        w.thread_->thread = std::thread([ch = w.channels_, repaint = std::move(repaint), render = std::move(render)] {
            // Linux limits a thread name to 15 characters; this one has 14.
            pthread_setname_np(pthread_self(), "brivane-thumbs");
            try {
                worker_loop(ch, repaint, render);
            } catch (...) {
                // A render that threw ends the thread; the jobs fall back to the interface thread.
            }
            {
                std::lock_guard lock(ch->mutex);
                // Reached after a normal exit as well as after an exception. Setting it under the
                // lock means a later `send` sees it and hands the job back.
                ch->ended = true;
                ch->jobs.clear();
            }
            --thumbs_detail::g_running;
        });
    } catch (const std::system_error& e) {
        // No thread was started, so nobody else will take the count back.
        --thumbs_detail::g_running;
        return std::unexpected(std::string(e.what()));
    }
    return w;
}

ThumbWorker::ThumbWorker(ThumbWorker&&) noexcept = default;

ThumbWorker& ThumbWorker::operator=(ThumbWorker&& other) noexcept {
    if (this != &other) {
        // The present thread must be joined before its handle is replaced, because destroying a
        // joinable `std::thread` terminates the program.
        close();
        channels_ = std::move(other.channels_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

ThumbWorker::~ThumbWorker() { close(); }

// Blocks until a render in progress has returned, and may be called repeatedly: the first call
// resets both pointers and later ones find nothing to do. It must not run on the worker thread,
// which cannot join itself.
void ThumbWorker::close() {
    if (channels_) {
        std::deque<ThumbJob> dropped;
        std::deque<ThumbDone> undelivered;
        {
            std::lock_guard lock(channels_->mutex);
            channels_->closed = true;
            // Swapped out so that the jobs, with the snapshots they hold, are destroyed after the
            // lock is released.
            dropped.swap(channels_->jobs);
            undelivered.swap(channels_->done);
        }
        channels_->wake.notify_all();
    }
    if (thread_ && thread_->thread.joinable()) thread_->thread.join();
    thread_.reset();
    channels_.reset();
}

bool ThumbWorker::running() const {
    if (!channels_) return false;
    std::lock_guard lock(channels_->mutex);
    return !channels_->ended && !channels_->closed;
}

std::optional<ThumbJob> ThumbWorker::send(ThumbJob job) {
    if (!channels_) return job;
    {
        std::lock_guard lock(channels_->mutex);
        // Checked under the same lock that sets the flags, so a job is either queued before the
        // thread ends or returned to the caller.
        if (channels_->ended || channels_->closed) return job;
        channels_->jobs.push_back(std::move(job));
    }
    channels_->wake.notify_one();
    return std::nullopt;
}

std::vector<ThumbDone> ThumbWorker::take() {
    std::vector<ThumbDone> out;
    if (!channels_) return out;
    std::deque<ThumbDone> taken;
    {
        std::lock_guard lock(channels_->mutex);
        // The swap keeps the lock short; the results keep the order in which they were finished.
        taken.swap(channels_->done);
    }
    for (ThumbDone& d : taken) out.push_back(std::move(d));
    return out;
}

// ---- the store

void Thumbs::submit(ThumbJob job) {
    if (worker) {
        std::optional<ThumbJob> back = worker->send(std::move(job));
        if (!back) return;
        // The worker refused the job and gave it back, so it waits for `sync_thumbs` to render it
        // on the calling thread.
        job = std::move(*back);
    }
    enqueue(fallback, std::move(job));
}

ThumbStore& THUMBS() {
    // Never destroyed: no destructor at exit can meet a worker still running.
    static ThumbStore* store = new ThumbStore;
    return *store;
}

ThumbDoc thumb_doc(const engine::DocState& state, std::shared_ptr<engine::StoryComposer> cache) {
    return ThumbDoc{state.uid, state.version, state.doc, std::move(cache)};
}

namespace {

struct ThumbPageRef {
    const doc::Page* page = nullptr;
    std::size_t spread = 0;
};

// The entries point into `d`, so they are valid only as long as that document is.
std::vector<ThumbPageRef> pages_with_spreads(const doc::Document& d) {
    std::vector<ThumbPageRef> out;
    for (std::size_t s = 0; s < d.spreads.size(); ++s)
        if (d.spreads[s])
            for (const doc::Page& p : d.spreads[s]->pages) out.push_back({&p, s});
    return out;
}

bool meets_page(const geom::Rect& r, const doc::Page& p) {
    // The comparisons include the edges: an area ending exactly where two pages meet touches both.
    // Vertically a page runs from 0 to its height.
    return r.x0 <= p.x + p.width && r.x1 >= p.x && r.y0 <= p.height && r.y1 >= 0;
}

// Step 3 of the sync: the pictures an edit touched go stale, those of deleted pages go.
void compare(Thumbs& t, DocThumbs& dt, const ThumbDoc& doc, double now) {
    const compose::Cache* cache = doc.cache ? doc.cache->shared_cache() : nullptr;
    std::optional<std::vector<render::damage::Area>> areas;
    // Without both snapshots there is nothing to compare, so every picture is treated as touched.
    const bool everything = !dt.document || !doc.document;
    if (!everything) areas = render::damage::damage_with(*dt.document, *doc.document, cache);
    std::map<doc::PageId, bool> present;
    if (doc.document)
        for (const ThumbPageRef& ref : pages_with_spreads(*doc.document)) {
            present[ref.page->id] = true;
            auto it = dt.thumbs.find(ref.page->id);
            if (it == dt.thumbs.end() || it->second.stale) continue;
            // A missing list of areas means the extent of the edit is unknown and counts as a hit;
            // an empty list means nothing was touched.
            bool hit = everything || !areas;
            if (!hit)
                for (const auto& [where, rect] : *areas)
                    if (where.kind == doc::SpreadRef::Kind::Doc && where.index == ref.spread && meets_page(rect, *ref.page)) {
                        hit = true;
                        break;
                    }
            if (hit) {
                it->second.stale = true;
                it->second.stale_since = doc.revision;
            }
        }
    // Without a document `present` is empty, so all of its pictures go.
    std::erase_if(dt.thumbs, [&](const auto& entry) { return !present.contains(entry.first); });
    // A deleted page's job under way is forgotten with its picture.
    std::erase_if(t.pending, [&](const auto& entry) {
        return entry.first.first == doc.key && !present.contains(entry.first.second);
    });
    std::erase_if(t.fallback, [&](const ThumbJob& j) { return j.doc_key == doc.key && !present.contains(j.page); });
    // The new snapshot becomes the base for the next comparison, and every change of revision
    // restarts the quiet time, even one that touched no page.
    dt.document = doc.document;
    dt.revision = doc.revision;
    dt.damaged_at = now;
}

void evict(Thumbs& t) {
    while (t.docs.size() > MAX_DOCS) {
        auto oldest = t.docs.begin();
        for (auto it = t.docs.begin(); it != t.docs.end(); ++it)
            if (it->second.last_used < oldest->second.last_used) oldest = it;
        const std::uint64_t key = oldest->first;
        t.docs.erase(oldest);
        // A pending entry left behind would make `page_thumb` believe a render is still coming if
        // the document is shown again.
        std::erase_if(t.pending, [&](const auto& entry) { return entry.first.first == key; });
    }
}

void take_result(Thumbs& t, ThumbDone done, kit::TextureStore& textures) {
    if (!done.image) return;  // refused: the pending entry stays, nothing is asked again
    const auto key = std::make_pair(done.doc_key, done.page);
    // An entry with another revision belongs to a different request for the page, which is still
    // under way.
    if (auto p = t.pending.find(key); p != t.pending.end() && p->second == done.revision) t.pending.erase(p);
    auto d = t.docs.find(done.doc_key);
    if (d == t.docs.end()) return;  // evicted
    const ThumbImage& img = *done.image;
    const std::span<const std::uint8_t> px(img.pixels);
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    auto it = d->second.thumbs.find(done.page);
    if (it != d->second.thumbs.end()) {
        Thumb& th = it->second;
        // An equal revision is let through, since a change of screen scale renders the same
        // revision again.
        if (done.revision < th.revision) return;  // older than what shows
        if (!th.texture.replace(w, h, px)) th.texture = kit::GlTexture(textures, w, h, px);
        th.revision = done.revision;
        th.pixels_per_point = done.pixels_per_point;
        if (th.stale && done.revision >= th.stale_since) th.stale = false;
        return;
    }
    // A render that outlived its page (deleted while the job waited in the thread) makes no picture.
    if (!d->second.document || !index_of(*d->second.document, done.page)) return;
    Thumb th;
    th.texture = kit::GlTexture(textures, w, h, px);
    // A first picture from an older revision is shown at once but marked stale: a result of
    // revision 4 for a document at 6 appears and is stale since 6.
    th.stale = done.revision < d->second.revision;
    th.stale_since = d->second.revision;
    th.revision = done.revision;
    th.pixels_per_point = done.pixels_per_point;
    d->second.thumbs.emplace(done.page, std::move(th));
}

}  // namespace

void sync_thumbs(const ThumbDoc& doc, const ThumbEnv& env) {
    if (!env.textures) return;
    ThumbStore& store = THUMBS();
    std::lock_guard lock(store.mutex);
    if (!store.thumbs) {
        store.thumbs.emplace();
        // The render function is fixed by the first call; a different one in a later `env` has no
        // effect until shutdown.
        store.thumbs->render = env.render ? env.render : RenderThumb(render_thumb);
    }
    Thumbs& t = *store.thumbs;
    if (!t.spawn_tried) {
        // Set before the attempt, so a failed start is not repeated each frame and all jobs use
        // the fallback queue.
        t.spawn_tried = true;
        if (env.threaded) {
            auto w = ThumbWorker::spawn(env.repaint, t.render);
            if (w) t.worker = std::move(*w);
        }
    }
    auto [it, fresh] = t.docs.try_emplace(doc.key);
    DocThumbs& dt = it->second;
    // Stamped before `evict` runs, so that the document being shown does not count as the oldest.
    dt.last_used = env.now;
    if (fresh) {
        // A document seen for the first time has no pictures to compare, so its current snapshot
        // simply becomes the base.
        dt.document = doc.document;
        dt.revision = doc.revision;
    }
    if (dt.revision != doc.revision) compare(t, dt, doc, env.now);
    const double remaining = dt.damaged_at + QUIET_SECONDS - env.now;
    // Stale pictures become due by time alone, without any input, so a frame is requested for the
    // moment the quiet time ends.
    if (remaining > 0 && env.repaint_after &&
        std::ranges::any_of(dt.thumbs, [](const auto& e) { return e.second.stale; }))
        env.repaint_after(remaining);
    evict(t);

    std::vector<ThumbDone> results;
    if (t.worker) results = t.worker->take();
    if (!t.fallback.empty()) {
        // One job per frame, so a long queue cannot hold up the interface; the request below
        // brings the next frame at once.
        ThumbJob job = std::move(t.fallback.front());
        t.fallback.pop_front();
        ++t.renders_here;
        try {
            results.push_back(t.render(job));
        } catch (...) {
            // A render that fails leaves the page as it is.
        }
        if (!t.fallback.empty() && env.repaint_after) env.repaint_after(0);
    }
    for (ThumbDone& done : results) take_result(t, std::move(done), *env.textures);
}

std::optional<kit::TextureId> page_thumb(const ThumbDoc& doc, doc::PageId page, std::uint64_t index,
                                         const ThumbEnv& env) {
    if (!env.textures) return std::nullopt;
    ThumbStore& store = THUMBS();
    std::lock_guard lock(store.mutex);
    if (!store.thumbs) return std::nullopt;
    Thumbs& t = *store.thumbs;
    auto d = t.docs.find(doc.key);
    // Without a `sync_thumbs` for this document there is no entry, and then nothing is requested
    // either.
    if (d == t.docs.end()) return std::nullopt;
    std::optional<kit::TextureId> texture;
    std::optional<std::uint64_t> wanted;
    if (auto it = d->second.thumbs.find(page); it != d->second.thumbs.end()) {
        const Thumb& th = it->second;
        if (th.texture) texture = th.texture.id();
        // A changed screen scale asks at once, while an edit waits for the quiet time so that
        // continuous changes do not cause a render each.
        if (std::fabs(th.pixels_per_point - env.ppp) > PPP_TOLERANCE) wanted = doc.revision;
        else if (th.stale && env.now - d->second.damaged_at >= QUIET_SECONDS) wanted = th.stale_since;
    } else {
        wanted = doc.revision;
    }
    if (!wanted) return texture;
    const auto key = std::make_pair(doc.key, page);
    // This keeps a page from being requested every frame while its render is under way. A refused
    // render leaves its entry, so the page is asked for again only when a higher revision is
    // wanted.
    if (auto p = t.pending.find(key); p != t.pending.end() && p->second >= *wanted) return texture;
    if (!doc.document) return texture;
    const doc::Page* p = page_at(*doc.document, index);
    // The render goes by index but the picture is filed by id, so a mismatch would store another
    // page's picture here.
    if (!p || p->id != page) return texture;
    t.pending[key] = doc.revision;
    t.submit(ThumbJob{doc.document, doc.cache, doc.key, page, index, doc.revision, thumb_scale(env.ppp, p->height),
                      env.ppp});
    return texture;
}

ThumbEnv frame_env(BrivaneApp& app) {
    ThumbEnv env;
    env.now = ImGui::GetTime();
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    env.ppp = scale > 0 ? scale : 1;
    env.textures = app.textures;
    env.repaint = app.request_repaint;
    // The environment counts in seconds, the toolkit in milliseconds.
    env.repaint_after = [](double seconds) { kit::request_repaint_after(std::max(0.0, seconds) * 1000); };
    return env;
}

void shutdown_thumbs() {
    // Must run while the texture store still exists, because the pictures give their textures back
    // to it below.
    ThumbStore& store = THUMBS();
    std::optional<Thumbs> gone;
    {
        std::lock_guard lock(store.mutex);
        // Taken out under the lock but closed after it, so waiting for the thread does not hold
        // the mutex.
        gone = std::move(store.thumbs);
        // A moved-from optional still holds a value; the reset lets a later `sync_thumbs` start
        // afresh.
        store.thumbs.reset();
    }
    if (!gone) return;
    // The thread first, so that nothing renders while the textures go.
    if (gone->worker) gone->worker->close();
    gone->worker.reset();
    gone->fallback.clear();
    gone->pending.clear();
    gone->docs.clear();  // each picture's texture is released to its store here
}

}  // namespace brivane::ui::panels::pages
