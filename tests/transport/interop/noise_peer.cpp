// A line-driven Noise XX peer over our own layer, for the interoperability
// test: the Python script drives it through stdin and stdout.
//
//   init ROLE PROLOGUE   ROLE is initiator or responder; hex prologue
//   static               our static public key
//   write PAYLOAD        the next handshake message
//   read MESSAGE         the payload of the peer's message
//   remote_static        the peer's static key as the handshake holds it
//   hash                 the handshake hash
//   split                switch to the transport ciphers
//   seal N PLAIN         encrypt under our sending cipher with nonce N
//   open N CIPHER        decrypt under our receiving cipher with nonce N
// Every answer is "ok HEX" or "err TEXT"; "-" stands for empty bytes.

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/crypto/hex.hpp"
#include "transport/noise/handshake_state.hpp"
#include "platform/crypto/x25519.hpp"

using namespace tovek;
using namespace tovek::transport;

namespace {

// "-" stands for empty bytes on the wire of this little protocol; unhex skips
// it like any other separator.
using test::unhex;

template <class Bytes>
std::string hex(const Bytes& bytes) {
    std::string s = test::hex(bytes);
    return s.empty() ? "-" : s;
}

}  // namespace

int main() {
    std::optional<HandshakeState> hs;
    crypto::X25519Public local_static{};
    std::optional<TransportCiphers> ciphers;
    std::string line;
    std::vector<std::uint8_t> buf(70000);
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, a, b;
        in >> cmd >> a >> b;
        std::string answer;
        if (cmd == "init") {
            crypto::X25519Private s;
            if (!crypto::system_random().fill(s.span()).ok()) return 2;
            auto built = HandshakeState::build(a == "initiator" ? NoiseRole::Initiator : NoiseRole::Responder, s,
                                               unhex(b), crypto::system_random());
            if (!built.ok()) {
                answer = "err " + built.error().text();
            } else {
                hs.emplace(std::move(built).value());
                local_static = crypto::x25519_public_key(s);
                answer = "ok -";
            }
        } else if (!hs) {
            answer = "err not initialised";
        } else if (cmd == "static") {
            answer = "ok " + hex(local_static);
        } else if (cmd == "write") {
            auto r = hs->write_message(unhex(a), buf);
            answer = r.ok() ? "ok " + hex(std::span(buf).first(*r)) : "err " + r.error().text();
        } else if (cmd == "read") {
            auto r = hs->read_message(unhex(a), buf);
            answer = r.ok() ? "ok " + hex(std::span(buf).first(*r)) : "err " + r.error().text();
        } else if (cmd == "remote_static") {
            answer = hs->remote_static() ? "ok " + hex(*hs->remote_static()) : "err none";
        } else if (cmd == "hash") {
            answer = "ok " + hex(hs->handshake_hash());
        } else if (cmd == "split") {
            auto r = hs->split();
            if (r.ok()) {
                ciphers.emplace(std::move(r).value());
                answer = "ok -";
            } else {
                answer = "err " + r.error().text();
            }
        } else if ((cmd == "seal" || cmd == "open") && ciphers) {
            const std::uint64_t n = std::stoull(a);
            const auto data = unhex(b);
            if (cmd == "seal") {
                std::vector<std::uint8_t> out(data.size() + 16);
                answer = ciphers->send.encrypt_with_nonce(n, {}, data, out) ? "ok " + hex(out) : "err seal";
            } else if (data.size() < 16) {
                answer = "err short";
            } else {
                std::vector<std::uint8_t> out(data.size() - 16);
                answer = ciphers->receive.decrypt_with_nonce(n, {}, data, out) ? "ok " + hex(out) : "err open";
            }
        } else {
            answer = "err unknown command";
        }
        std::cout << answer << std::endl;
    }
    return 0;
}
