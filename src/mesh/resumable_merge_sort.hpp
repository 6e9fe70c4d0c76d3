#pragma once
// A stable bottom-up merge sort that can stop after any output element, so
// that sorting a large list can be spread over frames. Runs of width 1, 2,
// 4, ... are merged from one list into a scratch list and back.

#include <cstddef>
#include <utility>
#include <vector>

namespace tovek::mesh {

template <class T, class Less>
class ResumableMergeSort {
public:
    // The scratch list must already have room for the data's length.
    void begin(std::size_t n) noexcept {
        n_ = n;
        width_ = 1;
        lo_ = 0;
        out_ = 0;
        in_scratch_ = false;
        open_block();
    }
    bool done() const noexcept { return width_ >= n_; }

    // Writes one output element; the data ends up in `data` when done.
    void step(std::vector<T>& data, std::vector<T>& scratch, Less less) {
        std::vector<T>& src = in_scratch_ ? scratch : data;
        std::vector<T>& dst = in_scratch_ ? data : scratch;
        if (dst.size() < n_) dst.resize(n_);
        if (i_ < mid_ && (j_ >= end_ || !less(src[j_], src[i_])))
            dst[out_++] = std::move(src[i_++]);
        else
            dst[out_++] = std::move(src[j_++]);
        if (out_ < end_) return;
        lo_ = end_;
        if (lo_ >= n_) {
            in_scratch_ = !in_scratch_;
            width_ *= 2;
            lo_ = 0;
            out_ = 0;
            if (done()) {
                if (in_scratch_) std::swap(data, scratch);
                data.resize(n_);
                return;
            }
        }
        open_block();
    }

private:
    void open_block() noexcept {
        i_ = lo_;
        mid_ = std::min(lo_ + width_, n_);
        j_ = mid_;
        end_ = std::min(lo_ + 2 * width_, n_);
        out_ = lo_;
    }

    std::size_t n_ = 0, width_ = 1, lo_ = 0, i_ = 0, mid_ = 0, j_ = 0, end_ = 0, out_ = 0;
    bool in_scratch_ = false;
};

}  // namespace tovek::mesh
