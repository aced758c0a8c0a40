/*
 * Tests the asset-serving rules: percent_decode undoes escapes exactly once, is_within compares
 * paths by whole components, and resolve_asset_path admits a path only when it resolves to a
 * regular file inside an AssetScope. The three fields of an AssetScope act as whole folders, clip
 * folders and the home folder. asset_file_for chains decoding and resolution and names the media
 * type. parse_range_header and ranged_response turn a Range header and a file size into byte
 * ranges, then into a status, headers and a body made of literal and file-backed pieces. Each
 * refusal is checked through the text of its chained error.
 */
#include "shell/asset_scope.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include "base/byte_ranges.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScratchDir;

// Creates any missing parent folders first, since ofstream does not, then writes `bytes` over
// whatever file was there.
void touch(const fs::path& p, const std::string& bytes = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << bytes;
}

TEST(PercentDecode, DecodesOnceAndRefusesBrokenEscapes) {
    EXPECT_EQ(percent_decode("/a%20b/%C3%A9"), "/a b/\xC3\xA9");
    // %25 becomes a literal % and the result is not decoded a second time, so the escape survives
    // as text instead of becoming a path step.
    EXPECT_EQ(percent_decode("/%252e%252e"), "/%2e%2e");  // once, not twice
    // A trailing %, a single hex digit, non-hex digits and an escape yielding a NUL byte each make
    // the whole decode fail rather than pass through unchanged.
    EXPECT_EQ(percent_decode("/x%"), std::nullopt);
    EXPECT_EQ(percent_decode("/x%4"), std::nullopt);
    EXPECT_EQ(percent_decode("/x%zz"), std::nullopt);
    EXPECT_EQ(percent_decode("/x%00y"), std::nullopt);
    // Encoding then decoding must return the path unchanged, including its space, # and literal %.
    EXPECT_EQ(percent_decode(percent_encode_path("/h/Videos/my clip #1%.mp4")), "/h/Videos/my clip #1%.mp4");
}

TEST(IsWithin, ComparesWholeComponents) {
    EXPECT_TRUE(is_within("/h/Videos", "/h/Videos"));
    EXPECT_TRUE(is_within("/h/Videos/a/b.mp4", "/h/Videos"));
    EXPECT_TRUE(is_within("/h/Videos/a.mp4", "/h/Videos/"));
    // Videos2 shares the string prefix but not the component, so a plain prefix test would accept
    // it.
    EXPECT_FALSE(is_within("/h/Videos2/a.mp4", "/h/Videos"));
    // A parent of the root is not inside it.
    EXPECT_FALSE(is_within("/h", "/h/Videos"));
}

TEST(ResolveAssetPath, ServesOnlyRegularFilesInsideTheScope) {
    ScratchDir dir;
    fs::path videos = dir / "Videos";
    fs::path outside = dir / "secret.txt";
    touch(videos / "clips" / "a.mp4");
    touch(outside);
    fs::create_directories(dir / "Videos2");
    touch(dir / "Videos2" / "b.mp4");
    // link.mp4 lies inside the scope but points out; in.mp4 lies outside but points in. The
    // expectations below show links are followed before the scope check, so the first is refused
    // and the second served.
    fs::create_symlink(outside, videos / "link.mp4");
    fs::create_symlink(videos / "clips" / "a.mp4", dir / "Videos2" / "in.mp4");
    // One whole folder, no clip folders, and a home folder that is never created.
    AssetScope roots{{videos}, {}, dir / "home"};

    EXPECT_TRUE(resolve_asset_path((videos / "clips" / "a.mp4").string(), roots));
    struct Refused {
        std::string path;
        std::string why;
    };
    // `why` is matched as a substring of the chained error text, so rewording these messages
    // breaks the test.
    for (const Refused& r : std::vector<Refused>{
             {outside.string(), "outside"},
             {(videos / "clips" / ".." / ".." / "secret.txt").string(), "parent-folder"},
             {(videos / "link.mp4").string(), "outside"},        // a link that leaves the scope
             {(dir / "Videos2" / "b.mp4").string(), "outside"},  // a sibling with the same prefix
             {(videos / "clips").string(), "regular"},
             {(videos / "missing.mp4").string(), "could not resolve"},
             {"clips/a.mp4", "absolute"},
         }) {
        auto got = resolve_asset_path(r.path, roots);
        ASSERT_FALSE(got) << r.path;
        EXPECT_NE(got.error().chained().find(r.why), std::string::npos) << got.error().chained();
    }
    // A link from outside into the scope resolves to the file inside it.
    EXPECT_TRUE(resolve_asset_path((dir / "Videos2" / "in.mp4").string(), roots));
}

