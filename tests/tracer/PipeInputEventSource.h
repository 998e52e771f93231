#pragma once

#include "tracer/NInputEventSource.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace TracerTest {

// An input-event source whose device is a pipe: the test writes records, the reader
// reads them. Opening records the path and takes no grab.
class PipeInputEventSource : public NInputEventSource {
public:
    PipeInputEventSource();
    ~PipeInputEventSource() override;

    OpenResult Open(const std::string& path) override;
    void Close() override;

    // Press and release of each key.
    void Type(std::initializer_list<uint16_t> keys);
    void Write(const Event& event);
    void WriteBytes(const uint8_t* bytes, size_t length);

    std::vector<std::string> OpenedPaths() const;
    int Closes() const { return mCloses.load(); }
    void SetOpenResult(OpenResult result) { mResult.store(result); }

protected:
    int GetDescriptor() const override { return mOpen.load() ? mRead : -1; }

private:
    int mRead = -1;
    int mWrite = -1;
    std::atomic<bool> mOpen{false};
    std::atomic<int> mCloses{0};
    std::atomic<OpenResult> mResult{OpenResult::OPENED};
    mutable std::mutex mLock;
    std::vector<std::string> mOpened;
};

} // namespace TracerTest
