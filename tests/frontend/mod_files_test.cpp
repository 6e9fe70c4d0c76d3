// The client-mods screens' file work on a temporary folder: reading a WAT
// mod whose declaration sits in its "tovek.client/2" section, the 1 MiB
// edge, what is not a regular file, the chooser's listing order, the mod
// store and the library of approved copies, and the worker's hand-over.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "defs/identifiers.hpp"
#include "frontend/mods/mod_files.hpp"
#include "modhost/mod_fixture.hpp"

namespace tovek::frontend::mod_files_test {
namespace {

namespace fs = std::filesystem;
using modhost::test::Bytes;
using Kind = ModFileResult::Kind;

// The smallest custom section of filler bytes that brings `code` to
// exactly `size` bytes.
Bytes padded_to(Bytes code, std::size_t size) {
    // Start from the filler that the section's own header leaves room for,
    // then step once the header's length bytes are known.
    const std::size_t base = code.size() + 1 + 1 + 3;  // id, name length, "pad"
    std::size_t filler = size > base + 8 ? size - base - 8 : 0;
    for (; filler < size; ++filler) {
        Bytes trial = code;
        modhost::test::append_custom_section(trial, "pad", std::string(filler, 'x'));
        if (trial.size() == size) return trial;
        if (trial.size() > size) break;
    }
    ADD_FAILURE() << "cannot pad to " << size;
    return code;
}

class ModFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tovek-mod-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        auto mod = modhost::test::make_mod(modhost::test::metadata("example.hud/1"), "i32.const 0");
        if (!mod) GTEST_SKIP() << "wat2wasm is not installed";
        code_ = mod->code;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path put(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    std::string hash() const { return defs::sha256_identity(std::span<const std::uint8_t>(code_)); }

    fs::path dir_;
    Bytes code_;
};

TEST_F(ModFiles, AWatModIsReadWithItsDeclarationAndIdentity) {
    const ModFileResult r = read_client_mod_file(put("hud.wasm", code_));
    ASSERT_EQ(r.kind, Kind::Read) << r.text;
    EXPECT_EQ(r.candidate->declaration.id, "example.hud/1");
    EXPECT_EQ(r.candidate->hash, hash());
    EXPECT_EQ(r.candidate->label, "hud.wasm");
    EXPECT_EQ(r.candidate->data, code_);
}

TEST_F(ModFiles, ReadsRefuseWhatIsNotAWasmFileOrTooLarge) {
    const fs::path target = put("real.wasm", code_);
    fs::create_directory(dir_ / "folder.wasm");
    fs::create_symlink(target, dir_ / "link.wasm");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.wasm").c_str(), 0600), 0);
    Bytes bare = code_;
    bare.resize(8);  // the module header alone: no declaration
    const Bytes exact = padded_to(code_, 1'048'576);
    const Bytes over = padded_to(code_, 1'048'577);

    struct Row {
        fs::path path;
        std::optional<std::string> failure;  // none: read
    };
    const Row rows[] = {
        {dir_ / "folder.wasm", "Choose a WASM file."},
        {dir_ / "link.wasm", "Choose a WASM file."},
        {dir_ / "pipe.wasm", "Choose a WASM file."},
        {put("exact.wasm", exact), std::nullopt},
        {put("over.wasm", over), "native asset exceeds size limit"},
        {dir_ / "missing.wasm", "No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.filename().string());
        const ModFileResult r = read_client_mod_file(row.path);
        if (!row.failure) {
            ASSERT_EQ(r.kind, Kind::Read) << r.text;
            EXPECT_EQ(r.candidate->data.size(), 1'048'576u);
        } else {
            EXPECT_EQ(r.kind, Kind::Failed);
            EXPECT_EQ(r.text, *row.failure);
        }
    }
    // A module without the section fails with the declaration reader's text.
    const ModFileResult bare_read = read_client_mod_file(put("bare.wasm", bare));
    EXPECT_EQ(bare_read.kind, Kind::Failed);
    EXPECT_FALSE(bare_read.text.empty());
    // The check itself keeps its own text for an oversized file.
    auto checked = inspect_client_mod_file(over, "over.wasm");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), "Client mod exceeds the 1 MiB file budget.");
}

TEST_F(ModFiles, AListingShowsFoldersFirstThenWasmFilesInLowerCaseOrder) {
    for (const char* name : {"a.WASM", "b.wasm.txt", ".wasm"}) put(name, {});
    fs::create_directory(dir_ / "Z");
    fs::create_directory(dir_ / "a");
    fs::create_directory_symlink(dir_ / "a", dir_ / "linked");
    const ModFileResult r = list_mod_folder(dir_ / "a" / "..");
    ASSERT_EQ(r.kind, Kind::Listed) << r.text;
    EXPECT_EQ(r.listing.folder, fs::canonical(dir_));
    std::vector<std::string> labels;
    for (const auto& e : r.listing.entries) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"a/", "Z/", "a.WASM"}));
    EXPECT_EQ(r.listing.entries[2].path, fs::canonical(dir_) / "a.WASM");

    EXPECT_EQ(list_mod_folder(dir_ / "nowhere").kind, Kind::Failed);
}

