/*
 * Maps page memory for full-size pictures and passes it from one drawer to the next. A drawer
 * constructs a Turn, which blocks on a process-wide mutex, shows it to Take, draws, and then
 * either destroys the canvas or parks it with GiveBack. The parked spare, its owner tag and the
 * mapping counts share a second mutex, held just long enough to move pointers and numbers.
 */
#include "hmi/NPictureCanvas.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace {

std::mutex gTurnLock;

// The spare and the count of mapped canvases; never held while pixels are drawn.
std::mutex gSpareLock;
std::unique_ptr<NPictureCanvas> gSpare;
// Compared by address, never dereferenced; null whenever no spare is parked.
const void* gSpareOwner = nullptr;
int gMapped = 0;
int gMostMapped = 0;

// Takes gSpareLock, which is not recursive, so no canvas may be mapped or destroyed by code
// already holding that lock.
void CountMapped(int change)
{
    const std::lock_guard<std::mutex> hold(gSpareLock);
    gMapped += change;
    gMostMapped = std::max(gMostMapped, gMapped);
}

} // namespace

NPictureCanvas::Turn::Turn() : mHold(gTurnLock) {}

NPictureCanvas::Turn::~Turn() = default;

NPictureCanvas::NPictureCanvas(cv::Size size, int type)
{
    const size_t bytes = static_cast<size_t>(size.area()) * CV_ELEM_SIZE(type);
    // mmap refuses a length of zero, so an empty canvas has no mapping and is not counted.
    if (bytes == 0) {
        mImage.create(size, type);
        return;
    }
    // Populated at once: one call instead of a page fault for every page drawn on.
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    mMemory = memory;
    mBytes = bytes;
    mImage = cv::Mat(size, type, mMemory);
    CountMapped(1);
}

NPictureCanvas::~NPictureCanvas()
{
    // The header goes first, so mImage never points at unmapped pages.
    mImage.release();
    if (mMemory != nullptr) {
        munmap(mMemory, mBytes);
        CountMapped(-1);
    }
}

std::unique_ptr<NPictureCanvas> NPictureCanvas::Take(const Turn&, cv::Size size, int type)
{
    std::unique_ptr<NPictureCanvas> spare;
    {
        const std::lock_guard<std::mutex> hold(gSpareLock);
        spare = std::move(gSpare);
        gSpareOwner = nullptr;
    }
    if (spare && spare->mImage.size() == size && spare->mImage.type() == type) {
        return spare;
    }
    // Gone before the new one is mapped: never two at once.
    spare.reset();
    return std::make_unique<NPictureCanvas>(size, type);
}

void NPictureCanvas::GiveBack(const Turn&, std::unique_ptr<NPictureCanvas> canvas, const void* owner)
{
    // Declared outside the locked block: the replaced spare is destroyed after the lock is
    // released, because its destructor locks gSpareLock again through CountMapped.
    std::unique_ptr<NPictureCanvas> old;
    {
        const std::lock_guard<std::mutex> hold(gSpareLock);
        old = std::move(gSpare);
        gSpare = std::move(canvas);
        gSpareOwner = gSpare ? owner : nullptr;
    }
}

void NPictureCanvas::DropSpare(const void* owner)
{
    std::unique_ptr<NPictureCanvas> spare;
    {
        const std::lock_guard<std::mutex> hold(gSpareLock);
        // The null test matters: with no spare parked the tag is null too, and would match a null
        // owner.
        if (gSpareOwner != owner || owner == nullptr) {
            return;
        }
        spare = std::move(gSpare);
        gSpareOwner = nullptr;
    }
}

bool NPictureCanvas::SpareOf(const void* owner)
{
    const std::lock_guard<std::mutex> hold(gSpareLock);
    return owner != nullptr && gSpareOwner == owner && gSpare != nullptr;
}

int NPictureCanvas::TakeMostMapped()
{
    const std::lock_guard<std::mutex> hold(gSpareLock);
    const int most = gMostMapped;
    // With a peak of 2 and one canvas still mapped, this call returns 2 and the next count starts
    // at 1.
    gMostMapped = gMapped;
    return most;
}
