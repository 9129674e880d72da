#include <Python.h>

#include "arena_reserve.h"

#if defined(__linux__)
#include <pthread.h>
#include <sys/mman.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#endif

namespace pydbf {

#if defined(__linux__)

namespace {

// Blocks of a few arenas (pymalloc's are 1 MiB): one mmap each, its pages
// faulted in by MAP_POPULATE, in the kernel's loop rather than one fault
// per page. What is faulted in ahead counts in the process's peak memory.
constexpr size_t kBlockBytes = size_t{4} << 20;
constexpr size_t kAheadBytes = size_t{12} << 20;

class ArenaSource;
ArenaSource &Source();

struct Block {
    char *base;
    size_t used;
};

class ArenaSource {
public:
    void Install() {
        PyObject_GetArenaAllocator(&previous_);
        PyObjectArenaAllocator mine{this, &ArenaSource::Alloc, &ArenaSource::Free};
        PyObject_SetArenaAllocator(&mine);
        pthread_atfork([] { Source().lock_.lock(); }, [] { Source().lock_.unlock(); }, [] { Source().Forked(); });
    }

    void Begin() {
        std::lock_guard<std::mutex> hold(lock_);
        if (readers_++ == 0) {
            stop_ = false;
            faulter_ = std::make_unique<std::thread>([this] { Fault(); });
        }
    }

    void End() {
        std::unique_ptr<std::thread> faulter;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (--readers_ != 0) return;
            stop_ = true;
            faulter = std::move(faulter_);
        }
        changed_.notify_all();
        if (faulter) faulter->join();
        std::lock_guard<std::mutex> hold(lock_);
        for (const Block &block : ready_) munmap(block.base + block.used, kBlockBytes - block.used);
        ready_.clear();
    }

private:
    // In a child process, which has no faulting thread: the reads the parent
    // had begun use up the blocks ready, then arenas come from the previous
    // allocator until the child's reserves end and one of its own begins.
    void Forked() {
        (void)faulter_.release();  // a thread of the parent's: never joined here
        lock_.unlock();
    }

    // No exception may leave pymalloc's callback: out of memory for the
    // bookkeeping, the arena comes from the previous allocator.
    static void *Alloc(void *self, size_t size) noexcept {
        auto &source = *static_cast<ArenaSource *>(self);
        try {
            return source.Take(size);
        } catch (...) {
            return source.previous_.alloc(source.previous_.ctx, size);
        }
    }
    static void Free(void *self, void *arena, size_t size) noexcept { static_cast<ArenaSource *>(self)->Give(arena, size); }

    // Called by pymalloc, with the GIL held.
    void *Take(size_t size) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            while (!ready_.empty() && size <= kBlockBytes && size % 4096 == 0) {
                Block &block = ready_.front();
                if (block.used + size <= kBlockBytes) {
                    char *arena = block.base + block.used;
                    block.used += size;
                    pieces_.insert(arena);
                    if (block.used == kBlockBytes) {
                        ready_.pop_front();
                        changed_.notify_one();
                    }
                    return arena;
                }
                munmap(block.base + block.used, kBlockBytes - block.used);
                ready_.pop_front();
                changed_.notify_one();
            }
        }
        return previous_.alloc(previous_.ctx, size);
    }

    void Give(void *arena, size_t size) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (pieces_.erase(arena) != 0) {
                munmap(arena, size);
                return;
            }
        }
        previous_.free(previous_.ctx, arena, size);
    }

    size_t ReadyBytes() const {
        size_t bytes = 0;
        for (const Block &block : ready_) bytes += kBlockBytes - block.used;
        return bytes;
    }

    void Fault() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            changed_.wait(hold, [&] { return stop_ || ReadyBytes() + kBlockBytes <= kAheadBytes; });
            if (stop_) return;
            hold.unlock();
            void *base = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                              -1, 0);
            hold.lock();
            if (base == MAP_FAILED) return;  // arenas come from the previous allocator
            ready_.push_back(Block{static_cast<char *>(base), 0});
        }
    }

    PyObjectArenaAllocator previous_{};
    std::mutex lock_;
    std::condition_variable changed_;
    int readers_ = 0;
    bool stop_ = false;
    std::unique_ptr<std::thread> faulter_;
    std::deque<Block> ready_;
    std::unordered_set<void *> pieces_;  // arenas cut from blocks, unmapped here when freed
};

ArenaSource &Source() {
    // Never destroyed: arenas may be freed as the interpreter ends.
    static ArenaSource *source = new ArenaSource;
    return *source;
}

}  // namespace

void InstallArenaSource() { Source().Install(); }
ArenaReserve::ArenaReserve() { Source().Begin(); }
ArenaReserve::~ArenaReserve() { Source().End(); }

#else

void InstallArenaSource() {}
ArenaReserve::ArenaReserve() {}
ArenaReserve::~ArenaReserve() {}

#endif

}  // namespace pydbf
