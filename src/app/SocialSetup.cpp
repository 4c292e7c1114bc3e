#include "app/SocialSetup.h"

#include "app/AppConfig.h"

namespace vorpin {

social::BackendSettings backendSettings() {
    const social::BackendSettings builtIn{QString::fromUtf8(config::backendUrl),
                                          QString::fromUtf8(config::backendAnonKey),
                                          QString::fromUtf8(config::loginEmailDomain)};
    return social::resolveBackendSettings(builtIn, QString::fromUtf8(config::backendDevSettingsFile));
}

} // namespace vorpin
