/*
 * Builds a complete PNG in memory and writes it to the test output directory in one go. The pixels
 * become filtered rows, the rows are wrapped in a zlib stream of stored blocks, and that stream is
 * framed as chunks, each closed by a CRC from the helper. No compression library is needed, at the
 * price of files slightly larger than the raw pixels.
 */
#pragma once
// Writes an RGBA8 image as a PNG (stored, uncompressed deflate) so a test
// that renders leaves a picture to look at.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tovek::gpu::testing {

// Returns the running CRC-32 register without the final inversion, which the caller applies. The
// mask is all ones when the low bit is set and zero otherwise, so the polynomial is mixed in
// without a branch.
inline std::uint32_t png_crc(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0xffffffffu) {
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Rows top to bottom, four bytes per pixel. Answers the file written, or
// an empty path when it could not be.
inline std::filesystem::path write_png(const std::string& name, std::uint32_t width, std::uint32_t height,
                                       const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row starts with filter type 0, meaning unfiltered, so a 64 by 48 image gives 48 *
        // 257 = 12336 bytes. The caller must supply at least width * height * 4 bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + std::ptrdiff_t(y) * width * 4,
                   rgba.begin() + std::ptrdiff_t(y + 1) * width * 4);
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        // A stored block has a 16-bit length, so 70000 bytes would split into 65535 and 4465. The
        // pos == 0 condition lets empty input still produce one final block.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
        if (last) break;
    }
    // Adler-32 covers the uncompressed bytes, filter bytes included, and is appended high byte
    // first, unlike the little-endian block lengths.
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int s = 24; s >= 0; s -= 8) z.push_back(std::uint8_t(adler >> s));

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        // The length counts the data alone, while the CRC covers the type and the data.
        const std::uint32_t n = std::uint32_t(data.size());
        for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(n >> s));
        std::vector<std::uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        const std::uint32_t crc = ~png_crc(body.data(), body.size());
        for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(crc >> s));
    };
    std::vector<std::uint8_t> header;
    for (std::uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) header.push_back(std::uint8_t(v >> s));
    // Eight bits per channel, colour type 6 for RGBA, then default compression, filtering and no
    // interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});

    std::error_code ec;
    const std::filesystem::path dir = TOVEK_TEST_OUTPUT;
    std::filesystem::create_directories(dir, ec);
    const auto path = dir / (name + ".png");
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    if (!f) return {};
    return path;
}

}  // namespace tovek::gpu::testing
