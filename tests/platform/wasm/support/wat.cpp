/*
 * Runs the wabt command-line tools through the shell, passing modules in and out as temporary
 * files. Each call makes its own file names and removes the files before it returns, and a tool's
 * exit status decides the result.
 */
#include "wat.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tovek::wasm::test {
namespace {

// The process id keeps parallel test processes apart, and the atomic counter keeps calls within
// one process apart.
std::string temp_path(const char* suffix) {
    static std::atomic<int> counter{0};
    return "/tmp/tovek_wasm_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + suffix;
}

// The outer spaces matter, since the string is joined directly between the tool name and the next
// argument.
const char* kFeatures = " --enable-tail-call --enable-extended-const ";

}  // namespace

bool wabt_available() {
    // Probed once per process and then remembered. Both tools must answer.
    static const bool available = std::system("wat2wasm --version >/dev/null 2>&1") == 0 &&
                                  std::system("wasm-validate --version >/dev/null 2>&1") == 0;
    return available;
}

std::optional<std::vector<std::uint8_t>> wat(std::string_view text, bool checked) {
    const std::string in = temp_path(".wat");
    const std::string out = temp_path(".wasm");
    {
        // The inner scope closes the file, so its content is flushed before the tool opens it.
        std::ofstream f(in);
        f << text;
    }
    const std::string cmd = std::string("wat2wasm") + kFeatures + (checked ? "" : " --no-check ") + in +
                            " -o " + out + " 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    std::remove(in.c_str());
    if (rc != 0) {
        std::remove(out.c_str());
        return std::nullopt;
    }
    std::ifstream f(out, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    return bytes;
}

bool wabt_validates(const std::vector<std::uint8_t>& bytes) {
    const std::string path = temp_path(".wasm");
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string cmd = std::string("wasm-validate") + kFeatures + path + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    std::remove(path.c_str());
    // A tool that cannot be started also gives false, so callers check `wabt_available` first.
    return rc == 0;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_data_file(std::string_view name) {
    std::ifstream f(std::string(TOVEK_TEST_DATA) + "/wasm/" + std::string(name));
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace tovek::wasm::test
