// The player's local client mods: files read within their cap, proved
// against the approval, declared and configured, with their dependencies
// pulled in from other selected local grants.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "modhost/local_mods.hpp"
#include "modhost/mod_fixture.hpp"
#include "platform/wasm/support/wat.hpp"

namespace tovek::modhost {
namespace {

struct Folder {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tovek-local-mods-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Folder() { std::filesystem::create_directories(dir); }
    ~Folder() { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
};

template <class R>
std::string text_of(const R& r) {
    return r.ok() ? std::string("(ok)") : r.error().text();
}

// A local mod with the given dependencies, its file written.
test::TestMod local(const Folder& f, const std::string& id, std::vector<std::string> dependencies = {}) {
    defs::ClientMetadata m = test::metadata(id);
    m.slots.clear();
    m.dependencies = std::move(dependencies);
    auto mod = test::make_mod(m, "(i32.const 0)");
    EXPECT_TRUE(mod);
    mod->grant.local = f.write(id.substr(8, id.find('/') - 8) + ".wasm", mod->code);
    return std::move(*mod);
}

TEST(LocalClientMods, AChainLoadsInOrderFromOneSelection) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    Folder f;
    const auto a = local(f, "example.a/1", {"example.b/1"});
    const auto b = local(f, "example.b/1", {"example.c/1"});
    const auto c = local(f, "example.c/1");
    const auto s = local(f, "example.s/1");
    settings::Policy p{{a.grant, b.grant, c.grant}, {a.grant.hash}};
    auto loaded = load_local_client_mods(p, {});
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    ASSERT_EQ(loaded->components.size(), 3u);
    EXPECT_EQ(loaded->components[0].metadata.id, "example.a/1");
    EXPECT_EQ(loaded->components[1].metadata.id, "example.b/1");
    EXPECT_EQ(loaded->components[2].metadata.id, "example.c/1");
    EXPECT_EQ(loaded->objects.size(), 3u);
    EXPECT_FALSE(loaded->components[0].required);

    // A dependency the session provides pulls in nothing; a session
    // component with the same declaration and code stands for the local one.
    defs::Component session_c = c.component;
    auto with_session = load_local_client_mods(p, {session_c});
    ASSERT_TRUE(with_session.ok()) << with_session.error().text();
    EXPECT_EQ(with_session->components.size(), 2u);
    settings::Policy only_c{{c.grant}, {c.grant.hash}};
    auto same = load_local_client_mods(only_c, {session_c});
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(same->components.empty());
    EXPECT_EQ(same->objects.size(), 1u);
    defs::Component other_code = session_c;
    other_code.hash = s.component.hash;
    EXPECT_EQ(text_of(load_local_client_mods(only_c, {other_code})),
              "local mod conflicts with the session component identity");
}

// Two selected mods that need the same local mod load it once: one
// component and one object for it, after both of theirs.
TEST(LocalClientMods, ASharedDependencyIsLoadedOnce) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    Folder f;
    const auto a = local(f, "example.a/1", {"example.c/1"});
    const auto b = local(f, "example.b/1", {"example.c/1"});
    const auto c = local(f, "example.c/1");
    auto loaded = load_local_client_mods({{a.grant, b.grant, c.grant}, {a.grant.hash, b.grant.hash}}, {});
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    std::vector<std::string> ids;
    for (const defs::Component& k : loaded->components) ids.push_back(k.metadata.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"example.b/1", "example.c/1", "example.a/1"}));
    EXPECT_EQ(loaded->objects.size(), 3u);
}

