/*
 * Builds the JSON text of four coordinator messages straight from their structs, so a value
 * reaches the wire as the test set it. Each public function passes datagram() an op name and a
 * callback; datagram() puts down the magic, opens the object, writes "op", runs the callback for
 * the remaining members and closes the object. A callback must therefore close whatever it opens
 * itself, and leave the outer object alone.
 */
#include "support/coordinator/raw_datagram.hpp"

#include <string>

#include "coordinator/wire.hpp"
#include "platform/crypto/hash_hex.hpp"
#include "platform/json/writer.hpp"
#include "transport/address_text.hpp"

namespace tovek::test {

namespace {

using coordinator::Listing;
using json::Writer;

void address(Writer& w, const transport::SocketAddress& a) { w.string(transport::format_socket_address(a)); }

// Writes the bytes as a JSON array of decimal numbers, not as hex text: {1, 2, 255} becomes
// [1,2,255].
template <std::size_t N>
void bytes(Writer& w, const std::array<std::uint8_t, N>& b) {
    w.begin_array();
    for (std::uint8_t v : b) w.u64(v);
    w.end_array();
}

void listing(Writer& w, const Listing& l) {
    w.begin_object();
    w.key("address");
    address(w, l.address);
    // Present even when the list is empty, as [], beside the single address above.
    w.key("addresses");
    w.begin_array();
    for (const auto& a : l.addresses) address(w, a);
    w.end_array();
    w.key("instance");
    bytes(w, l.instance);
    w.key("key");
    w.string(l.key);
    w.key("name");
    w.string(l.name);
    w.key("map");
    w.string(l.map);
    w.key("players");
    w.u64(l.players);
    w.key("capacity");
    w.u64(l.capacity);
    w.key("accepting");
    w.boolean(l.accepting);
    w.key("protocol");
    w.begin_array();
    w.u64(l.protocol[0]);
    w.u64(l.protocol[1]);
    w.end_array();
    w.key("manifest");
    // Unlike the instance, the digest goes out as prefixed hex text.
    w.string("sha256:" + crypto::hash_hex(l.manifest));
    w.end_object();
}

// The magic, then one object whose first member is "op"; `fields` writes
// the rest.
template <class Fields>
std::vector<std::uint8_t> datagram(std::string_view op, Fields&& fields) {
    // The sink writes into this same string, so the magic has to be in it before the first JSON
    // byte.
    std::string out(coordinator::kDatagramMagic);
    json::Sink sink = json::Sink::into(out);
    Writer w(sink);
    w.begin_object();
    w.key("op");
    w.string(op);
    fields(w);
    w.end_object();
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace

std::vector<std::uint8_t> raw_path_datagram(const coordinator::msg::Path& message) {
    return datagram("path", [&](Writer& w) {
        w.key("nonce");
        w.u64(message.nonce);
        w.key("address");
        address(w, message.address);
    });
}

std::vector<std::uint8_t> raw_relay_path_datagram(const coordinator::msg::RelayPath& message) {
    return datagram("relay_path", [&](Writer& w) {
        w.key("nonce");
        w.u64(message.nonce);
        w.key("address");
        address(w, message.address);
        w.key("token");
        bytes(w, message.token);
    });
}

std::vector<std::uint8_t> raw_relay_candidate_datagram(const coordinator::msg::RelayCandidate& message) {
    return datagram("relay_candidate", [&](Writer& w) {
        w.key("nonce");
        w.u64(message.nonce);
        w.key("index");
        w.u64(message.index);
        w.key("endpoint");
        // The key is already written, so a value must follow; null stands for an index with no
        // relay. The return leaves only the callback, and datagram() still closes the object.
        if (!message.endpoint) {
            w.null();
            return;
        }
        w.begin_object();
        w.key("address");
        w.string(message.endpoint->address);
        w.key("key");
        w.string(message.endpoint->key);
        w.end_object();
    });
}

std::vector<std::uint8_t> raw_directory_datagram(const coordinator::msg::Directory& message) {
    return datagram("directory", [&](Writer& w) {
    w.key("nonce");
    w.u64(message.nonce);
    w.key("sequence");
    w.u64(message.sequence);
    w.key("frame");
    w.begin_object();
    w.key("reset");
    w.boolean(message.frame.reset);
    w.key("ready");
    w.boolean(message.frame.ready);
    w.key("entries");
    w.begin_array();
    // Order is kept and repeats are not merged. No size limit applies here: a caller that needs
    // the frame to fit one datagram measures the result, as send_snapshot() does.
    for (const Listing& l : message.frame.entries) listing(w, l);
    w.end_array();
    w.key("removed");
    w.begin_array();
    for (const std::string& key : message.frame.removed) w.string(key);
    w.end_array();
    w.end_object();
    });
}

}  // namespace tovek::test
