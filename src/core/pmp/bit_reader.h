#pragma once
// Reads a video stream's header fields bit by bit, most significant bit first. Reading past the end
// gives zeros and marks the reader, so a parser checks `Overrun()` once at the end, not after each field.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
    explicit BitReader(const std::vector<uint8_t>& bytes) : BitReader(bytes.data(), bytes.size()) {}

    uint32_t Bit() {
        if (pos_ >= bits_) {
            overrun_ = true;
            ++pos_;
            return 0;
        }
        const uint32_t b = (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return b;
    }
    uint32_t Bits(int n) {  // n <= 32
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 1 | Bit();
        return v;
    }
    void Skip(size_t n) {
        pos_ += n;
        if (pos_ > bits_) overrun_ = true;
    }
    // Exp-Golomb codes of H.264; a code longer than 32 bits marks the reader as overrun.
    uint32_t Ue() {
        int zeros = 0;
        while (Bit() == 0) {
            if (++zeros > 31 || overrun_) {
                overrun_ = true;
                return 0;
            }
        }
        return uint32_t((uint64_t(1) << zeros) - 1 + Bits(zeros));
    }
    int32_t Se() {
        const uint32_t k = Ue();
        return k & 1 ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }
    size_t Position() const { return pos_; }
    size_t Size() const { return bits_; }
    bool Overrun() const { return overrun_; }

private:
    const uint8_t* data_;
    size_t bits_;
    size_t pos_ = 0;
    bool overrun_ = false;
};

}  // namespace qm