TEST(LocalClientMods, DependenciesNeedOneSelectedLocalIdentity) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    Folder f;
    const auto a = local(f, "example.a/1", {"example.b/1"});
    auto b1 = local(f, "example.b/1");
    // A second copy of b under the same id, other code.
    defs::ClientMetadata other = b1.component.metadata;
    other.label = "Other";
    auto b2 = *test::make_mod(other, "(i32.const 0)");
    b2.grant.local = f.write("b2.wasm", b2.code);
    const std::string missing = "local dependency example.b/1 needs one independently selected identity";
    EXPECT_EQ(text_of(load_local_client_mods({{a.grant, b1.grant, b2.grant}, {a.grant.hash}}, {})), missing);
    EXPECT_EQ(text_of(load_local_client_mods({{a.grant, b1.grant, b2.grant}, {a.grant.hash, b1.grant.hash, b2.grant.hash}}, {})),
              missing);
    auto picked = load_local_client_mods({{a.grant, b1.grant, b2.grant}, {a.grant.hash, b2.grant.hash}}, {});
    ASSERT_TRUE(picked.ok()) << picked.error().text();
    EXPECT_EQ(picked->components.size(), 2u);
    // A selected grant without a local file is not loaded and cannot serve.
    settings::Grant remote = b1.grant;
    remote.local.reset();
    EXPECT_EQ(text_of(load_local_client_mods({{a.grant, remote}, {a.grant.hash, remote.hash}}, {})), missing);
}

TEST(LocalClientMods, FilesAreProvedAndCapped) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    Folder f;
    auto a = local(f, "example.a/1");
    std::vector<std::uint8_t> flipped = a.code;
    flipped.back() ^= 1;
    settings::Grant edited = a.grant;
    edited.local = f.write("edited.wasm", flipped);
    EXPECT_EQ(text_of(load_local_client_mods({{edited}, {edited.hash}}, {})),
              "local client mod example.a/1 failed SHA-256 verification");

    settings::Grant g = a.grant;
    g.local = f.write("full.bin", std::vector<std::uint8_t>(kLocalModFileLimit, 7));
    EXPECT_EQ(read_local_client_mod(g).value().size(), kLocalModFileLimit);
    g.local = f.write("over.bin", std::vector<std::uint8_t>(kLocalModFileLimit + 1, 7));
    EXPECT_EQ(text_of(read_local_client_mod(g)), "native asset exceeds size limit");
    g.local = f.dir.string();
    EXPECT_EQ(text_of(read_local_client_mod(g)), "local client provider is not a file");
    std::filesystem::create_symlink(*a.grant.local, f.dir / "link.wasm");
    g.local = (f.dir / "link.wasm").string();
    EXPECT_EQ(text_of(read_local_client_mod(g)), "local client provider is not a file");
    g.local = (f.dir / "none.wasm").string();
    EXPECT_EQ(text_of(read_local_client_mod(g)), "local client mod example.a/1: No such file or directory");
    g.local.reset();
    EXPECT_EQ(text_of(read_local_client_mod(g)), "no local mod provider");
}

// Re-proving the approved local files: each grant with a local file is
// read again and must still hash to its approval and declare its identity.
TEST(ApprovedLocalMods, EachLocalGrantIsVerifiedAgainstItsApproval) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    Folder f;
    const auto good = test::make_mod(test::metadata("example.radar/1"), "(i32.const 0)");
    const auto other = test::make_mod(test::metadata("example.other/1"), "(i32.const 0)");
    ASSERT_TRUE(good && other);

    std::vector<settings::Grant> grants;
    settings::Grant g = good->grant;
    g.local = f.write("good.wasm", good->code);
    grants.push_back(g);
    g.local.reset();  // no local file: skipped
    grants.push_back(g);
    // Edited after approval: the bytes no longer hash to the approval.
    g.local = f.write("edited.wasm", other->code);
    grants.push_back(g);
    // The approved bytes, but their declaration names another id.
    settings::Grant renamed = other->grant;
    renamed.id = good->grant.id;
    renamed.local = f.write("renamed.wasm", other->code);
    grants.push_back(renamed);
    g.local = (f.dir / "missing.wasm").string();
    grants.push_back(g);

    ApprovedLocalMods walk(grants);
    auto first = walk.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->hash, grants[0].hash);
    ASSERT_TRUE(std::holds_alternative<ApprovedMod>(first->result));
    EXPECT_EQ(std::get<ApprovedMod>(first->result).declaration.id, "example.radar/1");
    EXPECT_EQ(std::get<ApprovedMod>(first->result).content, good->code);

    auto edited = walk.next();
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->hash, grants[2].hash);
    EXPECT_EQ(std::get<std::string>(edited->result), "File no longer matches its approved SHA-256.");

    auto renamed_item = walk.next();
    ASSERT_TRUE(renamed_item.has_value());
    EXPECT_EQ(std::get<std::string>(renamed_item->result), "File identity does not match its approval.");

    auto missing = walk.next();
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(std::get<std::string>(missing->result).empty());
    EXPECT_FALSE(walk.next().has_value());
}

