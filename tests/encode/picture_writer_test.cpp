/*
 * Tests PictureWriter on a real pipe. start takes ownership of the write end, and submit hands
 * each picture over to be written whole and in order. Destroying the writer finishes the writes
 * and closes the pipe. A write failure shows up as the error of a later submit.
 */
#include "encode/fallback/picture_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

namespace brivet {
namespace {

// Both ends are owned by UniqueFd, so either one can be closed early or moved into the writer.
struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

// If pipe fails, the test is marked failed and both descriptors stay -1.
Pipe make_pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe(fds), 0);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Returns only at end of file, after every write end is closed, or on a read error.
std::string read_all(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

TEST(PictureWriter, WritesEveryPictureWholeAndInOrderThenClosesThePipe) {
    auto pipe = make_pipe();
    std::string got;
    // The reader drains the pipe on its own thread, so the writer's blocked writes can go on.
    std::thread reader([&] { got = read_all(pipe.read_end.get()); });
    std::string expected;
    {
        auto writer = PictureWriter::start(std::move(pipe.write_end));
        ASSERT_TRUE(writer) << writer.error().chained();
        // Pictures larger than the pipe, so hand-overs wait for the reader.
        for (int i = 0; i < 5; ++i) {
            // Each picture is filled with its own letter, so bytes that are lost, doubled or out
            // of order show up in the comparison.
            const std::vector<uint8_t> picture(300000, static_cast<uint8_t>('a' + i));
            ASSERT_TRUE((*writer)->submit(picture));
            expected.append(picture.begin(), picture.end());
        }
    }  // the last picture is written before the pipe closes
    // join can return only after end of file, so the writer's destruction must have closed the
    // pipe.
    reader.join();
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

TEST(PictureWriter, AClosedReaderFailsLaterHandOversWithTheCause) {
    // With SIGPIPE ignored, writing to a pipe that has no reader fails with EPIPE rather than
    // ending the process. EPIPE reads as "Broken pipe".
    std::signal(SIGPIPE, SIG_IGN);
    auto pipe = make_pipe();
    // The read end is closed before the writer starts, so every write it tries fails.
    pipe.read_end.reset();
    auto writer = PictureWriter::start(std::move(pipe.write_end));
    ASSERT_TRUE(writer);
    const std::vector<uint8_t> picture(1000, 1);
    std::optional<Error> err;
    // The failure only surfaces on some later submit, so the loop keeps handing over pictures
    // until one is refused, up to 1000 tries.
    for (int i = 0; i < 1000 && !err; ++i) {
        if (auto r = (*writer)->submit(picture); !r) err = r.error();
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err->chained(), "Broken pipe");
}

}  // namespace
}  // namespace brivet
