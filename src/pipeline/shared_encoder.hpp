// The encoder and the latest picture behind one mutex: the frame copy and
// every encode take it, so a picture is never encoded while it is replaced.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "encode/encoder.hpp"

namespace brivet {

struct SharedEncoder {
    explicit SharedEncoder(std::unique_ptr<Encoder> e) : encoder(std::move(e)) {}
    std::mutex mutex;
    std::unique_ptr<Encoder> encoder;
};

}  // namespace brivet
