// Primitives against the published vectors of their RFCs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "hex.hpp"
#include "platform/crypto/aead.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/crypto/hmac.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/crypto/x25519.hpp"

using namespace tovek::crypto;
using tovek::test::bytes_of;
using tovek::test::hex;
using tovek::test::unhex;

namespace {

// The copy takes its length from the decoded text, so the text must spell no more than the key's
// 32 bytes, which is 64 hex digits.
X25519Private private_from(std::string_view h) {
    const auto b = unhex(h);
    X25519Private k;
    std::copy(b.begin(), b.end(), k.bytes.begin());
    return k;
}

// A vector of the wrong length is reported by the EXPECT but does not stop the test, so the copy
// is clamped to the shorter of the two lengths and missing bytes stay zero.
template <std::size_t N>
std::array<std::uint8_t, N> array_from(std::string_view h) {
    const auto b = unhex(h);
    std::array<std::uint8_t, N> a{};
    EXPECT_EQ(b.size(), N);
    std::copy_n(b.begin(), std::min(N, b.size()), a.begin());
    return a;
}

}  // namespace

// RFC 7748 section 5.2.
TEST(X25519, ScalarMultiplicationVectors) {
    struct Case {
        const char* scalar;
        const char* u;
        const char* out;
    };
    const Case cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const Case& c : cases) {
        SecretBytes<32> shared;
        // The secret comes back through the last argument and success through the return value, so
        // the return value is asserted before the bytes are compared.
        ASSERT_TRUE(x25519(private_from(c.scalar), array_from<32>(c.u), shared));
        EXPECT_EQ(hex(shared.bytes), c.out);
    }
}

