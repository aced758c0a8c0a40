/*
 * Tests the settings file on disk and the cloud secret stored in it. Covered are protecting and
 * reading back the secret with a key-file protector, masking it for pages, loading and writing the
 * TOML file, choosing and seeding the settings path, and moving subfolders between data folders.
 * load_config writes the defaults on first run, then reads, validates and returns the secret as
 * plain text; write_config stores it protected without changing the caller's record. The test_env
 * helpers give each test its own scratch folder and environment variables that are restored
 * afterwards.
 */
#include "config/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/data_folder.hpp"
#include "config/secret.hpp"
#include "config/toml_writer.hpp"
#include "support/test_env.hpp"

namespace brivet {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;
using testing::slurp;
using testing::spit;

// Returns only the permission bits. If stat fails, the test is marked failed and the zeroed struct
// gives 0.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

TEST(Secret, RoundTripThroughTheKeyFile) {
    ScratchDir dir;
    fs::path key = dir / "conf/com.tamso.brivet/secret.key";
    auto protector = platform::key_file_secret_protector(key);
    auto stored = protect_secret("s3cr3t-value", *protector);
    ASSERT_TRUE(stored) << stored.error().chained();
    // The stored form is a fixed prefix followed by lower-case hex of even length, with no trace
    // of the plain text.
    EXPECT_TRUE(stored->starts_with("dpapi:"));
    std::string hex = stored->substr(6);
    EXPECT_EQ(hex.size() % 2, 0u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(hex.find("s3cr3t"), std::string::npos);
    // The first protect creates the key file as 32 bytes with mode 0600, inside a folder with mode
    // 0700.
    EXPECT_EQ(mode_of(key), 0600u);
    EXPECT_EQ(mode_of(key.parent_path()), 0700u);
    EXPECT_EQ(fs::file_size(key), 32u);

    auto plain = unprotect_secret(*stored, *protector);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, "s3cr3t-value");
    // Upper-case digits read too.
    std::string upper = *stored;
    for (std::size_t i = 6; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    EXPECT_EQ(unprotect_secret(upper, *protector).value(), "s3cr3t-value");

    // Another key cannot open it.
    auto other = platform::key_file_secret_protector(dir / "other.key");
    // This protect call creates the other key file, so the failure below comes from the wrong key
    // and not from a missing one.
    ASSERT_TRUE(other->protect("x"));
    auto foreign = unprotect_secret(*stored, *other);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().outermost(),
              "could not decrypt the stored secret \u2014 it belongs to a different user account");
    // A damaged blob fails the same way.
    std::string damaged = *stored;
    // Flipping the last hex digit keeps the text valid hex, so the failure happens at decryption
    // rather than at parsing.
    damaged.back() = damaged.back() == '0' ? '1' : '0';
    EXPECT_EQ(unprotect_secret(damaged, *protector).error().outermost(),
              "could not decrypt the stored secret \u2014 it belongs to a different user account");
    // No key file at all.
    auto missing = platform::key_file_secret_protector(dir / "none.key");
    // Reading with a missing key fails and does not create a key file.
    EXPECT_FALSE(unprotect_secret(*stored, *missing));
    EXPECT_FALSE(fs::exists(dir / "none.key"));
}

TEST(Secret, TextLevelRules) {
    ScratchDir dir;
    auto protector = platform::key_file_secret_protector(dir / "k");
    // Empty text stays empty, and already protected text is not protected twice.
    EXPECT_EQ(protect_secret("", *protector).value(), "");
    EXPECT_FALSE(fs::exists(dir / "k"));  // nothing to protect, no key made
    EXPECT_EQ(protect_secret("dpapi:abc", *protector).value(), "dpapi:abc");
    EXPECT_EQ(unprotect_secret("", *protector).value(), "");
    // Text without the full prefix, including "dpapi" with no colon, is returned unchanged as a
    // plain secret. A bare prefix, odd-length hex and non-hex digits each fail.
    EXPECT_EQ(unprotect_secret("plain", *protector).value(), "plain");
    EXPECT_EQ(unprotect_secret("dpapi", *protector).value(), "dpapi");
    EXPECT_EQ(unprotect_secret("dpapi:", *protector).error().chained(), "stored secret is empty");
    EXPECT_EQ(unprotect_secret("dpapi:abc", *protector).error().outermost(), "stored secret is not valid hex");
    EXPECT_EQ(unprotect_secret("dpapi:zz", *protector).error().outermost(), "stored secret is not valid hex");
}

TEST(Secret, MaskForPages) {
    Config c = default_config();
    EXPECT_EQ(mask_secret(c).cloud.secret_access_key, "");
    c.cloud.secret_access_key = "real";
    // A set secret is shown as eight bullets, while an empty one stays empty so a page can tell
    // the two apart.
    EXPECT_EQ(mask_secret(c).cloud.secret_access_key, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    CloudConfig incoming;
    incoming.secret_access_key = std::string(secret_mask);
    // Only an incoming value equal to the mask is replaced by the stored secret; any other value
    // is kept as typed.
    restore_masked_secret(incoming, c.cloud);
    EXPECT_EQ(incoming.secret_access_key, "real");
    incoming.secret_access_key = "new";
    restore_masked_secret(incoming, c.cloud);
    EXPECT_EQ(incoming.secret_access_key, "new");
}

class SettingsFile : public ::testing::Test {
protected:
    ScratchDir dir;
    fs::path path = dir / "brivet.toml";
    std::unique_ptr<platform::SecretProtector> protector = platform::key_file_secret_protector(dir / "secret.key");
};

TEST_F(SettingsFile, FirstLoadWritesTheDefaultsAndTheSecondReadsThem) {
    auto first = load_config(path, *protector);
    ASSERT_TRUE(first) << first.error().chained();
    EXPECT_EQ(*first, default_config());
    // The first load writes exactly the default TOML.
    EXPECT_EQ(slurp(path), config_to_toml(default_config()).value());
    auto second = load_config(path, *protector);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
}

TEST_F(SettingsFile, MissingFolderGivesDefaultsWithoutAFile) {
    fs::path nowhere = dir / "missing/brivet.toml";
    // When the parent folder is missing, the defaults are returned and neither the folder nor the
    // file is created.
    auto r = load_config(nowhere, *protector);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, default_config());
    EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(SettingsFile, EmptyFileIsTheDefaultsAndStaysEmpty) {
    // An empty file reads as the defaults and is not rewritten.
    spit(path, "");
    auto r = load_config(path, *protector);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, default_config());
    EXPECT_EQ(slurp(path), "");
}

TEST_F(SettingsFile, ReadParseAndValidationErrors) {
    // A byte that is not UTF-8 fails while reading. A value of 0 fails the fps limit. An unknown
    // key is reported as invalid TOML, with its line and column in the chained text.
    spit(path, "fps = \xff\n");
    EXPECT_EQ(load_config(path, *protector).error().chained(),
              "could not read " + path.string() + ": stream did not contain valid UTF-8");
    spit(path, "fps = 0\n");
    EXPECT_EQ(load_config(path, *protector).error().chained(), "fps must be 1-480");
    spit(path, "fps = 60\nframe_rate = 30\n");
    auto bad = load_config(path, *protector);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().outermost(), path.string() + " is not valid TOML");
    EXPECT_TRUE(bad.error().chained().starts_with(path.string() +
                                                  " is not valid TOML: TOML parse error at line 2, column 1\n"));
    // A folder at the settings path fails at the read step.
    fs::create_directory(dir / "folder.toml");
    EXPECT_TRUE(load_config(dir / "folder.toml", *protector).error().outermost().starts_with("could not read "));
}

