#pragma once

#include <memory>
#include <string>
#include <vector>

namespace NJob {

// The owned, ordered members of a job object that are named by a word and their
// position ("Segment0", "Segment1", ...): edge-style and edge-angle segments, drill
// features. Each member has a renamable group (GetGroup().Rename); the names are
// rewritten by Rename after every change of the sequence.
template <typename Item>
class NNumberedSequence {
public:
    explicit NNumberedSequence(std::string word) : mWord(std::move(word)) {}
    NNumberedSequence(const NNumberedSequence&) = delete;
    NNumberedSequence& operator=(const NNumberedSequence&) = delete;
    ~NNumberedSequence() { Clear(); }

    int Size() const { return static_cast<int>(mItems.size()); }
    bool Contains(int i) const { return i >= 0 && i < Size(); }
    Item& At(int i) { return *mItems[i]; }
    const Item& At(int i) const { return *mItems[i]; }

    // The word followed by the index in decimal.
    std::string NameOf(size_t index) const { return mWord + std::to_string(index); }
    // The name the next appended member gets.
    std::string NextName() const { return NameOf(mItems.size()); }

    Item& Append(std::unique_ptr<Item> item)
    {
        mItems.push_back(std::move(item));
        return *mItems.back();
    }
    void Reserve(int count) { mItems.reserve(count > 0 ? count : 0); }

    // Deletes the members from the last to the first; each takes its group out of its
    // parent as it goes.
    void Clear()
    {
        while (!mItems.empty()) {
            mItems.pop_back();
        }
    }

    void Rename()
    {
        for (size_t i = 0; i < mItems.size(); ++i) {
            mItems[i]->GetGroup().Rename(NameOf(i));
        }
    }

    auto begin() const { return mItems.begin(); }
    auto end() const { return mItems.end(); }

private:
    std::string mWord;
    std::vector<std::unique_ptr<Item>> mItems;
};

} // namespace NJob
