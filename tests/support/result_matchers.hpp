// GoogleMock matchers for brivet::Result: a failure shows the whole error
// chain, and a test names the error it expects by a piece of its text.
//
//   EXPECT_THAT(write_file_atomic(path, "x"), Succeeded());
//   EXPECT_THAT(load(path), FailedWith("not a number"));
#pragma once

#include <gmock/gmock.h>

#include <string>

#include "base/error.hpp"

namespace brivet::testing {

MATCHER(Succeeded, "succeeded") {
    if (arg) return true;
    *result_listener << "failed: " << arg.error().chained();
    return false;
}

// Failed, and the error's chain (joined by ": ") contains `text`.
MATCHER_P(FailedWith, text, "failed with \"" + std::string(text) + "\"") {
    if (arg) {
        *result_listener << "succeeded";
        return false;
    }
    const std::string chain = arg.error().chained();
    *result_listener << "failed: " << chain;
    return chain.find(text) != std::string::npos;
}

}  // namespace brivet::testing
