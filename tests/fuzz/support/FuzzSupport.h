#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What every harness shares. A harness is one file under harnesses/ defining
// LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize where it needs one-time setup); it fails
// by aborting, which libFuzzer reports as a crash and the corpus replay as a failed test.
namespace vorpin::fuzz {

// A property every input must keep. Sanitizers catch memory and undefined-behaviour faults;
// these catch wrong results.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz: property broken: %s\n", what);
        std::abort();
    }
}

// Reads a fuzzer's bytes as a sequence of fields; an exhausted input reads as zeros and empty
// views, so every byte string is a valid input.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    // Up to n bytes (fewer at the end).
    QByteArrayView take(std::size_t n) {
        const std::size_t count = n < size_ - at_ ? n : size_ - at_;
        const QByteArrayView view(reinterpret_cast<const char*>(data_ + at_), static_cast<qsizetype>(count));
        at_ += count;
        return view;
    }
    QByteArrayView rest() { return take(size_ - at_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace vorpin::fuzz