// RFC 7748 section 5.2, iterated form: k and u start as the base point 9.
TEST(X25519, IteratedVectors) {
    std::array<std::uint8_t, 32> k{};
    k[0] = 9;
    std::array<std::uint8_t, 32> u = k;
    for (int i = 1; i <= 1000; ++i) {
        X25519Private scalar(k);
        SecretBytes<32> out;
        ASSERT_TRUE(x25519(scalar, u, out));
        // The old scalar becomes the next point and the result becomes the next scalar. The two
        // assignments must keep this order, because k is overwritten by the second one.
        u = k;
        k = out.bytes;
        // The value after one round tells a broken multiplication apart from an error that shows
        // only later in the chain.
        if (i == 1) {
            EXPECT_EQ(hex(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(hex(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

// RFC 7748 section 6.1.
TEST(X25519, DiffieHellmanVectors) {
    const auto alice = private_from("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const auto bob = private_from("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const auto alice_pub = x25519_public_key(alice);
    const auto bob_pub = x25519_public_key(bob);
    EXPECT_EQ(hex(alice_pub), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(hex(bob_pub), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    // Each side combines its own private key with the other's public key. The result must match
    // the published secret and be the same from both directions.
    SecretBytes<32> ab, ba;
    ASSERT_TRUE(x25519(alice, bob_pub, ab));
    ASSERT_TRUE(x25519(bob, alice_pub, ba));
    EXPECT_EQ(hex(ab.bytes), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(ab.bytes, ba.bytes);
}

// A zero peer coordinate leads to an all-zero result whatever the private key is, so x25519 has to
// report failure instead of handing over a predictable secret.
TEST(X25519, SmallOrderPeerGivesNoSecret) {
    const auto alice = private_from("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    std::array<std::uint8_t, 32> zero{};
    SecretBytes<32> out;
    EXPECT_FALSE(x25519(alice, zero, out));
}

// RFC 8439 section 2.8.2.
TEST(ChaCha20Poly1305, AeadVector) {
    AeadKey key;
    // Gives the key bytes 0x80 up to 0x9f, in order.
    for (int i = 0; i < 32; ++i) key.bytes[i] = static_cast<std::uint8_t>(0x80 + i);
    const auto nonce = array_from<12>("070000004041424344454647");
    const auto ad = unhex("50515253c0c1c2c3c4c5c6c7");
    const auto plain = bytes_of(
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
        "sunscreen would be it.");
    ASSERT_EQ(plain.size(), 114u);
    const std::string expected_cipher =
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d6"
        "3dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b36"
        "92ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
        "3ff4def08e4b7a9de576d26586cec64b6116";
    const std::string expected_tag = "1ae10b594f09e26a7e902ecbd0600691";

    // The output is the ciphertext followed directly by the tag: 114 bytes of text and 16 of tag
    // make 130, so the buffer must be sized for both before sealing.
    std::vector<std::uint8_t> sealed(plain.size() + aead_tag_size);
    aead_encrypt(key, nonce, ad, plain, sealed);
    EXPECT_EQ(hex(std::span(sealed).first(plain.size())), expected_cipher);
    EXPECT_EQ(hex(std::span(sealed).last(aead_tag_size)), expected_tag);

    std::vector<std::uint8_t> opened(plain.size());
    ASSERT_TRUE(aead_decrypt(key, nonce, ad, sealed, opened));
    EXPECT_EQ(opened, plain);

    // In-place sealing gives the same bytes.
    std::vector<std::uint8_t> in_place = plain;
    // The buffer grows before a span is taken over it, since resizing may move the storage. The
    // plaintext then occupies the front of the same buffer that receives ciphertext and tag.
    in_place.resize(plain.size() + aead_tag_size);
    aead_encrypt(key, nonce, ad, std::span(in_place).first(plain.size()), in_place);
    EXPECT_EQ(in_place, sealed);

    // Any flipped bit, other associated data or a short input is refused.
    for (std::size_t i : {std::size_t{0}, std::size_t{57}, sealed.size() - 1}) {
        // Each round starts from a fresh copy, so exactly one bit is wrong. Positions 0 and 57 lie
        // in the ciphertext and the last one, 129, in the tag.
        auto bad = sealed;
        bad[i] ^= 0x01;
        EXPECT_FALSE(aead_decrypt(key, nonce, ad, bad, opened)) << i;
    }
    EXPECT_FALSE(aead_decrypt(key, nonce, {}, sealed, opened));
    // Fifteen bytes cannot even hold the 16-byte tag, so the length has to be checked before the
    // tag is located.
    EXPECT_FALSE(aead_decrypt(key, nonce, ad, std::span(sealed).first(15), opened));
}

// RFC 8032 section 7.1, tests 1 to 3.
TEST(Ed25519, SignatureVectors) {
    struct Case {
        const char* seed;
        const char* pub;
        const char* msg;
        const char* sig;
    };
    const Case cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    for (const Case& c : cases) {
        const Ed25519Seed seed(std::span<const std::uint8_t, 32>(array_from<32>(c.seed)));
        const Ed25519SigningKey key(seed);
        EXPECT_EQ(hex(key.public_key()), c.pub);
        const auto msg = unhex(c.msg);
        const auto sig = key.sign(msg);
        // Ed25519 derives its nonce from the seed and the message instead of drawing it at random,
        // so a signature can be compared byte for byte.
        EXPECT_EQ(hex(sig), c.sig);
        EXPECT_TRUE(ed25519_public_key_valid(key.public_key()));
        EXPECT_TRUE(ed25519_verify_strict(key.public_key(), msg, sig));

        auto bad_sig = sig;
        // Byte 10 lies in the first half of the signature, the encoded point R; the scalar S fills
        // bytes 32 to 63 and stays intact here.
        bad_sig[10] ^= 0x40;
        EXPECT_FALSE(ed25519_verify_strict(key.public_key(), msg, bad_sig));
        auto other_msg = msg;
        // A trailing zero byte makes a different message, so the length must matter to the
        // signature as well as the content.
        other_msg.push_back(0);
        EXPECT_FALSE(ed25519_verify_strict(key.public_key(), other_msg, sig));
    }
}

// RFC 4231 cases 1 to 4, 6 and 7.
TEST(HmacSha256, Rfc4231Vectors) {
    struct Case {
        std::vector<std::uint8_t> key;
        std::vector<std::uint8_t> data;
        const char* tag;
    };
    std::vector<std::uint8_t> key4;
    // Builds the 25-byte key 0x01, 0x02 and so on up to 0x19.
    for (int i = 1; i <= 25; ++i) key4.push_back(static_cast<std::uint8_t>(i));
    // The 131-byte keys exceed SHA-256's 64-byte block and are hashed down first, whereas the
    // shorter keys are padded with zeros. Both ways of preparing the key are therefore covered.
    const std::vector<Case> cases = {
        {std::vector<std::uint8_t>(20, 0x0b), bytes_of("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<std::uint8_t>(20, 0xaa), std::vector<std::uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {key4, std::vector<std::uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::vector<std::uint8_t>(131, 0xaa), bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::vector<std::uint8_t>(131, 0xaa),
         bytes_of("This is a test using a larger than block-size key and a larger than block-size data. The key "
                  "needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        HmacSha256 whole(c.key);
        whole.update(c.data);
        HmacSha256Tag once{};
        whole.finish(once);
        EXPECT_EQ(hex(once), c.tag);
        // Fed in two pieces, it agrees.
        HmacSha256 mac(c.key);
        // Splitting the data checks that state carries over between updates. "Hi There" is fed as
        // 4 and 4 bytes; the last message, of 152 bytes, is split at 76, so its first piece
        // already crosses a 64-byte block.
        const std::size_t half = c.data.size() / 2;
        mac.update(std::span(c.data).first(half));
        mac.update(std::span(c.data).subspan(half));
        HmacSha256Tag tag{};
        mac.finish(tag);
        EXPECT_EQ(hex(tag), c.tag);
    }
}

// FIPS 180-2 examples.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(hex(sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256(bytes_of("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes need at least 9 more for padding and length, 65 in all, so the padding spills
    // into a second 64-byte block.
    const auto two_blocks = bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
    Sha256 h;
    // Feeding single bytes makes the hash gather a whole block from many small updates.
    for (std::uint8_t b : two_blocks) h.update(std::span(&b, 1));
    EXPECT_EQ(hex(h.finish()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(SecretBytes, WipeZeroesAndCopiesAreIndependent) {
    SecretBytes<32> a;
    a.bytes.fill(0xaa);
    // The copy is taken before the wipe, so if the two shared storage, b would read as zero below.
    SecretBytes<32> b = a;
    a.wipe();
    EXPECT_EQ(a.bytes, (std::array<std::uint8_t, 32>{}));
    EXPECT_EQ(b.bytes[31], 0xaa);
    std::array<std::uint8_t, 32> filled{};
    filled.fill(0xaa);
    EXPECT_EQ(b.bytes, filled);
}
