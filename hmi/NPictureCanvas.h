#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <memory>
#include <mutex>

// The full-size canvas of one redraw, in memory mapped for it alone and unmapped when
// the redraw ends. Through malloc a freed canvas stayed in the process: the allocator
// keeps blocks of the size it last gave back on its heap, twelve megabytes per thread
// that ever drew, and an idle page would hold them for ever.
//
// The pictures are drawn one at a time in the whole process: at start-up the two lens
// pictures and the split view all draw at once, and each full-size canvas beside the
// others pushed the start-up peak up by its size. A drawer takes the turn, then a
// canvas; at most one canvas is mapped at any time, the spare kept between the
// redraws of a trace included.
class NPictureCanvas {
public:
    // The one full-size drawing of the process, from the first pixel to the reduced
    // picture. Not recursive: a drawer never takes it twice.
    class Turn {
    public:
        Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

    private:
        std::unique_lock<std::mutex> mHold;
    };

    // Uninitialised pixels; throws std::bad_alloc when the memory cannot be mapped.
    NPictureCanvas(cv::Size size, int type);
    NPictureCanvas(const NPictureCanvas&) = delete;
    NPictureCanvas& operator=(const NPictureCanvas&) = delete;
    ~NPictureCanvas();

    // Under a turn: the spare canvas when it has this size and type (its pixels as the
    // last drawer left them), else a new one, the spare unmapped first.
    static std::unique_ptr<NPictureCanvas> Take(const Turn& turn, cv::Size size, int type);
    // Under a turn: the canvas becomes the spare, kept for its owner's next redraw.
    static void GiveBack(const Turn& turn, std::unique_ptr<NPictureCanvas> canvas, const void* owner);
    // Any thread: unmaps the spare if owner gave it back and nobody took it since.
    static void DropSpare(const void* owner);
    // Whether the spare is the one owner gave back.
    static bool SpareOf(const void* owner);
    // The most canvases that were mapped at once since the last call, which starts the
    // count anew from those mapped now.
    static int TakeMostMapped();

    // A header over the mapped pixels: it must not outlive the canvas.
    cv::Mat& Image() { return mImage; }

private:
    void* mMemory = nullptr;
    size_t mBytes = 0;
    cv::Mat mImage;
};
