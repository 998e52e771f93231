#pragma once

#include <opencv2/core.hpp>

#include <cstddef>

// The full-size canvas of one redraw, in memory mapped for it alone and unmapped when
// the redraw ends. Through malloc a freed canvas stayed in the process: the allocator
// keeps blocks of the size it last gave back on its heap, twelve megabytes per thread
// that ever drew, and an idle page would hold them for ever.
class NPictureCanvas {
public:
    // Uninitialised pixels; throws std::bad_alloc when the memory cannot be mapped.
    NPictureCanvas(cv::Size size, int type);
    NPictureCanvas(const NPictureCanvas&) = delete;
    NPictureCanvas& operator=(const NPictureCanvas&) = delete;
    ~NPictureCanvas();

    // A header over the mapped pixels: it must not outlive the canvas.
    cv::Mat& Image() { return mImage; }

private:
    void* mMemory = nullptr;
    size_t mBytes = 0;
    cv::Mat mImage;
};
