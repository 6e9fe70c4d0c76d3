#include "platform/os/paths.hpp"

namespace tovek::os {
namespace {

std::optional<std::string> non_empty(const Environment& env, std::string_view name) {
    auto value = env.get(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::filesystem::path> local_app_data_dir(const Environment& env) {
    if (auto v = non_empty(env, "LOCALAPPDATA")) return std::filesystem::path(*v);
    // XDG ignores a relative XDG_DATA_HOME.
    if (auto v = non_empty(env, "XDG_DATA_HOME"); v && v->front() == '/') return std::filesystem::path(*v);
    if (auto v = non_empty(env, "HOME")) return std::filesystem::path(*v) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> user_profile_dir(const Environment& env) {
    if (auto v = non_empty(env, "USERPROFILE")) return std::filesystem::path(*v);
    if (auto v = non_empty(env, "HOME")) return std::filesystem::path(*v);
    return std::nullopt;
}

std::optional<std::filesystem::path> settings_path(const Environment& env) {
    if (auto v = non_empty(env, "TOVEK_SETTINGS")) return std::filesystem::path(*v);
    if (auto base = local_app_data_dir(env)) return *base / "Tovek" / "settings.json";
    return std::nullopt;
}

std::optional<std::filesystem::path> profile_dir(const Environment& env) {
    if (auto v = non_empty(env, "TOVEK_PROFILE")) return std::filesystem::path(*v);
    if (auto v = non_empty(env, "TOVEK_SETTINGS")) return profile_dir_beside(*v);
    if (auto base = local_app_data_dir(env)) return *base / "Tovek";
    return std::nullopt;
}

std::optional<std::filesystem::path> profile_dir_beside(const std::filesystem::path& settings_file) {
    std::filesystem::path file = settings_file;
    // "dir/settings/" names the file "settings", as a trailing separator does
    // not change which entry a path names.
    if (!file.has_filename()) file = file.parent_path();
    const std::filesystem::path name = file.filename();
    if (name.empty() || name == "." || name == ".." || file == file.root_path()) return std::nullopt;
    // replace_extension keeps a leading dot as part of the stem, which is the
    // rule wanted here: ".tovek" becomes ".tovek.profile".
    file.replace_extension("profile");
    return file;
}

}  // namespace tovek::os
