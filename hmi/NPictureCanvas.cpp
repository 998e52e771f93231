#include "hmi/NPictureCanvas.h"

#include <sys/mman.h>

#include <new>

NPictureCanvas::NPictureCanvas(cv::Size size, int type)
{
    const size_t bytes = static_cast<size_t>(size.area()) * CV_ELEM_SIZE(type);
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
}

NPictureCanvas::~NPictureCanvas()
{
    mImage.release();
    if (mMemory != nullptr) {
        munmap(mMemory, mBytes);
    }
}
