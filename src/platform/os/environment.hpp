#pragma once
// Environment-variable lookups behind an interface, so that path rules can be
// tested against any set of variables without touching the process's own.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovek::os {

class Environment {
public:
    virtual ~Environment() = default;
    // The variable's value; none when it is not set.
    virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The process environment (getenv). Stateless.
class ProcessEnvironment final : public Environment {
public:
    std::optional<std::string> get(std::string_view name) const override;
};

const Environment& process_environment() noexcept;

// A fixed set of variables, for tests and for callers that build one.
class FixedEnvironment final : public Environment {
public:
    FixedEnvironment() = default;
    FixedEnvironment(std::initializer_list<std::pair<const std::string, std::string>> vars) : vars_(vars) {}
    void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }
    std::optional<std::string> get(std::string_view name) const override;

private:
    std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace tovek::os