TEST(ApprovedLocalMods, ADirectoryIsNotAModFile) {
    Folder f;
    settings::Grant g;
    g.local = f.dir.string();
    ApprovedLocalMods walk(std::span<const settings::Grant>(&g, 1));
    EXPECT_EQ(std::get<std::string>(walk.next()->result), "local client provider is not a file");
}

// A declaration's parsed form is charged to the ledger as it is read, and
// the charge stays with the approved mod while it is kept: a declaration of
// 20,000 dependencies pays for each. A ledger without room gives its own
// text as that mod's error.
TEST(ApprovedLocalMods, TheDeclarationIsChargedWhileItIsKept) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    constexpr std::size_t kDependencies = 20'000;
    defs::ClientMetadata m = test::metadata("example.radar/1");
    for (std::size_t i = 0; i < kDependencies; ++i) m.dependencies.push_back("example.dependency" + std::to_string(i) + "/1");
    const auto mod = test::make_mod(m, "(i32.const 0)");
    ASSERT_TRUE(mod);
    Folder f;
    settings::Grant g = mod->grant;
    g.local = f.write("radar.wasm", mod->code);
    // Each dependency: its string and its buffer of more than 20 bytes.
    const std::uint64_t dependencies = kDependencies * (sizeof(std::string) + 21);

    world::LoadingLedger roomy([] {
        return core::Result<os::MemoryStatus>(os::MemoryStatus{1ull << 40, 1ull << 40, 1ull << 40});
    });
    {
        ApprovedLocalMods walk(std::span<const settings::Grant>(&g, 1), roomy);
        auto item = walk.next();
        ASSERT_TRUE(item);
        auto* approved = std::get_if<ApprovedMod>(&item->result);
        ASSERT_NE(approved, nullptr) << std::get<std::string>(item->result);
        EXPECT_EQ(approved->declaration.dependencies.size(), kDependencies);
        EXPECT_GE(approved->charge.reserved(), dependencies);
        EXPECT_EQ(roomy.state().reserved, approved->charge.reserved());
    }
    EXPECT_EQ(roomy.state().reserved, 0u);

    // Capacity is half the least memory figure: not room for the dependencies.
    world::LoadingLedger tight([&] {
        return core::Result<os::MemoryStatus>(os::MemoryStatus{dependencies, dependencies, dependencies});
    });
    ApprovedLocalMods walk(std::span<const settings::Grant>(&g, 1), tight);
    auto item = walk.next();
    ASSERT_TRUE(item);
    ASSERT_TRUE(std::holds_alternative<std::string>(item->result));
    EXPECT_TRUE(std::get<std::string>(item->result).starts_with("loading memory is busy at line 1 column "))
        << std::get<std::string>(item->result);
    EXPECT_EQ(tight.state().reserved, 0u);

    // Loading it for a session is charged the same way.
    settings::Policy policy{{g}, {g.hash}};
    const std::vector<defs::Component> session;
    EXPECT_TRUE(text_of(load_local_client_mods(policy, session, tight)).starts_with("loading memory is busy"));
    EXPECT_EQ(tight.state().reserved, 0u);
}

}  // namespace
}  // namespace tovek::modhost
