// TextToReal against the number syntax transcribed literally and the C library's correctly
// rounded conversion: the same texts read, to the same extended value, and exactly the
// texts beyond the extended range end with the overflow error.
#include "Reference.h"

#include "base/CommandErrors.h"
#include "input/NumberText.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const reference::Number want = reference::TextToReal(text);
    long double got = 0;
    bool reads = false;
    bool overflow = false;
    try {
        reads = TextToReal(text, got);
    } catch (const FloatingPointError&) {
        overflow = true;
    }
    if (want.overflow != overflow || (!overflow && want.reads != reads)
        || (reads && !want.overflow && !reference::Same(got, want.value))) {
        std::fprintf(stderr, "text '%.*s': reads %d/%d overflow %d/%d value %.21Lg, correctly rounded %.21Lg\n",
                     int(size), text.data(), reads, want.reads, overflow, want.overflow, got, want.value);
        std::abort();
    }
    return 0;
}