TEST_F(SettingsFile, SecretIsStoredProtectedAndReadBackPlain) {
    Config c = default_config();
    c.cloud.secret_access_key = "AKIA-secret";
    ASSERT_TRUE(write_config(c, path, *protector));
    std::string text = slurp(path);
    EXPECT_EQ(text.find("AKIA-secret"), std::string::npos);
    EXPECT_NE(text.find("secret_access_key = \"dpapi:"), std::string::npos);
    EXPECT_EQ(c.cloud.secret_access_key, "AKIA-secret");  // the caller's record is untouched
    auto back = load_config(path, *protector);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cloud.secret_access_key, "AKIA-secret");
    // Under another key the secret is dropped and everything else loads.
    auto other = platform::key_file_secret_protector(dir / "other.key");
    // Under a different key, load_config drops the secret to empty instead of failing the whole
    // load.
    auto foreign = load_config(path, *other);
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->cloud.secret_access_key, "");
    // A plain secret typed into the file is taken as is.
    spit(path, "[cloud]\nsecret_access_key = \"typed\"\n");
    EXPECT_EQ(load_config(path, *protector)->cloud.secret_access_key, "typed");
}

TEST_F(SettingsFile, WriteKeepsTheFileModeAndLeavesNoTemporaryFiles) {
    ASSERT_TRUE(write_config(default_config(), path, *protector));
    ::chmod(path.c_str(), 0600);
    Config c = default_config();
    c.fps = 30;
    ASSERT_TRUE(write_config(c, path, *protector));
    EXPECT_EQ(mode_of(path), 0600u);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);  // only brivet.toml: no temporary file left, and no key made for an empty secret
}