TEST_F(ModFiles, TheStoreKeepsExactFilesByIdentityAndForgetsThem) {
    const fs::path settings = dir_ / "settings.json";
    const ModFileResult stored = store_client_mod(code_, hash(), settings);
    ASSERT_EQ(stored.kind, Kind::Stored) << stored.text;
    const fs::path expected = dir_ / "client-mods" / (hash().substr(7) + ".wasm");
    EXPECT_EQ(stored.text, expected.string());
    std::ifstream in(expected, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), code_);

    // Content that is not the identity's, or too large, writes nothing.
    Bytes changed = code_;
    changed.back() ^= 1;
    const std::string other = defs::sha256_identity(std::span<const std::uint8_t>(changed));
    EXPECT_EQ(store_client_mod(changed, hash(), settings).text, "Mod changed before import.");
    const Bytes large = padded_to(code_, 1'048'577);
    EXPECT_EQ(store_client_mod(large, defs::sha256_identity(std::span<const std::uint8_t>(large)), settings).text,
              "Mod changed before import.");
    EXPECT_FALSE(fs::exists(dir_ / "client-mods" / (other.substr(7) + ".wasm")));

    EXPECT_EQ(store_client_mod(code_, hash(), std::nullopt).text, "No settings directory.");
    EXPECT_EQ(client_mod_store_path("sha256:../../etc", settings).error().message(),
              defs::parse_sha256_identity("sha256:../../etc").error().message());

    // Removing twice: a copy already gone counts as removed.
    EXPECT_EQ(remove_stored_client_mod(hash(), settings).kind, Kind::Removed);
    EXPECT_FALSE(fs::exists(expected));
    EXPECT_EQ(remove_stored_client_mod(hash(), settings).kind, Kind::Removed);
}

TEST_F(ModFiles, TheLibraryNamesWhatIsWrongWithEachApprovedCopy) {
    const fs::path settings = dir_ / "settings.json";
    const std::string path = store_client_mod(code_, hash(), settings).text;
    const defs::ClientMetadata m = modhost::test::metadata("example.hud/1");
    const settings::Grant good{m.id, hash(), m.contract, m.permissions, path, {}};

    Bytes other_code = code_;
    other_code.push_back(0);
    other_code.push_back(0);  // an empty custom section: another identity
    const std::string other_hash = defs::sha256_identity(std::span<const std::uint8_t>(other_code));
    const std::string edited_path = put("edited.wasm", code_).string();
    settings::Grant edited{m.id, other_hash, m.contract, m.permissions, edited_path, {}};
    settings::Grant renamed = good;
    renamed.id = "example.hud/2";  // the same file under an edited approval
    settings::Grant no_copy = good;
    no_copy.hash = "sha256:" + std::string(64, 'b');
    no_copy.local.reset();

    settings::Policy policy;
    policy.grants = {edited, no_copy};
    ModFileResult r = load_mod_library(policy);
    ASSERT_EQ(r.kind, Kind::Loaded);
    ASSERT_EQ(r.library.size(), 1u);  // a grant without a copy is left out
    EXPECT_EQ(std::get<std::string>(r.library.at(other_hash)), "File no longer matches its approved SHA-256.");

    policy.grants = {good};
    r = load_mod_library(policy);
    EXPECT_EQ(std::get<defs::ClientMetadata>(r.library.at(hash())).id, "example.hud/1");
    // The later grant of the same hash decides its entry.
    policy.grants = {good, renamed};
    r = load_mod_library(policy);
    EXPECT_EQ(std::get<std::string>(r.library.at(hash())), "File identity does not match its approval.");
}

TEST_F(ModFiles, AJobHandsOverOneResultOrSaysItStopped) {
    const fs::path file = put("hud.wasm", code_);
    ModFileJob job = ModFileJob::start([file] { return read_client_mod_file(file); });
    std::optional<ModFileResult> r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(r = job.poll()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, Kind::Read);
    ASSERT_TRUE(r->candidate);
    EXPECT_EQ(r->candidate->data, code_);
    // Handed over once: polling again gives nothing rather than an emptied result.
    EXPECT_FALSE(job.poll());
    EXPECT_FALSE(ModFileJob().poll());

    ModFileJob stopped = ModFileJob::start([]() -> ModFileResult { throw std::runtime_error("gone"); });
    r.reset();
    while (!(r = stopped.poll()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "Mod file operation stopped.");
    EXPECT_FALSE(stopped.poll());
}

}  // namespace
}  // namespace tovek::frontend::mod_files_test
