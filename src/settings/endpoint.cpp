#include "settings/endpoint.hpp"

namespace tovek::settings {

std::vector<Endpoint> default_coordinators() {
    return {Endpoint{"coordinator.tovek.net:27778", "96ac2418a3861df3e4457c14f970843b27df6a44b9f36254b357686c2866544b"}};
}

}  // namespace tovek::settings
