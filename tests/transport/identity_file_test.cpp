// The identity file: created whole and owner-only, never replaced, and every
// malformed form refused.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "transport/identity_file.hpp"
#include "platform/crypto/x25519.hpp"

using namespace tovek;
using namespace tovek::transport;
namespace fs = std::filesystem;

namespace {

// Owns a fresh directory for one test and removes it with all its contents at scope end, also when
// an ASSERT returns early.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the chosen name over the X characters in place, so it needs a mutable
        // buffer and not a temporary's c_str().
        std::string templ = (fs::temp_directory_path() / "tovek-identity-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty vector, so comparing with known nonempty bytes
// also proves that the file exists.
std::vector<std::uint8_t> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates first, so the file ends up holding exactly these bytes. The parent folder must already
// exist, because ofstream does not create it.
void write_all(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds the 37-byte layout: four magic bytes, one version byte, then a 32-byte seed filled with a
// single value (4 + 1 + 32 = 37).
std::vector<std::uint8_t> valid_file(std::uint8_t seed_fill = 7) {
    std::vector<std::uint8_t> b = {'T', 'K', 'I', 'D', 1};
    b.resize(37, seed_fill);
    return b;
}

// Rebuilds the signed message from the public half of the static key and checks it against
// certificate bytes 32 to 95, the signature. It holds only if the certificate was made for this
// very static key.
bool certificate_holds(const LocalIdentity& id) {
    const auto message = certificate_message(crypto::x25519_public_key(id.static_private()));
    return crypto::ed25519_verify_strict(id.identity_key().bytes(), message,
                                         std::span(id.certificate()).subspan<32, 64>());
}

}  // namespace

TEST(IdentityFile, CreatedWholeOwnerOnlyThenReloaded) {
    TempFolder dir;
    // Neither "profile" nor "nested" exists yet, so creation has to make the parent folders as
    // well.
    const fs::path path = dir.path() / "profile" / "nested" / identity_file_name;
    auto created = load_or_create_identity(path);
    ASSERT_TRUE(created.ok()) << created.error().text();

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving just the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto bytes = read_all(path);
    ASSERT_EQ(bytes.size(), 37u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TKID");
    EXPECT_EQ(bytes[4], 1);
    // Nothing but the identity file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

    // The file now exists, so load_or_create_identity takes its loading path and must agree with
    // load_identity.
    auto again = load_or_create_identity(path);
    auto loaded = load_identity(path);
    ASSERT_TRUE(again.ok() && loaded.ok());
    EXPECT_EQ((*again)->identity_key(), (*created)->identity_key());
    EXPECT_EQ((*loaded)->identity_key(), (*created)->identity_key());
    // The file stores just the seed. The static key is made anew on each load, so two loads share
    // an identity key but differ here, and each needs its own certificate.
    EXPECT_NE(crypto::x25519_public_key((*loaded)->static_private()), crypto::x25519_public_key((*again)->static_private()));
    EXPECT_TRUE(certificate_holds(**loaded));
    EXPECT_TRUE(certificate_holds(**again));
    EXPECT_EQ(read_all(path), bytes);  // never rewritten
}

TEST(IdentityFile, SeedGivesTheSameKeyAsBuildNoise) {
    TempFolder dir;
    const fs::path path = dir.path() / identity_file_name;
    write_all(path, valid_file(7));
    crypto::Ed25519Seed seed;
    seed.bytes.fill(7);
    // Ties file bytes 5 to 36 to the seed that build_noise takes: a wrong offset or a transformed
    // seed would give another key.
    EXPECT_EQ(load_identity(path).value()->identity_key(), build_noise(seed).value()->identity_key());
}

TEST(IdentityFile, MissingFileIsNotFound) {
    TempFolder dir;
    auto r = load_identity(dir.path() / identity_file_name);
    ASSERT_FALSE(r.ok());
    // Absence has its own kind, which keeps it apart from a malformed file, whose kind is Other.
    EXPECT_EQ(r.error().kind(), core::ErrorKind::NotFound);
}

// Every malformed form is refused with the same text, by both entry points,
// and the file is left exactly as it was.
TEST(IdentityFile, MalformedFormsAreRefused) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Row> rows;
    // Changes one byte of an otherwise valid file, so that byte alone can cause the refusal.
    auto with = [](std::size_t at, std::uint8_t value) {
        auto b = valid_file();
        b[at] = value;
        return b;
    };
    // Cuts the last seed byte or adds one more 7, leaving magic and version intact, so only the
    // length is wrong.
    auto resized = [](std::size_t size) {
        auto b = valid_file();
        b.resize(size, 7);
        return b;
    };
    rows.push_back({"36 bytes", resized(36)});
    rows.push_back({"38 bytes", resized(38)});
    // An empty file still counts as existing: load_or_create_identity must refuse it and not fill
    // it in.
    rows.push_back({"empty", {}});
    rows.push_back({"magic byte 0", with(0, 't')});
    rows.push_back({"magic byte 1", with(1, 'X')});
    rows.push_back({"magic byte 2", with(2, 0)});
    rows.push_back({"magic byte 3", with(3, 'd')});
    rows.push_back({"version 0", with(4, 0)});
    rows.push_back({"version 2", with(4, 2)});
    rows.push_back({"version 255", with(4, 255)});
    // The length is right, and magic and version follow in order from byte 1, so this passes only
    // if the magic is searched for and not required at byte 0.
    rows.push_back({"shifted by one", [] {
                        std::vector<std::uint8_t> b = {0, 'T', 'K', 'I', 'D'};
                        b.resize(37, 1);
                        return b;
                    }()});
    for (const Row& row : rows) {
        TempFolder dir;
        const fs::path path = dir.path() / identity_file_name;
        write_all(path, row.bytes);
        for (int entry = 0; entry < 2; ++entry) {
            auto r = entry == 0 ? load_identity(path) : load_or_create_identity(path);
            ASSERT_FALSE(r.ok()) << row.name;
            EXPECT_EQ(r.error().kind(), core::ErrorKind::Other) << row.name;
            EXPECT_EQ(r.error().text(), "invalid local identity file") << row.name;
        }
        EXPECT_EQ(read_all(path), row.bytes) << row.name;
    }
}

TEST(IdentityFile, LinksDirectoriesAndFifosAreRefused) {
    TempFolder dir;
    const fs::path real = dir.path() / "real.key";
    write_all(real, valid_file());
    // Shows that the link's target loads by itself, so the refusal below is due to the link and
    // not to the contents.
    ASSERT_TRUE(load_identity(real).ok());

    const fs::path link = dir.path() / "link.key";
    fs::create_symlink(real, link);
    const fs::path folder = dir.path() / "folder.key";
    fs::create_directory(folder);
    const fs::path fifo = dir.path() / "fifo.key";
    // Opening a fifo for reading normally blocks until a writer appears. There is no writer here,
    // so a plain blocking open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path dangling = dir.path() / "dangling.key";
    // A check that follows links sees nothing at this path. The link must still be refused, not
    // taken as an absent file to create.
    fs::create_symlink(dir.path() / "nothing", dangling);

    for (const fs::path& p : {link, folder, fifo, dangling}) {
        for (int entry = 0; entry < 2; ++entry) {
            auto r = entry == 0 ? load_identity(p) : load_or_create_identity(p);
            ASSERT_FALSE(r.ok()) << p;
            EXPECT_EQ(r.error().text(), "invalid local identity file") << p;
        }
    }
    EXPECT_TRUE(fs::is_symlink(dangling));  // not replaced by a new file
}

// Another client creates the file while this one prepares its own: the
// file is not replaced and this client loads the other's identity.
TEST(IdentityFile, ConcurrentCreationLoadsTheOtherFile) {
    TempFolder dir;
    const fs::path path = dir.path() / identity_file_name;
    // Uses the random source as a hook into the middle of load_or_create_identity, which makes the
    // race happen at a fixed point without threads.
    struct Racing : crypto::RandomSource {
        fs::path target;
        int draws = 0;
        core::Status<> fill(std::span<std::uint8_t> out) override {
            // Every draw after the seed's comes after the absence check and
            // before the file is written: create the other client's file then.
            if (++draws > 1 && !fs::exists(target)) write_all(target, valid_file(3));
            // Real random bytes are still delivered, so this client's own preparation succeeds and
            // the conflict shows up only when the file is put in place.
            return crypto::system_random().fill(out);
        }
    } racing;
    racing.target = path;
    auto r = load_or_create_identity(path, racing);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(read_all(path), valid_file(3));
    crypto::Ed25519Seed seed;
    seed.bytes.fill(3);
    // This client's own seed was random, so a match with seed 3 shows that its identity was
    // dropped for the one on disk.
    EXPECT_EQ((*r)->identity_key(), build_noise(seed).value()->identity_key());
    // A single entry means that no temporary file from the losing attempt stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(IdentityFile, RandomFailureCreatesNothing) {
    TempFolder dir;
    const fs::path path = dir.path() / identity_file_name;
    struct Failing : crypto::RandomSource {
        core::Status<> fill(std::span<std::uint8_t>) override {
            return core::fail(crypto::random_source_error(crypto::random_failure_code));
        }
    } failing;
    auto r = load_or_create_identity(path, failing);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "unexpected situation");
    // No file may appear without a seed; a partial one would be refused as malformed on the next
    // start.
    EXPECT_FALSE(fs::exists(path));
}