TEST(ResolveAssetPath, AWholeFolderThatIsOrHoldsTheHomeFolderAdmitsNothing) {
    // As when user-dirs.dirs names the home folder as the Videos folder.
    ScratchDir dir;
    const fs::path home = dir / "home";
    touch(home / ".config/com.tamso.brivet/secret.key");
    touch(home / "Videos/a.mp4");
    touch(dir / "other/b.mp4");
    fs::create_symlink(home, dir / "home-link");
    struct Case {
        fs::path root;
        fs::path file;
        bool served;
    };
    // As whole folders, the home folder, a link to it, any folder above it and the file-system
    // root are all refused, even for files outside home; folders below home or beside it are
    // served.
    for (const Case& c : std::vector<Case>{
             {home, home / ".config/com.tamso.brivet/secret.key", false},
             {home.string() + "/", home / "Videos/a.mp4", false},
             {dir / "home-link", home / "Videos/a.mp4", false},  // the home folder by another name
             {dir.path(), home / "Videos/a.mp4", false},         // a folder above it
             {dir.path(), dir / "other/b.mp4", false},
             {"/", dir / "other/b.mp4", false},
             {home / "Videos", home / "Videos/a.mp4", true},
             {dir / "other", dir / "other/b.mp4", true},
         }) {
        // Each case gets one whole folder, no clip folders and the same home.
        auto got = resolve_asset_path(c.file.string(), AssetScope{{c.root}, {}, home});
        EXPECT_EQ(got.has_value(), c.served) << c.root << " " << c.file;
    }
    // Without a known home folder the file-system root is still refused.
    EXPECT_FALSE(resolve_asset_path((dir / "other/b.mp4").string(), AssetScope{{"/"}, {}, {}}));
}

TEST(ResolveAssetPath, AClipFolderServesClipsAndThumbnailsOnly) {
    // A clip folder anywhere, even the home folder itself.
    ScratchDir dir;
    const fs::path clips = dir / "home";
    for (const char* f : {"a.mp4", "B.MP4", "notes.txt", "a.mp4.tmp", ".dulo/a.jpg", ".dulo/a.json",
                          ".dulo/a.user.json", ".dulo/albums.json", ".dulo/trash/t.mp4", ".dulo/trash/t.jpg",
                          ".dulo/trash/t.json", ".dulo/deeper/x.jpg", "sub/c.mp4", ".ssh/id.mp4"}) {
        touch(clips / f);
    }
    fs::create_directories(clips / "folder.mp4");
    touch(dir / "elsewhere/secret.txt");
    fs::create_symlink(dir / "elsewhere/secret.txt", clips / "link.mp4");
    // Only a clip folder, and it is the home folder itself, which as a whole folder would admit
    // nothing.
    const AssetScope scope{{}, {clips}, clips};
    for (const char* f : {"a.mp4", "B.MP4", ".dulo/a.jpg", ".dulo/trash/t.mp4", ".dulo/trash/t.jpg"}) {
        EXPECT_TRUE(resolve_asset_path((clips / f).string(), scope)) << f;
    }
    // Refused: other extensions and a .tmp suffix, JSON beside thumbnails, anything one level
    // below .dulo other than trash, any other subfolder even holding a clip name, a folder named
    // like a clip, and a link leading out.
    for (const char* f :
         {"notes.txt", "a.mp4.tmp", ".dulo/a.json", ".dulo/a.user.json", ".dulo/albums.json", ".dulo/trash/t.json",
          ".dulo/deeper/x.jpg", "sub/c.mp4", ".ssh/id.mp4", "folder.mp4", "link.mp4"}) {
        EXPECT_FALSE(resolve_asset_path((clips / f).string(), scope)) << f;
    }
}

TEST(AssetFile, DecodesOnceAndNamesTheMediaType) {
    ScratchDir dir;
    touch(dir / "clips/my clip.mp4");
    const AssetScope scope{{}, {dir / "clips"}, dir / "home"};
    // The path is encoded first, so the space reaches asset_file_for as an escape that must be
    // decoded exactly once to find the file.
    auto file = asset_file_for(percent_encode_path((dir / "clips/my clip.mp4").string()), scope);
    ASSERT_TRUE(file) << file.error().chained();
    // The returned path is the canonical one, with links and dots resolved.
    EXPECT_EQ(file->path, fs::canonical(dir / "clips/my clip.mp4"));
    EXPECT_EQ(file->media_type, "video/mp4");
    // An unfinished escape makes the whole request fail.
    EXPECT_FALSE(asset_file_for((dir / "clips/my%2").string(), scope));
}

// "bytes=0-9, s-(s+9), 2s-(2s+9), ...": `count` ranges of 10 bytes each
// `step` bytes (a step of 0 repeats the whole 1000-byte file).
std::string many_ranges(std::size_t count, std::uint64_t step) {
    // Starts are 2*step apart: a step of 10 gives 0-9, 20-29, 40-49 and so on, leaving 10-byte
    // gaps so the ranges neither overlap nor touch. The trailing comma is left in, and the
    // expected results show the parser accepts it.
    std::string h = "bytes=";
    for (std::size_t i = 0; i < count; ++i) {
        if (step == 0) {
            h += "0-999,";
        } else {
            h += fmt::format("{}-{},", i * step * 2, i * step * 2 + 9);
        }
    }
    return h;
}
// The same ranges as many_ranges writes, as parse_range_header returns them when they stay apart.
std::vector<ByteRange> separate_ranges(std::size_t count, std::uint64_t step) {
    std::vector<ByteRange> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back({i * step * 2, i * step * 2 + 9});
    return out;
}