TEST(ConfigPath, AdoptsBesideTheExecutable) {
    ScratchDir dir;
    fs::path exe = dir / "bin";
    fs::create_directories(exe);
    spit(exe / "brivet.toml", "fps = 30\n");
    spit(exe / "dulo.toml", "fps = 24\n");
    fs::path data = dir / "data/com.tamso.brivet";
    // brivet.toml from the executable's folder is copied into the data folder. Both originals
    // stay, and dulo.toml is ignored because brivet.toml exists.
    fs::path settings = prepare_settings_file_in(data, exe);
    EXPECT_EQ(settings, data / "brivet.toml");
    EXPECT_EQ(slurp(settings), "fps = 30\n");
    EXPECT_TRUE(fs::exists(exe / "brivet.toml"));
    EXPECT_TRUE(fs::exists(exe / "dulo.toml"));
    // An existing settings file is never replaced.
    spit(exe / "brivet.toml", "fps = 10\n");
    // The second call leaves the existing copy as it is, even though the source has changed.
    prepare_settings_file_in(data, exe);
    EXPECT_EQ(slurp(settings), "fps = 30\n");
}

TEST(ConfigPath, FallsBackToDuloAndToNothing) {
    ScratchDir dir;
    fs::path exe = dir / "bin";
    // brivet.toml is a folder, so copying it fails and dulo.toml is used instead.
    fs::create_directories(exe / "brivet.toml");  // a folder: cannot be copied
    spit(exe / "dulo.toml", "fps = 24\n");
    fs::path settings = prepare_settings_file_in(dir / "a", exe);
    EXPECT_EQ(slurp(settings), "fps = 24\n");

    // Without an executable folder, the path is still returned and its folder created, but no file
    // is made.
    fs::path none = prepare_settings_file_in(dir / "b", std::nullopt);
    EXPECT_EQ(none, dir / "b/brivet.toml");
    EXPECT_TRUE(fs::is_directory(dir / "b"));
    EXPECT_FALSE(fs::exists(none));
}

