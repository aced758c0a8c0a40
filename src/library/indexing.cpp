/*
 * Walks the clip folder's listing, newest first, and rewrites the metadata and thumbnail of each
 * clip lacking either. Each success is counted and reported; index_thread_main runs one pass and
 * logs the count.
 */
#include "library/indexing.hpp"

#include "base/log.hpp"
#include "library/clip_list.hpp"
#include "library/clip_meta_writer.hpp"

namespace brivet {

std::size_t index_existing_clips(const std::filesystem::path& clip_folder, const ClipIndexed& on_indexed) {
    std::size_t count = 0;
    for (const auto& clip : list_clip_files(clip_folder)) {
        // A clip is skipped only when both are present, so one with a thumbnail but unreadable
        // metadata is redone in full.
        if (clip.thumbnail && clip.meta) continue;
        // Regenerating the probed facts must not lose the labels that only
        // saving could supply.
        std::optional<std::string> title, game;
        if (clip.meta) {
            title = clip.meta->foreground_title;
            game = clip.meta->game;
        }
        // A failed clip is neither counted nor reported to on_indexed, and this pass does not try
        // it again.
        if (!write_clip_meta(clip.path, title, game)) continue;
        ++count;
        if (on_indexed) on_indexed(clip.path);
    }
    return count;
}

void index_thread_main(std::filesystem::path clip_folder, ClipIndexed on_indexed) {
    std::size_t n = index_existing_clips(clip_folder, on_indexed);
    if (n > 0) log::info("brivet", "indexed {} existing clip(s)", n);
}

}  // namespace brivet