TEST(RangeHeader, ParsesSingleMultipleSuffixAndOpenRanges) {
    using K = RangeRequest::Kind;
    struct Case {
        std::optional<std::string> header;
        K kind;
        std::vector<ByteRange> ranges;
    };
    // All cases use a 1000-byte file: -100 means the last 100 bytes (900-999), an end past the
    // size is clipped to 999, a start at or past 1000 is unsatisfiable, and a reversed range,
    // another unit or unparsable text make the header ignored.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, K::whole, {}},
             {"bytes=0-99", K::ranges, {{0, 99}}},
             {"bytes=900-", K::ranges, {{900, 999}}},
             {"bytes=-100", K::ranges, {{900, 999}}},
             {"bytes=-5000", K::ranges, {{0, 999}}},
             {"bytes=990-2000", K::ranges, {{990, 999}}},
             {"bytes=0-0, 10-19", K::ranges, {{0, 0}, {10, 19}}},
             {"bytes=1000-", K::unsatisfiable, {}},
             {"bytes=1000-1001, -0", K::unsatisfiable, {}},
             {"bytes=5-1", K::whole, {}},
             {"items=0-1", K::whole, {}},
             {"bytes=abc", K::whole, {}},
             // Overlapping and touching ranges are joined, in file order.
             {"bytes=0-99, 50-149", K::ranges, {{0, 149}}},
             {"bytes=10-19, 0-9", K::ranges, {{0, 19}}},
             {"bytes=500-599, 0-9, -10", K::ranges, {{0, 9}, {500, 599}, {990, 999}}},
             {"bytes=0-99, 20-29", K::ranges, {{0, 99}}},
             {many_ranges(8000, 0), K::ranges, {{0, 999}}},
             // Separate pieces: up to 16 are served, more get the whole file.
             {many_ranges(16, 10), K::ranges, separate_ranges(16, 10)},
             {many_ranges(17, 10), K::whole, {}},
         }) {
        // 16 separate ranges are kept, but 17 fall back to the whole file, while 8000 copies of
        // 0-999 first merge into one range and so are kept.
        auto r = parse_range_header(c.header, 1000);
        EXPECT_EQ(r.kind, c.kind) << c.header.value_or("(none)");
        EXPECT_EQ(r.ranges, c.ranges) << c.header.value_or("(none)");
    }
}

TEST(RangedResponse, StatusHeadersAndBodies) {
    // The last argument is the multipart boundary; with no header the answer is 200 with the full
    // size.
    auto whole = ranged_response(1000, "video/mp4", std::nullopt, "B");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.content_length(), 1000u);

    auto one = ranged_response(1000, "video/mp4", "bytes=100-199", "B");
    EXPECT_EQ(one.status, 206);
    EXPECT_EQ(one.content_type, "video/mp4");
    EXPECT_EQ(one.content_length(), 100u);
    // Content-Range ends are inclusive, so 100-199 is 100 bytes, matching content_length.
    EXPECT_NE(std::find(one.headers.begin(), one.headers.end(),
                        std::make_pair(std::string("Content-Range"), std::string("bytes 100-199/1000"))),
              one.headers.end());

    auto many = ranged_response(1000, "video/mp4", "bytes=0-1,998-", "B");
    EXPECT_EQ(many.status, 206);
    EXPECT_EQ(many.content_type, "multipart/byteranges; boundary=B");
    std::string text;
    // File-backed pieces carry only a length, so each becomes that many # to rebuild the exact
    // bytes sent; 0-1 and 998- each give 2 bytes.
    for (const auto& s : many.body) text += s.from_file ? std::string(s.length, '#') : s.literal;
    EXPECT_EQ(text,
              "\r\n--B\r\nContent-Type: video/mp4\r\nContent-Range: bytes 0-1/1000\r\n\r\n##"
              "\r\n--B\r\nContent-Type: video/mp4\r\nContent-Range: bytes 998-999/1000\r\n\r\n##"
              "\r\n--B--\r\n");
    // content_length must count the part headers and boundaries as well as the file bytes.
    EXPECT_EQ(many.content_length(), text.size());

    // Thousands of repeats of the whole file send it once.
    auto repeated = ranged_response(1000, "video/mp4", many_ranges(8000, 0), "B");
    EXPECT_EQ(repeated.status, 206);
    // The merged range goes out as a plain 206 of 1000 bytes, with no multipart framing.
    EXPECT_EQ(repeated.content_length(), 1000u);

    auto none = ranged_response(1000, "video/mp4", "bytes=2000-", "B");
    // A start past the end gives 416 and no body.
    EXPECT_EQ(none.status, 416);
    EXPECT_TRUE(none.body.empty());
}

}  // namespace
}  // namespace brivet
