/*
 * Switches OpenCV's thread pool off once; concurrent first callers wait until that is done.
 */
#include "hmi/NPictureThreads.h"

#include <opencv2/core/utility.hpp>

#include <mutex>

void NPictureThreads::DrawOnCallingThread()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(0); });
}
