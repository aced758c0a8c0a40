/*
 * Tests Error and Result. Context is layered outermost first: plain formatting shows only the
 * outermost text, while the '#' form shows the whole chain. The kind and OS error number set where
 * an error is made survive every added context and `as`. Errno values map to kinds, real system
 * failures are checked through the file helpers, and the log line format and colour choice are
 * tested.
 */
#include "base/error.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/unique_fd.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

// Wraps an ENOENT error in one context so the test can add a second, outer layer and check the
// order.
Result<int> failing_read() {
    return with_context(Result<int>(fail(Error::os(ENOENT))), "could not read /x/brivet.toml");
}

TEST(Error, ChainFormatsOutermostFirst) {
    auto r = failing_read();
    ASSERT_FALSE(r);
    // The added context becomes the outermost layer, so the plain format shows only these words.
    auto e = std::move(r.error()).context("loading settings");
    EXPECT_EQ(fmt::format("{}", e), "loading settings");
    // With '#' the layers are joined by ': ' from the outermost down to the OS message for the
    // error number.
    EXPECT_EQ(fmt::format("{:#}", e), "loading settings: could not read /x/brivet.toml: No such file or directory");
    EXPECT_EQ(e.os_code(), ENOENT);
    EXPECT_EQ(e.innermost(), "No such file or directory");
}

TEST(Error, WithContextPassesSuccessThrough) {
    auto r = with_context(Result<int>(7), "never shown");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 7);
}

// The kind is given where the error is made; every way of adding context
// keeps it, with the words and the OS error number.
TEST(Error, KindSurvivesEveryContext) {
    const Error made("the answer is larger than 10 bytes", ErrorKind::too_large);
    EXPECT_EQ(Error("plain words").kind(), ErrorKind::other);

    // context on a const error returns a new one; the next check shows made still has a one-entry
    // chain.
    const Error copied = made.context("could not read the listing");
    EXPECT_EQ(copied.kind(), ErrorKind::too_large);
    EXPECT_EQ(made.chain().size(), 1u) << "the original is left as it was";

    // Error(made) is a copy, so the chained context calls work on a temporary and made stays as it
    // was.
    Error moved = Error(made).context("inner").context("outer");
    EXPECT_EQ(moved.kind(), ErrorKind::too_large);
    EXPECT_EQ(moved.chained(), "outer: inner: the answer is larger than 10 bytes");

    auto wrapped = with_context(with_context(Result<int>(fail(made)), "inner"), "outer");
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().kind(), ErrorKind::too_large);

    // Error::os(ENOSPC) sets no_space; neither the inner context nor the outer with_context
    // changes that kind.
    auto os = with_context(Result<void>(fail(Error::os(ENOSPC).context("could not write /x"))), "saving");
    ASSERT_FALSE(os);
    EXPECT_EQ(os.error().kind(), ErrorKind::no_space);
    EXPECT_EQ(os.error().os_code(), ENOSPC);

    // `as` gives another kind and changes nothing else.
    Error written = Error::os(ENOSPC).context("could not write the download").as(ErrorKind::write_failed);
    EXPECT_EQ(written.kind(), ErrorKind::write_failed);
    EXPECT_EQ(written.os_code(), ENOSPC);
    EXPECT_EQ(written.chained(), "could not write the download: No space left on device");
    EXPECT_EQ(std::move(written).context("download failed").kind(), ErrorKind::write_failed);
}

// Each number is checked three ways: the mapping function, Error::os and Error::last_os. Any
// number outside the listed ones, including 0, gives other.
TEST(Error, KindOfAnOsErrorFollowsItsNumber) {
    const struct {
        int errnum;
        ErrorKind kind;
    } cases[] = {
        {ENOENT, ErrorKind::not_found},    {ENOTDIR, ErrorKind::not_found},
        {EACCES, ErrorKind::refused},      {EPERM, ErrorKind::refused},
        {ETIMEDOUT, ErrorKind::timed_out}, {ENOSPC, ErrorKind::no_space},
        {EDQUOT, ErrorKind::no_space},     {ECANCELED, ErrorKind::cancelled},
        {EEXIST, ErrorKind::other},        {EXDEV, ErrorKind::other},
        {EINVAL, ErrorKind::other},        {EIO, ErrorKind::other},
        {EFBIG, ErrorKind::other},         {0, ErrorKind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errnum);
        EXPECT_EQ(error_kind_of_errno(c.errnum), c.kind);
        EXPECT_EQ(Error::os(c.errnum).kind(), c.kind);
        // last_os reads the global errno, so errno is set just before the call.
        errno = c.errnum;
        EXPECT_EQ(Error::last_os().kind(), c.kind);
    }
}

// Real failures of the system, through the file helpers that wrap them.
TEST(Error, FileFailuresCarryTheKindOfTheirCause) {
    testing::ScratchDir dir;
    auto missing = read_file(dir / "missing.toml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ErrorKind::not_found) << missing.error().chained();

    // Opening a path under a regular file fails with ENOTDIR, which must map to not_found as well.
    testing::spit(dir / "file", "x");
    auto under_a_file = read_file(dir / "file" / "inside");
    ASSERT_FALSE(under_a_file);
    EXPECT_EQ(under_a_file.error().kind(), ErrorKind::not_found) << under_a_file.error().chained();

    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full) << "no /dev/full to fill";
    // A write to /dev/full fails with ENOSPC, so last_os right after it gives the no_space kind.
    ASSERT_NE(::write(full.get(), "x", 1), 1);
    const Error e = Error::last_os().context("could not write /dev/full");
    EXPECT_EQ(e.kind(), ErrorKind::no_space);
}

// Colour is on for a null or empty value and off for "1". Only the colour flag passed to
// format_line decides whether escape bytes appear in the line.
TEST(Log, ColourFollowsNoColor) {
    EXPECT_TRUE(log::colour_from_env(nullptr));
    EXPECT_TRUE(log::colour_from_env(""));
    EXPECT_FALSE(log::colour_from_env("1"));
    auto plain = log::format_line(log::Level::warn, "brivet::config", "hello", false);
    EXPECT_NE(plain.find(" WARN brivet::config: hello\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_NE(log::format_line(log::Level::warn, "t", "m", true).find('\x1b'), std::string::npos);
    EXPECT_FALSE(log::enabled(log::Level::debug));
    EXPECT_TRUE(log::enabled(log::Level::info));
}

}  // namespace
}  // namespace brivet
