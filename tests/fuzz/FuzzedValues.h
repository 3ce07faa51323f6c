// The numbers of a fuzzer's input, one after another: raw doubles (8 bytes each), or small
// values, a signed 16-bit whole number over 16 (2 bytes each).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzedValues {
public:
    // Raw doubles that are not finite are kept, or read as 0.
    enum class NotFinite { Kept, Zero };

    FuzzedValues(const std::uint8_t* data, bool raw, NotFinite notFinite)
        : next_(data), raw_(raw), notFinite_(notFinite)
    {
    }

    // Bytes per value.
    static std::size_t Size(bool raw) { return raw ? 8 : 2; }

    double Next()
    {
        double v;
        if (raw_) {
            std::memcpy(&v, next_, 8);
            if (notFinite_ == NotFinite::Zero && !std::isfinite(v))
                v = 0;
        } else {
            std::int16_t small;
            std::memcpy(&small, next_, 2);
            v = small / 16.0;
        }
        next_ += Size(raw_);
        return v;
    }

private:
    const std::uint8_t* next_;
    bool raw_;
    NotFinite notFinite_;
};