TEST(ConfigPath, DataBaseFollowsTheEnvironment) {
    ScratchDir dir;
    ScopedEnv home("HOME", (dir / "home").string());
    // HOME is set and XDG_DATA_HOME is unset, so only LOCALAPPDATA varies between the two blocks.
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    {
        ScopedEnv local("LOCALAPPDATA", (dir / "local").string());
        EXPECT_EQ(data_base_dir(), dir / "local");
        // prepare_settings_file builds the data folder under the chosen base.
        EXPECT_EQ(prepare_settings_file().parent_path(), dir / "local/com.tamso.brivet");
        EXPECT_TRUE(fs::is_directory(dir / "local/com.tamso.brivet"));
    }
    {
        // An empty LOCALAPPDATA counts as unset. XDG_DATA_HOME then wins when set, otherwise
        // HOME/.local/share is used.
        ScopedEnv local("LOCALAPPDATA", "");
        EXPECT_EQ(data_base_dir(), dir / "home/.local/share");
        ScopedEnv xdg_set("XDG_DATA_HOME", (dir / "xdg").string());
        EXPECT_EQ(data_base_dir(), dir / "xdg");
    }
}

TEST(DataFolder, MigratesTheEarlierReleasesSubfolders) {
    ScratchDir dir;
    fs::path base = dir.path();
    EXPECT_EQ(data_dir_in(base), base / "com.tamso.brivet");
    EXPECT_FALSE(fs::exists(base / "com.tamso.brivet"));  // nothing to migrate, nothing made

    // Sets up folders to move (cues with a file, an empty share), a plain file (icon-cache), and a
    // whisper folder that also already exists in the destination.
    fs::path old = base / "com.tamso.dulo";
    fs::create_directories(old / "cues");
    spit(old / "cues/bloom.wav", "RIFF");
    fs::create_directories(old / "share");
    spit(old / "icon-cache", "a file, not a folder");
    fs::create_directories(old / "whisper");
    fs::create_directories(base / "com.tamso.brivet/whisper");
    spit(base / "com.tamso.brivet/whisper/keep", "mine");

    // Folders missing from the destination are moved. Any that already exist are not merged, and
    // plain files stay where they are.
    EXPECT_EQ(data_dir_in(base), base / "com.tamso.brivet");
    EXPECT_EQ(slurp(base / "com.tamso.brivet/cues/bloom.wav"), "RIFF");
    EXPECT_TRUE(fs::is_directory(base / "com.tamso.brivet/share"));
    EXPECT_FALSE(fs::exists(old / "cues"));
    EXPECT_TRUE(fs::exists(old / "whisper"));  // the new one exists: not merged
    EXPECT_EQ(slurp(base / "com.tamso.brivet/whisper/keep"), "mine");
    EXPECT_FALSE(fs::exists(base / "com.tamso.brivet/icon-cache"));
    EXPECT_TRUE(fs::exists(old / "icon-cache"));
    // A second call moves nothing more.
    EXPECT_EQ(data_dir_in(base), base / "com.tamso.brivet");
    EXPECT_TRUE(fs::exists(old / "whisper"));
}

TEST(DefaultClipDir, PrefersAnExistingDuloFolder) {
    ScratchDir dir;
    ScopedEnv home("HOME", dir.path().string());
    // default_clip_dir does not create the folder, and it picks Dulo only when Dulo is a
    // directory; a file of that name is not enough. With HOME unset it falls back to a relative
    // ./Videos/Brivet.
    EXPECT_EQ(default_clip_dir(), dir / "Videos/Brivet");
    EXPECT_FALSE(fs::exists(dir / "Videos"));
    fs::create_directories(dir / "Videos");
    spit(dir / "Videos/Dulo", "file");
    EXPECT_EQ(default_clip_dir(), dir / "Videos/Brivet");
    fs::remove(dir / "Videos/Dulo");
    fs::create_directories(dir / "Videos/Dulo");
    EXPECT_EQ(default_clip_dir(), dir / "Videos/Dulo");
    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(default_clip_dir(), fs::path("./Videos/Brivet"));
}

}  // namespace
}  // namespace brivet
