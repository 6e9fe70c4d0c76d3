/*
 * Builds the JSON text by appending to one string, escaping the ids and writing the numbers in
 * decimal.
 */
#include "map/materials_json.hpp"

#include <cstdio>

namespace tovek::map {

namespace {

void append_string(std::string& out, const std::string& s) {
    out += '"';
    for (const char c : s) {
        // The unsigned view matters where char is signed: bytes from 0x80 up would count as
        // negative, pass the test below 0x20 and be escaped instead of copied through.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Opens with a comma, so it can only follow another field; the key is copied unescaped.
void append_field(std::string& out, const char* key, std::uint16_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

}  // namespace

std::string write_materials_json(const world::World::Materials& materials) {
    std::string out = "[";
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const auto& m = materials[i];
        if (i != 0) out += ',';
        out += "{\"id\":";
        append_string(out, m.id);
        append_field(out, "resistance", m.resistance);
        if (m.bullet_resistance != 0) append_field(out, "bullet_resistance", m.bullet_resistance);
        if (m.blast_resistance != 0) append_field(out, "blast_resistance", m.blast_resistance);
        append_field(out, "speed", m.speed);
        append_field(out, "restitution", m.restitution);
        append_field(out, "friction", m.friction);
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace tovek::map
